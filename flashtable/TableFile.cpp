// Zelno.ini: further chips and sector layouts.
#include "base/Text.h"
#include "flashtable/ChipTables.h"
#include "flashtable/IniFile.h"


#include <algorithm>
#include <cstdint>
#include <new>

namespace zelno::flashtable {

namespace {

const QString kAbsent = QStringLiteral("-1");

// Ends the load; the tables keep what was entered before.
struct LoadFailed {};

QString numbered(const char *prefix, int n)
{
    return QLatin1String(prefix) + QString::number(n).rightJustified(3, QLatin1Char('0'));
}

// A hexadecimal table value; one that does not fit a signed 32-bit number ends the load.
int32_t hexValue(const QString &text)
{
    bool overflow = false;
    const uint32_t v = parseHexPrefix(text, &overflow);
    if (overflow || v > 0x7FFFFFFFu)
        throw LoadFailed();
    return int32_t(v);
}

// Leading decimal digits; none gives 0. A longer number than any layout count stays large.
int32_t decimalValue(const QString &text)
{
    int64_t v = 0;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        v = std::min<int64_t>(v * 10 + (c.unicode() - '0'), INT32_MAX);
    }
    return int32_t(v);
}

} // namespace

} // namespace zelno::flashtable

namespace zelno::flashtable {

namespace {

// The layouts of the TABLE003 to TABLE099 sections, after the built-in ones.
void readLayouts(Tables &t, const QString &path, const std::function<QString(const QString &, const QString &)> &read,
                 const std::function<void(const QString &)> &log)
{
    // The file's layouts follow the built-in ones: layout 3 starts at entry 40.
    int32_t next = 40;
    auto put = [&t, &next](int32_t value) {
        if (t.sectorTable.size() <= size_t(next))
            t.sectorTable.resize(size_t(next) + 1);
        t.sectorTable[size_t(next)] = value;
        ++next;
    };
    t.layoutCount = 2;
    t.layoutOffsets.resize(2);
    for (int n = 3; n <= 99; ++n) {
        const QString section = numbered("TABLE", n);
        int32_t previous = 0;
        for (int k = 1; k <= 99; ++k) {
            const QString key = numbered("Flashsector", k);
            const QString v = read(section, key);
            if (v == kAbsent) {
                if (k > 1)
                    put(-1);
                break;
            }
            if (k == 1) {
                t.layoutOffsets.push_back(next);
                ++t.layoutCount;
            }
            const int32_t address = hexValue(v);
            put(address);
            if (k > 1 && address <= previous)
                log(QStringLiteral("FEHLER in der Tabellendefinition: ") + CRLF + QStringLiteral("Datei  : ") + path +
                    CRLF + QStringLiteral("Bereich: ") + section + CRLF + QStringLiteral("Key    : ") + key + CRLF +
                    QStringLiteral(">> Wert ist kleiner oder gleich dem Vorgängerwert! <<<") + CRLF);
            previous = address;
            // A layout with all its keys still gets its end marker: the bank erase
            // walks a layout up to it and must not run into the next one.
            if (k == 99)
                put(-1);
        }
    }
    t.sectorTableCount = next;
}

// The chips of the FLASH005 to FLASH099 sections (after the built-in rows), each in the
// row of its number.
void readChips(Tables &t, const std::function<QString(const QString &, const QString &)> &read)
{
    for (int n = kBuiltInChips + 1; n <= 99; ++n) {
        const QString section = numbered("FLASH", n);
        const QString id = read(section, QStringLiteral("ID"));
        const QString table = read(section, QStringLiteral("TABLE"));
        const QString type = read(section, QStringLiteral("TYPE"));
        if (id == kAbsent || table == kAbsent || type == kAbsent)
            continue;
        const int32_t layout = decimalValue(table);
        if (layout > t.layoutCount || layout < 1)
            continue;
        const int32_t chipId = hexValue(id);
        t.flashNames.append(type);
        ++t.flashNameCount;
        t.flashIdTable[size_t(n - 1)] = {chipId, t.layoutOffsets[size_t(layout - 1)], t.flashNameCount - 1};
        // The count covers the highest filled row, so a chip after a gap in the
        // sections is still found; the empty rows in between never match.
        t.flashIdCount = std::max(t.flashIdCount, int32_t(n));
    }
}

} // namespace

void loadIni(Tables &tables, const QString &path, const std::function<void(const QString &)> &log)
{
    IniFile ini;
    ini.FileName = path;
    auto read = [&ini](const QString &section, const QString &key) {
        QString v = ini.GetOption(section, key, kAbsent);
        if (ini.readFailed())
            throw LoadFailed();
        return v;
    };
    try {
        if (read(QStringLiteral("Zelno Vostrel"), QStringLiteral("Active")) != QLatin1String("1"))
            return;
        readLayouts(tables, path, read, log);
        readChips(tables, read);
    } catch (const LoadFailed &) {
        log(QStringLiteral("FEHLER: die INI Datei konnte nicht gelesen werden!") + CRLF);
    } catch (const std::bad_alloc &) {
        log(QStringLiteral("FEHLER: die INI Datei konnte nicht gelesen werden!") + CRLF);
    }
}

} // namespace zelno::flashtable
