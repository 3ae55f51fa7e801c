// zelno probe: the board, its driver and switches, the chip and its sector layout.
#include "cli/Command.h"

#include "base/Text.h"

#include <QJsonArray>
#include <QJsonObject>

namespace zelno::cli {

namespace {

class Probe final : public CliCommand {
public:
    explicit Probe(RunContext &c) : c_(c) {}
    Exit run(Session *board) override;

private:
    RunContext &c_;
};

Exit Probe::run(Session *board)
{
    Session &s = *board;
    c_.connect(s, c_.o.wait);
    const banks::Bank bank = c_.bankFor(s);
    c_.r.extra[QStringLiteral("driver_version")] = s.driverVersion;
    c_.r.extra[QStringLiteral("hardware_revision")] = s.hwRevision;
    c_.r.extra[QStringLiteral("switches")] = s.switches;
    c_.data(QStringLiteral("port               %1").arg(hexPort(s.port())));
    c_.data(QStringLiteral("driver version     %1").arg(s.driverVersion));
    c_.data(QStringLiteral("hardware revision  %1").arg(s.hwRevision));
    c_.data(QStringLiteral("switch value       %1").arg(s.switches));
    c_.data(QStringLiteral("chip ID            %1").arg(hexId(s.chipId)));
    c_.data(QStringLiteral("chip name          %1").arg(s.chip ? s.chip->name : QStringLiteral("unknown")));
    c_.data(QStringLiteral("default bank       %1").arg(bankText(bank)));
    if (!s.chip) {
        c_.r.extra[QStringLiteral("sectors")] = QJsonValue();
        c_.data(QStringLiteral("sector layout      unknown (not in the chip table)"));
        return Exit::Ok;
    }
    QJsonArray sectors;
    c_.data(QStringLiteral("sector layout      %1").arg(plural(s.layout.size(), "sector", "sectors")));
    for (size_t i = 0; i < s.layout.size(); ++i) {
        const auto start = uint32_t(s.layout[i]);
        const auto end = uint32_t(i + 1 < s.layout.size() ? s.layout[i + 1] : banks::kChipSize);
        const int64_t length = int64_t(end) - int64_t(start);
        sectors.append(QJsonObject{{QStringLiteral("address"), hexAddress(start)},
                                   {QStringLiteral("length"), double(length)}});
        c_.data(QStringLiteral("  %1  %2 KiB").arg(hexAddress(start)).arg(QString::number(length / 1024).rightJustified(3)));
    }
    c_.r.extra[QStringLiteral("sectors")] = sectors;
    return Exit::Ok;
}

} // namespace

std::unique_ptr<CliCommand> probeCommand(RunContext &c)
{
    return std::make_unique<Probe>(c);
}

} // namespace zelno::cli
