// Finding the board on the parallel port: the echo test, the search over the candidate
// ports with its stability check, the hardware value, flash access on and off. The
// window waits for ever and shows that it waits; a command line waits a bounded time.
#pragma once

#include "base/Clock.h"
#include "board/ZelnoIO.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace zelno::board {

// 0x3BC is left out: a board there was never made, and probing it would cost every
// waiting pass nine more calls on a port that may belong to another device.
extern const std::vector<int32_t> kPorts;   // 0x378, 0x278

// Hardware value: bit 3 is revision 8; older boards give their revision in bits 0-2.
int32_t hwRevisionOf(int32_t raw);
// The configuration switches, read from revision 8 on; older boards always give 2.
int32_t configOf(int32_t raw, int32_t revision);

// The echo test: every nibble written with selector 8 comes back from GetConfig.
// `value` keeps the last reading.
bool echo(ZelnoIO &io, int16_t port, uint8_t cm, int32_t &value);
// Flash access on (nibble 11 with selector 8) or off (0).
void flashAccess(ZelnoIO &io, int16_t port, uint8_t cm, bool on);
// At the end of a run, with access off: one echo pass, then the nibble back to 0. A
// board that went away reads floating lines, which pass for data or status, so a run
// asks this before it reports success. Port 0 never answers.
bool answersAfterRun(ZelnoIO &io, int16_t port, uint8_t cm);

class Connection {
public:
    enum class Found { Yes, No, CallFailed };

    Connection(ZelnoIO &io, Clock &clock, const uint8_t &compMode) : io_(io), clock_(clock), cm_(compMode) {}

    std::vector<int32_t> ports = kPorts;
    // Runs between the reads of the stability check.
    std::function<void()> yield;
    // Runs once, at the start of the second pass of a search.
    std::function<void()> waitingMessage;
    // Runs after each pass in which no board answered and time is left.
    std::function<void()> notFound;
    // Asked before a port is probed: false (another process holds it) passes the port
    // over as if no board answered there. A port that did not answer is handed back.
    std::function<bool(int32_t port)> claimPort;
    std::function<void(int32_t port)> releasePort;

    // Looks for a board until one answers or `seconds` have passed (negative: for ever,
    // 0: one pass). On Yes, io.lptBase is the board's port. A library call that cannot
    // be made ends the search with CallFailed. `value` keeps the last GetConfig reading.
    // A board seen failing the echo earlier in the search must answer for 5 s in a row.
    Found search(double seconds, int32_t &value);
    // The last search needed more than one pass.
    bool waited() const { return waited_; }

private:
    bool stable(int16_t port, int32_t &value, bool &callFailed);

    ZelnoIO &io_;
    Clock &clock_;
    const uint8_t &cm_;
    bool waited_ = false;
};

} // namespace zelno::board
