/*
 * Turns numbers into the hex, range, count and seconds texts shown to the user, and reads hex
 * back. Most hex forms rest on hexN, which fixes the width, and hexAll, which does not. Of the two
 * parsers, one takes what it can from the start of a text and the other refuses anything that is
 * not wholly a number.
 */
#include "base/Text.h"

#include <QLocale>

#include <cmath>

namespace zelno::inline base {

// Gives exactly the asked width, cutting high digits as well as padding: 0x12345 at 4 digits gives
// "2345".
QString hexN(int64_t value, int digits)
{
    QString h = hexAll(value);
    if (h.size() >= digits)
        return h.right(digits);
    return QString(digits - h.size(), QLatin1Char('0')) + h;
}

QString hexAll(int64_t value)
{
    // A negative value is shown in 32 bits, so -1 gives FFFFFFFF and not sixteen digits.
    uint64_t v = value < 0 ? uint64_t(uint32_t(int32_t(value))) : uint64_t(value);
    return QString::number(v, 16).toUpper();
}

// Five digits is a minimum here: 0x40 gives 0x00040, while 0x100000 keeps all six. hexAddress6
// would cut a longer address instead.
QString hexAddress(uint64_t address)
{
    return QStringLiteral("0x") + QString::number(address, 16).toUpper().rightJustified(5, QLatin1Char('0'));
}

QString hexAddress6(int64_t address)
{
    return QStringLiteral("0x") + hexN(address, 6);
}

QString hexByte(unsigned value)
{
    return QStringLiteral("0x") + hexN(value & 0xFF, 2);
}

QString hexByte2(int64_t value)
{
    return hexN(value, 2);
}

QString hexId(int32_t id)
{
    return QStringLiteral("0x") + hexN(id, 4);
}

QString hexPort(int32_t port)
{
    return QStringLiteral("0x") + hexAll(port);
}

// The end is inclusive: start 0x40000 with length 0x40000 gives 0x40000..0x7FFFF. The length must
// be at least 1.
QString hexRange(uint64_t start, uint64_t length)
{
    return hexAddress(start) + QStringLiteral("..") + hexAddress(start + length - 1);
}

QString bankText(const char *name, int64_t start, int64_t length)
{
    return QStringLiteral("%1 (%2)").arg(QLatin1String(name), hexRange(uint64_t(start), uint64_t(length)));
}

QString plural(uint64_t n, const char *one, const char *many)
{
    return QString::number(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many);
}

// Stops at the first character that is no hex digit: "1Fh" gives 0x1F, "0x10" gives 0, and so does
// a text with no digits.
uint32_t parseHexPrefix(const QString &text, bool *overflow)
{
    uint64_t v = 0;
    bool over = false;
    for (QChar c : text) {
        int d;
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            d = c.unicode() - '0';
        else if (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
            d = c.unicode() - 'a' + 10;
        else if (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
            d = c.unicode() - 'A' + 10;
        else
            break;
        v = v * 16 + uint64_t(d);
        // Only the low 32 bits are kept, so "123456789" gives 0x23456789 with the overflow flag
        // set. Masking at each step also keeps the next multiplication within 64 bits.
        if (v > 0xFFFFFFFFull) {
            over = true;
            v &= 0xFFFFFFFFull;
        }
    }
    if (overflow)
        *overflow = over;
    return uint32_t(v);
}

std::optional<uint64_t> parseHexNumber(const QString &text, int maxDigits)
{
    const bool prefixed = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
    const qsizetype from = prefixed ? 2 : 0;
    const qsizetype digits = text.size() - from;
    // Sixteen digits fill 64 bits, so v cannot overflow whatever maxDigits allows.
    if (digits < 1 || digits > maxDigits || digits > 16)
        return std::nullopt;
    uint64_t v = 0;
    for (qsizetype i = from; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        int d;
        if (c >= u'0' && c <= u'9')
            d = c - u'0';
        else if (c >= u'a' && c <= u'f')
            d = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            d = c - u'A' + 10;
        else
            return std::nullopt;
        v = v * 16 + uint64_t(d);
    }
    return v;
}

// A tie goes to the even neighbour: at two decimals 2.665 gives 2.66 and 2.675 gives 2.68.
double roundHalfEven(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    // Tolerate binary noise such as 2.675 stored as 2.67499999...
    const double x = value * scale;
    const double fl = std::floor(x);
    const double diff = x - fl;
    double r;
    if (std::fabs(diff - 0.5) < 1e-9)
        r = std::fmod(fl, 2.0) == 0.0 ? fl : fl + 1.0;
    else
        r = std::round(x);
    return r / scale;
}

QString formatSeconds(double seconds)
{
    const long long hundredths = std::llround(roundHalfEven(seconds, 2) * 100.0);
    const long long whole = hundredths / 100;
    long long frac = std::llabs(hundredths % 100);
    QString text = QString::number(whole);
    // Division drops the sign when the whole part is 0: -0.25 gives hundredths -25 and whole 0.
    if (hundredths < 0 && whole == 0)
        text.prepend(QLatin1Char('-'));
    if (frac == 0)
        return text;
    // The padding keeps 1.05 from reading as 1.5; a trailing zero then goes, so 1.50 shows as 1.5.
    QString digits = QString::number(frac).rightJustified(2, QLatin1Char('0'));
    if (digits.endsWith(QLatin1Char('0')))
        digits.chop(1);
    return text + QLocale::system().decimalPoint() + digits;
}

} // namespace zelno::base
