// The one clock every wait and time-out reads: monotonic seconds with fractions.
#pragma once

namespace zelno::inline base {

class Clock {
public:
    virtual ~Clock() = default;
    virtual double now() = 0;            // seconds, never jumps back
    virtual void sleep(double seconds) = 0;  // a short pause between passes of a wait
};

// The real clock: steady time since an arbitrary start.
class SteadyClock final : public Clock {
public:
    double now() override;
    void sleep(double seconds) override;
};

// A clock that moves only when told to, or by `autoAdvance` on every reading.
class ManualClock final : public Clock {
public:
    double t = 1000.0;
    double autoAdvance = 0.0;
    double now() override { double v = t; t += autoAdvance; return v; }
    void sleep(double seconds) override { t += seconds; }
};

} // namespace zelno::base
