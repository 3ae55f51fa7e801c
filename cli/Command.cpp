/*
 * Carries a command from its options to its result: the input file is decoded, the board found and
 * identified, the bank settled, and the outcome of a write or comparison recorded in the shared
 * `r`. The order matters: imageFor builds on what readImageFile decoded, and a write needs a
 * session whose chip has been identified. Failures leave as CliError with their exit status, while
 * differences are an ordinary return value. boardCommand wraps a plain function as a command, so
 * that most of a board command's state can live in the RunContext.
 */
#include "cli/Command.h"

#include "base/Text.h"
#include "buffer/ImageFormats.h"

#include <QScopeGuard>

namespace zelno::cli {

// Flushed line by line, so that a pipe sees progress at once and lines to stdout and stderr keep
// their order when both go to one place.
void put(std::FILE *f, const QString &line)
{
    const QByteArray text = (line + QLatin1Char('\n')).toLocal8Bit();
    std::fwrite(text.constData(), 1, size_t(text.size()), f);
    std::fflush(f);
}

void RunContext::info(const QString &text) const
{
    if (!o.quiet && !o.json)
        put(env.err, text);
}

void RunContext::data(const QString &text) const
{
    if (!o.quiet && !o.json)
        put(env.out, text);
}

void RunContext::error(const QString &text) const
{
    put(env.err, QStringLiteral("zelno: ") + text);
}

void RunContext::readImageFile()
{
    QString why;
    if (!buffer::readImageContents(o.file, o.fileFormat(), contents, why))
        throw CliError{Exit::Usage, why};
    // Without --bank the bank comes from the board: the file is checked against the
    // whole chip now, and the bank's bytes are taken from it once the bank is known.
    decodedBank_ = o.bank ? *o.bank : banks::kBanks[0];
    decoded_ = buffer::decodeImage(contents, o.fileFormat(), uint32_t(decodedBank_.start), uint32_t(decodedBank_.length));
    if (!decoded_.ok)
        throw CliError{Exit::Usage, QStringLiteral("%1: %2").arg(o.file, decoded_.error)};
}

std::vector<uint8_t> RunContext::imageFor(const banks::Bank &bank) const
{
    // Banks are matched by start and length, not by name. The bytes are copied, so the stored
    // decode stays whole for a further call.
    if (decoded_.ok && decodedBank_.start == bank.start && decodedBank_.length == bank.length)
        return decoded_.bytes;
    if (std::optional<buffer::DecodedImage> part =
            buffer::bankPart(decoded_, o.fileFormat(), uint32_t(bank.start), uint32_t(bank.length)))
        return std::move(part->bytes);
    // The bank refuses the file: its own decode names the line.
    buffer::DecodedImage image =
        buffer::decodeImage(contents, o.fileFormat(), uint32_t(bank.start), uint32_t(bank.length));
    if (!image.ok)
        throw CliError{Exit::Usage, QStringLiteral("%1: %2 (bank %3 from the board's switches; nothing was written)")
                                        .arg(o.file, image.error, QLatin1String(bank.name))};
    return std::move(image.bytes);
}

banks::Bank RunContext::bankFor(const Session &s)
{
    const banks::Bank bank = o.bank ? *o.bank : s.defaultBank();
    r.bank = bank;
    return bank;
}

banks::Bank RunContext::boardAndBank(Session &s)
{
    s.find(o.port, o.wait);
    identify(s);
    return bankFor(s);
}

void RunContext::identify(Session &s)
{
    // The port is noted before the chip is asked, so the result would still name it if
    // identification threw.
    r.port = s.port();
    s.identify();
    r.chipId = s.chipId;
    r.chipName = s.chip ? s.chip->name : QString();
    info(QStringLiteral("board on %1: hardware revision %2, switches %3; chip %4 %5")
             .arg(hexPort(s.port()))
             .arg(s.hwRevision)
             .arg(s.switches)
             .arg(hexId(s.chipId), s.chip ? s.chip->name : QStringLiteral("(unknown)")));
}

Exit RunContext::listDiffs(const Comparison &c, const QString &what)
{
    // Set before the early return: a comparison without differences must also show in the result
    // as one that was made.
    r.compared = true;
    r.diffs = c;
    if (c.count == 0)
        return Exit::Ok;
    for (const Difference &d : c.listed)
        data(QStringLiteral("%1  expected %2  read %3").arg(hexAddress(d.address), hexByte(d.expected), hexByte(d.actual)));
    // With 40 differences and 16 listed this says "... and 24 more". The text below reads c.first,
    // which must therefore be set whenever the count is not zero.
    if (c.count > c.listed.size())
        data(QStringLiteral("... and %1 more").arg(c.count - c.listed.size()));
    // The first difference is named also when --max-diffs lists none.
    const QString text = QStringLiteral("%1: %2, the first at %3")
                             .arg(what, plural(c.count, "byte differs", "bytes differ"), hexAddress(c.first->address));
    r.error = text;
    error(text);
    return Exit::Differences;
}

QString partlyWrittenText(const banks::Bank &bank, bool erase)
{
    return erase ? QStringLiteral("the bank %1 is partly erased and must be erased again").arg(bankText(bank))
                 : QStringLiteral("the bank %1 is partly written and must be written again").arg(bankText(bank));
}

WriteSteps RunContext::writeSteps() const
{
    WriteSteps steps;
    steps.mode = o.full ? WriteMode::Full : WriteMode::Smart;
    // Only a full write can expect a blank bank: a smart one leaves matching sectors as they are.
    steps.blankCheck = o.full;
    steps.verify = !o.noVerify;
    steps.maxDiffs = o.maxDiffs;
    return steps;
}

void RunContext::write(Session &s, const banks::Bank &bank, std::span<const uint8_t> target, const WriteSteps &steps,
                       WriteOutcome &w)
{
    // Into the result also when the write throws part way. A line (--repeat) tells each
    // board's state itself: the result's would be told once more at its end.
    const auto take = qScopeGuard([&] {
        if (o.repeat)
            return;
        r.wrote = true;
        r.bankState = bankStateOf(w);
        r.erasedSectors = w.erased;
        r.chipErased = w.chipErased;
        r.programmedBytes = w.programmed;
        if (w.verified) {
            r.compared = true;
            r.diffs = w.verify;
        }
    });
    // `w` is filled before a failure becomes an exception, and the guard above runs as that
    // exception leaves, so the result also tells what a stopped write had erased and programmed.
    w = ops::writeBank(s.link(), bank, target, s.chipLayout(), steps, s.writeHooks());
    if (w.failure)
        throw s.errorOf(w.failure, bank);
}

namespace {

class FunctionCommand final : public CliCommand {
public:
    FunctionCommand(RunContext &c, BoardRun run, Check check) : c_(c), run_(run), check_(check) {}
    void prepare() override
    {
        if (check_)
            check_(c_);
    }
    // `board` is dereferenced unchecked. That holds because needsBoard() is not overridden here
    // and stays true.
    Exit run(Session *board) override { return run_(c_, *board); }

private:
    RunContext &c_;
    BoardRun run_;
    Check check_;
};

} // namespace

std::unique_ptr<CliCommand> boardCommand(RunContext &c, BoardRun run, Check prepare)
{
    return std::make_unique<FunctionCommand>(c, run, prepare);
}

} // namespace zelno::cli
