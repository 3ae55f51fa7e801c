// The record of a production line: one JSON object per board and line, appended and
// flushed to disk before the next board is started.
#pragma once

#include "ops/WriteEngine.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace zelno::line {

// What a write or an erase left in the bank.
enum class BankState {
    Unchanged,       // nothing was erased or programmed
    PartlyWritten,   // stopped or failed after the first erase or program cycle: write it again
    Written,         // every step ran to its end (a verify pass's differences are its own)
};
QString bankStateName(BankState state);   // "unchanged", "partly written", "written"
BankState bankStateOf(const ops::WriteResult &w);

struct BoardRecord {
    QDateTime time;                       // when the board's write began (UTC)
    int board = 0;                        // 1, 2, ...
    std::optional<int32_t> port;
    std::optional<int32_t> chipId;
    QString bank;                         // the bank's name; empty: not known yet
    QString image;                        // the image file as given
    QString imageSha256;                  // of the bank's bytes as planned, serial included
    std::optional<uint32_t> crc32;        // of the bank as read back after the write
    std::optional<uint64_t> serial;
    QString bankState = QStringLiteral("unchanged");   // "unchanged", "partly written", "written"
    bool ok = false;
    QString error;
    double seconds = 0.0;
};

// The line, without its line end.
QString recordLine(const BoardRecord &r);

class BoardLog {
public:
    explicit BoardLog(QString path) : path_(std::move(path)) {}
    const QString &path() const { return path_; }
    // Opens the file for appending (creating it) and closes it again: a log that cannot
    // be written is found before the first board.
    bool check(QString &why) const;
    // Appends the line and forces it to the disk.
    bool append(const BoardRecord &r, QString &why) const;

private:
    QString path_;
};

} // namespace zelno::line
