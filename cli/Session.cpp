#include "cli/Session.h"

#include "line/FailureText.h"

#include "base/Text.h"
#include "board/BoardConnection.h"

#include <algorithm>

namespace zelno::cli {

namespace {

// Every function is needed: a missing one would only show as a board that never answers.
void checkEntryPoints(const ZelnoApi &a)
{
    // Pairs of name and presence, so the error can name the function. With several missing, the
    // first in this table is reported.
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

Session::Session(board::ZelnoIO &io, Clock &clock, const flashtable::Tables &tables, const std::atomic<bool> &stop,
                 bool compat)
    : io_(io), clock_(clock), tables_(tables), stop_(stop), cm_(compat ? 1 : 0), link_(io, clock, cm_, false)
{
}

Session::~Session()
{
    // Also reached when an exception unwinds past the session. After an explicit shutdown() it
    // does nothing, as started_ is false by then.
    shutdown();
}

void Session::say(const QString &text) const
{
    // Calling an empty std::function would throw std::bad_function_call, so a session without a
    // message handler stays silent here.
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
    // The body runs at least once, so even a pause of 0 seconds looks at the stop flag.
    do {
        checkStop();
        // Sleeps only for what is left: a 0.2 s pause woken after 0.05 s asks for 0.15 s next. The
        // max keeps the argument from going below zero when the clock passes the end just before
        // this line.
        clock_.sleep(std::max(0.0, end - clock_.now()));
    } while (clock_.now() < end);
    // Catches a stop that came during the last sleep, which the loop would otherwise leave without
    // looking at the flag again.
    checkStop();
}

CliError Session::lost(const QString &what)
{
    link_.chipStateUnknown();
    return CliError{Exit::Failure, line::lostText(what)};
}

void Session::startDriver(const QString &folder)
{
    loadLibrary(folder);
    // Has to come after the load and before the driver start, so that a missing function is
    // reported by name.
    checkEntryPoints(io_.api());
    // As the window: install and initialise share one budget of attempts.
    int16_t lastResult = 0;
    const ops::DriverStart start = ops::startDriver(io_, folder, {}, lastResult, driverVersion);
    if (start == ops::DriverStart::NotInstalled)
        throw CliError{Exit::NoDriver, QStringLiteral("the board driver could not be installed")};
    // Set before the remaining results are tested: the driver is installed by now, so a failed
    // initialisation or a wrong version must still lead to ShutdownZelno. After NotInstalled it
    // stays false and no shutdown is made.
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
    // The library's path once, the loader's reason without its repeat of the path; a
    // library of the other word size in plain words, as the window says it.
    throw CliError{Exit::NoDriver, io_.failureReason()};
}

void Session::shutdown()
{
    if (!started_)
        return;
    // Cleared before the call, so a later shutdown(), such as the destructor's, does not shut the
    // driver down twice.
    started_ = false;
    io_.ShutdownZelno();
}

void Session::find(std::optional<int32_t> port, double seconds)
{
    board::Connection &connection = link_.connection;
    connection.ports = port ? std::vector<int32_t>{*port} : board::kPorts;
    QStringList names;
    for (const int32_t p : connection.ports)
        names << hexPort(p);
    const QString where = names.join(QStringLiteral(" or "));
    ops::SearchHooks hooks;
    hooks.yield = [this] { checkStop(); };
    hooks.notFound = [this] { pause(ops::kPassPause); };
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
    ops::BoardFacts facts{hwRaw};
    if (link_.afterSearch(true, facts) != ops::AfterSearch::Ready)
        throw CliError{Exit::NoDriver, QStringLiteral("a board library call failed after the search")};
    hwRaw = facts.raw;
    hwRevision = facts.revision;
    switches = facts.switches;
}

void Session::waitForUnplug()
{
    link_.waitForUnplug([this] { checkStop(); }, [this](double s) { pause(s); });
}

void Session::identify()
{
    checkStop();
    ops::AccessFrame frame(link_);
    const flash::ChipCodes codes = link_.chip.identify();
    if (!frame.close())
        throw lost(QStringLiteral("identification"));
    chipId = codes.id();
    ops::KnownChip known = ops::lookUpChip(tables_, chipId);
    chip = std::move(known.entry);
    layout = std::move(known.layout);
}

banks::Bank Session::defaultBank() const
{
    // Needs find() for the revision and switches and identify() for the chip; before those it
    // would decide from zeros and no chip.
    return banks::defaultBank(hwRevision, chip.has_value(), switches);
}

namespace {

// The progress bar's label of a step, and the step's name in "stopped answering during the ...".
QString labelOf(ops::Step step, uint32_t address)
{
    switch (step) {
    case ops::Step::Read: return QStringLiteral("read");
    case ops::Step::ReadOutside: return QStringLiteral("read outside the bank");
    case ops::Step::Verify: return QStringLiteral("verify");
    case ops::Step::BlankCheck: return QStringLiteral("blank check");
    case ops::Step::ChipErase: return QStringLiteral("chip erase");
    case ops::Step::SectorErase: return QStringLiteral("erase ") + hexAddress(address);
    case ops::Step::Program: return QStringLiteral("program");
    }
    return QString();
}

} // namespace

ops::StepHooks Session::stepHooks() const
{
    ops::StepHooks h;
    if (progress) {
        // The hooks copy the pointer, so changing progress later does not affect them, and the
        // object must outlive them. Without a progress object the three hooks stay empty.
        StageProgress *p = progress;
        h.begin = [p](ops::Step step, uint32_t address, uint64_t total) { p->begin(labelOf(step, address), total); };
        h.advance = [p](uint64_t n) { p->advance(n); };
        h.end = [p] { p->end(); };
    }
    // Returns the flag where checkStop would throw: the run ends itself and reports
    // Failure::Stopped, which errorOf turns into Interrupted.
    h.stopRequested = [this] { return stop_.load(std::memory_order_relaxed); };
    return h;
}

CliError Session::errorOf(const ops::RunFailure &f, const banks::Bank &bank) const
{
    if (f.kind == ops::Failure::Stopped)
        return CliError{Exit::Interrupted, QStringLiteral("interrupted")};
    return CliError{Exit::Failure, line::failureText(f, chipId, bank, QStringLiteral("--full"))};
}

// A step's failure thrown; the bank matters only to a write.
void Session::check(const ops::FlashSteps &run, bool done) const
{
    if (!done)
        throw errorOf(run.failure(), banks::kBanks[0]);
}

std::vector<uint8_t> Session::read(uint32_t start, uint32_t length, ops::Step step)
{
    std::vector<uint8_t> out(length);
    const ops::StepHooks hooks = stepHooks();
    ops::FlashSteps run(link_, hooks);
    // The read is an argument, so it has finished before check's body looks at run.failure(). The
    // same pattern serves the other steps.
    check(run, run.read(start, out, step));
    return out;
}

Comparison Session::compare(uint32_t start, std::span<const uint8_t> expected, uint32_t length, int maxDiffs,
                            ops::Step step, std::vector<uint8_t> *readBack)
{
    Comparison result;
    const ops::StepHooks hooks = stepHooks();
    ops::FlashSteps run(link_, hooks);
    check(run, run.compare(start, expected, length, maxDiffs, step, result, readBack));
    return result;
}

ops::WriteHooks Session::writeHooks() const
{
    ops::WriteHooks hooks;
    static_cast<ops::StepHooks &>(hooks) = stepHooks();
    hooks.planned = [this](const WritePlan &plan) {
        if (plan.empty())
            say(QStringLiteral("the bank already holds the image: nothing to erase or program"));
        else
            say(QStringLiteral("%1, %2 to program")
                    .arg(plan.chipErase ? QStringLiteral("chip erase")
                                        : plural(plan.erase.size(), "sector", "sectors") + QStringLiteral(" to erase"),
                         plural(plan.programBytes, "byte", "bytes")));
    };
    return hooks;
}

} // namespace zelno::cli
