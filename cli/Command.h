// One command of `zelno` and what all commands share: the options, the environment,
// the result that --json prints, the chip tables, the input file and the output policy.
#pragma once

#include "banks/Banks.h"
#include "buffer/ImageFormats.h"
#include "cli/Exit.h"
#include "cli/Options.h"
#include "cli/Report.h"
#include "cli/Run.h"
#include "cli/Session.h"
#include "flashtable/ChipTables.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace zelno::cli {

class RunContext {
public:
    RunContext(const Options &options, Environment &environment) : o(options), env(environment) {}

    const Options &o;
    Environment &env;
    Result r;
    flashtable::Tables tables;
    QByteArray contents;   // the input file, read once

    // Messages: what happens (stderr, not with --quiet or --json); data (stdout, not with
    // --quiet or --json); errors (stderr, always).
    void info(const QString &text) const;
    void data(const QString &text) const;
    void error(const QString &text) const;

    // The input file read and decoded against the bank given, or the whole chip when the
    // bank comes from the board, so a bad file is refused before the board. Throws Usage.
    void readImageFile();
    // The file's bytes for `bank`, known now: taken from that decode; decoded again only
    // to say why the bank refuses the file. Throws Usage.
    std::vector<uint8_t> imageFor(const banks::Bank &bank) const;
    // --bank, else the board's default; into the result.
    banks::Bank bankFor(const Session &s);
    // The board found (within --wait) and its chip identified, both into the result;
    // then its bank.
    banks::Bank boardAndBank(Session &s);
    void identify(Session &s);

    // The differences listed (data) and summed up (error); Differences when there are any.
    Exit listDiffs(const Comparison &c, const QString &what);
    // --full, --no-verify, --max-diffs.
    WriteSteps writeSteps() const;
    // The one way from a command to the write engine (ops::writeBank): `target` into
    // `bank` of the session's identified chip, with its progress, stop flag and the plan
    // told; sectors that straddle the bank's edge get their outside bytes back. A failure
    // is thrown as CliError. `w` holds what was done, and so does the result of a single
    // write (a line's boards have their own records), also when the write stops part way.
    void write(Session &s, const banks::Bank &bank, std::span<const uint8_t> target, const WriteSteps &steps,
               WriteOutcome &w);

private:
    // What readImageFile decoded, and against which bank.
    banks::Bank decodedBank_ = banks::kBanks[0];
    buffer::DecodedImage decoded_;
};

void put(std::FILE *f, const QString &line);
// What a user is told when a write (or with `erase` an erase) stopped part way.
QString partlyWrittenText(const banks::Bank &bank, bool erase);

// A command: checked before the board library is loaded, then run.
class CliCommand {
public:
    virtual ~CliCommand() = default;
    // Whatever the user gave is checked here: a bad file never gets as far as the board.
    virtual void prepare() {}
    virtual bool needsBoard() const { return true; }
    // `board`: the session with the driver started; null when needsBoard() is false.
    virtual Exit run(Session *board) = 0;
};

// A command that is one run on the board, and what it checks before the library is loaded.
using BoardRun = Exit (*)(RunContext &c, Session &s);
using Check = void (*)(RunContext &c);
std::unique_ptr<CliCommand> boardCommand(RunContext &c, BoardRun run, Check prepare = nullptr);

std::unique_ptr<CliCommand> repeatCommand(RunContext &c);   // write --repeat: the production line
// `parsed` with --job: the job read and checked, its settings as if given in `args`.
Parsed withJob(const QStringList &args, const Parsed &parsed);

} // namespace zelno::cli
