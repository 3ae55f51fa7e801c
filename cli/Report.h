// What a command found or did, as one JSON object or as text; and the progress bar
// for a terminal.
#pragma once

#include "base/Clock.h"
#include "banks/Banks.h"
#include "cli/Options.h"
#include "cli/Session.h"
#include "line/BoardLog.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

namespace zelno::cli {

using line::BankState;
using line::bankStateName;
using line::bankStateOf;

struct Result {
    std::optional<Command> command;   // none: the arguments gave none
    bool ok = false;
    QString error;
    std::optional<int32_t> port;
    std::optional<int32_t> chipId;
    QString chipName;                 // empty: not in the table
    std::optional<banks::Bank> bank;
    // Of the bank's bytes that were read (read) or are to be there (write, verify).
    std::optional<std::vector<uint8_t>> checksummed;
    Comparison diffs;
    bool compared = false;
    bool wrote = false;               // the write engine ran: the three below apply
    std::vector<uint32_t> erasedSectors;
    bool chipErased = false;
    uint64_t programmedBytes = 0;
    std::optional<BankState> bankState;   // write and erase
    bool compat = false;
    double seconds = 0.0;
    std::optional<uint64_t> serial;   // write: the serial number given to the board
    QJsonObject extra;                // command-specific fields (probe, chips, file)
};

struct Checksums {
    QString crc32;      // 8 hex digits
    QString sha256;     // 64 hex digits
    QString byteSum;    // the window's checksum, 8 hex digits
};
Checksums checksumsOf(std::span<const uint8_t> bytes);

// The one object --json prints: every field always there, null where it does not apply.
QJsonObject toJson(const Result &result);
// A whole number that a JSON value holds exactly (a double would round one above 2^53):
// put into an object as a stand-in, and written by jsonText.
QJsonValue exactNumber(uint64_t n);
QString jsonText(const QJsonObject &o, bool indented);

// A one-line bar on a terminal: per cent, bytes per second, time left; redrawn at most
// ten times a second, cleared at the end.
class TerminalProgress final : public StageProgress {
public:
    TerminalProgress(std::FILE *out, Clock &clock) : out_(out), clock_(clock) {}
    void begin(const QString &label, uint64_t total) override;
    void advance(uint64_t bytes) override;
    void end() override;

private:
    void draw();

    std::FILE *out_;
    Clock &clock_;
    QString label_;
    uint64_t total_ = 0;
    uint64_t done_ = 0;
    double started_ = 0.0;
    double lastDraw_ = -1.0;
    int width_ = 0;
};

} // namespace zelno::cli
