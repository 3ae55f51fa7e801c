// The simulated Zelno board: the board on the parallel port plus one 29LV800-family
// chip in byte mode. Built twice: as libZelno.so (the C interface, configured from the
// environment) and as a static library that tests and benchmarks use in-process.
#pragma once

#include "board/zelno_api.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace zelnosim {

// Values a read returns while the board is unplugged (floating port lines).
constexpr int32_t kNoBoardValue = 0xFF;

struct Settings {
    int port = 0x378;              // port the board answers on; 0 = absent
    int32_t hwValue = 0x0A;        // raw value of GetHWVer (bit 3 = revision 8, bits 0-2 = CFG)
    int16_t driverVersion = 220;   // GetDrvVer
    int initFailures = 0;          // InitializeZelno returns 0 this many times first
    bool installFails = false;     // InstallZelnoDriver fails (returns 0) every time
    uint8_t manufacturer = 0x01;   // autoselect code at 0x000
    uint8_t device = 0x5B;         // autoselect code at 0x002
    int bootLayout = -1;           // 0 = top, 1 = bottom, -1 = derive from the device code
    double timeFactor = 0.0;       // 0 = instant, 1 = datasheet times
    std::string imageFile;         // optional 1 MiB image holding the flash contents
    bool makeImageFolder = false;  // the image's folder is made at the first write-back

    // Faults that reset() arms (the ZELNO_SIM_* fault variables fill them).
    long unplugAfterCalls = -1;    // -1 = never; see Board::unplugAfterCalls
    long plugInAfterCalls = -1;    // -1 = plugged from the start; see Board::plugInAfterCalls
    bool eraseHangs = false;
    std::vector<std::pair<uint32_t, uint8_t>> stuckAtZero;   // address, mask
    int readFailures = 0;
    uint8_t readFailureValue = 0x00;
    // Sector starts whose protection is set: autoselect reads 0x01 at start + 0x04, an
    // erase leaves them as they are and a program there does not change the byte.
    std::vector<uint32_t> protectedSectors;
    bool ignoresAutoselect = false;   // the chip stays in read mode after the autoselect sequence
    // Bits that flip now and then: each array read flips one bit with this chance
    // (0 to 1), drawn from a generator started from the seed, so a run repeats exactly.
    double flipRate = 0.0;
    uint32_t flipSeed = 1;
    double callSeconds = 0.0;         // time each board call takes (a slow port); 0 = none

    // Sector starts replacing the boot layout (0 first, rising, at most 64); empty = boot layout.
    std::vector<uint32_t> sectorStarts;
    // After a run (flash access on, then off for this many board calls) the board is
    // unplugged; as many calls later a fresh board with an erased chip answers. -1 = never.
    long replugAfterCalls = -1;
    int replugCycles = 1;          // how many times that happens
    std::string statsFile;         // counters written at ShutdownZelno; empty = none
};

// One recorded library call (only while tracing is on). Fields per function:
// Install a = flag, b = result; Init, DrvVer, Shutdown, Remove a = result;
// SetPortVal, GetPortVal a = value, b = size; GetConfig, GetHWVer, GetDat a = value read;
// SetNibble a = selector, b = nibble; SetAdr a = address; SetDat a = data.
struct Call {
    enum Fn : uint8_t { Install, Init, DrvVer, SetPortVal, Shutdown, GetConfig, GetHWVer,
                        SetNibble, SetAdr, SetDat, GetDat, GetPortVal, Remove };
    Fn fn;
    int16_t port;
    int32_t a;      // value / selector / address / data / result of a read
    int32_t b;      // nibble; size; 0 otherwise
    uint8_t cm;
};

class Board {
public:
    Board();                                 // default Settings
    explicit Board(const Settings &s);
    ~Board();                                // writes a changed image back
    Board(const Board &) = delete;
    Board &operator=(const Board &) = delete;

    // Restores power-on state from the given settings (erased chip unless an image
    // file holds contents), clears faults, counters and the trace. Unsaved contents
    // go to the old image file first. Tracing goes off and the time source back to
    // the default clock.
    void reset(const Settings &s = Settings());
    const Settings &settings() const;

    // Reads ZELNO_SIM_* variables (see sim/README.md) over the defaults. Without
    // ZELNO_SIM_IMAGE the chip is kept in the user's data folder (defaultImageFile());
    // ZELNO_SIM_IMAGE set but empty keeps it in memory only.
    static Settings settingsFromEnvironment();
    // <data folder>/zelno-flasher/simulated-chip.bin: $XDG_DATA_HOME, else ~/.local/share;
    // %LOCALAPPDATA% on Windows. Empty when the environment names no such folder.
    static std::string defaultImageFile();

    // --- plugging and faults ---
    void setPort(int port);                  // 0 unplugs the board
    void unplugAfterCalls(long calls);       // board stops answering after this many more board calls (-1 = never)
    // Unplugs the board now; it answers again on settings().port (0x378 if that is 0)
    // after this many more board calls (0 = at once, -1 = never).
    void plugInAfterCalls(long calls);
    void setStuckAtZero(uint32_t address, uint8_t mask);   // bits that stay 0 whatever is done
    void setEraseHangs(bool hangs);          // embedded erase never completes
    void setReadFailures(int count, uint8_t wrongValue = 0x00);  // next `count` array reads return wrongValue
    void setTimeFactor(double factor);
    // Time source in seconds for busy states; default is a monotonic clock.
    void setTimeSource(std::function<double()> now);

    // --- inspection ---
    std::vector<uint8_t> &memory();          // the 1 MiB array (direct access for tests)
    bool flashAccess() const;                // SetNibble(8, 11) seen and not switched off
    bool inBypass() const;                   // unlock bypass mode active
    bool inAutoselect() const;
    bool busy();                             // an embedded program/erase is running (or stopped on DQ5)
    uint32_t addressRegister() const;
    bool shutDown() const;                   // ShutdownZelno has been called
    long callCount() const;                  // board calls since reset
    void setTracing(bool on);
    const std::vector<Call> &trace() const;
    void clearTrace();
    // Writes the memory to the image file now (it is also written on shutdown, after
    // every completed erase and when flash access goes off after programming).
    // False when there is no usable image file or writing failed.
    bool flushImage();

    // --- the C interface, in-process ---
    int16_t InstallZelnoDriver(const char *path, int32_t flag);
    int16_t InitializeZelno();
    int16_t GetDrvVer();
    int16_t SetPortVal(int16_t port, int32_t value, uint8_t size);
    int16_t ShutdownZelno();
    int16_t GetConfig(int16_t port, int32_t *value, uint8_t cm);
    int16_t GetHWVer(int16_t port, int32_t *value, uint8_t cm);
    int16_t SetNibble(int16_t port, uint8_t selector, uint8_t nibble, uint8_t cm);
    int16_t SetAdr(int16_t port, int32_t address, uint8_t cm);
    int16_t SetDat(int16_t port, int32_t data, uint8_t cm);
    int16_t GetDat(int16_t port, int32_t *value, uint8_t cm);
    int16_t GetPortVal(int16_t port, int32_t *value, uint8_t size);
    int16_t RemoveZelnoDriver();

private:
    struct Impl;
    Impl *d;
};

// The one board behind the C entry points of this process.
Board &board();
// Entry points that call board(); the same functions libZelno.so exports.
ZelnoApi api();

} // namespace zelnosim
