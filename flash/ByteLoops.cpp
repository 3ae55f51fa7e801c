/*
 * Moves runs of bytes between a buffer and the chip: read, compare, blank check and program. Each
 * loop sets the start address once and steps the bus after every finished byte, which keeps the
 * bus address in line with the index. The checking and programming loops return the index of the
 * byte that stopped them, or the full length, and `v` keeps the last value read.
 */
#include "flash/ByteBus.h"

namespace zelno::flash {

void readBytes(ByteBus &bus, ProgressCountdown &progress, int32_t start, std::span<uint8_t> out, int32_t &v)
{
    const int32_t length = int32_t(out.size());
    uint8_t *const buf = out.data();
    bus.setAddress(start);
    for (int32_t i = 0; i < length;) {
        if (progress.due())
            bus.take();
        // quietRun must give 1 to length - i: with 0 the outer loop would not advance, with more
        // the writes would pass the end of `out`.
        for (const int32_t end = i + progress.quietRun(length - i); i < end; ++i) {
            bus.read(v);
            buf[i] = uint8_t(v);
            bus.step();
        }
    }
}

size_t verifyBytes(ByteBus &bus, ProgressCountdown &progress, int32_t start, std::span<const uint8_t> want,
                   uint8_t retries, int32_t &v)
{
    const int32_t length = int32_t(want.size());
    const uint8_t *const buf = want.data();
    uint8_t failedReads = 0;   // for the whole run, not per address
    int32_t i = 0;
    bus.setAddress(start);
    for (; i < length; ++i) {
        if (progress.due()) [[unlikely]]
            bus.take();
        const int32_t expected = buf[i];
        // With retries = 5, three misreads at byte 10 and two at byte 500 use up the run, and 500
        // is returned.
        while (failedReads < retries) {
            bus.read(v);
            if (v == expected) [[likely]]
                break;
            ++failedReads;
        }
        if (failedReads >= retries) [[unlikely]]
            break;
        bus.step();
    }
    return size_t(i);
}

int32_t blankBytes(ByteBus &bus, ProgressCountdown &progress, int32_t start, int32_t length, uint8_t retries,
                   int32_t &v)
{
    uint8_t failedReads = 0;   // for the whole run, not per address
    int32_t i = 0;
    bus.setAddress(start);
    for (; i < length; ++i) {
        if (progress.due()) [[unlikely]]
            bus.take();
        while (failedReads < retries) {
            bus.read(v);
            if (v == 0xFF) [[likely]]
                break;
            ++failedReads;
        }
        if (failedReads >= retries) [[unlikely]]
            break;
        bus.step();
    }
    return i;
}

size_t programBytes(ByteBus &bus, ProgressCountdown &progress, int32_t start, std::span<const uint8_t> data,
                    int32_t &v)
{
    const int32_t length = int32_t(data.size());
    const uint8_t *const buf = data.data();
    int32_t i = 0;
    bus.setAddress(start);
    for (; i < length; ++i) {
        if (progress.due()) [[unlikely]]
            bus.take();
        const int32_t value = buf[i];
        // Two cycles per byte are enough only in unlock bypass mode, which the caller must have
        // entered.
        bus.write(0xA0);
        bus.write(value);
        // The poll's first read is made here: most bytes are done by then, and the
        // loop stays at its bus calls.
        bus.read(v);
        // Bit 7 reads inverted while the chip is busy: for 0x5A a read of 0x80 goes to the poll.
        if (((v ^ value) & 0x80) != 0) [[unlikely]] {
            const bool done = bus.chip().programPoll(value, v, true);
            bus.take();   // the poll may have yielded
            if (!done)
                break;
        }
        bus.step();
    }
    return size_t(i);
}

} // namespace zelno::flash
