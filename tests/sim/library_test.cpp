// libZelno.so as the program loads it: the C entry points, configured from the
// environment on the first call.
#include "board/zelno_api.h"

#include <gtest/gtest.h>

#include "Portable.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The library lies in the bin folder, beside this test program.
fs::path libraryPath()
{
    // Built from the running program's own path, not the working directory, so the test can be
    // started from anywhere.
    return testkit::selfPath().parent_path() / testkit::boardLibraryName();
}

// The cast checks nothing: Fn must match the exported function's signature and calling convention.
// A name the library lacks comes back as null, which the loop over all pointers catches before any
// call.
template <typename Fn>
Fn resolve(const testkit::SharedLibrary &lib, const char *name)
{
    return reinterpret_cast<Fn>(lib.symbol(name));
}

TEST(Library, ExportsTheCInterfaceConfiguredFromTheEnvironment)
{
    // The process id keeps two runs at the same time out of each other's image file.
    const fs::path dir = fs::temp_directory_path() / ("zelnosim-lib-" + std::to_string(testkit::processId()));
    fs::create_directories(dir);
    const std::string image = (dir / "chip.bin").string();

    // Read by the library on its first call, not at load time.
    const testkit::SharedLibrary lib(libraryPath());
    ASSERT_TRUE(lib.loaded()) << lib.error();
    // The last value points into `image`, so that string must stay unchanged until the loop has
    // passed it on.
    const std::pair<const char *, const char *> env[] = {
        {"ZELNO_SIM_PORT", "278"}, {"ZELNO_SIM_CHIP", "01DA"},   {"ZELNO_SIM_DRVVER", "221"},
        {"ZELNO_SIM_HWVER", "0C"}, {"ZELNO_SIM_INIT_FAILS", "1"}, {"ZELNO_SIM_IMAGE", image.c_str()},
    };
    for (auto [name, value] : env)
        testkit::setEnv(name, value);

    ZelnoApi z{};
    z.InstallZelnoDriver = resolve<ZelnoInstallFn>(lib, "InstallZelnoDriver");
    z.InitializeZelno = resolve<ZelnoVoidFn>(lib, "InitializeZelno");
    z.GetDrvVer = resolve<ZelnoVoidFn>(lib, "GetDrvVer");
    z.SetPortVal = resolve<ZelnoSetPortValFn>(lib, "SetPortVal");
    z.ShutdownZelno = resolve<ZelnoVoidFn>(lib, "ShutdownZelno");
    z.GetConfig = resolve<ZelnoGetFn>(lib, "GetConfig");
    z.GetHWVer = resolve<ZelnoGetFn>(lib, "GetHWVer");
    z.SetNibble = resolve<ZelnoSetNibbleFn>(lib, "SetNibble");
    z.SetAdr = resolve<ZelnoSetFn>(lib, "SetAdr");
    z.SetDat = resolve<ZelnoSetFn>(lib, "SetDat");
    z.GetDat = resolve<ZelnoGetFn>(lib, "GetDat");
    z.GetPortVal = resolve<ZelnoGetPortValFn>(lib, "GetPortVal");
    z.RemoveZelnoDriver = resolve<ZelnoVoidFn>(lib, "RemoveZelnoDriver");
    for (void *fn : {(void *)z.InstallZelnoDriver, (void *)z.InitializeZelno, (void *)z.GetDrvVer,
                     (void *)z.SetPortVal, (void *)z.ShutdownZelno, (void *)z.GetConfig, (void *)z.GetHWVer,
                     (void *)z.SetNibble, (void *)z.SetAdr, (void *)z.SetDat, (void *)z.GetDat,
                     (void *)z.GetPortVal, (void *)z.RemoveZelnoDriver})
        ASSERT_NE(fn, nullptr);
    // The C++ side stays inside the library.
    EXPECT_EQ(lib.symbol("_ZN8zelnosim5boardEv"), nullptr);

    // This first call makes the library read its settings, which is why the variables can be
    // removed right after it.
    EXPECT_EQ(z.InstallZelnoDriver("./Zelno.sys", 0), 1);
    for (auto [name, value] : env)
        testkit::unsetEnv(name);
    // ZELNO_SIM_INIT_FAILS is 1: one attempt fails, the next succeeds.
    EXPECT_EQ(z.InitializeZelno(), 0);
    EXPECT_EQ(z.InitializeZelno(), 1);
    EXPECT_EQ(z.GetDrvVer(), 221);
    EXPECT_EQ(z.SetPortVal(0x278, 0xFF, 1), 1);

    // Sends 1, 2, 4 and 8, one bit at a time, and expects each back from GetConfig. A v left
    // untouched fails too, since it holds -1 or the previous, different value.
    auto echo = [&](int16_t port) {
        int32_t v = -1;
        for (uint8_t n : {1, 2, 4, 8}) {
            z.SetNibble(port, 8, n, 0);
            z.GetConfig(port, &v, 0);
            if (v != n)
                return false;
        }
        return true;
    };
    // Only the port named in ZELNO_SIM_PORT answers.
    EXPECT_FALSE(echo(0x378));
    EXPECT_TRUE(echo(0x278));
    int32_t v = 0;
    // The version text "0C" is taken as hex, so 12 is expected.
    EXPECT_EQ(z.GetHWVer(0x278, &v, 0), 1);
    EXPECT_EQ(v, 0x0C);

    const int16_t p = 0x278;
    auto write = [&](int32_t a, int32_t d) {
        z.SetAdr(p, a, 0);
        z.SetDat(p, d, 0);
    };
    auto read = [&](int32_t a) {
        int32_t r = -1;
        z.SetAdr(p, a, 0);
        z.GetDat(p, &r, 0);
        return r;
    };
    // Chip access has to be on before the bus cycles below, as with accessOn in sim_bus.h.
    z.SetNibble(p, 8, 11, 0);
    write(0xAAA, 0xAA);
    write(0x555, 0x55);
    // After the two unlock writes, 0x90 switches reads to the chip's identity: 0x01 and 0xDA, the
    // two halves of "01DA".
    write(0xAAA, 0x90);
    EXPECT_EQ(read(0x000), 0x01);
    EXPECT_EQ(read(0x002), 0xDA);
    // Back to reading memory; otherwise the read at 0xFC000 would not return the stored byte.
    write(0x000, 0xF0);
    write(0xAAA, 0xAA);
    write(0x555, 0x55);
    // 0xA0 makes the next write a program cycle, so 0x42 is stored as data.
    write(0xAAA, 0xA0);
    write(0xFC000, 0x42);
    EXPECT_EQ(read(0xFC000), 0x42);
    z.SetNibble(p, 8, 0, 0);
    EXPECT_EQ(z.ShutdownZelno(), 1);
    EXPECT_EQ(read(0xFC000), 0xFF) << "no board after shutdown";

    std::ifstream f(image, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    // The whole 1 MiB chip must be there before the bytes at 0xFC000 are indexed.
    ASSERT_EQ(bytes.size(), 0x100000u);
    // The cast matters where char is signed: 0xFF would compare as -1.
    EXPECT_EQ(static_cast<uint8_t>(bytes[0xFC000]), 0x42);
    EXPECT_EQ(static_cast<uint8_t>(bytes[0xFC001]), 0xFF);
    f.close();   // Windows removes no open file
    fs::remove_all(dir);
}

} // namespace
