// The window's contact with the board: start-up (driver, search, first report), the
// search with its waiting display, the report when a lost board answers again, flash
// access on and off, the watchdog, and the switches panel that overrides the board's
// configuration switches.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace zelno {
inline namespace app {

class Flasher;

class BoardContact {
public:
    explicit BoardContact(Flasher &f) : f_(f) {}
    // The search's hooks into the window, set once the link exists.
    void connectSearchHooks();
    void startUp();
    bool checkConnection();
    bool activate(bool status);
    void watchdogTicked();
    // The switches panel.
    void switchClicked(int n);
    void enableSwitchesClicked();
    void takeSwitchesClicked();

private:
    // The steps of startUp; each false ends it (its report already written).
    bool startDriver();
    bool findBoard();
    void reportBoard();
    void reportF();
    void reportW();
    // Report F when the last library call could not be made.
    bool failedReportF();
    // After a search: the hardware value and its revision into the window's state, the
    // switches for the caller to take; nullopt when a call failed.
    std::optional<int32_t> takeFacts(bool setUpPort, int16_t *portResult);
    // The report when a lost board answers again.
    void reportReconnection();
    // Identifies the chip and logs `text` + the "Flash Device" line + `ending`; returns
    // the ID, or kIdentifyFailed (nothing logged) when `stopOnFailedCall` and a call failed.
    static constexpr int32_t kIdentifyFailed = -2;
    int32_t identifyAndReport(QString text, const QString &ending, bool stopOnFailedCall);

    Flasher &f_;
};

} // namespace app
} // namespace zelno
