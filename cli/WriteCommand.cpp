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
    // Tested first, so a chip erase is reported as such whatever the sector list holds.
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
    // A single write tells the bank's state (a line tells each board's).
    explicit Write(RunContext &c) : LineCommand(c) { c.r.bankState = BankState::Unchanged; }
    Exit run(Session *board) override;

private:
    Exit writeBoard(Session &s, BoardRecord &rec, QString &stop);
    // The board's record with the bank as the write left it.
    void record(BoardRecord &rec, bool stopOnFailure)
    {
        rec.bankState = bankStateName(c_.r.bankState.value_or(BankState::Unchanged));
        line_.logBoard(rec, stopOnFailure);
    }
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
        record(rec, false);
        throw;
    }
    record(rec, true);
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

Refusal takeSerialAt(Options &o, const QString &v)
{
    o.serialAt = line::parseSerialAddress(v.trimmed());
    if (!o.serialAt)
        return QStringLiteral("--serial-at takes a chip address from %1 to %2, not '%3'")
            .arg(hexAddress(0), hexAddress(banks::kChipSize - 1), v);
    return std::nullopt;
}

// "u32le, u32be, u16le, u16be or ascii:N"
QString serialFormatChoices()
{
    return choiceText(line::serialFormatNames());
}

Refusal takeSerialFormat(Options &o, const QString &v)
{
    const std::optional<SerialFormat> f = serialFormatNamed(v);
    if (!f)
        return QStringLiteral("unknown serial format '%1': %2 (N from 1 to %3)")
            .arg(v, serialFormatChoices())
            .arg(line::kMaxSerialDigits);
    o.serialFormat = *f;
    return std::nullopt;
}

// "u32le (default), u32be, u16le, u16be, or ascii:N (N decimal digits,\nzero-padded, N from 1 to 20)"
QString serialFormatHelp()
{
    QStringList names = line::serialFormatNames();
    const QString ascii = names.takeLast();
    names.first() += QStringLiteral(" (default)");
    return QStringLiteral("%1, or %2 (N decimal digits,\nzero-padded, N from 1 to %3)")
        .arg(names.join(QStringLiteral(", ")), ascii)
        .arg(line::kMaxSerialDigits);
}

Refusal takeSerialNumber(std::optional<uint64_t> &into, const char *option, const QString &v)
{
    into = parseSerialNumber(v.trimmed());
    if (!into)
        return QStringLiteral("%1 takes a whole number (decimal, or hex after 0x) below 2^64, not '%2'")
            .arg(QLatin1String(option), v);
    return std::nullopt;
}

Refusal takeSerial(Options &o, const QString &v)
{
    return takeSerialNumber(o.serial, "--serial", v);
}

Refusal takeSerialLast(Options &o, const QString &v)
{
    return takeSerialNumber(o.serialLast, "--serial-last", v);
}

constexpr OptionEntry kWriteOwn[] = {
    {"--full", nullptr,
         "write: erase the whole bank and program every byte, no comparison",
         nullptr, &Options::full},
    {"--no-verify", nullptr,
         "write: skip the verify pass",
         nullptr, &Options::noVerify},
    {"--repeat", nullptr,
         "write: after each board wait for it to be unplugged and the next one\n"
         "plugged in, and write again, until interrupted",
         nullptr, &Options::repeat},
    {"--serial-at", "A",
         "write: put a serial number at chip address A (hex) of every board;\n"
         "needs --serial-file",
         takeSerialAt, nullptr, "--serial-at needs a chip address"},
    {"--serial-format", "F", "%1",
         takeSerialFormat, nullptr, nullptr, serialFormatChoices, nullptr, serialFormatHelp},
    {"--serial-file", "FILE",
         "the file holding the next serial number as decimal text (one run\n"
         "at a time); a board that ends ok uses it up and the file is\n"
         "rewritten before the next",
         nullptr, nullptr, nullptr, nullptr, &Options::serialFile},
    {"--serial", "N",
         "the first number (decimal, or hex after 0x) when FILE does not exist\n"
         "yet; FILE is then created. Not allowed when FILE exists",
         takeSerial, nullptr, "--serial needs a number"},
    {"--serial-over-data", nullptr,
         "write: let the serial number replace image bytes that are not 0xFF\n"
         "(without it such an image is refused before anything is written)",
         nullptr, &Options::serialOverData},
    {"--log", "FILE",
         "write: append one JSON line per board (time, board, port, chip_id,\n"
         "bank, image, image_sha256, crc32, serial, ok, error, seconds)",
         nullptr, nullptr, nullptr, nullptr, &Options::log},
    {"--serial-last", "N",
         "write: the last number this station may give; the run stops\n"
         "with 2 before a board would get a later one",
         takeSerialLast, nullptr, "--serial-last needs a number"},
    {"--job", "FILE",
         "write: the settings of the job FILE (its image too, no FILE then);\n"
         "refused with 2 before any board call when the image's SHA-256\n"
         "differs from the job's, or an option given here is set by the job",
         nullptr, nullptr, nullptr, nullptr, &Options::job},
};

const OptionSet kWriteSets[] = {kBankOptions, kBoardOptions, kFileOptions, kDiffOptions, OptionSet{kWriteOwn},
                                kOutputOptions};

// The serial number needs its place and its file; each of its options needs the others.
Refusal refuseSerialOptions(const Options &o)
{
    const bool formatGiven = o.given.contains(QStringLiteral("--serial-format"));
    if (o.serialAt && o.serialFile.isEmpty())
        return QStringLiteral("--serial-at needs --serial-file, the file that holds the next number");
    if (!o.serialAt && (!o.serialFile.isEmpty() || o.serial || formatGiven || o.serialOverData))
        return QStringLiteral("%1 needs --serial-at, the address of the serial number")
            .arg(QLatin1String(!o.serialFile.isEmpty() ? "--serial-file"
                               : o.serial              ? "--serial"
                               : formatGiven           ? "--serial-format"
                                                       : "--serial-over-data"));
    if (!o.serialAt && o.serialLast)
        return QStringLiteral("--serial-last needs --serial-at, the address of the serial number");
    if (o.serialLast && o.serial && *o.serialLast < *o.serial)
        return QStringLiteral("--serial-last %1 lies below the first number %2").arg(*o.serialLast).arg(*o.serial);
    if (o.serialAt) {
        // Against the chip now; against the bank as soon as it is known.
        const QString outside = serialOutsideBank(o, o.bank ? *o.bank : banks::kBanks[0]);
        if (!outside.isEmpty())
            return outside;
    }
    return std::nullopt;
}

Refusal refuseWriteOptions(const Options &o)
{
    if (o.repeat && o.given.contains(QStringLiteral("--wait")))
        return QStringLiteral("--repeat waits for boards without a limit and takes no --wait");
    if (o.repeat && o.json)
        return QStringLiteral("--repeat prints a line per board and cannot be combined with --json");
    return refuseSerialOptions(o);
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
    },
    kWriteSets, refuseWriteOptions};

} // namespace zelno::cli
