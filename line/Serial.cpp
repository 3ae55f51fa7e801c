#include "line/Serial.h"

#include "base/Text.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include <algorithm>
#include <limits>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace zelno::line {

namespace {

constexpr uint64_t kNoNumber = std::numeric_limits<uint64_t>::max();

// Decimal digits only, without overflow.
std::optional<uint64_t> parseDecimal(const QString &t)
{
    if (t.isEmpty())
        return std::nullopt;
    uint64_t n = 0;
    for (const QChar c : t) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        const auto d = uint64_t(c.unicode() - '0');
        if (n > (kNoNumber - d) / 10)
            return std::nullopt;
        n = n * 10 + d;
    }
    return n;
}

#ifndef _WIN32
// The rename itself reaches the disk only with its folder.
void syncFolderOf(const QString &path)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}
#endif

} // namespace

int SerialFormat::width() const
{
    switch (kind) {
    case Kind::U32Le: case Kind::U32Be: return 4;
    case Kind::U16Le: case Kind::U16Be: return 2;
    case Kind::Ascii: return digits;
    }
    return 0;
}

uint64_t SerialFormat::largest() const
{
    switch (kind) {
    case Kind::U32Le: case Kind::U32Be: return 0xFFFFFFFFu;
    case Kind::U16Le: case Kind::U16Be: return 0xFFFFu;
    case Kind::Ascii: break;
    }
    uint64_t n = 1;
    for (int i = 0; i < digits && n <= kNoNumber / 10; ++i)
        n *= 10;
    // 20 digits hold more than 64 bits; the last 64-bit value is kept back, so that
    // every number has a next one.
    return digits >= 20 ? kNoNumber - 1 : n - 1;
}

QString SerialFormat::name() const
{
    switch (kind) {
    case Kind::U32Le: return QStringLiteral("u32le");
    case Kind::U32Be: return QStringLiteral("u32be");
    case Kind::U16Le: return QStringLiteral("u16le");
    case Kind::U16Be: return QStringLiteral("u16be");
    case Kind::Ascii: break;
    }
    return QStringLiteral("ascii:%1").arg(digits);
}

std::vector<uint8_t> SerialFormat::bytesOf(uint64_t number) const
{
    const int w = width();
    std::vector<uint8_t> out(size_t(w), 0);
    switch (kind) {
    case Kind::U32Le: case Kind::U16Le:
        for (int i = 0; i < w; ++i)
            out[size_t(i)] = uint8_t(number >> (8 * i));
        break;
    case Kind::U32Be: case Kind::U16Be:
        for (int i = 0; i < w; ++i)
            out[size_t(w - 1 - i)] = uint8_t(number >> (8 * i));
        break;
    case Kind::Ascii:
        for (int i = w - 1; i >= 0; --i, number /= 10)
            out[size_t(i)] = uint8_t('0' + number % 10);
        break;
    }
    return out;
}

QStringList serialFormatNames()
{
    QStringList names;
    for (const SerialFormat::Kind k : {SerialFormat::Kind::U32Le, SerialFormat::Kind::U32Be, SerialFormat::Kind::U16Le,
                                       SerialFormat::Kind::U16Be})
        names << SerialFormat{k}.name();
    names << QStringLiteral("ascii:N");
    return names;
}

std::optional<SerialFormat> serialFormatNamed(const QString &name)
{
    const QString n = name.trimmed().toLower();
    SerialFormat f;
    if (n == QLatin1String("u32le"))
        f.kind = SerialFormat::Kind::U32Le;
    else if (n == QLatin1String("u32be"))
        f.kind = SerialFormat::Kind::U32Be;
    else if (n == QLatin1String("u16le"))
        f.kind = SerialFormat::Kind::U16Le;
    else if (n == QLatin1String("u16be"))
        f.kind = SerialFormat::Kind::U16Be;
    else if (n.startsWith(QLatin1String("ascii:"))) {
        const std::optional<uint64_t> digits = parseDecimal(n.mid(6));
        if (!digits || *digits < 1 || *digits > uint64_t(kMaxSerialDigits))
            return std::nullopt;
        f.kind = SerialFormat::Kind::Ascii;
        f.digits = int(*digits);
    } else {
        return std::nullopt;
    }
    return f;
}

std::optional<uint64_t> parseSerialNumber(const QString &text)
{
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        return parseHexNumber(text, 16);
    return parseDecimal(text);
}

std::optional<uint32_t> parseSerialAddress(const QString &text)
{
    const std::optional<uint64_t> address = parseHexNumber(text, int(hexAddress(banks::kChipSize - 1).size()) - 2);
    if (!address || *address >= uint64_t(banks::kChipSize))
        return std::nullopt;
    return uint32_t(*address);
}

QString serialDoesNotFit(uint64_t number, const SerialFormat &format)
{
    return QStringLiteral("the serial number %1 does not fit %2 (0 to %3)")
        .arg(number)
        .arg(format.name())
        .arg(format.largest());
}

QString serialOutsideBank(uint32_t at, const SerialFormat &format, const banks::Bank &bank)
{
    const uint64_t first = at;
    const uint64_t end = first + uint64_t(format.width());
    const auto start = uint64_t(bank.start);
    if (first >= start && end <= start + uint64_t(bank.length))
        return QString();
    return QStringLiteral("the serial number at %1 (%2, %3 bytes) reaches outside the bank %4")
        .arg(hexAddress(first), format.name())
        .arg(format.width())
        .arg(bankText(bank.name, bank.start, bank.length));
}

QString serialOverData(uint32_t at, const SerialFormat &format, const banks::Bank &bank, std::span<const uint8_t> bytes)
{
    if (!serialOutsideBank(at, format, bank).isEmpty())
        return QString();
    const std::span<const uint8_t> place = bytes.subspan(at - uint32_t(bank.start), size_t(format.width()));
    if (std::all_of(place.begin(), place.end(), [](uint8_t b) { return b == 0xFF; }))
        return QString();
    QStringList found;
    for (const uint8_t b : place)
        found << hexByte(b);
    return QStringLiteral("the image holds data where the serial number goes: %1 (%2, %3 bytes) holds %4; give "
                          "--serial-over-data if the number is meant to replace it")
        .arg(hexAddress(at), format.name())
        .arg(format.width())
        .arg(found.join(QLatin1Char(' ')));
}

bool SerialFile::exists() const
{
    return QFileInfo::exists(path);
}

bool SerialFile::read(uint64_t &next, QString &why) const
{
    QFile f(path);
    const QFileInfo info(path);
    if (!info.isFile()) {
        why = QStringLiteral("%1 is not a regular file").arg(path);
        return false;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        why = QStringLiteral("cannot read %1: %2").arg(path, f.errorString());
        return false;
    }
    // A number file is a line; anything longer is not one.
    const QByteArray text = f.read(64).trimmed();
    const std::optional<uint64_t> n = parseDecimal(QString::fromLatin1(text));
    if (!n || !f.atEnd()) {
        why = QStringLiteral("%1 does not hold a serial number (decimal digits)").arg(path);
        return false;
    }
    next = *n;
    return true;
}

bool SerialFile::write(uint64_t next, QString &why) const
{
    QSaveFile f(path);
    // No writing in place: a crash in the middle must leave the old number or the new one.
    f.setDirectWriteFallback(false);
    const QByteArray text = QByteArray::number(qulonglong(next)) + '\n';
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || f.write(text) != text.size() || !f.commit()) {
        why = QStringLiteral("cannot write the serial file %1: %2").arg(path, f.errorString());
        return false;
    }
#ifndef _WIN32
    syncFolderOf(path);
#endif
    return true;
}

} // namespace zelno::line
