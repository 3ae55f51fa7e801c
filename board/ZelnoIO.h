// Declarations of the board access library, loaded from the program folder.
// A call whose library or function cannot be loaded is not made: it returns 0,
// leaves out-values alone and sets callFailed(), which the caller reports.
#pragma once

#include "board/zelno_api.h"

#include <QString>

#include <cstdint>
#include <memory>

class QLibrary;

namespace zelno::board {

class ZelnoIO {
public:
    ZelnoIO();
    ~ZelnoIO();
    ZelnoIO(const ZelnoIO &) = delete;
    ZelnoIO &operator=(const ZelnoIO &) = delete;

    // Port on which the board answered; 0 = no port found yet.
    int32_t lptBase = 0;

    // The library file in `folder`: libZelno.so (Zelno.dll on Windows).
    static QString libraryFileName();
    // Loads the library from `folder` and resolves every function. Returns false
    // when the file cannot be loaded; missing functions stay unresolved.
    bool load(const QString &folder);
    // Uses these entry points instead of a loaded library (tests, benchmarks).
    void setApi(const ZelnoApi &api);
    // Folder to load from on the first call, when neither load nor setApi ran.
    void setFolder(const QString &folder) { folder_ = folder; }
    const ZelnoApi &api() const { return api_; }
    // Routes the calls through the trace when it is on (board/Trace.h); load and setApi
    // do it themselves, this is for a trace started after them.
    void traceCalls();
    QString loadError() const { return loadError_; }
    // Why a call could not be made, for a person: "Board library: cannot load <file>: <why>",
    // "Board library: <file> is a 32-bit library and this program is 64-bit; use ...: <why>"
    // or "Board library: <file> has no function <name>". Empty while nothing failed.
    QString failureReason() const { return failureReason_; }

    bool callFailed() const { return failed_; }
    void clearFailure() { failed_ = false; }
    // After ShutdownZelno no call reaches the library any more.
    bool isShutDown() const { return shutDown_; }

    int16_t InstallZelnoDriver(const char *path, int32_t flag);
    int16_t InitializeZelno();
    int16_t GetDrvVer();
    int16_t SetPortVal(int16_t port, int32_t value, uint8_t size);
    int16_t ShutdownZelno();
    int16_t GetConfig(int16_t port, int32_t *value, uint8_t cm);
    int16_t GetHWVer(int16_t port, int32_t *value, uint8_t cm);

    // Bus calls, kept inline for the byte loops.
    int16_t SetNibble(int16_t port, uint8_t selector, uint8_t nibble, uint8_t cm)
    {
        if (usable(&ZelnoApi::SetNibble, "SetNibble")) [[likely]]
            return api_.SetNibble(port, selector, nibble, cm);
        return 0;
    }
    int16_t SetAdr(int16_t port, int32_t address, uint8_t cm)
    {
        if (usable(&ZelnoApi::SetAdr, "SetAdr")) [[likely]]
            return api_.SetAdr(port, address, cm);
        return 0;
    }
    int16_t SetDat(int16_t port, int32_t data, uint8_t cm)
    {
        if (usable(&ZelnoApi::SetDat, "SetDat")) [[likely]]
            return api_.SetDat(port, data, cm);
        return 0;
    }
    int16_t GetDat(int16_t port, int32_t *value, uint8_t cm)
    {
        if (usable(&ZelnoApi::GetDat, "GetDat")) [[likely]]
            return api_.GetDat(port, value, cm);
        return 0;
    }

private:
    template <typename F>
    bool usable(F ZelnoApi::*fn, const char *name)
    {
        if (api_.*fn && !shutDown_) [[likely]]
            return true;
        if (!shutDown_ && !attempted_) {
            loadFromFolder();
            if (api_.*fn)
                return true;
        }
        failed_ = true;
        if (!shutDown_)
            noteMissing(name);
        return false;
    }
    void loadFromFolder();
    void noteMissing(const char *name);

    ZelnoApi api_{};
    std::unique_ptr<QLibrary> lib_;
    QString folder_;
    QString loadError_;
    QString libraryPath_;     // the file looked for, native separators; empty after setApi
    QString failureReason_;
    bool attempted_ = false;
    bool failed_ = false;
    bool shutDown_ = false;
};

} // namespace zelno::board
