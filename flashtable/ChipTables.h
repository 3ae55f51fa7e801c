// The tables of known chips and their sector layouts, as data: find a chip by its ID,
// take a layout as a span of sector starts. -1 means none throughout (an empty row,
// the end of a layout). The field names are the ones the tool has always used.
#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace zelno::flashtable {

constexpr int kIdRows = 101;
// The built-in chips fill the first rows; a Zelno.ini's FLASHnnn section fills row nnn - 1,
// from the row after them on.
constexpr int kBuiltInChips = 4;

struct Chip {
    int32_t id = -1;
    int32_t layout = -1;      // index of the layout's first entry in sectorTable
    int32_t nameIndex = -1;   // index into flashNames
    QString name;
};

struct Tables {
    std::vector<int32_t> sectorTable;   // the layouts one after another, each ended by -1
    int32_t sectorTableCount = 0;
    std::vector<int32_t> layoutOffsets; // first entry of each layout
    int32_t layoutCount = 0;
    std::array<std::array<int32_t, 3>, kIdRows> flashIdTable{};   // ID, layout start, name index
    QStringList flashNames;
    int32_t flashNameCount = 0;
    int32_t flashIdCount = 0;

    // The four built-in chips, top boot layout at entry 0 and bottom boot at 20.
    void setBuiltIn();

    // Whether a row of flashIdTable holds a built-in chip rather than one of Zelno.ini.
    static bool builtInRow(int32_t row) { return row >= 0 && row < kBuiltInChips; }
    // The row whose ID is `id`; empty rows never match.
    std::optional<Chip> find(int32_t id) const;
    // The sector starts of the layout that begins at entry `start`: up to its -1, or to
    // the end of the table when the marker is missing. Empty for a start outside it.
    std::span<const int32_t> layout(int32_t start) const;
    // sectorTableCount, layoutCount and flashIdCount, each kept inside its table.
    int32_t entries() const;
    int32_t layouts() const;
    int32_t idRows() const;
    // A name by index; empty when there is none.
    QString nameOf(int32_t nameIndex) const;
};

// The internals report of the tables, CR LF line ends.
QString prntTable(const Tables &tables);

// Adds the chips and layouts of an INI file (Zelno.ini) to the tables. A file that is
// missing or not active changes nothing. `log` receives each message, German as the
// tool has always written them, CR LF included.
void loadIni(Tables &tables, const QString &path, const std::function<void(const QString &)> &log);

} // namespace zelno::flashtable
