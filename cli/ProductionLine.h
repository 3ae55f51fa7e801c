// Writing boards one after another: each board's bank and bytes (the image, with a
// serial number over it), the serial file that hands the numbers out, and the record
// of every board. A single write uses it for one board; write --repeat for a line.
#pragma once

#include "banks/Banks.h"
#include "cli/BoardLog.h"
#include "cli/Command.h"
#include "cli/Session.h"

#include <QLockFile>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace zelno::cli {

// One board's write: the bank and the bytes it gets.
struct BoardPlan {
    banks::Bank bank;
    std::vector<uint8_t> image;
};

class BoardLine {
public:
    explicit BoardLine(RunContext &c) : c_(c) {}

    // Before the board library is loaded: the log can be appended to, and the serial
    // file (locked for this run) gives the next number, or --serial the first. Throws Usage.
    void prepare();
    // A board found: its record begins.
    BoardRecord startRecord(const Session &s, int board);
    // The board identified and its bank chosen, both into its record; the bank's bytes
    // for it: the image, and the serial number over it.
    BoardPlan planBoard(Session &s, BoardRecord &rec);
    // After a board that ended ok: its number is used up, and the file says so before
    // the next board starts. Empty, or why the file could not be written (the run must stop).
    QString useSerial();
    // A log that cannot be written stops the line (when asked to): no board goes unrecorded.
    void logBoard(BoardRecord &rec, bool stopOnFailure);
    // Throws Usage when the next number does not fit the serial format.
    void checkNextSerial(const char *consequence = "nothing was written") const;

private:
    void prepareSerial();

    RunContext &c_;
    uint64_t nextSerial_ = 0;
    std::optional<BoardLog> log_;
    std::unique_ptr<QLockFile> serialLock_;
    double boardStarted_ = 0.0;
};

// A command that writes boards: the image file and the line's files are checked first.
class LineCommand : public CliCommand {
public:
    explicit LineCommand(RunContext &c) : c_(c), line_(c) {}
    void prepare() override
    {
        c_.readImageFile();
        line_.prepare();
    }

protected:
    RunContext &c_;
    BoardLine line_;
};

} // namespace zelno::cli
