#include "cli/Session.h"

#include "base/Text.h"
#include "board/BoardConnection.h"
#include "board/LibraryArchitecture.h"
#include "flash/ByteBus.h"
#include "ops/BoardRun.h"

#include <QDir>

#include <algorithm>

namespace zelno::cli {

namespace {

constexpr double kPassPause = 0.2;      // between search passes: short, but no busy loop
constexpr double kUnplugPoll = 0.1;
constexpr int kUnplugMisses = 2;        // one missed echo may be a glitch

// Shows a stage for the time of a scope, also when it is left by an exception.
class Stage {
public:
    Stage(StageProgress *p, const QString &label, uint64_t total) : p_(p)
    {
        if (p_)
            p_->begin(label, total);
    }
    ~Stage()
    {
        if (p_)
            p_->end();
    }
    void advance(uint64_t n)
    {
        if (p_)
            p_->advance(n);
    }

private:
    StageProgress *p_;
};

// [start, start + out.size()) a chunk at a time, looking at the stop flag before each.
void readChunks(const Session &s, flash::ChipBus &chip, Stage &stage, uint32_t start, std::span<uint8_t> out,
                int32_t &v)
{
    flash::ByteBus bus(chip);
    flash::NoProgress none;
    const auto length = uint32_t(out.size());
    for (uint32_t done = 0; done < length;) {
        s.checkStop();
        const uint32_t n = std::min(Session::kChunk, length - done);
        flash::ProgressCountdown countdown(none, int32_t(n));
        flash::readBytes(bus, countdown, int32_t(start + done), out.subspan(done, n), v);
        done += n;
        stage.advance(n);
    }
}

// Reads `address` again, up to kRereads times, until it gives `want`.
bool settles(flash::ChipBus &chip, uint32_t address, uint8_t want, uint8_t &got, int32_t &v)
{
    for (int r = 0; r < Session::kRereads; ++r) {
        chip.setAddress(int32_t(address));
        chip.read(v);
        got = uint8_t(v);
        if (got == want)
            return true;
    }
    return false;
}

// Every function is needed: a missing one would only show as a board that never answers.
void checkEntryPoints(const ZelnoApi &a)
{
    const std::pair<const char *, bool> needed[] = {
        {"InstallZelnoDriver", a.InstallZelnoDriver != nullptr}, {"InitializeZelno", a.InitializeZelno != nullptr},
        {"GetDrvVer", a.GetDrvVer != nullptr},   {"SetPortVal", a.SetPortVal != nullptr},
        {"ShutdownZelno", a.ShutdownZelno != nullptr}, {"GetConfig", a.GetConfig != nullptr},
        {"GetHWVer", a.GetHWVer != nullptr},     {"SetNibble", a.SetNibble != nullptr},
        {"SetAdr", a.SetAdr != nullptr},         {"SetDat", a.SetDat != nullptr},
        {"GetDat", a.GetDat != nullptr},
    };
    for (const auto &[name, present] : needed)
        if (!present)
            throw CliError{Exit::NoDriver, QStringLiteral("the board library has no function %1").arg(QLatin1String(name))};
}

} // namespace

QString hexAddress(uint32_t address)
{
    return QStringLiteral("0x") + QString::number(address, 16).toUpper().rightJustified(5, QLatin1Char('0'));
}

QString hexByte(uint8_t value)
{
    return QStringLiteral("0x") + hexN(value, 2);
}

QString bankText(const banks::Bank &b)
{
    return QStringLiteral("%1 (%2..%3)")
        .arg(QLatin1String(b.name), hexAddress(uint32_t(b.start)), hexAddress(uint32_t(b.start + b.length - 1)));
}

Session::Session(board::ZelnoIO &io, Clock &clock, const flashtable::Tables &tables, const std::atomic<bool> &stop)
    : io_(io), clock_(clock), tables_(tables), stop_(stop), link_(io, clock, cm_, false), chip_(link_.chip)
{
}

Session::~Session()
{
    shutdown();
}

void Session::say(const QString &text) const
{
    if (message)
        message(text);
}

void Session::checkStop() const
{
    if (stop_.load(std::memory_order_relaxed))
        throw CliError{Exit::Interrupted, QStringLiteral("interrupted")};
}

void Session::pause(double seconds) const
{
    // Asleep until the time is up: a stop signal ends the sleep early, and a clock that
    // only moves when told moves in one step.
    const double end = clock_.now() + seconds;
    do {
        checkStop();
        clock_.sleep(std::max(0.0, end - clock_.now()));
    } while (clock_.now() < end);
    checkStop();
}

CliError Session::lost(const QString &what)
{
    link_.chipStateUnknown();
    return CliError{Exit::Failure, QStringLiteral("the board stopped answering during the %1: the result is not valid; "
                                                  "check the connection and try again")
                                       .arg(what)};
}

void Session::startDriver(const QString &folder)
{
    loadLibrary(folder);
    checkEntryPoints(io_.api());
    // As the window: install and initialise share one budget of attempts.
    int16_t lastResult = 0;
    const ops::DriverStart start = ops::startDriver(io_, folder, {}, lastResult, driverVersion);
    if (start == ops::DriverStart::NotInstalled)
        throw CliError{Exit::NoDriver, QStringLiteral("the board driver could not be installed")};
    started_ = true;
    if (start == ops::DriverStart::NotInitialised)
        throw CliError{Exit::NoDriver, QStringLiteral("the board driver could not be initialised (%1 attempts)")
                                           .arg(ops::kDriverAttempts)};
    if (start == ops::DriverStart::NoVersion)
        throw CliError{Exit::NoDriver, QStringLiteral("the board driver does not give its version")};
    if (start == ops::DriverStart::WrongVersion)
        throw CliError{Exit::NoDriver, QStringLiteral("wrong board driver version %1: version %2 is needed")
                                           .arg(driverVersion)
                                           .arg(ops::kDriverVersion)};
}

// Unless the io already has its entry points.
void Session::loadLibrary(const QString &folder)
{
    const ZelnoApi &a = io_.api();
    if (a.InstallZelnoDriver || a.GetDat)
        return;
    if (io_.load(folder))
        return;
    const QString file = folder + QLatin1Char('/') + board::ZelnoIO::libraryFileName();
    const QString shown = QDir::toNativeSeparators(file);
    // A library of the other word size is said in plain words, the loader's reason after them.
    if (const QString plain = board::architectureMismatch(shown, board::libraryFileBits(file)); !plain.isEmpty())
        throw CliError{Exit::NoDriver, QStringLiteral("Board library: ") + plain + QStringLiteral(": ") + io_.loadError()};
    throw CliError{Exit::NoDriver, QStringLiteral("cannot load the board library %1: %2").arg(shown, io_.loadError())};
}

void Session::shutdown()
{
    if (!started_)
        return;
    started_ = false;
    io_.ShutdownZelno();
}

void Session::find(std::optional<int32_t> port, double seconds)
{
    board::Connection &connection = link_.connection;
    connection.ports = port ? std::vector<int32_t>{*port} : board::kPorts;
    QStringList names;
    for (const int32_t p : connection.ports)
        names << QStringLiteral("0x") + hexAll(p);
    const QString where = names.join(QStringLiteral(" or "));
    ops::SearchHooks hooks;
    hooks.yield = [this] { checkStop(); };
    hooks.notFound = [this] { pause(kPassPause); };
    hooks.waitingMessage = [&] { say(QStringLiteral("waiting for a board on %1 ...").arg(where)); };
    std::optional<int32_t> refused;   // held by another process in this search
    if (locks) {
        hooks.claimPort = [&](int32_t p) {
            if (locks->claim(p)) {
                if (refused == p)
                    refused.reset();
                return true;
            }
            refused = p;
            return false;
        };
        if (!port)
            hooks.releasePort = [&](int32_t p) { locks->release(p); };
    }

    int32_t value = 0;
    // The hooks refer to this call's locals: gone again on every way out (a stop throws).
    struct HooksFor {
        ops::BoardLink &link;
        HooksFor(ops::BoardLink &l, const ops::SearchHooks &h) : link(l) { link.setSearchHooks(h); }
        ~HooksFor() { link.setSearchHooks({}); }
    } scoped(link_, hooks);
    const auto found = link_.search(seconds, value);
    if (found == board::Connection::Found::CallFailed)
        throw CliError{Exit::NoDriver, QStringLiteral("a board library call failed during the search")};
    if (found == board::Connection::Found::No && refused && locks->holderOf(*refused))
        throw CliError{Exit::PortInUse, board::portInUseText(*refused, *locks->holderOf(*refused))};
    if (found == board::Connection::Found::No)
        throw CliError{Exit::NoBoard, seconds > 0 ? QStringLiteral("no board answered on %1 within %2 s")
                                                        .arg(where)
                                                        .arg(seconds)
                                                  : QStringLiteral("no board answered on %1").arg(where)};
    io_.clearFailure();
    io_.SetPortVal(int16_t(io_.lptBase), 0xFF, 1);
    if (!link_.readHardware(hwRaw))
        throw CliError{Exit::NoDriver, QStringLiteral("a board library call failed after the search")};
    hwRevision = board::hwRevisionOf(hwRaw);
    switches = board::configOf(hwRaw, hwRevision);
}

void Session::waitForUnplug()
{
    int misses = 0;
    while (misses < kUnplugMisses) {
        checkStop();
        misses = board::answersAfterRun(io_, int16_t(port()), cm_) ? 0 : misses + 1;
        pause(kUnplugPoll);
    }
    link_.chipStateUnknown();
}

void Session::identify()
{
    checkStop();
    ops::AccessFrame frame(link_);
    const flash::ChipCodes codes = chip_.identify();
    if (!frame.close())
        throw lost(QStringLiteral("identification"));
    chipId = codes.id();
    chip = tables_.find(chipId);
    layout.clear();
    if (chip) {
        const auto l = tables_.layout(chip->layout);
        layout.assign(l.begin(), l.end());
    }
}

banks::Bank Session::defaultBank() const
{
    if (hwRevision < 8 || !chip)
        return banks::kBanks[0];
    return banks::kBanks[size_t(banks::bankOfConfig(switches))];
}

std::vector<uint8_t> Session::read(uint32_t start, uint32_t length, const QString &label)
{
    std::vector<uint8_t> out(length);
    ops::AccessFrame frame(link_);
    {
        Stage stage(progress, label, length);
        int32_t v = 0;
        readChunks(*this, chip_, stage, start, out, v);
    }
    if (!frame.close())
        throw lost(label);
    return out;
}

Comparison Session::compare(uint32_t start, std::span<const uint8_t> expected, uint32_t length, int maxDiffs,
                            const QString &label, std::vector<uint8_t> *readBack)
{
    const bool blank = expected.empty();
    const auto want = [&](uint32_t i) -> uint8_t { return blank ? 0xFF : expected[i]; };
    Comparison result;
    std::vector<uint8_t> got(length);
    ops::AccessFrame frame(link_);
    {
        Stage stage(progress, label, length);
        int32_t v = 0;
        readChunks(*this, chip_, stage, start, got, v);
        // A read can fail now and then: a difference counts only when it stays.
        uint32_t rereads = 0;
        for (uint32_t i = 0; i < length; ++i) {
            if (got[i] == want(i))
                continue;
            if (++rereads % kChunk == 0)
                checkStop();
            if (settles(chip_, start + i, want(i), got[i], v))
                continue;
            ++result.count;
            if (result.listed.size() < size_t(std::max(0, maxDiffs)))
                result.listed.push_back({start + i, want(i), got[i]});
        }
    }
    if (!frame.close())
        throw lost(label);
    if (readBack)
        *readBack = std::move(got);
    return result;
}

void Session::erase(bool wholeChip, uint32_t sector)
{
    checkStop();
    double elapsed = 0.0;
    bool done = false;
    {
        ops::AccessFrame frame(link_);
        Stage stage(progress, wholeChip ? QStringLiteral("chip erase") : QStringLiteral("erase ") + hexAddress(sector),
                    0);
        if (wholeChip)
            chip_.chipEraseSequence();
        else
            chip_.sectorEraseSequence(int32_t(sector));
        // The erase runs to its end even when a stop is asked for: a half-erased sector helps nobody.
        done = chip_.erasePoll(elapsed, [&] { stage.advance(0); });
        const bool answers = frame.close();
        if (!done) {
            link_.chipStateUnknown();
            throw CliError{Exit::Failure, wholeChip ? QStringLiteral("erase time-out: the chip erase did not end within 35 s")
                                                    : QStringLiteral("erase time-out: the erase of the sector at %1 did "
                                                                     "not end within 35 s")
                                                          .arg(hexAddress(sector))};
        }
        if (!answers)
            throw lost(QStringLiteral("erase"));
    }
}

void Session::eraseChip()
{
    erase(true, 0);
}

void Session::eraseSector(uint32_t start)
{
    erase(false, start);
}

void Session::program(const WritePlan &plan, uint64_t &programmed)
{
    checkStop();
    std::optional<uint32_t> failedAt;
    ops::AccessFrame frame(link_);
    {
        Stage stage(progress, QStringLiteral("program"), plan.programBytes);
        ops::Bypass bypass(chip_);
        flash::ByteBus bus(chip_);
        flash::NoProgress none;
        int32_t v = 0;
        for (const ByteRun &run : plan.program) {
            for (uint32_t done = 0; done < run.length && !failedAt;) {
                checkStop();
                const uint32_t n = std::min(kChunk, run.length - done);
                const uint32_t address = run.start + done;
                flash::ProgressCountdown countdown(none, int32_t(n));
                const size_t ok = flash::programBytes(
                    bus, countdown, int32_t(address),
                    std::span<const uint8_t>(plan.image.data() + (address - plan.base), n), v);
                programmed += ok;
                stage.advance(ok);
                if (ok < n)
                    failedAt = address + uint32_t(ok);
                done += n;
            }
            if (failedAt)
                break;
        }
    }
    // A lost board also fails its bytes: it is named first, as the cause.
    if (!frame.close())
        throw lost(QStringLiteral("programming"));
    if (failedAt) {
        const uint8_t want = plan.image[*failedAt - plan.base];
        throw CliError{Exit::Failure, QStringLiteral("program failure at %1: %2 does not take (is the sector erased?)")
                                          .arg(hexAddress(*failedAt), hexByte(want))};
    }
}

} // namespace zelno::cli
