// zelno erase: the bank erased by the write engine (a full write of 0xFF, no verify), so
// a sector that reaches over the bank's edge keeps what lies outside it.
#include "cli/Command.h"

#include "base/Text.h"

#include <QStringList>

namespace zelno::cli {

namespace {

class Erase final : public CliCommand {
public:
    explicit Erase(RunContext &c) : c_(c) {}
    Exit run(Session *board) override;

private:
    RunContext &c_;
};

Exit Erase::run(Session *board)
{
    Session &s = *board;
    c_.connect(s, c_.o.wait);
    const banks::Bank bank = c_.bankFor(s);
    c_.info(QStringLiteral("erasing bank %1").arg(bankText(bank)));
    const std::vector<uint8_t> blank(size_t(bank.length), 0xFF);
    WriteOutcome w;
    WriteSteps steps;
    steps.mode = WriteMode::Full;
    steps.verify = false;
    c_.writeAndTake(s, bank, blank, steps, w);
    if (w.chipErased) {
        c_.data(QStringLiteral("erased bank %1: chip erase").arg(bankText(bank)));
        return Exit::Ok;
    }
    QStringList sectors;
    for (const uint32_t a : w.erased)
        sectors << hexAddress(a);
    c_.data(QStringLiteral("erased bank %1: %2 %3")
                .arg(bankText(bank), plural(w.erased.size(), "sector", "sectors"), sectors.join(QLatin1Char(' '))));
    if (w.programmed > 0)
        c_.data(QStringLiteral("kept %1 outside the bank").arg(plural(w.programmed, "byte", "bytes")));
    return Exit::Ok;
}

} // namespace

std::unique_ptr<CliCommand> eraseCommand(RunContext &c)
{
    return std::make_unique<Erase>(c);
}

} // namespace zelno::cli
