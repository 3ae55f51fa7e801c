#include "ops/BoardRun.h"

#include <QDir>

namespace zelno::ops {

QByteArray driverPath(const QString &programFolder)
{
    // Native throughout: a driver installer on Windows may refuse a path with '/' in it.
    return QDir::toNativeSeparators(programFolder + QStringLiteral("/Zelno.sys")).toLocal8Bit();
}

namespace {

// Calls until it succeeds, from the budget of attempts shared by install and initialise.
template <typename Call>
bool attempt(board::ZelnoIO &io, int &attemptsLeft, const DriverHooks &hooks, int16_t &result, const Call &call,
             bool needsNonZero)
{
    // The counter belongs to the caller, so attempts used by install are gone for initialise: an
    // install that succeeds on its third try leaves two. With none left the call is not made and
    // `result` keeps its old value.
    while (attemptsLeft > 0) {
        --attemptsLeft;
        if (hooks.aroundCall)
            hooks.aroundCall();
        // callFailed covers everything since the last clearFailure, so without this one bad
        // attempt would fail the later ones too.
        io.clearFailure();
        result = call();
        const bool failed = io.callFailed() || (needsNonZero && result == 0);
        if (hooks.aroundCall)
            hooks.aroundCall();
        if (!failed)
            return true;
    }
    return false;
}

} // namespace

DriverStart startDriver(board::ZelnoIO &io, const QString &programFolder, const DriverHooks &hooks,
                        int16_t &lastResult, int16_t &version)
{
    int attemptsLeft = kDriverAttempts;
    const QByteArray sysPath = driverPath(programFolder);
    if (!attempt(io, attemptsLeft, hooks, lastResult, [&] { return io.InstallZelnoDriver(sysPath.constData(), 0); },
                 false))
        return DriverStart::NotInstalled;
    // Unlike install, a returned 0 counts as a failed attempt here.
    if (!attempt(io, attemptsLeft, hooks, lastResult, [&] { return io.InitializeZelno(); }, true))
        return DriverStart::NotInitialised;
    io.clearFailure();
    version = io.GetDrvVer();
    if (io.callFailed())
        return DriverStart::NoVersion;
    return version == kDriverVersion ? DriverStart::Started : DriverStart::WrongVersion;
}

BoardLink::BoardLink(board::ZelnoIO &io_, Clock &clock, const uint8_t &compMode, bool chipStateKnown)
    : io(io_), chip(io_, clock, compMode), connection(io_, clock, compMode), cm_(compMode),
      chipNeedsReset_(!chipStateKnown)
{
}

void BoardLink::setSearchHooks(const SearchHooks &hooks)
{
    connection.yield = hooks.yield;
    connection.waitingMessage = hooks.waitingMessage;
    connection.notFound = hooks.notFound;
    connection.claimPort = hooks.claimPort;
    connection.releasePort = hooks.releasePort;
}

AfterSearch BoardLink::afterSearch(bool setUpPort, BoardFacts &facts, int16_t *portResult)
{
    if (setUpPort) {
        io.clearFailure();
        const int16_t r = io.SetPortVal(port(), 0xFF, 1);
        if (portResult)
            *portResult = r;
        if (io.callFailed())
            return AfterSearch::PortSetUpFailed;
    }
    io.GetHWVer(port(), &facts.raw, cm_);
    if (io.callFailed())
        return AfterSearch::HardwareFailed;
    facts.revision = board::hwRevisionOf(facts.raw);
    facts.switches = board::configOf(facts.raw, facts.revision);
    return AfterSearch::Ready;
}

KnownChip lookUpChip(const flashtable::Tables &tables, int32_t id)
{
    KnownChip k;
    k.entry = tables.find(id);
    if (k.entry) {
        const auto l = tables.layout(k.entry->layout);
        k.layout.assign(l.begin(), l.end());
    }
    return k;
}

void BoardLink::waitForUnplug(const std::function<void()> &check, const std::function<void(double)> &pause)
{
    int misses = 0;
    while (misses < kUnplugMisses) {
        check();
        misses = board::answersAfterRun(io, port(), cm_) ? 0 : misses + 1;
        pause(kUnplugPoll);
    }
    chipStateUnknown();
}

void BoardLink::accessOn()
{
    board::flashAccess(io, port(), cm_, true);
    accessOn_ = true;
    if (chipNeedsReset_) {
        chipNeedsReset_ = false;
        chip.bypassExit();
        chip.resetCommand();
    }
}

void BoardLink::accessOff()
{
    board::flashAccess(io, port(), cm_, false);
    accessOn_ = false;
}

void BoardLink::leave()
{
    if (!accessOn_)
        return;
    if (!chip.erasing()) {
        chip.bypassExit();
        chip.resetCommand();
    }
    accessOff();
}

bool BoardLink::endOfRun()
{
    accessOff();
    const bool answers = board::answersAfterRun(io, port(), cm_);
    // The flag is raised here but not lowered: an echo proves the board, not the chip's state.
    if (!answers)
        chipNeedsReset_ = true;
    return answers;
}

} // namespace zelno::ops
