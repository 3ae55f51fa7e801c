// The board: plugging in and out, the faults, power-on, and what tests may look at.
#include "sim/BoardImpl.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace zelnosim {

namespace {

constexpr int kSectors = 19;
constexpr uint32_t kTopStarts[kSectors] = {
    0x00000, 0x10000, 0x20000, 0x30000, 0x40000, 0x50000, 0x60000, 0x70000, 0x80000, 0x90000,
    0xA0000, 0xB0000, 0xC0000, 0xD0000, 0xE0000, 0xF0000, 0xF8000, 0xFA000, 0xFC000};
constexpr uint32_t kBottomStarts[kSectors] = {
    0x00000, 0x04000, 0x06000, 0x08000, 0x10000, 0x20000, 0x30000, 0x40000, 0x50000, 0x60000,
    0x70000, 0x80000, 0x90000, 0xA0000, 0xB0000, 0xC0000, 0xD0000, 0xE0000, 0xF0000};

} // namespace

void Board::Impl::updateNextEvent()
{
    nextEvent = LONG_MAX;
    if (unplugAt >= 0)
        nextEvent = std::min(nextEvent, unplugAt);
    if (plugAt >= 0)
        nextEvent = std::min(nextEvent, plugAt);
    if (replugUnplugAt >= 0)
        nextEvent = std::min(nextEvent, replugUnplugAt);
    if (replugPlugAt >= 0)
        nextEvent = std::min(nextEvent, replugPlugAt);
}

void Board::Impl::fireEvents()
{
    if (unplugAt >= 0 && calls > unplugAt) {
        plugged = false;
        unplugAt = -1;
    }
    if (plugAt >= 0 && calls > plugAt) {
        plugIn();
        plugAt = -1;
    }
    if (replugUnplugAt >= 0 && calls > replugUnplugAt) {
        plugged = false;
        replugUnplugAt = -1;
        replugPlugAt = calls + replugCalls;
        --replugLeft;
    }
    if (replugPlugAt >= 0 && calls > replugPlugAt) {
        replugPlugAt = -1;
        plugIn();
        freshBoard();
    }
    updateAnswer();
    updateNextEvent();
}

void Board::Impl::plugIn()
{
    plugged = true;
    if (s.port == 0)
        s.port = homePort;
}

void Board::Impl::accessChanged(bool on)
{
    if (on)
        replugUnplugAt = -1;
    else if (replugLeft > 0 && replugPlugAt < 0)
        replugUnplugAt = calls + replugCalls;
    updateNextEvent();
}

void Board::Impl::freshBoard()
{
    std::fill(mem.begin(), mem.end(), 0xFF);
    dirty = true;
    mode = Mode::Read;
    step = Step::Idle;
    op = Op();
    nibble = 0;
    access = false;
    ++boards;
}

void Board::Impl::unplugAfter(long n)
{
    unplugAt = -1;
    if (n == 0)
        plugged = false;
    else if (n > 0)
        unplugAt = calls + n;
    updateAnswer();
    updateNextEvent();
}

void Board::Impl::plugInAfter(long n)
{
    plugAt = -1;
    if (n == 0) {
        plugIn();
    } else if (n > 0) {
        plugged = false;
        plugAt = calls + n;
    }
    updateAnswer();
    updateNextEvent();
}

bool Board::Impl::validLayout(const std::vector<uint32_t> &list)
{
    if (list.empty() || list.size() > size_t(kMaxSectors) || list[0] != 0)
        return false;
    for (size_t i = 1; i < list.size(); ++i)
        if (list[i] <= list[i - 1] || list[i] >= kChipSize)
            return false;
    return true;
}

void Board::Impl::reset(const Settings &settings)
{
    saveIfDirty();
    s = settings;
    if (!std::isfinite(s.timeFactor) || s.timeFactor < 0)
        s.timeFactor = 0;
    std::fill(mem.begin(), mem.end(), 0xFF);
    homePort = s.port != 0 ? s.port : kDefaultPort;
    plugged = true;
    shut = false;
    nibble = 0;
    access = false;
    address = 0;
    calls = 0;
    unplugAt = plugAt = -1;
    initCalls = 0;
    mode = Mode::Read;
    step = Step::Idle;
    op = Op();
    dq6 = dq2 = 0;
    lastNow = 0;
    const bool bottomBoot = s.bootLayout >= 0 ? s.bootLayout == 1 : s.device == 0x5B;
    if (validLayout(s.sectorStarts))
        starts = s.sectorStarts;
    else if (bottomBoot)
        starts.assign(std::begin(kBottomStarts), std::end(kBottomStarts));
    else
        starts.assign(std::begin(kTopStarts), std::end(kTopStarts));
    chipErases = 0;
    erasedSectors.clear();
    programmedBytes = 0;
    boards = 1;
    replugCalls = s.replugAfterCalls;
    replugLeft = s.replugAfterCalls > 0 ? std::max(0, s.replugCycles) : 0;
    replugUnplugAt = replugPlugAt = -1;
    now = steadySeconds;
    tracing = false;
    trace.clear();
    trace.shrink_to_fit();

    eraseHangs = s.eraseHangs;
    stuck.clear();
    for (const auto &[a, m] : s.stuckAtZero)
        stuck.emplace_back(a & kAddressMask, m);
    readFailures = std::max(0, s.readFailures);
    readFailureValue = s.readFailureValue;
    protectedMask = 0;
    for (uint32_t p : s.protectedSectors) {
        const int i = sectorOf(p & kAddressMask);
        if (starts[size_t(i)] == (p & kAddressMask)) {
            protectedMask |= uint64_t(1) << i;
        } else {
            char text[16];
            std::snprintf(text, sizeof text, "%05X", unsigned(p));
            warn(std::string("protected address ") + text + " is not a sector start: ignored");
        }
    }
    const double flipRate = std::clamp(s.flipRate, 0.0, 1.0);
    flipThreshold = static_cast<uint32_t>(std::min(flipRate * 4294967296.0, 4294967295.0));
    flipState = 0x9E3779B97F4A7C15ULL ^ s.flipSeed;
    if (!flipState)
        flipState = 1;
    callSeconds = std::max(0.0, s.callSeconds);

    loadImage();
    updateAnswer();
    updateNextEvent();
    if (s.unplugAfterCalls >= 0)
        unplugAfter(s.unplugAfterCalls);
    if (s.plugInAfterCalls >= 0)
        plugInAfter(s.plugInAfterCalls);
}

// ---------------------------------------------------------------------------

Board::Board() : d(new Impl)
{
    d->reset(Settings());
}

Board::Board(const Settings &s) : d(new Impl)
{
    d->reset(s);
}

Board::~Board()
{
    d->saveIfDirty();
    delete d;
}

void Board::reset(const Settings &s)
{
    d->reset(s);
}

const Settings &Board::settings() const
{
    return d->s;
}

// ---- plugging and faults ----

void Board::setPort(int port)
{
    d->s.port = port;
    if (port != 0) {
        d->homePort = port;
        d->plugged = true;
    }
    d->updateAnswer();
}

void Board::unplugAfterCalls(long calls)
{
    d->unplugAfter(calls);
}

void Board::plugInAfterCalls(long calls)
{
    d->plugInAfter(calls);
}

void Board::setStuckAtZero(uint32_t address, uint8_t mask)
{
    d->stuck.emplace_back(address & kAddressMask, mask);
}

void Board::setEraseHangs(bool hangs)
{
    d->eraseHangs = hangs;
}

void Board::setReadFailures(int count, uint8_t wrongValue)
{
    d->readFailures = std::max(0, count);
    d->readFailureValue = wrongValue;
}

void Board::setTimeFactor(double factor)
{
    d->s.timeFactor = (std::isfinite(factor) && factor > 0) ? factor : 0.0;
}

void Board::setTimeSource(std::function<double()> now)
{
    d->now = now ? std::move(now) : std::function<double()>(steadySeconds);
}

// ---- inspection ----

std::vector<uint8_t> &Board::memory() { return d->mem; }
bool Board::flashAccess() const { return d->access; }
bool Board::inBypass() const { return d->mode == Impl::Mode::Bypass; }
bool Board::inAutoselect() const { return d->mode == Impl::Mode::Autoselect; }

bool Board::busy()
{
    if (d->op.kind != Impl::OpKind::None)
        d->settle();
    return d->op.kind != Impl::OpKind::None;
}

uint32_t Board::addressRegister() const { return d->address; }
bool Board::shutDown() const { return d->shut; }
long Board::callCount() const { return d->calls; }
void Board::setTracing(bool on) { d->tracing = on; }
const std::vector<Call> &Board::trace() const { return d->trace; }
void Board::clearTrace() { d->trace.clear(); }

} // namespace zelnosim
