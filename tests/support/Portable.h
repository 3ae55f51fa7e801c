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

// Where the programs send a user who puts a board's library in place: on Windows the
// README-Windows.txt that comes with the package, which has no README beside it.
inline const char *realBoardGuide()
{
#ifdef _WIN32
    return "README-Windows.txt, \"Using a real board\"";
#else
    return "README, \"Using a real board\"";
#endif
}

// The first bytes of a library file of the other word size, as this platform's loader reads
// it: an ELF header of the other class, or a DOS header pointing at a PE header for the
// other x86 machine. `known` false: a file of no kind (ELF type 0, an unknown machine).
inline std::string otherWordSizeLibrary(bool known)
{
    constexpr bool wide = sizeof(void *) == 8;
#ifdef _WIN32
    std::string pe(0x200, '\0');
    pe.replace(0, 2, "MZ");
    pe[0x3C] = char(0x80);
    pe.replace(0x80, 4, std::string("PE\0\0", 4));
    const unsigned machine = !known ? 0x0200 : wide ? 0x014C : 0x8664;
    pe[0x84] = char(machine & 0xFF);
    pe[0x85] = char(machine >> 8);
    return pe;
#else
    std::string elf(64, '\0');
    elf.replace(0, 4, "\x7f" "ELF");
    elf[4] = wide ? 1 : 2;   // the other class
    elf[5] = 1;
    elf[6] = 1;
    elf[16] = known ? 3 : 0; // 3: a shared object
    elf[18] = wide ? 3 : 62; // the x86 machine of that class
    return elf;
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
