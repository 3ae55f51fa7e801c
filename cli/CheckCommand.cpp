// zelno check: the board check, a line per step (or the steps in the JSON object). Exit 0
// when every step is right, else 5 with the first wrong step; no board and no driver end
// as for every command.
#include "cli/Command.h"

#include "board/BoardConnection.h"
#include "ops/BoardCheck.h"

#include <QJsonArray>
#include <QJsonObject>

namespace zelno::cli {

namespace {

Exit check(RunContext &c, Session &s)
{
    s.find(c.o.port, c.o.wait);
    c.r.port = s.port();
    ops::CheckInput in;
    in.driverVersion = s.driverVersion;
    in.tables = &c.tables;
    in.bank = c.o.bank;
    // --port: that port only.
    if (!c.o.port)
        in.otherPorts = board::kPorts;
    if (board::PortLocks *locks = s.locks) {
        in.claimPort = [locks](int32_t p) { return locks->claim(p); };
        in.releasePort = [locks](int32_t p) { locks->release(p); };
    }
    const std::atomic<bool> *stop = c.env.stop;
    in.hooks.stopRequested = [stop] { return stop && stop->load(std::memory_order_relaxed); };
    const ops::CheckResult result = ops::checkBoard(s.link(), in);

    QJsonArray steps;
    for (const ops::CheckStep &step : result.steps) {
        c.data(ops::checkLine(step));
        steps.append(QJsonObject{{QStringLiteral("name"), step.name},
                                 {QStringLiteral("ok"), step.ok},
                                 {QStringLiteral("details"), step.details}});
    }
    c.r.extra[QStringLiteral("steps")] = steps;
    if (result.chipId >= 0)
        c.r.chipId = result.chipId;
    if (result.chip)
        c.r.chipName = result.chip->name;
    c.r.bank = c.o.bank ? *c.o.bank : banks::defaultBank(s.hwRevision, result.chip.has_value(), s.switches);
    if (result.stopped)
        throw CliError{Exit::Interrupted, QStringLiteral("interrupted")};
    if (!result.ok())
        throw CliError{Exit::Failure, ops::checkClosing(result)};
    c.info(ops::checkClosing(result));
    return Exit::Ok;
}

} // namespace

const OptionSet kCheckSets[] = {kBankOptions, kBoardOptions, kOutputOptions};

extern const CommandEntry kCheckCommand{
    "check", "",
    "check the board step by step (driver, echo, hardware, flash access,\n"
    "chip ID, protection, reads, call rate); writes nothing to the chip",
    false, true,
    [](RunContext &c) -> std::unique_ptr<CliCommand> { return boardCommand(c, check); },
    kCheckSets};

} // namespace zelno::cli
