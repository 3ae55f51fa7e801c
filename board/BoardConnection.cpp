#include "board/BoardConnection.h"

#include <cmath>

namespace zelno::board {

// Defined once: an inline variable of this type gets a copy of a different size in each
// object file with mingw-w64, which its linker warns about.
const std::vector<int32_t> kPorts = {0x378, 0x278};


namespace {
// Pause between the reads of a wait: the window stays live without a core spinning.
constexpr double kWaitSlice = 0.02;
constexpr double kStableSeconds = 5.0;
} // namespace

int32_t hwRevisionOf(int32_t raw)
{
    return (raw & 8) ? 8 : (raw & 7);
}

int32_t configOf(int32_t raw, int32_t revision)
{
    return revision == 8 ? (raw & 7) : 2;
}

bool echo(ZelnoIO &io, int16_t port, uint8_t cm, int32_t &value)
{
    for (const uint8_t n : {uint8_t(1), uint8_t(2), uint8_t(4), uint8_t(8)}) {
        io.SetNibble(port, 8, n, cm);
        io.GetConfig(port, &value, cm);
        if (value != n)
            return false;
    }
    return true;
}

void flashAccess(ZelnoIO &io, int16_t port, uint8_t cm, bool on)
{
    io.SetNibble(port, 8, on ? 11 : 0, cm);
}

bool answersAfterRun(ZelnoIO &io, int16_t port, uint8_t cm)
{
    int32_t value = -1;
    const bool answers = port != 0 && echo(io, port, cm, value);
    io.SetNibble(port, 8, 0, cm);
    return answers;
}

bool Connection::stable(int16_t port, int32_t &value, bool &callFailed)
{
    const double start = std::round(clock_.now());
    while (clock_.now() - start < kStableSeconds) {
        io_.GetConfig(port, &value, cm_);
        const bool again = echo(io_, port, cm_, value);
        if (io_.callFailed()) {
            callFailed = true;
            return false;
        }
        if (!again)
            return false;
        if (yield)
            yield();
        clock_.sleep(kWaitSlice);
    }
    return true;
}

Connection::Found Connection::search(double seconds, int32_t &value)
{
    // A call that cannot be made (no library, or after shut-down) would make the search
    // wait for ever: that is handed back to the caller instead.
    io_.clearFailure();
    waited_ = false;
    bool echoFailureSeen = false;
    const double started = clock_.now();
    for (int pass = 1;; ++pass) {
        if (pass == 2 && waitingMessage)
            waitingMessage();
        for (const int32_t p : ports) {
            if (claimPort && !claimPort(p)) {
                echoFailureSeen = true;
                continue;
            }
            const auto port = int16_t(p);
            io_.lptBase = p;
            io_.GetConfig(port, &value, cm_);
            const bool answers = echo(io_, port, cm_, value);
            if (io_.callFailed() || !answers) {
                if (releasePort)
                    releasePort(p);
            }
            if (io_.callFailed())
                return Found::CallFailed;
            if (!answers) {
                echoFailureSeen = true;
                continue;
            }
            // Something failed earlier in this search: the board has to keep answering
            // for five seconds before it counts as there.
            bool callFailed = false;
            if (!echoFailureSeen || stable(port, value, callFailed))
                return Found::Yes;
            if (releasePort)
                releasePort(p);
            if (callFailed)
                return Found::CallFailed;
        }
        if (seconds >= 0.0 && clock_.now() - started >= seconds)
            return Found::No;
        waited_ = true;
        if (notFound)
            notFound();
    }
}

} // namespace zelno::board
