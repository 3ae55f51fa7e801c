// The simulated board as a new user meets it: without ZELNO_SIM_IMAGE its chip is kept in
// the user's data folder, so what one zelno writes the next one reads.
#include "CliRig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace clitest;

namespace {

// A rig whose board keeps its chip where a user's would be: the data folder in the rig.
struct UserChip : Rig {
    UserChip()
    {
        env.remove(QStringLiteral("ZELNO_SIM_IMAGE"));
        set("XDG_DATA_HOME", path(QStringLiteral("data")));
        set("LOCALAPPDATA", QDir::toNativeSeparators(path(QStringLiteral("data"))));
    }
    QString userChip() const { return path(QStringLiteral("data/zelno-flasher/simulated-chip.bin")); }
};

TEST(SimulatedChip, WrittenByOneRunReadByTheNext)
{
    UserChip r;
    const std::vector<uint8_t> data = randomBytes(0x9000, 31);
    r.writeFile(QStringLiteral("fw.bin"), asBytes(data));
    const QStringList write = split("write --bank 256K-2 fw.bin");
    const QStringList verify = split("verify --bank 256K-2 fw.bin");

    const CliRun w = r.run(write);
    ASSERT_EQ(w.exit, 0) << w.err.toStdString();
    EXPECT_EQ(w.err.contains(QStringLiteral("zelnosim")), false) << w.err.toStdString();
    ASSERT_EQ(QFileInfo(r.userChip()).size(), 0x100000) << "the folder is made and the chip kept";
    const CliRun v = r.run(verify);
    EXPECT_EQ(v.exit, 0) << v.out.toStdString() << v.err.toStdString();

#ifndef _WIN32   // a Windows variable cannot be empty
    // Empty: a fresh chip in memory, and the kept one stays as it was.
    r.set("ZELNO_SIM_IMAGE", QString());
    const CliRun fresh = r.run(verify);
    EXPECT_EQ(fresh.exit, 1) << fresh.out.toStdString();
    const CliRun erase = r.run(split("erase --bank 256K-2"));
    EXPECT_EQ(erase.exit, 0) << erase.err.toStdString();
    r.env.remove(QStringLiteral("ZELNO_SIM_IMAGE"));
    const CliRun kept = r.run(verify);
    EXPECT_EQ(kept.exit, 0) << kept.out.toStdString();
#endif

    // A fresh chip is also the kept file removed.
    ASSERT_TRUE(QFile::remove(r.userChip()));
    const CliRun removed = r.run(verify);
    EXPECT_EQ(removed.exit, 1) << removed.out.toStdString();
}

TEST(SimulatedChip, AFolderThatCannotBeMadeIsSaidAndTheRunGoesOn)
{
    UserChip r;
    r.writeFile(QStringLiteral("data"), "a file where the data folder should be");
    const std::vector<uint8_t> data = randomBytes(0x100, 32);
    r.writeFile(QStringLiteral("fw.bin"), asBytes(data));
    const CliRun w = r.run(split("write --bank 256K-2 fw.bin"));
    EXPECT_EQ(w.exit, 0) << w.err.toStdString();
    EXPECT_TRUE(w.err.contains(QStringLiteral("zelnosim: cannot make the folder of image file ")))
        << w.err.toStdString();
    QFile blocker(r.path(QStringLiteral("data")));
    ASSERT_TRUE(blocker.open(QIODevice::ReadOnly));
    EXPECT_EQ(blocker.readAll(), QByteArray("a file where the data folder should be"));
}

} // namespace
