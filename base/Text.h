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
QString hexAddress6(int64_t address);      // "0x04000A": an address of the buffer, 6 digits
// Leading hexadecimal digits of a text as an unsigned number; no digit gives 0.
// `overflow` is set when the digits do not fit 32 bits.
uint32_t parseHexPrefix(const QString &text, bool *overflow = nullptr);
// A typed hex number and nothing else: "0x" or "0X" if given, then 1 to `maxDigits`
// (at most 16) hex digits. Blanks are refused; trimming is the caller's choice.
std::optional<uint64_t> parseHexNumber(const QString &text, int maxDigits);
// Rounds halves to even.
double roundHalfEven(double value, int decimals = 0);

// Seconds with two decimals, halves to even, in the shortest form with the system's
// decimal separator (no trailing zeros; a whole number without separator).
QString formatSeconds(double seconds);

} // namespace base
} // namespace zelno
