#include "board/ZelnoIO.h"

#include "board/LibraryArchitecture.h"
#include "board/Trace.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace zelno::board {

ZelnoIO::ZelnoIO() = default;

ZelnoIO::~ZelnoIO()
{
    // The library stays mapped until the process ends: unloading it under a
    // running driver is what a real board library does not survive.
    if (lib_)
        lib_->setLoadHints(QLibrary::PreventUnloadHint);
}

QString ZelnoIO::libraryFileName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("Zelno.dll");
#else
    return QStringLiteral("libZelno.so");
#endif
}

bool ZelnoIO::load(const QString &folder)
{
    attempted_ = true;
    api_ = ZelnoApi{};
    loadError_.clear();
    failureReason_.clear();
    const QString file = folder + QLatin1Char('/') + libraryFileName();
    libraryPath_ = QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath());
    lib_ = std::make_unique<QLibrary>(file);
    if (!lib_->load()) {
        loadError_ = lib_->errorString();
        // For a missing file the loader reports its last guess at another name; say it
        // plainly. Otherwise its words, without the lead-in that repeats the file name.
        QString why = loadError_;
        if (!QFileInfo::exists(file)) {
            why = QStringLiteral("file not found");
            // A package keeps its simulated board in a folder of its own, so that it never
            // takes a real board's place: say how to try it.
            const QString simulated = QStringLiteral("simulated-board/") + libraryFileName();
            if (QFileInfo::exists(folder + QLatin1Char('/') + simulated))
                why += QStringLiteral("; to try the program without a board, copy ") +
                       QDir::toNativeSeparators(simulated) + QStringLiteral(" into the program's folder");
        } else
            // The loader names the file with '/' or with the platform's separators.
            for (const QString &named : {file, QDir::toNativeSeparators(file)})
                if (const QString lead = QStringLiteral("Cannot load library ") + named + QStringLiteral(": ");
                    why.startsWith(lead)) {
                    why.remove(0, lead.size());
                    break;
                }
        // A library built for the other word size: say so in plain words, the loader's after.
        const QString plain = architectureMismatch(libraryPath_, libraryFileBits(file));
        failureReason_ = plain.isEmpty()
                             ? QStringLiteral("Board library: cannot load ") + libraryPath_ + QStringLiteral(": ") + why
                             : QStringLiteral("Board library: ") + plain + QStringLiteral(": ") + why;
        return false;
    }
    auto get = [this](const char *name) { return lib_->resolve(name); };
    api_.InstallZelnoDriver = reinterpret_cast<ZelnoInstallFn>(get("InstallZelnoDriver"));
    api_.InitializeZelno = reinterpret_cast<ZelnoVoidFn>(get("InitializeZelno"));
    api_.GetDrvVer = reinterpret_cast<ZelnoVoidFn>(get("GetDrvVer"));
    api_.SetPortVal = reinterpret_cast<ZelnoSetPortValFn>(get("SetPortVal"));
    api_.ShutdownZelno = reinterpret_cast<ZelnoVoidFn>(get("ShutdownZelno"));
    api_.GetConfig = reinterpret_cast<ZelnoGetFn>(get("GetConfig"));
    api_.GetHWVer = reinterpret_cast<ZelnoGetFn>(get("GetHWVer"));
    api_.SetNibble = reinterpret_cast<ZelnoSetNibbleFn>(get("SetNibble"));
    api_.SetAdr = reinterpret_cast<ZelnoSetFn>(get("SetAdr"));
    api_.SetDat = reinterpret_cast<ZelnoSetFn>(get("SetDat"));
    api_.GetDat = reinterpret_cast<ZelnoGetFn>(get("GetDat"));
    api_.GetPortVal = reinterpret_cast<ZelnoGetPortValFn>(get("GetPortVal"));
    api_.RemoveZelnoDriver = reinterpret_cast<ZelnoVoidFn>(get("RemoveZelnoDriver"));
    traceCalls();
    return true;
}

void ZelnoIO::setApi(const ZelnoApi &api)
{
    attempted_ = true;
    api_ = Trace::wrap(api);
    libraryPath_.clear();
    failureReason_.clear();
}

void ZelnoIO::traceCalls()
{
    api_ = Trace::wrap(api_);
}

void ZelnoIO::noteMissing(const char *name)
{
    // The first reason is the one that made the caller give up; a failed load has
    // already said why.
    if (!failureReason_.isEmpty())
        return;
    failureReason_ = libraryPath_.isEmpty()
                         ? QStringLiteral("Board library: no function ") + QLatin1String(name)
                         : QStringLiteral("Board library: ") + libraryPath_
                               + QStringLiteral(" has no function ") + QLatin1String(name);
}

void ZelnoIO::loadFromFolder()
{
    if (!attempted_)
        load(folder_);
}

int16_t ZelnoIO::InstallZelnoDriver(const char *path, int32_t flag)
{
    return usable(&ZelnoApi::InstallZelnoDriver, "InstallZelnoDriver") ? api_.InstallZelnoDriver(path, flag) : 0;
}

int16_t ZelnoIO::InitializeZelno()
{
    return usable(&ZelnoApi::InitializeZelno, "InitializeZelno") ? api_.InitializeZelno() : 0;
}

int16_t ZelnoIO::GetDrvVer()
{
    return usable(&ZelnoApi::GetDrvVer, "GetDrvVer") ? api_.GetDrvVer() : 0;
}

int16_t ZelnoIO::SetPortVal(int16_t port, int32_t value, uint8_t size)
{
    return usable(&ZelnoApi::SetPortVal, "SetPortVal") ? api_.SetPortVal(port, value, size) : 0;
}

int16_t ZelnoIO::ShutdownZelno()
{
    if (shutDown_)
        return 0;
    int16_t r = usable(&ZelnoApi::ShutdownZelno, "ShutdownZelno") ? api_.ShutdownZelno() : 0;
    shutDown_ = true;
    return r;
}

int16_t ZelnoIO::GetConfig(int16_t port, int32_t *value, uint8_t cm)
{
    return usable(&ZelnoApi::GetConfig, "GetConfig") ? api_.GetConfig(port, value, cm) : 0;
}

int16_t ZelnoIO::GetHWVer(int16_t port, int32_t *value, uint8_t cm)
{
    return usable(&ZelnoApi::GetHWVer, "GetHWVer") ? api_.GetHWVer(port, value, cm) : 0;
}

} // namespace zelno::board
