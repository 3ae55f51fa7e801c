// The options several commands take: each command lists the sets it takes beside its own.
// Their texts name banks, ports and formats from where those are defined.
#include "cli/Options.h"

#include "base/Text.h"
#include "board/BoardConnection.h"
#include "board/Trace.h"
#include "line/Job.h"

#include <QStringList>

#include <cmath>

namespace zelno::cli {

QStringList bankNames()
{
    QStringList names;
    for (const banks::Bank &b : banks::kBanks)
        names << QLatin1String(b.name);
    return names;
}

QStringList portNames()
{
    QStringList names;
    for (const int32_t p : board::kPorts)
        names << hexPort(p);
    return names;
}

QStringList formatNames()
{
    QStringList names;
    for (const buffer::ImageFormat f : buffer::kImageFormats)
        names << buffer::formatName(f);
    return names;
}

namespace {

QString bankChoices()
{
    return choiceText(bankNames());
}

// As --help shows them: a bank of several blocks with its blocks, the single blocks as a run.
QString bankHelpChoices()
{
    QStringList parts;
    QStringList blocks;
    for (const banks::Bank &b : banks::kBanks) {
        const banks::BlockSpan span = banks::blocksOf(b);
        if (span.first == span.last)
            blocks << QLatin1String(b.name);
        else if (banks::isWholeChip(b))
            parts << QLatin1String(b.name);
        else
            parts << QStringLiteral("%1 (Block %2-%3)").arg(QLatin1String(b.name)).arg(span.first + 1).arg(span.last + 1);
    }
    if (!blocks.isEmpty())
        parts << (blocks.size() > 1 ? blocks.first() + QStringLiteral(" .. ") + blocks.last() : blocks.first());
    return parts.join(QStringLiteral(", "));
}

QString portChoices()
{
    return choiceText(portNames());
}

QString formatChoices()
{
    return choiceText(formatNames());
}

// "bin, hex (Intel HEX) or srec (Motorola S-record); default from the
// extension: .hex .ihex -> hex; .s19 .s28 .s37 .srec .mot -> srec; else bin"
QString formatHelp()
{
    QStringList names;
    QStringList byExtension;
    for (const buffer::ImageFormat f : buffer::kImageFormats) {
        const QString title = buffer::formatLongName(f);
        names << (title.isEmpty() ? buffer::formatName(f) : QStringLiteral("%1 (%2)").arg(buffer::formatName(f), title));
        const QStringList extensions = buffer::formatExtensions(f);
        if (!extensions.isEmpty())
            byExtension << QStringLiteral(".") + extensions.join(QStringLiteral(" .")) + QStringLiteral(" -> ") +
                               buffer::formatName(f);
    }
    byExtension << QStringLiteral("else ") + buffer::formatName(buffer::formatFromFileName(QString()));
    return choiceText(names) + QStringLiteral("; default from the\nextension: ") + byExtension.join(QStringLiteral("; "));
}

Refusal takeBank(Options &o, const QString &v)
{
    o.bank = banks::bankNamed(v.trimmed());
    if (!o.bank)
        return QStringLiteral("unknown bank '%1': %2").arg(v, bankChoices());
    return std::nullopt;
}

Refusal takePort(Options &o, const QString &v)
{
    o.port = line::portNamed(v);
    if (!o.port)
        return QStringLiteral("unknown port '%1': %2").arg(v, portChoices());
    return std::nullopt;
}

Refusal takeWait(Options &o, const QString &v)
{
    bool ok = false;
    const double seconds = v.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || seconds < 0 || seconds > 1e6)
        return QStringLiteral("--wait takes seconds from 0 to 1000000, not '%1'").arg(v);
    o.wait = seconds;
    return std::nullopt;
}

Refusal takeFormat(Options &o, const QString &v)
{
    o.format = buffer::formatFromName(v.trimmed());
    if (!o.format)
        return QStringLiteral("unknown format '%1': %2").arg(v, formatChoices());
    return std::nullopt;
}

Refusal takeMaxDiffs(Options &o, const QString &v)
{
    bool ok = false;
    const int n = v.trimmed().toInt(&ok);
    if (!ok || n < 0)
        return QStringLiteral("--max-diffs takes a whole number from 0 on, not '%1'").arg(v);
    o.maxDiffs = n;
    return std::nullopt;
}

QString defaultWait()
{
    return QString::number(Options{}.wait);
}

QString defaultMaxDiffs()
{
    return QString::number(Options{}.maxDiffs);
}

QString traceHelp()
{
    return QStringLiteral("write every board library call into FILE (as %1=FILE does);\n"
                          "bounded: the first %2 MiB of calls and the last %3 calls")
        .arg(QLatin1String(board::Trace::kVariable))
        .arg(board::Trace::kHeadBytes >> 20)
        .arg(board::Trace::kRingCalls);
}

constexpr OptionEntry kBank[] = {
    {"--bank", "B",
         "%1;\n"
         "default: what the board's switches select, as the window does",
         takeBank, nullptr, "--bank needs a bank name", bankHelpChoices},
};

constexpr OptionEntry kBoard[] = {
    {"--port", "P",
         "%1: use only this port (one process per board)",
         takePort, nullptr, "--port needs a port", portChoices},
    {"--wait", "S",
         "seconds to wait for a board (default %1; 0: look once)",
         takeWait, nullptr, "--wait needs a number of seconds", nullptr, nullptr, defaultWait},
    {"--compat", nullptr,
         "compatibility mode 1 in every board call (as the window's \"enable\n"
         "compatibility mode\"), for boards that need it; --repeat keeps it\n"
         "for every board",
         nullptr, &Options::compat},
    {"--trace", "FILE", "%1", nullptr, nullptr, nullptr, nullptr, &Options::trace, traceHelp},
};

constexpr OptionEntry kFile[] = {
    {"--format", "F", "%1", takeFormat, nullptr, nullptr, formatChoices, nullptr, formatHelp},
};

constexpr OptionEntry kDiff[] = {
    {"--max-diffs", "N",
         "verify, blank: list at most N addresses (default %1)",
         takeMaxDiffs, nullptr, "--max-diffs needs a number", nullptr, nullptr, defaultMaxDiffs},
};

constexpr OptionEntry kOutput[] = {
    {"--json", nullptr,
         "print one JSON object with the result on stdout",
         nullptr, &Options::json},
    {"--quiet", nullptr,
         "print nothing but errors",
         nullptr, &Options::quiet},
};

} // namespace

const OptionSet kBankOptions{kBank};
const OptionSet kBoardOptions{kBoard};
const OptionSet kFileOptions{kFile};
const OptionSet kDiffOptions{kDiff};
const OptionSet kOutputOptions{kOutput};

std::span<const OptionSet> sharedOptionSets()
{
    static const OptionSet sets[] = {kBankOptions, kBoardOptions, kFileOptions, kDiffOptions};
    return sets;
}

} // namespace zelno::cli
