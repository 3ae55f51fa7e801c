#include "base/Clock.h"

#include <chrono>
#include <thread>

namespace zelno::inline base {

double SteadyClock::now()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void SteadyClock::sleep(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

} // namespace zelno::base
