// zelno blank: every byte of the bank 0xFF, or the addresses that are not.
#include "cli/Command.h"

namespace zelno::cli {

namespace {

// boardAndBank has to come first: it finds the board and settles the bank whose start and length
// bound the comparison.
Exit blankCheck(RunContext &c, Session &s)
{
    const banks::Bank bank = c.boardAndBank(s);
    c.info(QStringLiteral("blank check of bank %1").arg(bankText(bank)));
    const Comparison found =
        s.compare(uint32_t(bank.start), {}, uint32_t(bank.length), c.o.maxDiffs, ops::Step::BlankCheck);
    // listDiffs gives Ok only for a count of zero; otherwise it has already printed the addresses
    // and the error, so the line below is for a blank bank alone.
    const Exit e = c.listDiffs(found, QStringLiteral("blank check"));
    if (e == Exit::Ok)
        c.data(QStringLiteral("bank %1 is blank").arg(bankText(bank)));
    return e;
}

} // namespace

const OptionSet kBlankSets[] = {kBankOptions, kBoardOptions, kDiffOptions, kOutputOptions};

extern const CommandEntry kBlankCommand{
    "blank", "",
    "check that the bank is erased; list addresses that are not 0xFF",
    false, true,
    [](RunContext &c) -> std::unique_ptr<CliCommand> { return boardCommand(c, blankCheck); },
    kBlankSets};

} // namespace zelno::cli
