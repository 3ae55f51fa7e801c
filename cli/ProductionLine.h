// The production line (line/ProductionLine.h) for a run of zelno: its settings from the
// options, its errors in the command line's statuses. A single write uses it for one
// board; write --repeat for a line.
#pragma once

#include "banks/Banks.h"
#include "cli/Command.h"
#include "cli/Session.h"
#include "line/ProductionLine.h"

#include <QString>

namespace zelno::cli {

using line::BoardPlan;
using line::BoardRecord;

line::LineSettings lineSettingsOf(const Options &o);

class BoardLine {
public:
    explicit BoardLine(RunContext &c) : c_(c), line_(lineSettingsOf(c.o), *c.env.clock) {}

    // Before the board library is loaded. Throws Usage.
    void prepare();
    BoardRecord startRecord(const Session &s, int board);
    // The board identified and its bank chosen, both into its record; the bank's bytes
    // for it: the image, and the serial number over it.
    BoardPlan planBoard(Session &s, BoardRecord &rec);
    QString useSerial();
    void logBoard(BoardRecord &rec, bool stopOnFailure);
    line::ProductionLine &line() { return line_; }

private:
    RunContext &c_;
    line::ProductionLine line_;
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
