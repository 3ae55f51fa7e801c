#include "board/Trace.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace zelno::board {

namespace {

enum class Fn : uint8_t { Install, Init, DrvVer, SetPortVal, Shutdown, GetConfig, GetHWVer, SetNibble, SetAdr, SetDat,
                          GetDat, GetPortVal, Remove };

// One call as the ring keeps it; formatted only when it is written.
struct Record {
    double t;
    int32_t a;
    int32_t b;
    int16_t port;
    int16_t result;
    uint8_t cm;
    Fn fn;
};

constexpr qsizetype kBufferBytes = 64 * 1024;

struct State {
    QFile file;
    std::chrono::steady_clock::time_point begun;
    std::vector<Record> ring = std::vector<Record>(size_t(Trace::kRingCalls));
    uint64_t count = 0;        // calls recorded
    uint64_t inFile = 0;       // calls the file holds or has left out, in order
    bool headFull = false;
    int64_t written = 0;       // bytes handed to the file
    QByteArray buffer;
    QByteArray installPath;
};

std::unique_ptr<State> gState;
// The library's own entry points: kept after a stop, as a ZelnoIO may still hold ours.
ZelnoApi gReal{};

void put(State &s, const char *text, int n)
{
    if (n <= 0)
        return;
    if (s.written + s.buffer.size() + n > Trace::kFileBytes)
        return;
    s.buffer.append(text, n);
    if (s.buffer.size() >= kBufferBytes) {
        s.written += s.file.write(s.buffer);
        s.buffer.clear();
    }
}

void putText(State &s, const QByteArray &text)
{
    put(s, text.constData(), int(text.size()));
}

const char *nameOf(Fn fn)
{
    switch (fn) {
    case Fn::Install: return "InstallZelnoDriver";
    case Fn::Init: return "InitializeZelno";
    case Fn::DrvVer: return "GetDrvVer";
    case Fn::SetPortVal: return "SetPortVal";
    case Fn::Shutdown: return "ShutdownZelno";
    case Fn::GetConfig: return "GetConfig";
    case Fn::GetHWVer: return "GetHWVer";
    case Fn::SetNibble: return "SetNibble";
    case Fn::SetAdr: return "SetAdr";
    case Fn::SetDat: return "SetDat";
    case Fn::GetDat: return "GetDat";
    case Fn::GetPortVal: return "GetPortVal";
    case Fn::Remove: return "RemoveZelnoDriver";
    }
    return "?";
}

void format(State &s, const Record &r)
{
    char line[160];
    int n = 0;
    const char *f = nameOf(r.fn);
    const unsigned port = unsigned(uint16_t(r.port));
    switch (r.fn) {
    case Fn::Install:
        n = std::snprintf(line, sizeof line, "%.6f %s(\"%.80s\", %d) = %d\n", r.t, f, s.installPath.constData(), r.a,
                          r.result);
        break;
    case Fn::Init:
    case Fn::DrvVer:
    case Fn::Shutdown:
    case Fn::Remove: n = std::snprintf(line, sizeof line, "%.6f %s() = %d\n", r.t, f, r.result); break;
    case Fn::SetPortVal:
        n = std::snprintf(line, sizeof line, "%.6f %s(0x%X, 0x%X, %d) = %d\n", r.t, f, port, unsigned(r.a), r.b, r.result);
        break;
    case Fn::GetPortVal:
        n = std::snprintf(line, sizeof line, "%.6f %s(0x%X, &0x%X, %d) = %d\n", r.t, f, port, unsigned(r.a), r.b, r.result);
        break;
    case Fn::GetConfig:
    case Fn::GetHWVer:
    case Fn::GetDat:
        n = std::snprintf(line, sizeof line, "%.6f %s(0x%X, &0x%02X, %d) = %d\n", r.t, f, port, unsigned(r.a), r.cm, r.result);
        break;
    case Fn::SetNibble:
        n = std::snprintf(line, sizeof line, "%.6f %s(0x%X, %d, %d, %d) = %d\n", r.t, f, port, r.a, r.b, r.cm, r.result);
        break;
    case Fn::SetAdr:
        n = std::snprintf(line, sizeof line, "%.6f %s(0x%X, 0x%05X, %d) = %d\n", r.t, f, port, unsigned(r.a), r.cm,
                          r.result);
        break;
    case Fn::SetDat:
        n = std::snprintf(line, sizeof line, "%.6f %s(0x%X, 0x%02X, %d) = %d\n", r.t, f, port, unsigned(r.a), r.cm,
                          r.result);
        break;
    }
    put(s, line, std::min(n, int(sizeof line) - 1));
}

void record(Fn fn, int16_t port, int32_t a, int32_t b, uint8_t cm, int16_t result)
{
    if (!gState)
        return;
    State &s = *gState;
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - s.begun).count();
    const Record r{t, a, b, port, result, cm, fn};
    s.ring[size_t(s.count % uint64_t(Trace::kRingCalls))] = r;
    ++s.count;
    if (s.headFull)
        return;
    format(s, r);
    s.inFile = s.count;
    if (s.written + s.buffer.size() >= Trace::kHeadBytes) {
        s.headFull = true;
        putText(s, QByteArrayLiteral("-- the trace keeps only the last calls from here on (its file is bounded) --\n"));
    }
}

// Buffered calls to the disk.
void writeBuffer(State &s)
{
    s.written += s.file.write(s.buffer);
    s.buffer.clear();
    s.file.flush();
}

// The entry points handed out while tracing: the library's own, then the record.
template <Fn F, ZelnoVoidFn ZelnoApi::*M>
int16_t ZELNO_CALL tVoid()
{
    const int16_t r = (gReal.*M)();
    record(F, 0, 0, 0, 0, r);
    return r;
}
template <Fn F, ZelnoGetFn ZelnoApi::*M>
int16_t ZELNO_CALL tGet(int16_t p, int32_t *v, uint8_t cm)
{
    const int16_t r = (gReal.*M)(p, v, cm);
    record(F, p, v ? *v : 0, 0, cm, r);
    return r;
}
template <Fn F, ZelnoSetFn ZelnoApi::*M>
int16_t ZELNO_CALL tSet(int16_t p, int32_t a, uint8_t cm)
{
    const int16_t r = (gReal.*M)(p, a, cm);
    record(F, p, a, 0, cm, r);
    return r;
}
int16_t ZELNO_CALL tInstall(const char *path, int32_t flag)
{
    const int16_t r = gReal.InstallZelnoDriver(path, flag);
    if (gState)
        gState->installPath = QByteArray(path ? path : "");
    record(Fn::Install, 0, flag, 0, 0, r);
    return r;
}
int16_t ZELNO_CALL tSetPortVal(int16_t p, int32_t v, uint8_t size)
{
    const int16_t r = gReal.SetPortVal(p, v, size);
    record(Fn::SetPortVal, p, v, size, 0, r);
    return r;
}
int16_t ZELNO_CALL tGetPortVal(int16_t p, int32_t *v, uint8_t size)
{
    const int16_t r = gReal.GetPortVal(p, v, size);
    record(Fn::GetPortVal, p, v ? *v : 0, size, 0, r);
    return r;
}
int16_t ZELNO_CALL tShutdown()
{
    const int16_t r = gReal.ShutdownZelno();
    record(Fn::Shutdown, 0, 0, 0, 0, r);
    // The window ends right after it, without unwinding.
    Trace::flush();
    return r;
}
int16_t ZELNO_CALL tSetNibble(int16_t p, uint8_t sel, uint8_t n, uint8_t cm)
{
    const int16_t r = gReal.SetNibble(p, sel, n, cm);
    record(Fn::SetNibble, p, sel, n, cm, r);
    // Flash access off: a run has ended. Its calls go to the disk now, so a program that
    // is killed afterwards leaves them (the ring waits for the end).
    if (sel == 8 && n == 0 && gState && !gState->headFull)
        writeBuffer(*gState);
    return r;
}

constexpr ZelnoGetFn kTracedGetDat = &tGet<Fn::GetDat, &ZelnoApi::GetDat>;

} // namespace

bool Trace::start(const QString &path, QString *error)
{
    if (gState)
        return true;
    auto s = std::make_unique<State>();
    s->file.setFileName(path);
    if (!s->file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error)
            *error = QStringLiteral("cannot write the trace file %1: %2").arg(path, s->file.errorString());
        return false;
    }
    s->begun = std::chrono::steady_clock::now();
    s->buffer.reserve(kBufferBytes + 256);
    gState = std::move(s);
    putText(*gState, QByteArrayLiteral("-- board library calls: seconds since the start, function(arguments, "
                                       "&value read) = result --\n"));
    return true;
}

bool Trace::startFromEnvironment(QString *error)
{
    const QString path = qEnvironmentVariable(kVariable);
    return path.isEmpty() || start(path, error);
}

bool Trace::active()
{
    return gState != nullptr;
}

namespace {

// The calls of the ring from `first` on that the file does not hold yet, with a line that
// says how many it leaves out.
void writeRing(State &s, uint64_t first, const char *why)
{
    const uint64_t oldest = s.count > uint64_t(Trace::kRingCalls) ? s.count - uint64_t(Trace::kRingCalls) : 0;
    first = std::max({first, s.inFile, oldest});
    if (first >= s.count)
        return;
    char line[160];
    const int n = std::snprintf(line, sizeof line, "-- %llu calls left out; %s %llu calls (of %llu) --\n",
                                static_cast<unsigned long long>(first - s.inFile), why,
                                static_cast<unsigned long long>(s.count - first),
                                static_cast<unsigned long long>(s.count));
    put(s, line, n);
    for (uint64_t i = first; i < s.count; ++i)
        format(s, s.ring[size_t(i % uint64_t(Trace::kRingCalls))]);
    s.inFile = s.count;
}

} // namespace

void Trace::flush()
{
    if (!gState)
        return;
    State &s = *gState;
    writeRing(s, 0, "the last");
    writeBuffer(s);
}

void Trace::keepRecent(int calls)
{
    if (!gState || !gState->headFull)
        return;
    State &s = *gState;
    if (s.written + s.buffer.size() >= kHeadBytes + kKeepBytes)
        return;
    writeRing(s, s.count > uint64_t(calls) ? s.count - uint64_t(calls) : 0, "kept where a read differed, the last");
}

void Trace::stop()
{
    flush();
    gState.reset();
}

ZelnoApi Trace::wrap(const ZelnoApi &real)
{
    if (!gState || real.GetDat == kTracedGetDat)
        return real;
    gReal = real;
    ZelnoApi t{};
    // A function the library lacks stays missing: ZelnoIO names it.
    t.InstallZelnoDriver = real.InstallZelnoDriver ? &tInstall : nullptr;
    t.InitializeZelno = real.InitializeZelno ? &tVoid<Fn::Init, &ZelnoApi::InitializeZelno> : nullptr;
    t.GetDrvVer = real.GetDrvVer ? &tVoid<Fn::DrvVer, &ZelnoApi::GetDrvVer> : nullptr;
    t.SetPortVal = real.SetPortVal ? &tSetPortVal : nullptr;
    t.ShutdownZelno = real.ShutdownZelno ? &tShutdown : nullptr;
    t.GetConfig = real.GetConfig ? &tGet<Fn::GetConfig, &ZelnoApi::GetConfig> : nullptr;
    t.GetHWVer = real.GetHWVer ? &tGet<Fn::GetHWVer, &ZelnoApi::GetHWVer> : nullptr;
    t.SetNibble = real.SetNibble ? &tSetNibble : nullptr;
    t.SetAdr = real.SetAdr ? &tSet<Fn::SetAdr, &ZelnoApi::SetAdr> : nullptr;
    t.SetDat = real.SetDat ? &tSet<Fn::SetDat, &ZelnoApi::SetDat> : nullptr;
    t.GetDat = real.GetDat ? kTracedGetDat : nullptr;
    t.GetPortVal = real.GetPortVal ? &tGetPortVal : nullptr;
    t.RemoveZelnoDriver = real.RemoveZelnoDriver ? &tVoid<Fn::Remove, &ZelnoApi::RemoveZelnoDriver> : nullptr;
    return t;
}

} // namespace zelno::board
