// The buffer: selected range, filled marks, checksums, clearing.
#include "app/Flasher.h"

namespace zelno {

bool Flasher::takeBankRange()
{
    const int32_t i = bankIndex();
    if (i < 0)
        return false;
    selStart = bankRanges[i][0];
    selEnd = bankRanges[i][0] + bankRanges[i][1] - 1;
    selLength = bankRanges[i][1];
    selIndex = i;
    return true;
}

void Flasher::setBankFilled(int32_t, bool) {}
bool Flasher::isBankFilled(int32_t) const { return false; }
void Flasher::calcCRC() {}
void Flasher::buildCrcText() {}
void Flasher::clBuffer_Click() {}

} // namespace zelno
