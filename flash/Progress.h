// How far a long run got, shown every so many bytes; the byte loops count down to the
// next update without a division per byte.
#pragma once

#include <cstdint>

namespace zelno::flash {

// Where a long run shows how far it got. `begin` gives the number of bytes between
// two updates; `show` comes before the first byte of each such stretch and may let
// the rest of the program run.
class Progress {
public:
    virtual ~Progress() = default;
    virtual int32_t begin(int32_t length) = 0;
    virtual void show() = 0;
};

// Progress without a division per byte: counts down to the next position p with
// p mod step = 0. `first` is the position of the first byte (the offset 0, or the
// absolute address for the blank check).
class ProgressCountdown {
public:
    ProgressCountdown(Progress &p, int32_t length, int64_t first = 0) : p_(p)
    {
        step_ = p_.begin(length);
        if (step_ < 1)
            step_ = 1;
        left_ = int32_t((step_ - first % step_) % step_);
    }
    // True when the progress was shown (and the program had its yield) before this byte.
    bool due()
    {
        if (left_ != 0) [[likely]] {
            --left_;
            return false;
        }
        p_.show();
        left_ = step_ - 1;
        return true;
    }

    // After due() for a byte: how many bytes from it on, at most `remaining`, need no
    // further test, and counts them as done. Loops run them without a test per byte.
    int32_t quietRun(int32_t remaining)
    {
        const int32_t run = remaining < left_ + 1 ? remaining : left_ + 1;
        left_ -= run - 1;
        return run;
    }

private:
    Progress &p_;
    int32_t step_ = 1;
    int32_t left_ = 0;
};

// A progress that shows nothing.
class NoProgress final : public Progress {
public:
    int32_t begin(int32_t length) override { return length > 0 ? length : 1; }
    void show() override {}
};

} // namespace zelno::flash
