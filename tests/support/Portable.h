// The few process and library calls the tests need, on Linux and on Windows. No Qt: the
// simulated board's tests use it too.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <process.h>
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace testkit {

inline void setEnv(const char *name, const char *value)
{
#ifdef _WIN32
    ::_putenv_s(name, value);
#else
    ::setenv(name, value, 1);
#endif
}

inline void unsetEnv(const char *name)
{
#ifdef _WIN32
    ::_putenv_s(name, "");   // an empty value removes the variable
#else
    ::unsetenv(name);
#endif
}

inline long processId()
{
#ifdef _WIN32
    return long(::_getpid());
#else
    return long(::getpid());
#endif
}

// This program's own file.
inline std::filesystem::path selfPath()
{
#ifdef _WIN32
    wchar_t buf[32768];
    const DWORD n = ::GetModuleFileNameW(nullptr, buf, DWORD(std::size(buf)));
    return std::filesystem::path(std::wstring(buf, n));
#else
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec);
#endif
}

// The board library's file name on this platform.
inline const char *boardLibraryName()
{
#ifdef _WIN32
    return "Zelno.dll";
#else
    return "libZelno.so";
#endif
}

// A shared library opened for the test's life.
class SharedLibrary {
public:
    explicit SharedLibrary(const std::filesystem::path &file)
    {
#ifdef _WIN32
        handle_ = ::LoadLibraryW(file.wstring().c_str());
        if (!handle_)
            error_ = "LoadLibrary failed with error " + std::to_string(::GetLastError());
#else
        handle_ = ::dlopen(file.string().c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_)
            error_ = ::dlerror();
#endif
    }
    ~SharedLibrary()
    {
#ifdef _WIN32
        if (handle_)
            ::FreeLibrary(handle_);
#else
        if (handle_)
            ::dlclose(handle_);
#endif
    }
    SharedLibrary(const SharedLibrary &) = delete;
    SharedLibrary &operator=(const SharedLibrary &) = delete;

    bool loaded() const { return handle_ != nullptr; }
    const std::string &error() const { return error_; }
    void *symbol(const char *name) const
    {
#ifdef _WIN32
        return reinterpret_cast<void *>(::GetProcAddress(handle_, name));
#else
        return ::dlsym(handle_, name);
#endif
    }

private:
#ifdef _WIN32
    HMODULE handle_ = nullptr;
#else
    void *handle_ = nullptr;
#endif
    std::string error_;
};

} // namespace testkit
