#include "ops/BoardCheck.h"

#include "base/Text.h"
#include "board/BoardConnection.h"
#include "flash/ChipTimes.h"
#include "ops/Protection.h"
#include "ops/WritePlan.h"

#include <bit>
#include <cmath>

namespace zelno::ops {

namespace {

// Library calls a byte costs: read (read cycle, address step), program (two write
// cycles, at least one poll read, address step).
constexpr double kReadCalls = 2.0;
constexpr double kProgramCalls = 4.0;
constexpr uint8_t kEchoValues[] = {1, 2, 4, 8};

QString valueText(int32_t v, uint8_t wanted)
{
    return v == wanted ? QString::number(v) : hexByte(unsigned(v));
}

QString secondsText(double s)
{
    if (s < 10)
        return QString::number(s, 'f', 1) + QStringLiteral(" s");
    if (s < 120)
        return QString::number(std::lround(s)) + QStringLiteral(" s");
    const long whole = std::lround(s);
    return QStringLiteral("%1 min %2 s").arg(whole / 60).arg(whole % 60);
}

class Checker {
public:
    Checker(BoardLink &link, const CheckInput &in) : link_(link), in_(in), chip_(link.chip) {}

    CheckResult run();

private:
    void add(const QString &name, bool ok, const QString &details) { r_.steps.push_back(CheckStep{name, ok, details}); }
    int16_t port() const { return link_.port(); }
    uint8_t cm() const { return chip_.compMode(); }
    void lostAt(const QString &name)
    {
        add(name, false, QStringLiteral("the board stopped answering (cable, power, or the compatibility mode)"));
    }
    void echoOfBoard();
    void echoOfOther(int32_t other);
    void hardware();
    bool access();
    bool chipId();
    void name();
    bool protection();
    bool reads();
    void rate();

    BoardLink &link_;
    const CheckInput &in_;
    flash::ChipBus &chip_;
    CheckResult r_;
    BoardFacts facts_;
    double readSeconds_ = 0;
    double readCalls_ = 0;
};

void Checker::echoOfBoard()
{
    QStringList wrote, read;
    bool ok = true;
    for (const uint8_t n : kEchoValues) {
        int32_t v = -1;
        link_.io.SetNibble(port(), 8, n, cm());
        link_.io.GetConfig(port(), &v, cm());
        wrote << QString::number(n);
        read << valueText(v, n);
        ok = ok && v == n;
    }
    link_.io.SetNibble(port(), 8, 0, cm());
    QString details = QStringLiteral("wrote %1, read back %2").arg(wrote.join(QLatin1Char(' ')), read.join(QLatin1Char(' ')));
    if (!ok)
        details += QStringLiteral(": some values do not come back (a loose cable, or the port's BIOS mode)");
    add(QStringLiteral("echo ") + hexPort(port()), ok, details);
}

// Another device may sit there: what it answers is told, never held against the board.
void Checker::echoOfOther(int32_t other)
{
    const QString name = QStringLiteral("echo ") + hexPort(other);
    if (in_.claimPort && !in_.claimPort(other)) {
        add(name, true, QStringLiteral("in use by another program: not tested"));
        return;
    }
    int32_t v = -1;
    const bool answers = board::echo(link_.io, int16_t(other), cm(), v);
    link_.io.SetNibble(int16_t(other), 8, 0, cm());
    if (in_.releasePort)
        in_.releasePort(other);
    add(name, true, answers ? QStringLiteral("a board answers here too") : QStringLiteral("no board here"));
}

void Checker::hardware()
{
    if (link_.afterSearch(false, facts_) != AfterSearch::Ready) {
        add(QStringLiteral("hardware"), false, QStringLiteral("the board library call failed"));
        return;
    }
    add(QStringLiteral("hardware"), true,
        QStringLiteral("value %1: revision %2, switches %3")
            .arg(hexByte(unsigned(facts_.raw)))
            .arg(facts_.revision)
            .arg(facts_.switches));
}

bool Checker::access()
{
    AccessFrame frame(link_);
    if (!frame.close()) {
        add(QStringLiteral("flash access"), false,
            QStringLiteral("after flash access went on and off the board no longer answers the echo "
                           "(the compatibility mode, or the cable)"));
        return false;
    }
    add(QStringLiteral("flash access"), true, QStringLiteral("on and off; the board answers after it"));
    return true;
}

bool Checker::chipId()
{
    AccessFrame frame(link_);
    const flash::ChipCodes first = chip_.identify();
    const flash::ChipCodes second = chip_.identify();
    flash::ChipCodes array;
    chip_.setAddress(0);
    chip_.read(array.manufacturer);
    chip_.setAddress(2);
    chip_.read(array.device);
    if (!frame.close()) {
        lostAt(QStringLiteral("chip ID"));
        return false;
    }
    r_.chipId = first.id();
    const QString name = QStringLiteral("chip ID");
    const QString arrayText = hexByte(unsigned(array.manufacturer)) + QLatin1Char(' ') + hexByte(unsigned(array.device));
    if (first.id() != second.id()) {
        add(name, false, QStringLiteral("read %1, then %2: the answer changes (a loose cable, or a noisy port)")
                             .arg(hexId(first.id()), hexId(second.id())));
    } else if (first.id() == array.id()) {
        add(name, false, QStringLiteral("%1 is what the array holds at 0x000 and 0x002: the chip did not take the "
                                        "ID command (the compatibility mode, the BIOS port mode, or the chip)")
                             .arg(hexId(first.id())));
    } else if (std::popcount(unsigned(first.manufacturer & 0xFF)) % 2 == 0) {
        add(name, false, QStringLiteral("%1: maker code %2 has even parity, no maker has that code (the cable, or "
                                        "the BIOS port mode)")
                             .arg(hexId(first.id()), hexByte(unsigned(first.manufacturer))));
    } else {
        add(name, true, QStringLiteral("%1, the same twice; maker code %2 of odd parity; the array reads %3 there")
                            .arg(hexId(first.id()), hexByte(unsigned(first.manufacturer)), arrayText));
    }
    return true;
}

void Checker::name()
{
    r_.chip = in_.tables ? in_.tables->find(r_.chipId) : std::nullopt;
    if (r_.chip)
        add(QStringLiteral("chip name"), true, r_.chip->name);
    else
        add(QStringLiteral("chip name"), false, QStringLiteral("%1 is not in the table (Zelno.ini can add it)").arg(hexId(r_.chipId)));
}

bool Checker::protection()
{
    const QString name = QStringLiteral("protection");
    const std::span<const int32_t> layout = r_.chip ? in_.tables->layout(r_.chip->layout) : std::span<const int32_t>();
    if (!r_.chip || !layoutProblem(layout).isEmpty()) {
        add(name, false, QStringLiteral("not read: the chip's sector layout is not known"));
        return true;
    }
    std::vector<uint32_t> starts;
    for (const int32_t s : layout)
        starts.push_back(uint32_t(s));
    const auto values = readProtection(link_, starts);
    if (!values) {
        lostAt(name);
        return false;
    }
    for (size_t i = 0; i < starts.size(); ++i)
        if ((*values)[i] > 1) {
            add(name, false, QStringLiteral("sector %1 answers %2, neither 0x00 nor 0x01 (a loose cable, or the chip "
                                            "did not take the ID command)")
                                 .arg(hexAddress6(starts[i]), hexByte((*values)[i])));
            return true;
        }
    r_.protectedSectors = protectedOf(starts, *values);
    if (r_.protectedSectors.empty())
        add(name, true, plural(starts.size(), "sector", "sectors") + QStringLiteral(", none protected"));
    else
        add(name, false, protectedText(r_.protectedSectors) + QStringLiteral(" (only 12 V on the chip changes it)"));
    return true;
}

bool Checker::reads()
{
    const QString name = QStringLiteral("reads");
    std::vector<uint8_t> a(kCheckReadBytes), b(kCheckReadBytes);
    QStringList flips;
    uint64_t flipCount = 0;
    FlashSteps run(link_, in_.hooks);
    Clock &clock = chip_.clock();
    const int blocks = banks::kChipSize / banks::kBlockSize;
    for (int block = 0; block < blocks; ++block) {
        const auto start = uint32_t(block * banks::kBlockSize);
        const double t0 = clock.now();
        const bool done = run.read(start, a) && run.read(start, b);
        readSeconds_ += clock.now() - t0;
        if (!done) {
            if (run.failure().kind == Failure::Stopped)
                r_.stopped = true;
            else
                lostAt(name);
            return false;
        }
        readCalls_ += 2 * kReadCalls * kCheckReadBytes;
        for (uint32_t i = 0; i < kCheckReadBytes; ++i) {
            const unsigned changed = a[i] ^ b[i];
            for (int bit = 0; bit < 8; ++bit)
                if (changed & (1u << bit)) {
                    if (++flipCount <= uint64_t(kCheckListedFlips))
                        flips << QStringLiteral("%1 bit %2").arg(hexAddress(start + i)).arg(bit);
                }
        }
    }
    if (flipCount == 0) {
        add(name, true, QStringLiteral("%1 bytes at the start of each of the %2 blocks read twice: the same")
                            .arg(kCheckReadBytes)
                            .arg(blocks));
        return true;
    }
    QString details = QStringLiteral("bits change between two reads: ") + flips.join(QStringLiteral(", "));
    if (flipCount > uint64_t(kCheckListedFlips))
        details += QStringLiteral(" and %1 more").arg(flipCount - uint64_t(kCheckListedFlips));
    add(name, false, details + QStringLiteral(" (a loose cable, a long cable, or a noisy port)"));
    return true;
}

void Checker::rate()
{
    const QString name = QStringLiteral("rate");
    if (readSeconds_ <= 0) {
        add(name, true, QStringLiteral("the calls were too fast to time"));
        return;
    }
    const double perSecond = readCalls_ / readSeconds_;
    const banks::Bank bank = in_.bank ? *in_.bank : banks::defaultBank(facts_.revision, r_.chip.has_value(), facts_.switches);
    const double length = double(bank.length);
    const double read = kReadCalls * length / perSecond;
    QString erase;
    double eraseSeconds = 0;
    if (banks::isWholeChip(bank)) {
        eraseSeconds = flash::kTypicalChipEraseSeconds;
    } else if (r_.chip) {
        const auto sectors = sectorsOverlapping(in_.tables->layout(r_.chip->layout), uint32_t(bank.start),
                                                uint32_t(bank.length));
        eraseSeconds = flash::kTypicalSectorEraseSeconds * double(sectors.size());
    }
    const double program = length * (kProgramCalls / perSecond + flash::kTypicalByteProgramSeconds);
    const double write = eraseSeconds + program + read;
    add(name, true,
        QStringLiteral("about %1 calls/s; bank %2: read %3, blank check %3, full write %4 "
                       "(datasheet: %5 us a byte, %6 s a sector, %7 s the chip)")
            .arg(std::llround(perSecond))
            .arg(bankText(bank.name, bank.start, bank.length), secondsText(read), secondsText(write))
            .arg(flash::kTypicalByteProgramSeconds * 1e6)
            .arg(flash::kTypicalSectorEraseSeconds)
            .arg(flash::kTypicalChipEraseSeconds));
}

CheckResult Checker::run()
{
    add(QStringLiteral("driver"), true, QStringLiteral("started, version %1").arg(in_.driverVersion));
    echoOfBoard();
    for (const int32_t other : in_.otherPorts)
        if (other != port())
            echoOfOther(other);
    hardware();
    if (!access() || !chipId())
        return r_;
    name();
    if (!protection() || !reads())
        return r_;
    rate();
    return r_;
}

} // namespace

const CheckStep *CheckResult::firstWrong() const
{
    for (const CheckStep &s : steps)
        if (!s.ok)
            return &s;
    return nullptr;
}

CheckResult checkBoard(BoardLink &link, const CheckInput &in)
{
    return Checker(link, in).run();
}

QString checkLine(const CheckStep &step)
{
    return (step.ok ? QStringLiteral("ok     ") : QStringLiteral("WRONG  ")) + step.name + QStringLiteral(": ") +
           step.details;
}

QString checkClosing(const CheckResult &result)
{
    if (result.stopped)
        return QStringLiteral("Board check: stopped");
    if (const CheckStep *wrong = result.firstWrong())
        return QStringLiteral("Board check: %1 is wrong: %2").arg(wrong->name, wrong->details);
    return QStringLiteral("Board check: all steps ok");
}

} // namespace zelno::ops
