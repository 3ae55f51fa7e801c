// A trace of every board library call, for finding out why a real board misbehaves:
// one line per call (seconds since the trace began, the function, its arguments, out-
// values after '&', the result), written through a buffer into a file of bounded size.
//
// The first calls go into the file as they come, up to kHeadBytes; after that only a ring
// of the last kRingCalls calls is kept, and every flush (the library's shut-down, the end
// of a command, an interruption, a lost board) appends the calls of the ring that the
// file does not hold yet. So the start (driver, search, identification) and the calls
// just before the end are always there, and the file never grows past kFileBytes.
//
// Tracing works by handing ZelnoIO entry points that record and then call the library's
// own; with tracing off nothing is changed, so the byte loops keep their direct calls.
// One trace and one traced library per process.
#pragma once

#include "board/zelno_api.h"

#include <QString>

#include <cstdint>

namespace zelno::board {

class Trace {
public:
    static constexpr int64_t kHeadBytes = 32LL << 20;    // 32 MiB of calls from the start
    static constexpr int kRingCalls = 65536;             // the last calls, always kept
    static constexpr int64_t kFileBytes = 36LL << 20;    // the file's bound, ring included
    static constexpr char kVariable[] = "ZELNO_TRACE";   // names the file for both programs

    // Starts tracing into `path` (replacing the file). False with `error` set when the
    // file cannot be written. A second start while tracing is on does nothing.
    static bool start(const QString &path, QString *error = nullptr);
    // The file named by kVariable, when it is set and not empty.
    static bool startFromEnvironment(QString *error = nullptr);
    static bool active();
    // Writes out the buffer and the calls of the ring the file does not hold yet.
    static void flush();
    // Once the file keeps only the last calls: the last `calls` calls into the file now
    // (the reads that found a difference), within kKeepBytes in all.
    static void keepRecent(int calls);
    static constexpr int64_t kKeepBytes = 1LL << 20;
    // Flushes and closes the file; tracing is off afterwards.
    static void stop();

    // Entry points that record each call and then call `real`'s; `real` itself when
    // tracing is off or it is already traced.
    static ZelnoApi wrap(const ZelnoApi &real);
};

} // namespace zelno::board
