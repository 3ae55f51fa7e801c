// The one clock every wait and time-out reads: monotonic seconds with fractions.
#pragma once

namespace zelno {
inline namespace base {

class Clock {
public:
    virtual ~Clock() = default;
    virtual double now() = 0;            // seconds, never jumps back
    virtual void sleep(double seconds) = 0;  // a pause between passes of a wait
    // True when the clock is the time of the world, so a wait may hand its time to an
    // event loop or the system; a clock that moves only when told is waited on by sleep().
    virtual bool followsRealTime() const { return false; }
};

// The real clock: steady time since an arbitrary start.
class SteadyClock final : public Clock {
public:
    double now() override;
    // A signal that arrives in between ends the sleep early, so a stop flag it sets is
    // seen at once; callers measure the time themselves.
    void sleep(double seconds) override;
    bool followsRealTime() const override { return true; }
};

// A clock that moves only when told to, or by `autoAdvance` on every reading.
class ManualClock final : public Clock {
public:
    double t = 1000.0;
    double autoAdvance = 0.0;
    double now() override { double v = t; t += autoAdvance; return v; }
    void sleep(double seconds) override { t += seconds; }
};

} // namespace base
} // namespace zelno
