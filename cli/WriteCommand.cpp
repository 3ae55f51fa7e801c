// zelno write FILE: one board, smart or full, verified; with its serial number and its
// line in the board log when asked for.
#include "cli/Command.h"

#include "base/Text.h"
#include "buffer/ImageFormats.h"
#include "cli/ProductionLine.h"

#include <QStringList>

namespace zelno::cli {

namespace {

QString erasedText(const WriteOutcome &w)
{
    if (w.chipErased)
        return QStringLiteral("chip erase");
    if (w.erased.empty())
        return QStringLiteral("no sector erased");
    QStringList erased;
    for (const uint32_t a : w.erased)
        erased << hexAddress(a);
    return plural(erased.size(), "sector", "sectors") + QStringLiteral(" erased (") + erased.join(QStringLiteral(", ")) +
           QLatin1Char(')');
}

class Write final : public LineCommand {
public:
    using LineCommand::LineCommand;
    Exit run(Session *board) override;

private:
    Exit writeBoard(Session &s, BoardRecord &rec, QString &stop);
};

Exit Write::run(Session *board)
{
    Session &s = *board;
    s.find(c_.o.port, c_.o.wait);
    BoardRecord rec = line_.startRecord(s, 1);
    Exit e = Exit::Ok;
    QString stop;
    try {
        e = writeBoard(s, rec, stop);
    } catch (const CliError &err) {
        rec.ok = false;
        rec.error = err.message;
        rec.bankState = bankStateName(c_.r.bankState.value_or(BankState::Unchanged));
        line_.logBoard(rec, false);
        throw;
    }
    rec.bankState = bankStateName(c_.r.bankState.value_or(BankState::Unchanged));
    line_.logBoard(rec, true);
    if (!stop.isEmpty())
        throw CliError{Exit::Usage, stop};
    return e;
}

Exit Write::writeBoard(Session &s, BoardRecord &rec, QString &stop)
{
    const Options &o = c_.o;
    const BoardPlan plan = line_.planBoard(s, rec);
    const banks::Bank &bank = plan.bank;
    const std::vector<uint8_t> &image = plan.image;
    c_.r.serial = rec.serial;
    c_.info(QStringLiteral("writing %1 into bank %2%3").arg(o.file, bankText(bank), o.full ? QStringLiteral(" (full)") : QString()));
    WriteOutcome w;
    c_.r.checksummed = image;
    c_.write(s, bank, image, c_.writeSteps(), w);
    if (w.verified)
        rec.crc32 = buffer::crc32(w.readBack);
    const Exit e = w.verified ? c_.listDiffs(w.verify, QStringLiteral("verify after write")) : Exit::Ok;
    const QString verifyText = !w.verified ? QStringLiteral("not verified")
                               : e == Exit::Ok ? QStringLiteral("verify ok")
                                               : QStringLiteral("verify FAILED");
    c_.data(QStringLiteral("wrote %1 into bank %2: %3, %4 programmed, %5")
                .arg(o.file, bankText(bank), erasedText(w), plural(w.programmed, "byte", "bytes"), verifyText));
    const Checksums sums = checksumsOf(image);
    c_.data(QStringLiteral("CRC-32    %1").arg(sums.crc32));
    c_.data(QStringLiteral("SHA-256   %1").arg(sums.sha256));
    c_.data(QStringLiteral("checksum  %1").arg(sums.byteSum));
    rec.ok = e == Exit::Ok;
    rec.error = c_.r.error;
    if (rec.ok && rec.serial) {
        stop = line_.useSerial();
        c_.data(QStringLiteral("serial    %1 (%2 at %3)")
                    .arg(*rec.serial)
                    .arg(o.serialFormat.name(), hexAddress(*o.serialAt)));
    }
    return e;
}

} // namespace

extern const CommandEntry kWriteCommand{
    "write", "FILE",
    "write FILE into the bank (smart: see below), then verify",
    true, true,
    [](RunContext &c) -> std::unique_ptr<CliCommand> {
        if (c.o.repeat)
            return repeatCommand(c);
        return std::make_unique<Write>(c);
    }};

} // namespace zelno::cli
