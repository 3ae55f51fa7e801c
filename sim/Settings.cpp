// The settings from the ZELNO_SIM_* variables (sim/README.md lists them).
#include "sim/BoardImpl.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace zelnosim {

namespace {

// Builds a Settings value from environment variables. Numbers and lists go through parsers that
// trim blanks, check the range and store a result only on success, so a bad value leaves the
// default in place and badValue prints a warning. envValue treats an empty variable like an unset
// one; ZELNO_SIM_IMAGE is read with getenv directly because there the two differ.
// settingsFromEnvironment runs the three group functions and then reads the sector layout, the
// replugging and the statistics file itself.
const char *envValue(const char *name)
{
    const char *v = std::getenv(name);
    return (v && *v) ? v : nullptr;
}

void badValue(const char *name, const char *value, const char *expected)
{
    warn(std::string("ignoring ") + name + "=\"" + value + "\": expected " + expected);
}

std::string trimmed(const std::string &text)
{
    size_t b = 0, e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1])))
        --e;
    return text.substr(b, e - b);
}

// Accepts digits with or without a 0x prefix: "0x378" and "378" both give 888. A bare "0x" is too
// short to lose its prefix and then fails on the x. `out` is written only on success.
bool parseHex(const std::string &raw, unsigned long long max, unsigned long long &out)
{
    std::string t = trimmed(raw);
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X'))
        t = t.substr(2);
    // Sixteen hex digits are exactly 64 bits, so the loop below cannot overflow. Leading zeros
    // count towards the limit.
    if (t.empty() || t.size() > 16)
        return false;
    unsigned long long v = 0;
    for (char c : t) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
        v = v * 16 + (std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10);
    }
    if (v > max)
        return false;
    out = v;
    return true;
}

bool parseDec(const std::string &raw, long long min, long long max, long long &out)
{
    const std::string t = trimmed(raw);
    // Eighteen digits give at most 999999999999999999, which fits a long long, so the sum needs no
    // overflow check. A sign uses up one of the 18 characters.
    if (t.empty() || t.size() > 18)
        return false;
    size_t i = 0;
    const bool neg = t[0] == '-';
    if (neg || t[0] == '+')
        i = 1;
    // A lone "+" or "-" has no digits and is refused here; otherwise it would be read as 0.
    if (i == t.size())
        return false;
    long long v = 0;
    for (; i < t.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(t[i])))
            return false;
        v = v * 10 + (t[i] - '0');
    }
    if (neg)
        v = -v;
    if (v < min || v > max)
        return false;
    out = v;
    return true;
}

bool parseFactor(const std::string &raw, double &out)
{
    const std::string t = trimmed(raw);
    if (t.empty())
        return false;
    char *end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    // strtod stops at the first character it cannot use, so `end` must reach the end of the text:
    // "1x" is refused, "1e-3" is taken. strtod also reads "inf" and "nan", which the finite test
    // turns away.
    if (end != t.c_str() + t.size() || !std::isfinite(v) || v < 0 || v > 1e6)
        return false;
    out = v;
    return true;
}

// Each of the comma-separated items of `t` through `item`; `out` is left alone unless
// every item is taken.
template <typename T, typename Item>
bool parseList(const std::string &t, std::vector<T> &out, Item item)
{
    std::vector<T> list;
    size_t pos = 0;
    // The <= lets an empty last item through to `item`. With "F8000,FC000" the items start at 0
    // and 6, then pos becomes 12, past the size of 11, and the loop ends. With "F8000," pos 6
    // equals the size, so an empty item is tried, and parseHex refuses it.
    while (pos <= t.size()) {
        size_t comma = t.find(',', pos);
        if (comma == std::string::npos)
            comma = t.size();
        // emplace_back makes the slot first and `item` fills it in place. The reference stays
        // valid because the list does not grow during the call.
        if (!item(t.substr(pos, comma - pos), list.emplace_back()))
            return false;
        pos = comma + 1;
    }
    out = std::move(list);
    return true;
}

// Addresses in hex, separated by commas.
bool parseAddressList(const std::string &t, std::vector<uint32_t> &out)
{
    return parseList(t, out, [](const std::string &item, uint32_t &address) {
        unsigned long long a = 0;
        if (!parseHex(item, kAddressMask, a))
            return false;
        address = static_cast<uint32_t>(a);
        return true;
    });
}

// "address:mask" in hex, several separated by commas.
bool parseStuck(const std::string &raw, std::vector<std::pair<uint32_t, uint8_t>> &out)
{
    return parseList(raw, out, [](const std::string &item, std::pair<uint32_t, uint8_t> &stuck) {
        const size_t colon = item.find(':');
        unsigned long long a = 0, m = 0;
        // Both halves must parse: "1234:01" gives address 0x1234 and mask 0x01, while "1234"
        // without a colon makes the whole list fail.
        if (colon == std::string::npos || !parseHex(item.substr(0, colon), kAddressMask, a) ||
            !parseHex(item.substr(colon + 1), 0xFF, m))
            return false;
        stuck = {static_cast<uint32_t>(a), static_cast<uint8_t>(m)};
        return true;
    });
}

// A variable of 0 or 1.
void envFlag(const char *name, bool &out)
{
    long long n = 0;
    if (const char *v = envValue(name)) {
        if (parseDec(v, 0, 1, n))
            out = n == 1;
        else
            badValue(name, v, "0 or 1");
    }
}

// The board and its driver.
void boardFromEnvironment(Settings &s)
{
    unsigned long long h = 0;
    long long n = 0;
    if (const char *v = envValue("ZELNO_SIM_PORT")) {
        // The limit of 0x7FFF keeps the port within the int16_t that the board calls take.
        if (parseHex(v, 0x7FFF, h))
            s.port = static_cast<int>(h);
        else
            badValue("ZELNO_SIM_PORT", v, "a port in hex such as 378, 278 or 0 (absent)");
    }
    if (const char *v = envValue("ZELNO_SIM_HWVER")) {
        if (parseHex(v, 0xFFFFFFFFull, h))
            s.hwValue = static_cast<int32_t>(static_cast<uint32_t>(h));
        else
            badValue("ZELNO_SIM_HWVER", v, "a hardware value in hex such as 0A");
    }
    if (const char *v = envValue("ZELNO_SIM_DRVVER")) {
        if (parseDec(v, 0, 32767, n))
            s.driverVersion = static_cast<int16_t>(n);
        else
            badValue("ZELNO_SIM_DRVVER", v, "a decimal version from 0 to 32767 such as 220");
    }
    if (const char *v = envValue("ZELNO_SIM_INIT_FAILS")) {
        if (parseDec(v, 0, 1000000, n))
            s.initFailures = static_cast<int>(n);
        else
            badValue("ZELNO_SIM_INIT_FAILS", v, "a decimal count from 0 to 1000000");
    }
    envFlag("ZELNO_SIM_INSTALL_FAILS", s.installFails);
}

// The chip and its timing.
void chipFromEnvironment(Settings &s)
{
    unsigned long long h = 0;
    if (const char *v = envValue("ZELNO_SIM_CHIP")) {
        if (parseHex(v, 0xFFFF, h)) {
            // The high byte is the manufacturer and the low byte the device: 015B gives 0x01 and
            // 0x5B.
            s.manufacturer = static_cast<uint8_t>(h >> 8);
            s.device = static_cast<uint8_t>(h & 0xFF);
        } else {
            badValue("ZELNO_SIM_CHIP", v, "a chip ID of 4 hex digits such as 015B or 04DA");
        }
    }
    if (const char *v = envValue("ZELNO_SIM_BOOT")) {
        std::string t = trimmed(v);
        std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return std::tolower(c); });
        if (t == "top")
            s.bootLayout = 0;
        else if (t == "bottom")
            s.bootLayout = 1;
        else
            badValue("ZELNO_SIM_BOOT", v, "top or bottom");
    }
    if (const char *v = envValue("ZELNO_SIM_TIME_FACTOR")) {
        double f = 0;
        if (parseFactor(v, f))
            s.timeFactor = f;
        else
            badValue("ZELNO_SIM_TIME_FACTOR", v, "a decimal factor from 0 to 1000000 such as 0, 0.1 or 1");
    }
    // Unset: the user's own simulated chip, kept between runs. Set but empty: a fresh
    // chip in memory only.
    if (const char *v = std::getenv("ZELNO_SIM_IMAGE")) {
        s.imageFile = v;
    } else {
        s.imageFile = Board::defaultImageFile();
        // The folder is created only for the default path. With a path from the variable, a
        // missing folder makes the later write fail with a warning.
        s.makeImageFolder = true;
        if (s.imageFile.empty())
#ifdef _WIN32
            warn("no data folder for the simulated chip (LOCALAPPDATA is not set): the chip is kept in memory only");
#else
            warn("no data folder for the simulated chip (HOME is not set): the chip is kept in memory only");
#endif
    }
}

// Faults on request.
void faultsFromEnvironment(Settings &s)
{
    long long n = 0;
    if (const char *v = envValue("ZELNO_SIM_UNPLUG_AFTER")) {
        if (parseDec(v, 0, LLONG_MAX / 4, n))
            s.unplugAfterCalls = static_cast<long>(n);
        else
            badValue("ZELNO_SIM_UNPLUG_AFTER", v, "a decimal number of board calls");
    }
    if (const char *v = envValue("ZELNO_SIM_PLUG_AFTER")) {
        if (parseDec(v, 0, LLONG_MAX / 4, n))
            s.plugInAfterCalls = static_cast<long>(n);
        else
            badValue("ZELNO_SIM_PLUG_AFTER", v, "a decimal number of board calls");
    }
    envFlag("ZELNO_SIM_ERASE_HANGS", s.eraseHangs);
    if (const char *v = envValue("ZELNO_SIM_STUCK")) {
        if (!parseStuck(v, s.stuckAtZero))
            badValue("ZELNO_SIM_STUCK", v, "address:mask in hex, comma separated, such as 1234:01,FFFFF:80");
    }
    if (const char *v = envValue("ZELNO_SIM_READ_FAILS")) {
        const std::string t = v;
        const size_t colon = t.find(':');
        long long count = 0;
        unsigned long long value = 0;
        // Without a colon, find returns npos, substr(0, npos) is the whole text and `value` stays
        // 0. Both parts are parsed before either setting changes, so "3:XYZ" changes nothing,
        // while "3:FF" makes three reads return 0xFF.
        if (parseDec(t.substr(0, colon), 0, INT_MAX, count) &&
            (colon == std::string::npos || parseHex(t.substr(colon + 1), 0xFF, value))) {
            s.readFailures = static_cast<int>(count);
            s.readFailureValue = static_cast<uint8_t>(value);
        } else {
            badValue("ZELNO_SIM_READ_FAILS", v, "a decimal count, optionally with :value in hex, such as 3 or 3:FF");
        }
    }
    if (const char *v = envValue("ZELNO_SIM_PROTECT")) {
        if (!parseAddressList(v, s.protectedSectors))
            badValue("ZELNO_SIM_PROTECT", v, "sector starts in hex, comma separated, such as F8000,FC000");
    }
    envFlag("ZELNO_SIM_NO_AUTOSELECT", s.ignoresAutoselect);
    if (const char *v = envValue("ZELNO_SIM_FLIPS")) {
        const std::string t = v;
        const size_t colon = t.find(':');
        double rate = 0;
        long long seed = 1;
        // parseFactor accepts numbers up to 1000000, so a chance needs its own upper limit of 1.
        // The seed is 1 when no colon follows.
        if (parseFactor(t.substr(0, colon), rate) && rate <= 1 &&
            (colon == std::string::npos || parseDec(t.substr(colon + 1), 0, UINT32_MAX, seed))) {
            s.flipRate = rate;
            s.flipSeed = static_cast<uint32_t>(seed);
        } else {
            badValue("ZELNO_SIM_FLIPS", v, "a chance per read from 0 to 1, optionally with :seed in decimal, such as 0.001 or 0.001:7");
        }
    }
    if (const char *v = envValue("ZELNO_SIM_CALL_US")) {
        double us = 0;
        if (parseFactor(v, us))
            s.callSeconds = us / 1e6;
        else
            badValue("ZELNO_SIM_CALL_US", v, "microseconds per board call in decimal, such as 2 or 0.5");
    }
}

} // namespace

std::string Board::defaultImageFile()
{
#ifdef _WIN32
    const char *base = envValue("LOCALAPPDATA");
    if (!base)
        return std::string();
    return std::string(base) + "\\zelno-flasher\\simulated-chip.bin";
#else
    // A relative XDG_DATA_HOME is invalid and ignored, as the base directory rules say.
    std::string base;
    if (const char *x = envValue("XDG_DATA_HOME"); x && x[0] == '/')
        base = x;
    else if (const char *home = envValue("HOME"))
        base = std::string(home) + "/.local/share";
    else
        return std::string();
    return base + "/zelno-flasher/simulated-chip.bin";
#endif
}

Settings Board::settingsFromEnvironment()
{
    Settings s;
    boardFromEnvironment(s);
    chipFromEnvironment(s);
    faultsFromEnvironment(s);
    if (const char *v = envValue("ZELNO_SIM_SECTORS")) {
        std::vector<uint32_t> list;
        // parseAddressList checks the single addresses and validLayout their order. The list is
        // moved into the settings only when both agree, so a layout that breaks the order leaves
        // sectorStarts as it was.
        if (parseAddressList(v, list) && Impl::validLayout(list))
            s.sectorStarts = std::move(list);
        else
            badValue("ZELNO_SIM_SECTORS", v, "sector starts in hex, comma separated, 0 first and rising, at most 64");
    }
    if (const char *v = envValue("ZELNO_SIM_REPLUG")) {
        const std::string t = v;
        const size_t colon = t.find(':');
        long long calls = 0, cycles = 1;
        // At least one call is required, since reset turns replugging on only for a count above 0.
        // "100:2" means two replugs with a spacing of 100 calls; ":0" is accepted and turns
        // replugging off.
        if (parseDec(t.substr(0, colon), 1, LLONG_MAX / 4, calls) &&
            (colon == std::string::npos || parseDec(t.substr(colon + 1), 0, INT_MAX, cycles))) {
            s.replugAfterCalls = static_cast<long>(calls);
            s.replugCycles = static_cast<int>(cycles);
        } else {
            badValue("ZELNO_SIM_REPLUG", v, "a decimal number of board calls, optionally with :cycles, such as 100 or 100:2");
        }
    }
    if (const char *v = envValue("ZELNO_SIM_STATS"))
        s.statsFile = v;
    return s;
}

} // namespace zelnosim
