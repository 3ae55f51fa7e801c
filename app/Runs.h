// The window's runs on the board: Read, Verify, Blank check, Program, Erase (chip and
// sectors), Compare with chip, Write to chip and Check board. Each takes its frame and
// its one-operation scope from the flasher and runs on the flasher's run steps.
#pragma once

#include "ops/FlashSteps.h"

#include <cstdint>
#include <vector>

namespace zelno {
inline namespace app {

class Flasher;

class Runs {
public:
    explicit Runs(Flasher &f) : f_(f) {}
    void read_Click();
    void verify_Click();
    void blankcheck_Click();
    void program_Click();
    void erase_Click();
    void compareChip_Click();
    void writeChip_Click();
    void checkBoard_Click();

private:
    // After check_comp_mode: the list entry, or -1 with a line saying no bank is selected.
    int32_t selectedBank();
    bool bankSelected() { return selectedBank() >= 0; }
    // A read of a verify or blank check that differed, into `differences`.
    ops::MismatchNote noteDifference();
    // The start of Program and Write to chip: the caption again, the compatibility mode,
    // and a bank that holds data (else the refusal).
    bool programmable();
    // A byte that would not program: the address and the hint to erase first.
    void reportProgramError(int64_t address);
    void readX();
    void verifyX();
    void blankcheckX();
    void compareChipX();
    void writeChipX();
    void programX();
    void eraseX();
    void eraseChipX();
    int32_t eraseSectorsX(int32_t address);
    // The bank erase: the chip identified and its layout known (else reported).
    bool chipLayoutKnown();
    // The sectors of the layout that overlap bank list entry `index`, yielding per step.
    std::vector<int32_t> sectorsOfBank(int32_t index);

    Flasher &f_;
};

} // namespace app
} // namespace zelno
