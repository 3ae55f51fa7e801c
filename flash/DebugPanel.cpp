// The hidden service view: single-byte read and program.
#include "app/Flasher.h"

namespace zelno {

void Flasher::debug_it(bool debug_flag)
{
    ctl.setHeight(QStringLiteral("Form1"), debug_flag ? 726 : 545);
    debugShown = debug_flag;
}
void Flasher::dbread_Click() {}
void Flasher::dbprog_Click() {}
void Flasher::Command1_Click() {}
void Flasher::TimerDebug_Timer() {}
void Flasher::Label14_Click() {}
void Flasher::Label20_Click() {}
void Flasher::LabelBankText_Click() {}

} // namespace zelno
