#include "flashtable/IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace zelno::flashtable {

namespace {

// Characters of the bytes 0x80 to 0x9F; 0 where the code page has none.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char encodeChar(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return char(uint8_t(c));
    for (int i = 0; i < 32; ++i) {
        const char16_t mapped = kCp1252High[i] ? kCp1252High[i] : char16_t(0x80 + i);
        if (mapped == c)
            return char(uint8_t(0x80 + i));
    }
    return '?';
}

bool isBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

QString trimBlanks(QStringView s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.mid(b, e - b).toString();
}

// The text as the profile functions would see it: 8-bit, ended by the first zero.
QString asAnsi(const QString &s)
{
    if (std::all_of(s.cbegin(), s.cend(), [](QChar c) { return c.unicode() - 1u < 0x7Fu; }))
        return s;   // plain ASCII without a zero passes unchanged
    const qsizetype zero = s.indexOf(QChar(0));
    return fromCp1252(toCp1252(zero < 0 ? s : s.left(zero)));
}

// Text that must stay on one line of the file.
QString oneLine(const QString &s)
{
    const QString t = asAnsi(s);
    for (qsizetype i = 0; i < t.size(); ++i)
        if (t.at(i) == QLatin1Char('\r') || t.at(i) == QLatin1Char('\n'))
            return t.left(i);
    return t;
}

QString foldName(const QString &s) { return s.toCaseFolded(); }

// One line of the file, classified.
struct Line {
    enum Kind { Other, Section, Key } kind = Other;
    QString name;    // section or key name, blanks removed
    QString value;   // key value, blanks and one pair of quotes removed
};

Line classify(QStringView raw)
{
    Line l;
    const QString t = trimBlanks(raw);
    if (t.isEmpty() || t[0] == QLatin1Char(';') || t[0] == QLatin1Char('#'))
        return l;
    if (t[0] == QLatin1Char('[')) {
        qsizetype close = t.indexOf(QLatin1Char(']'));
        if (close < 0)
            close = t.size();
        l.kind = Line::Section;
        l.name = trimBlanks(QStringView(t).mid(1, close - 1));
        return l;
    }
    const qsizetype eq = t.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return l;
    l.name = trimBlanks(QStringView(t).left(eq));
    if (l.name.isEmpty())
        return l;
    l.kind = Line::Key;
    l.value = trimBlanks(QStringView(t).mid(eq + 1));
    if (l.value.size() >= 2) {
        const QChar q = l.value.front();
        if ((q == QLatin1Char('"') || q == QLatin1Char('\'')) && l.value.back() == q)
            l.value = l.value.mid(1, l.value.size() - 2);
    }
    return l;
}

// The file's lines as byte ranges: [begin, contentEnd) is the text, up to `end` the
// line break. CR LF, LF and a lone CR all end a line.
struct RawLine {
    qsizetype begin, contentEnd, end;
};

std::vector<RawLine> splitLines(const QByteArray &bytes, qsizetype from)
{
    std::vector<RawLine> lines;
    qsizetype b = from;
    const qsizetype n = bytes.size();
    while (b < n) {
        qsizetype e = b;
        while (e < n && bytes.at(e) != '\n' && bytes.at(e) != '\r')
            ++e;
        qsizetype next = e;
        if (next < n) {
            if (bytes.at(next) == '\r' && next + 1 < n && bytes.at(next + 1) == '\n')
                next += 2;
            else
                next += 1;
        }
        lines.push_back({b, e, next});
        b = next;
    }
    return lines;
}

qsizetype bomLength(const QByteArray &bytes)
{
    return bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
}

// Reads the whole file if it is a regular file within the size limit.
bool readAll(const QString &path, QByteArray &out)
{
    QFileInfo fi(path);
    if (!fi.isFile() || fi.size() > IniFile::kMaxFileSize)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    out = file.read(IniFile::kMaxFileSize + 1);
    return file.error() == QFileDevice::NoError && out.size() <= IniFile::kMaxFileSize;
}

// The text of line `r`, decoded.
QString lineText(const QByteArray &bytes, const RawLine &r)
{
    return fromCp1252(bytes.mid(r.begin, r.contentEnd - r.begin));
}

using Sections = QHash<QString, QHash<QString, QString>>;

// Case-folded section -> case-folded key -> value; the first of repeated ones only.
Sections parseSections(const QByteArray &bytes)
{
    Sections sections;
    QHash<QString, QString> *current = nullptr;
    bool skipSection = true;   // keys before the first section, or of a repeated section
    for (const RawLine &r : splitLines(bytes, bomLength(bytes))) {
        const Line l = classify(lineText(bytes, r));
        if (l.kind == Line::Section) {
            const QString key = foldName(l.name);
            skipSection = sections.contains(key);
            current = skipSection ? nullptr : &sections[key];
        } else if (l.kind == Line::Key && !skipSection && current) {
            const QString key = foldName(l.name);
            if (!current->contains(key))
                current->insert(key, l.value);
        }
    }
    return sections;
}

// Where a written key goes: over its line's text, or as a new line after the
// section's last entry, or (no such section) in a new section at the end.
struct KeySpot {
    bool sectionSeen = false;
    qsizetype replaceBegin = -1, replaceEnd = -1;   // key line content to replace
    qsizetype insertAt = -1;                        // after the section's last entry
    bool insertNeedsBreak = false;
};

// Finds the first section of that name and, in it, the first line of the key.
KeySpot findKeySpot(const QByteArray &bytes, const QString &wantSection, const QString &wantKey)
{
    KeySpot spot;
    bool inTarget = false;
    for (const RawLine &r : splitLines(bytes, bomLength(bytes))) {
        const Line l = classify(lineText(bytes, r));
        if (l.kind == Line::Section) {
            if (inTarget)
                break;
            if (!spot.sectionSeen && foldName(l.name) == wantSection) {
                inTarget = spot.sectionSeen = true;
                spot.insertAt = r.end;
                spot.insertNeedsBreak = r.end == r.contentEnd;
            }
            continue;
        }
        if (!inTarget)
            continue;
        if (l.kind == Line::Key && foldName(l.name) == wantKey) {
            spot.replaceBegin = r.begin;
            spot.replaceEnd = r.contentEnd;
            break;
        }
        if (r.contentEnd > r.begin && !trimBlanks(lineText(bytes, r)).isEmpty()) {
            spot.insertAt = r.end;
            spot.insertNeedsBreak = r.end == r.contentEnd;
        }
    }
    return spot;
}

QByteArray withKeyLine(const QByteArray &bytes, const KeySpot &spot, const QString &section,
                       const QByteArray &keyLine)
{
    if (spot.replaceBegin >= 0)
        return bytes.left(spot.replaceBegin) + keyLine + bytes.mid(spot.replaceEnd);
    QByteArray out;
    if (spot.sectionSeen) {
        out = bytes.left(spot.insertAt);
        if (spot.insertNeedsBreak)
            out += "\r\n";
        out += keyLine + "\r\n" + bytes.mid(spot.insertAt);
    } else {
        out = bytes;
        if (!out.isEmpty() && !out.endsWith('\n') && !out.endsWith('\r'))
            out += "\r\n";
        out += '[' + toCp1252(section) + "]\r\n" + keyLine + "\r\n";
    }
    return out;
}

} // namespace

QString fromCp1252(const QByteArray &bytes)
{
    QString s(bytes.size(), Qt::Uninitialized);
    QChar *out = s.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uint8_t b = uint8_t(bytes.at(i));
        char16_t c = b;
        if (b >= 0x80 && b <= 0x9F && kCp1252High[b - 0x80])
            c = kCp1252High[b - 0x80];
        out[i] = QChar(c);
    }
    return s;
}

QByteArray toCp1252(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A pair of surrogates is one character.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out.append('?');
            ++i;
            continue;
        }
        out.append(encodeChar(c.unicode()));
    }
    return out;
}

IniFile::Stamp IniFile::stampOf(const QString &path)
{
    Stamp now;
    now.path = path;
    if (path.isEmpty())
        return now;
    namespace fs = std::filesystem;
    const fs::path p(QFileInfo(path).filePath().toStdU16String());
    std::error_code ec;
    const fs::file_status st = fs::status(p, ec);
    now.exists = !ec && fs::exists(st);
    if (now.exists && fs::is_regular_file(st)) {
        const auto size = fs::file_size(p, ec);
        now.size = ec ? -1 : qint64(size);
        const auto modified = fs::last_write_time(p, ec);
        now.modified = ec ? 0 : qint64(modified.time_since_epoch().count());
    }
    return now;
}

void IniFile::refresh()
{
    // One status look-up per read: the loader reads a few hundred keys.
    const Stamp now = stampOf(FileName);
    if (cacheValid_ && now == stamp_)
        return;

    stamp_ = now;
    cacheValid_ = true;
    cacheFailed_ = false;
    sections_.clear();
    if (!now.exists)
        return;
    QByteArray bytes;
    if (!readAll(FileName, bytes)) {
        cacheFailed_ = true;
        return;
    }
    sections_ = parseSections(bytes);
}

QString IniFile::GetOption(QString strSection, QString strKey, QString strDefaultValue,
                           int32_t lngBufferSize, QString strFileName)
{
    if (lngBufferSize > 0)
        BufferSize = lngBufferSize;
    if (!strFileName.isEmpty())
        FileName = strFileName;

    refresh();
    readFailed_ = cacheFailed_;
    QString result = asAnsi(strDefaultValue);
    auto sec = sections_.constFind(foldName(asAnsi(strSection)));
    if (sec != sections_.cend()) {
        auto val = sec->constFind(foldName(asAnsi(strKey)));
        if (val != sec->cend())
            result = *val;
    }
    const qsizetype room = BufferSize > 1 ? qsizetype(BufferSize) - 1 : 0;
    if (result.size() > room)
        result.truncate(room);
    return result;
}

bool IniFile::SetOption(QString strSection, QString strKey, QString strValue, QString strFileName)
{
    writeFailed_ = true;   // until the file is replaced
    if (!strFileName.isEmpty())
        FileName = strFileName;
    if (FileName.isEmpty())
        return true;

    const QString section = oneLine(strSection);
    const QString key = oneLine(strKey);
    const QString value = oneLine(strValue);
    const QByteArray keyLine = toCp1252(key) + '=' + toCp1252(value);

    QByteArray bytes;
    if (QFileInfo::exists(FileName) && !readAll(FileName, bytes))
        return true;   // a file we cannot read is left as it is

    const KeySpot spot = findKeySpot(bytes, foldName(section), foldName(key));
    const QByteArray out = withKeyLine(bytes, spot, section, keyLine);

    QSaveFile file(FileName);
    // A short write makes the commit fail too; only a commit replaces the file.
    writeFailed_ = !(file.open(QIODevice::WriteOnly) && file.write(out) == out.size() && file.commit());
    cacheValid_ = false;
    return true;
}

} // namespace zelno::flashtable
