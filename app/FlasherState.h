// The flasher's working state: one record, field names and widths as the tool has
// always had them. Created zeroed; init_tables gives the working defaults.
#pragma once

#include "flashtable/ChipTables.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

namespace zelno::inline app {

constexpr int32_t kFlashSize = 0x100000;
constexpr int32_t kBlockSize = 0x40000;

// Bank map box states.
enum BoxState : int32_t { boxEmpty = 1, boxEmptyMarked = 2, boxFilled = 3, boxFilledMarked = 4 };

// The chip tables are part of the record (the base holds their fields).
struct FlasherState : flashtable::Tables {
    std::vector<uint8_t> flashBuf;          // 0x100000 bytes once init_tables ran
    QString openFileName;
    QString saveFileName;
    QString logText;                        // scratch: never relied on across a yield
    QString statusText;                     // scratch
    QString crcText;
    int16_t driverResult = 0;
    int32_t hwRaw = 0;
    QString captionText;
    QString sumFile;
    QString sumBuffer;
    uint8_t compMode = 0;
    int32_t flashID = 0;
    int32_t flashLayout = 0;
    int32_t flashType = 0;
    std::array<std::array<int32_t, 2>, 8> bankRanges{};           // start, length
    int32_t selStart = 0;
    int32_t selEnd = 0;
    int32_t selLength = 0;
    int16_t manualMode = 0;
    int16_t configBank = 0;
    int32_t boardConfig = 0;
    int32_t hwRevision = 0;
    bool debugShown = false;
    int32_t debugSeq = 0;
    std::array<bool, 4> bankFilled{};                              // blocks 1 to 4
    int32_t selIndex = 0;
    // (bank 0-4, row 0-5): row 0 = box state, rows 1-4 = colour per state (0x00BBGGRR)
    std::array<std::array<int32_t, 6>, 5> bankView{};
    bool connected = false;
    bool bankLocked = false;
};

} // namespace zelno::app
