// zelno probe: the board, its driver and switches, the chip, its sector layout and the
// sectors that are protected.
#include "cli/Command.h"

#include "base/Text.h"
#include "ops/Protection.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

namespace zelno::cli {

namespace {

// The protection of every sector of the layout, as the chip answers it.
void protectedSectors(RunContext &c, Session &s)
{
    // The same list of starts goes to readProtection and protectedOf, so both speak of the same
    // sectors.
    const std::vector<uint32_t> starts(s.layout.begin(), s.layout.end());
    const auto values = ops::readProtection(s.link(), starts);
    // A failed read ends the command instead of counting as no protection, which would print
    // "none" for a chip that gave no answer.
    if (!values)
        throw CliError{Exit::Failure, QStringLiteral("the board stopped answering during the protection read: "
                                                     "check the connection and try again")};
    const std::vector<uint32_t> locked = ops::protectedOf(starts, *values);
    QJsonArray list;
    QStringList named;
    for (const uint32_t a : locked) {
        list.append(hexAddress(a));
        named << hexAddress(a);
    }
    // No protected sector gives an empty array here and "none" in the text; null is kept for a
    // chip that is not in the table.
    c.r.extra[QStringLiteral("protected_sectors")] = list;
    c.data(QStringLiteral("protected sectors  %1").arg(locked.empty() ? QStringLiteral("none") : named.join(QLatin1Char(' '))));
}

Exit probe(RunContext &c, Session &s)
{
    const banks::Bank bank = c.boardAndBank(s);
    c.r.extra[QStringLiteral("driver_version")] = s.driverVersion;
    c.r.extra[QStringLiteral("hardware_revision")] = s.hwRevision;
    c.r.extra[QStringLiteral("switches")] = s.switches;
    c.data(QStringLiteral("port               %1").arg(hexPort(s.port())));
    c.data(QStringLiteral("driver version     %1").arg(s.driverVersion));
    c.data(QStringLiteral("hardware revision  %1").arg(s.hwRevision));
    c.data(QStringLiteral("switch value       %1").arg(s.switches));
    c.data(QStringLiteral("chip ID            %1").arg(hexId(s.chipId)));
    c.data(QStringLiteral("chip name          %1").arg(s.chip ? s.chip->name : QStringLiteral("unknown")));
    c.data(QStringLiteral("default bank       %1").arg(bankText(bank)));
    // An unknown chip is still a successful probe. Both keys are set to null, so a reader of the
    // JSON finds them in either case.
    if (!s.chip) {
        c.r.extra[QStringLiteral("sectors")] = QJsonValue();
        c.r.extra[QStringLiteral("protected_sectors")] = QJsonValue();
        c.data(QStringLiteral("sector layout      unknown (not in the chip table)"));
        return Exit::Ok;
    }
    QJsonArray sectors;
    c.data(QStringLiteral("sector layout      %1").arg(plural(s.layout.size(), "sector", "sectors")));
    for (size_t i = 0; i < s.layout.size(); ++i) {
        const auto start = uint32_t(s.layout[i]);
        // A sector ends where the next one starts, and the last at the end of the chip; the layout
        // must therefore be ascending. With starts 0 and 0x4000 the first length is 16384, printed
        // as " 16" KiB.
        const auto end = uint32_t(i + 1 < s.layout.size() ? s.layout[i + 1] : banks::kChipSize);
        const int64_t length = int64_t(end) - int64_t(start);
        sectors.append(QJsonObject{{QStringLiteral("address"), hexAddress(start)},
                                   {QStringLiteral("length"), double(length)}});
        c.data(QStringLiteral("  %1  %2 KiB").arg(hexAddress(start)).arg(QString::number(length / 1024).rightJustified(3)));
    }
    c.r.extra[QStringLiteral("sectors")] = sectors;
    // Comes last, so the sector lines have already been handed to c.data if the protection read
    // throws.
    protectedSectors(c, s);
    return Exit::Ok;
}

} // namespace

// Without kBankOptions, "probe --bank" is refused through appliesOnly, which names the commands
// that do take it.
const OptionSet kProbeSets[] = {kBoardOptions, kOutputOptions};

// `extern` gives the constant external linkage, which a namespace-scope const lacks by default.
// The two booleans say that it takes no FILE and uses the board.
extern const CommandEntry kProbeCommand{
    "probe", "",
    "find the board, identify the chip, print port, driver version,\n"
    "hardware revision, switch value, chip ID, name and sector layout",
    false, true,
    [](RunContext &c) -> std::unique_ptr<CliCommand> { return boardCommand(c, probe); },
    kProbeSets};

} // namespace zelno::cli
