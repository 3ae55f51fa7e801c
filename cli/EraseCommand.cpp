// zelno erase: the bank erased by the write engine (a full write of 0xFF, no verify), so
// a sector that reaches over the bank's edge keeps what lies outside it.
#include "cli/Command.h"

#include "base/Text.h"

#include <QStringList>

namespace zelno::cli {

namespace {

Exit eraseBank(RunContext &c, Session &s)
{
    const banks::Bank bank = c.boardAndBank(s);
    c.info(QStringLiteral("erasing bank %1").arg(bankText(bank)));
    const std::vector<uint8_t> blank(size_t(bank.length), 0xFF);
    WriteOutcome w;
    WriteSteps steps;
    steps.mode = WriteMode::Full;
    steps.verify = false;
    c.write(s, bank, blank, steps, w);
    if (w.chipErased) {
        c.data(QStringLiteral("erased bank %1: chip erase").arg(bankText(bank)));
        return Exit::Ok;
    }
    QStringList sectors;
    for (const uint32_t a : w.erased)
        sectors << hexAddress(a);
    c.data(QStringLiteral("erased bank %1: %2 %3")
                .arg(bankText(bank), plural(w.erased.size(), "sector", "sectors"), sectors.join(QLatin1Char(' '))));
    if (w.programmed > 0)
        c.data(QStringLiteral("kept %1 outside the bank").arg(plural(w.programmed, "byte", "bytes")));
    return Exit::Ok;
}

} // namespace

const OptionSet kEraseSets[] = {kBankOptions, kBoardOptions, kOutputOptions};

extern const CommandEntry kEraseCommand{
    "erase", "",
    "erase the bank (chip erase for the 1 MB bank, sector erase otherwise)",
    false, true,
    [](RunContext &c) -> std::unique_ptr<CliCommand> {
        c.r.bankState = BankState::Unchanged;   // until its first cycle
        return boardCommand(c, eraseBank);
    },
    kEraseSets};

} // namespace zelno::cli
