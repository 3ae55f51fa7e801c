// The flasher's working state: one record, field names and widths as the tool has
// always had them. Created zeroed; init_tables gives the working defaults.
#pragma once

#include "app/BufferCore.h"
#include "banks/Banks.h"
#include "flashtable/ChipTables.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

namespace zelno {
inline namespace app {

// The tool's names for the board's facts.
constexpr int32_t kFlashSize = banks::kChipSize;
constexpr int32_t kBlockSize = banks::kBlockSize;

// Bank map box states.
enum BoxState : int32_t { boxEmpty = 1, boxEmptyMarked = 2, boxFilled = 3, boxFilledMarked = 4 };

// The state in records, each written by one part of the flasher (readers are anyone).
// The field names, widths and defaults are the tool's own.

// The link to the board: written by start-up, the connection check and the switches panel.
struct LinkState {
    int16_t driverResult = 0;
    int32_t hwRaw = 0;
    uint8_t compMode = 0;
    int32_t boardConfig = 0;
    int32_t hwRevision = 0;
    bool connected = false;
};

// The chip on the board: written by the identification.
struct ChipState {
    int32_t flashID = 0;
    int32_t flashLayout = 0;
    int32_t flashType = 0;
};

// The bank selection and the map: written by the bank view. The ranges and the range
// taken belong to the buffer (BufferCore).
struct BankState {
    int16_t manualMode = 0;
    int16_t configBank = 0;
    // (bank 0-4, row 0-5): row 0 = box state, rows 1-4 = colour per state (0x00BBGGRR)
    std::array<std::array<int32_t, 6>, 5> bankView{};
    bool bankLocked = false;
};

// The window's texts and debug panel: written by the handlers that show them.
struct WindowState {
    QString logText;                        // scratch: never relied on across a yield
    QString statusText;                     // scratch
    QString captionText;
    bool debugShown = false;
    int32_t debugSeq = 0;
};

// The buffer, the range, the filled blocks, the edit history and the differences are the
// BufferCore, which tells its listeners of every change.
struct FlasherState : LinkState, ChipState, BufferCore, BankState, WindowState {
    // The built-in chips and those of Zelno.ini: written by init_tables.
    flashtable::Tables tables;
};

} // namespace app
} // namespace zelno
