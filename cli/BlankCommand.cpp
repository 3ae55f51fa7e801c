// zelno blank: every byte of the bank 0xFF, or the addresses that are not.
#include "cli/Command.h"

namespace zelno::cli {

namespace {

class Blank final : public CliCommand {
public:
    explicit Blank(RunContext &c) : c_(c) {}
    Exit run(Session *board) override;

private:
    RunContext &c_;
};

Exit Blank::run(Session *board)
{
    Session &s = *board;
    c_.connect(s, c_.o.wait);
    const banks::Bank bank = c_.bankFor(s);
    c_.info(QStringLiteral("blank check of bank %1").arg(bankText(bank)));
    const Comparison c =
        s.compare(uint32_t(bank.start), {}, uint32_t(bank.length), c_.o.maxDiffs, ops::Step::BlankCheck);
    const Exit e = c_.listDiffs(c, QStringLiteral("blank check"));
    if (e == Exit::Ok)
        c_.data(QStringLiteral("bank %1 is blank").arg(bankText(bank)));
    return e;
}

} // namespace

std::unique_ptr<CliCommand> blankCommand(RunContext &c)
{
    return std::make_unique<Blank>(c);
}

} // namespace zelno::cli
