// Small helpers shared by the tests of the flash operations: a rig with the tables set
// up, the bus cycles of a trace in a readable form, and the access bracket check.
#pragma once

#include "TestFlasher.h"

#include <QStringList>

#include <cstdint>
#include <random>
#include <deque>
#include <vector>

namespace zelno::test {

inline constexpr Ctl kStatusName = Ctl::status_disp;

// Repeatable random bytes.
inline std::vector<uint8_t> randomBytes(size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::vector<uint8_t> v(n);
    for (auto &b : v)
        b = uint8_t(gen());
    return v;
}

// The bank list entries, by index.
constexpr int kBank1MB = 0, kBank12 = 1, kBank34 = 2, kBlock1 = 3, kBlock2 = 4, kBlock3 = 5, kBlock4 = 6;

inline zelnosim::Settings chipSettings(uint16_t id)
{
    zelnosim::Settings s;
    s.manufacturer = uint8_t(id >> 8);
    s.device = uint8_t(id & 0xFF);
    return s;
}

// A flasher with its tables set and a bank chosen by hand; no identification yet.
struct OpRig : Rig {
    explicit OpRig(const zelnosim::Settings &s = zelnosim::Settings(), int bank = kBank1MB) : Rig(s)
    {
        initTables();
        selectBank(bank);
    }
    int32_t start(int bank) const { return f->bankRanges[bank][0]; }
    int32_t length(int bank) const { return f->bankRanges[bank][1]; }
    // Puts bytes into the buffer at the bank's own addresses and marks it filled.
    void load(int bank, const std::vector<uint8_t> &bytes)
    {
        std::copy(bytes.begin(), bytes.end(), f->flashBuf.begin() + start(bank));
        f->bufferView.setBankFilled(bank, true);
    }
    // Every text the status line showed, in order, from now on.
    std::vector<QString> *recordStatus()
    {
        statusTexts.clear();
        f->ctl.onChange = [this](Ctl name) {
            if (name == kStatusName)
                statusTexts.push_back(status());
        };
        return &statusTexts;
    }
    std::vector<QString> statusTexts;
};

// The bus cycles of a trace: "A<address>" set address, "W<data>" write, "R<value>" read,
// "+" address step.
inline QStringList busCycles(const std::vector<zelnosim::Call> &trace)
{
    using zelnosim::Call;
    QStringList out;
    for (const Call &c : trace) {
        if (c.fn == Call::SetAdr)
            out << QStringLiteral("A") + hexAll(c.a);
        else if (c.fn == Call::SetDat)
            out << QStringLiteral("W") + hexAll(c.a);
        else if (c.fn == Call::GetDat)
            out << QStringLiteral("R") + hexAll(c.a);
        else if (c.fn == Call::SetNibble && c.a == 9 && c.b == 9)
            out << QStringLiteral("+");
    }
    return out;
}

// Number of cycles of one kind ("R", "W", "A", "+") in a trace.
inline long countCycles(const std::vector<zelnosim::Call> &trace, zelnosim::Call::Fn fn)
{
    long n = 0;
    for (const auto &c : trace)
        n += (c.fn == fn && (fn != zelnosim::Call::SetNibble || c.a == 9)) ? 1 : 0;
    return n;
}

// The sector addresses of every sector-erase command (0x30) in a trace.
inline std::vector<int32_t> sectorErases(const std::vector<zelnosim::Call> &trace)
{
    using zelnosim::Call;
    std::vector<int32_t> out;
    int32_t address = -1;
    for (const Call &c : trace) {
        if (c.fn == Call::SetAdr)
            address = c.a;
        else if (c.fn == Call::SetDat && c.a == 0x30)
            out.push_back(address);
    }
    return out;
}

// True when every bus cycle lies inside flash access (SetNibble 8,11 ... 8,0) and
// access is off again at the end.
inline bool bracketedByAccess(const std::vector<zelnosim::Call> &trace)
{
    using zelnosim::Call;
    bool on = false;
    for (const Call &c : trace) {
        if (c.fn == Call::SetNibble && c.a == 8 && c.b == 11)
            on = true;
        else if (c.fn == Call::SetNibble && c.a == 8 && c.b == 0)
            on = false;
        else if ((c.fn == Call::SetAdr || c.fn == Call::SetDat || c.fn == Call::GetDat ||
                  (c.fn == Call::SetNibble && c.a == 9)) && !on)
            return false;
    }
    return !on;
}

// True when no bus cycle at all (address, write, read, step) is in the trace.
inline bool noBusCycle(const std::vector<zelnosim::Call> &trace)
{
    return busCycles(trace).isEmpty();
}

// The operation controls are usable again after a run.
inline bool controlsBack(const Flasher &f)
{
    for (Ctl b : {Ctl::blankcheck, Ctl::erase, Ctl::program, Ctl::read, Ctl::verify, Ctl::clBuffer})
        if (!f.ctl.enabled(b))
            return false;
    return f.ctl.enabled(Ctl::TimerSwitch) && !f.guard.operationRunning();
}

// A board library whose reads at one address hand out scripted values (after the real
// read, so the board sees the call): for values the simulated chip never gives, such as
// bits above the byte. Install with `f->io.setApi(ScriptedReads::api())`.
struct ScriptedReads {
    static inline uint32_t address = 0;
    static inline std::deque<int32_t> values;

    static int16_t ZELNO_CALL getDat(int16_t port, int32_t *value, uint8_t cm)
    {
        const int16_t r = zelnosim::board().GetDat(port, value, cm);
        if (!values.empty() && zelnosim::board().addressRegister() == address) {
            *value = values.front();
            values.pop_front();
        }
        return r;
    }
    static ZelnoApi api(uint32_t at, std::deque<int32_t> reads)
    {
        address = at;
        values = std::move(reads);
        ZelnoApi a = zelnosim::api();
        a.GetDat = &getDat;
        return a;
    }
};

} // namespace zelno::test
