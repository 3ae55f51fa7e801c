#include "board/ZelnoIO.h"

#include <QLibrary>

namespace zelno {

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
    lib_ = std::make_unique<QLibrary>(folder + QLatin1Char('/') + libraryFileName());
    if (!lib_->load()) {
        loadError_ = lib_->errorString();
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
    return true;
}

void ZelnoIO::setApi(const ZelnoApi &api)
{
    attempted_ = true;
    api_ = api;
}

void ZelnoIO::loadFromFolder()
{
    if (!attempted_)
        load(folder_);
}

int16_t ZelnoIO::InstallZelnoDriver(const char *path, int32_t flag)
{
    return usable(&ZelnoApi::InstallZelnoDriver) ? api_.InstallZelnoDriver(path, flag) : 0;
}

int16_t ZelnoIO::InitializeZelno()
{
    return usable(&ZelnoApi::InitializeZelno) ? api_.InitializeZelno() : 0;
}

int16_t ZelnoIO::GetDrvVer()
{
    return usable(&ZelnoApi::GetDrvVer) ? api_.GetDrvVer() : 0;
}

int16_t ZelnoIO::SetPortVal(int16_t port, int32_t value, uint8_t size)
{
    return usable(&ZelnoApi::SetPortVal) ? api_.SetPortVal(port, value, size) : 0;
}

int16_t ZelnoIO::ShutdownZelno()
{
    if (shutDown_)
        return 0;
    int16_t r = usable(&ZelnoApi::ShutdownZelno) ? api_.ShutdownZelno() : 0;
    shutDown_ = true;
    return r;
}

int16_t ZelnoIO::GetConfig(int16_t port, int32_t *value, uint8_t cm)
{
    return usable(&ZelnoApi::GetConfig) ? api_.GetConfig(port, value, cm) : 0;
}

int16_t ZelnoIO::GetHWVer(int16_t port, int32_t *value, uint8_t cm)
{
    return usable(&ZelnoApi::GetHWVer) ? api_.GetHWVer(port, value, cm) : 0;
}

} // namespace zelno
