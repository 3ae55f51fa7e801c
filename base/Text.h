// Text helpers every subsystem shares: the line end and the number forms of the
// tool's messages.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace zelno {
inline namespace base {

inline const QString CRLF = QStringLiteral("\r\n");

// Hex text helpers: upper case; a fixed width keeps the last n digits.
QString hexN(int64_t value, int digits);   // zero-padded to `digits`, cut to the last `digits`
QString hexAll(int64_t value);             // no padding (32-bit two's complement for negatives)
// Leading hexadecimal digits of a text as an unsigned number; no digit gives 0.
// `overflow` is set when the digits do not fit 32 bits.
uint32_t parseHexPrefix(const QString &text, bool *overflow = nullptr);
// A typed hex number and nothing else: "0x" or "0X" if given, then 1 to `maxDigits`
// (at most 16) hex digits. Blanks are refused; trimming is the caller's choice.
std::optional<uint64_t> parseHexNumber(const QString &text, int maxDigits);
// Rounds halves to even.
double roundHalfEven(double value, int decimals = 0);

// The number forms of messages, files and JSON, each written here once: "0x" and
// upper-case digits.
QString hexAddress(uint64_t address);   // "0x40000": a chip address, at least 5 digits
QString hexAddress6(int64_t address);   // "0x040000": the window's 6 digits (the last 6)
QString hexByte(unsigned value);        // "0xFF": the low byte
QString hexByte2(int64_t value);        // "FF": the window's 2 digits (the last 2), no "0x"
QString hexId(int32_t id);              // "0x015B": a chip ID, 4 digits
QString hexPort(int32_t port);          // "0x378"
QString hexRange(uint64_t start, uint64_t length);            // "0x40000..0x7FFFF"
QString bankText(const char *name, int64_t start, int64_t length); // "256K-2 (0x40000..0x7FFFF)"

// "1 sector", "2 sectors": a count and its noun.
QString plural(uint64_t n, const char *one, const char *many);

// Seconds with two decimals, halves to even, in the shortest form with the system's
// decimal separator (no trailing zeros; a whole number without separator).
QString formatSeconds(double seconds);

} // namespace base
} // namespace zelno
