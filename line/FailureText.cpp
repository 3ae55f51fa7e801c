/*
 * Puts a failed flash step into one sentence for the user. failureText chooses the wording by the
 * failure's kind and fills in the address, byte value or chip ID that goes with it. A lost board
 * goes through duringWhat and lostText, and the text for protected sectors comes from ops. Nothing
 * is kept between calls.
 */
#include "line/FailureText.h"

#include "base/Text.h"
#include "flash/ChipBus.h"
#include "ops/Protection.h"

namespace zelno::line {

// Both erase steps share one word. Read leaves the switch for the last return; with no default
// label, compilers can warn when a new step has no case.
QString duringWhat(ops::Step step)
{
    switch (step) {
    case ops::Step::ChipErase:
    case ops::Step::SectorErase: return QStringLiteral("erase");
    case ops::Step::Program: return QStringLiteral("programming");
    case ops::Step::Verify: return QStringLiteral("verify");
    case ops::Step::BlankCheck: return QStringLiteral("blank check");
    case ops::Step::ReadOutside: return QStringLiteral("read outside the bank");
    case ops::Step::Read: break;
    }
    return QStringLiteral("read");
}

QString lostText(const QString &during)
{
    return QStringLiteral("the board stopped answering during the %1: the result is not valid; check the connection "
                          "and try again")
        .arg(during);
}

QString failureText(const ops::RunFailure &f, int32_t chipId, const banks::Bank &bank, const QString &fullWrite)
{
    // Empty text does not mean success: a Stopped run ends at the empty string just as None does,
    // so the caller has to look at the kind itself.
    switch (f.kind) {
    case ops::Failure::None:
    case ops::Failure::Stopped: break;
    case ops::Failure::BoardLost: return lostText(duringWhat(f.step));
    case ops::Failure::EraseTimeout:
        return f.step == ops::Step::ChipErase
                   ? QStringLiteral("erase time-out: the chip erase did not end within %1 s").arg(flash::kEraseLimit)
                   : QStringLiteral("erase time-out: the erase of the sector at %1 did not end within %2 s")
                         .arg(hexAddress(f.address))
                         .arg(flash::kEraseLimit);
    case ops::Failure::ProgramFailed:
        return QStringLiteral("program failure at %1: %2 does not take (is the sector erased?)")
            .arg(hexAddress(f.address), hexByte(f.value));
    case ops::Failure::NotBlank:
        return QStringLiteral("the bank is not blank after the erase: %1 reads %2")
            .arg(hexAddress(f.address), hexByte(f.value));
    case ops::Failure::UnknownChip:
        return QStringLiteral("chip %1 is unknown: its sector layout is needed for bank %2; add it to Zelno.ini, "
                              "or write the 1M bank with %3 (chip erase)")
            .arg(hexId(chipId), QLatin1String(bank.name), fullWrite);
    case ops::Failure::BadLayout: return QStringLiteral("chip %1: %2").arg(hexId(chipId), f.layoutProblem);
    case ops::Failure::Protected: return ops::protectedText(f.sectors);
    }
    return QString();
}

} // namespace zelno::line
