// Writing boards one after another, for both front ends: each board's bytes (the image,
// with a serial number over it), the serial file that hands the numbers out, the record
// of every board, and the loop of a line (wait for a board, write and verify it, record
// it, wait for it to be unplugged). A front end gives the board and shows what happens.
#pragma once

#include "banks/Banks.h"
#include "base/Clock.h"
#include "line/BoardLog.h"
#include "line/Serial.h"
#include "ops/WriteEngine.h"

#include <QLockFile>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace zelno::line {

// Why a line or a board stopped. The front end gives its own status to `code`.
struct LineError {
    enum class Kind {
        Board,         // this board failed; a line goes on with the next
        Interrupted,   // a stop was asked for
        Usage,         // the line's own files or numbers: no further board is written
        Halt,          // the board library cannot be used: the line ends
    };
    Kind kind = Kind::Board;
    QString message;
    int code = 0;
};

// What a line writes and where it records it.
struct LineSettings {
    QString image;                        // the image file as given, for the record
    std::optional<uint32_t> serialAt;     // none: no serial number
    SerialFormat serialFormat;
    bool serialOverData = false;
    QString serialFile;
    std::optional<uint64_t> serial;       // the first number, when serialFile does not exist yet
    std::optional<uint64_t> serialLast;   // the last number this station may give
    QString log;
};

// One board's write: the bank and the bytes it gets.
struct BoardPlan {
    banks::Bank bank;
    std::vector<uint8_t> image;
};

// What a line has done so far.
struct Tally {
    int boards = 0;
    int ok = 0;
    int failed = 0;
};

// The board as a front end drives it, and what the front end shows. The board calls
// throw LineError.
class LineHost {
public:
    virtual ~LineHost() = default;
    // Waits, without a limit, for a board; gives its port.
    virtual int32_t findBoard() = 0;
    // The board identified and its bank chosen (into the record); the bank's image bytes.
    virtual BoardPlan planBoard(BoardRecord &rec) = 0;
    // `out` holds what was done, also when it throws.
    virtual void writeBoard(const BoardPlan &plan, ops::WriteResult &out) = 0;
    // Until the board stops answering; then the next may come on any port.
    virtual void waitForUnplug() = 0;

    virtual void boardStarted(const BoardRecord &rec) { (void)rec; }
    // The write stopped part way: the bank must be written again.
    virtual void partlyWritten(int board, const banks::Bank &bank) { (void)board, (void)bank; }
    virtual void boardWritten(int board, const ops::WriteResult &w) { (void)board, (void)w; }
    // The board's end, ok or not, before it is recorded.
    virtual void boardEnded(const BoardRecord &rec, const Tally &t) { (void)rec, (void)t; }
    // A record that could not be written after the line had already stopped.
    virtual void logFailed(const QString &why) { (void)why; }
    virtual void waitingForUnplug() {}
    virtual void lineEnded(const Tally &t) { (void)t; }
};

class ProductionLine {
public:
    ProductionLine(LineSettings settings, Clock &clock) : settings_(std::move(settings)), clock_(clock) {}

    // Before the board library is loaded: the log can be appended to, and the serial
    // file (locked for this run) gives the next number, or `serial` the first. Throws
    // Usage. `image`, when the bank is known before the board: the serial number's
    // place in it is checked too.
    void prepare(const std::optional<BoardPlan> &image = std::nullopt);

    // A board found: its record begins.
    BoardRecord startRecord(int32_t port, int board);
    // The serial number over the plan's bytes, into the record with the bytes' hash.
    // Throws Usage when the number cannot go there.
    void applySerial(BoardPlan &plan, BoardRecord &rec) const;
    // After a board that ended ok: its number is used up, and the file says so before
    // the next board starts. Empty, or why the file could not be written (the run must stop).
    QString useSerial();
    // A log that cannot be written stops the line (when asked to, by throwing Usage): no
    // board goes unrecorded. Otherwise the reason is given back.
    QString logBoard(BoardRecord &rec, bool stopOnFailure);
    // Throws Usage when the next number does not fit the format or the station's range.
    void checkNextSerial(const char *consequence = "nothing was written") const;

    // Every board that is plugged in, until a stop or an error that ends the line:
    // thrown as LineError, after the host heard the tally.
    void run(LineHost &host);
    const Tally &tally() const { return tally_; }

private:
    void prepareSerial();
    QString writeOne(LineHost &host, BoardRecord &rec);

    LineSettings settings_;
    Clock &clock_;
    uint64_t nextSerial_ = 0;
    std::optional<BoardLog> log_;
    std::unique_ptr<QLockFile> serialLock_;
    double boardStarted_ = 0.0;
    Tally tally_;
};

[[noreturn]] void throwUsage(const QString &message);

} // namespace zelno::line
