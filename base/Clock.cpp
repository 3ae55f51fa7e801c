/*
 * Reads steady time as fractional seconds and pauses the calling thread.
 */
#include "base/Clock.h"

#include <chrono>
#include <thread>

#ifndef _WIN32
#include <cerrno>
#include <cmath>
#include <ctime>
#endif

namespace zelno::inline base {

double SteadyClock::now()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void SteadyClock::sleep(double seconds)
{
#ifdef _WIN32
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
#else
    // One nanosleep, not sleep_for: that one sleeps on after a signal.
    if (!(seconds > 0.0))
        return;
    // Splits the time for timespec: 2.25 gives tv_sec 2 and tv_nsec 250000000. The test above also
    // turns away NaN, for which no comparison holds.
    const double whole = std::floor(seconds);
    timespec ts{};
    ts.tv_sec = time_t(whole);
    ts.tv_nsec = decltype(ts.tv_nsec)((seconds - whole) * 1e9);
    ::nanosleep(&ts, nullptr);
#endif
}

} // namespace zelno::base
