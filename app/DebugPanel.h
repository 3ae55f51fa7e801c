// The hidden service view: its single-byte read and program, and the click sequence on
// three labels that opens it. Its state (shown, sequence) stays in the flasher's record.
#pragma once

#include <cstdint>

namespace zelno {
inline namespace app {

class Flasher;

class DebugPanel {
public:
    explicit DebugPanel(Flasher &f) : f_(f) {}
    void show(bool shown);
    void readClicked();
    void programClicked();
    void hideClicked();
    void timerTicked();
    // The labels of the opening sequence.
    enum Label { BankText, Label20, Label14 };
    void labelClicked(Label label);

private:
    // The data box (when `data` is given) and the address box as they stand; false, with
    // the refusals logged, when one of them is refused.
    bool takeBoxes(uint32_t *data, uint32_t &address);

    Flasher &f_;
};

} // namespace app
} // namespace zelno
