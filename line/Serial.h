// Serial numbers for a production line: the number's bytes in the image, and the file
// that holds the next number, so that no number is ever handed to two good boards.
#pragma once

#include "banks/Banks.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zelno::line {

struct SerialFormat {
    enum class Kind { U32Le, U32Be, U16Le, U16Be, Ascii };
    Kind kind = Kind::U32Le;
    int digits = 0;   // Ascii: 1 to 20

    int width() const;            // bytes in the image
    uint64_t largest() const;     // the largest number it holds
    QString name() const;         // "u32le", "ascii:8"
    bool fits(uint64_t number) const { return number <= largest(); }
    // The number's bytes; `number` must fit.
    std::vector<uint8_t> bytesOf(uint64_t number) const;
};

// The most digits of an ascii:N number.
inline constexpr int kMaxSerialDigits = 20;
// Every format's name as a user writes it, the default first: "u32le", ..., "ascii:N".
QStringList serialFormatNames();
std::optional<SerialFormat> serialFormatNamed(const QString &name);
// Decimal, or hex after "0x"; no sign, no blanks inside.
std::optional<uint64_t> parseSerialNumber(const QString &text);

// Where the number goes: a chip address, hex as every address of the tool, "0x"
// optional, no more digits than the chip's last address has.
std::optional<uint32_t> parseSerialAddress(const QString &text);

// "the serial number 70000 does not fit u16le (0 to 65535)"
QString serialDoesNotFit(uint64_t number, const SerialFormat &format);

// Why the number at `at` cannot go into `bank` (it reaches outside), or empty.
QString serialOutsideBank(uint32_t at, const SerialFormat &format, const banks::Bank &bank);
// Why the number may not go over `bytes` (the bank's): the image holds other bytes than
// 0xFF there; or empty.
QString serialOverData(uint32_t at, const SerialFormat &format, const banks::Bank &bank, std::span<const uint8_t> bytes);

// The file with the next number as decimal text.
struct SerialFile {
    QString path;

    bool exists() const;
    // The number it holds; false with `why` when it cannot be read or holds no number.
    bool read(uint64_t &next, QString &why) const;
    // Replaces the file in one step (temporary file, flushed to disk, renamed over it).
    bool write(uint64_t next, QString &why) const;
};

} // namespace zelno::line
