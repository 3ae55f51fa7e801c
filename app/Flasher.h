// The flasher: the main window's state and every handler of the tool, without widgets.
// The Qt window forwards clicks and timer ticks here and renders the control model; tests
// drive it through a FlasherUi of their own. Each concern is a part the flasher owns
// (BoardContact, Runs, ImageFiles, BankView, BufferView, DebugPanel); the handlers stay
// here under their own names and hand over to the part.
#pragma once

#include "base/Clock.h"
#include "app/BoardContact.h"
#include "app/BufferEditor.h"
#include "app/Controls.h"
#include "app/DebugPanel.h"
#include "app/Differences.h"
#include "app/FlasherState.h"
#include "app/FlasherUi.h"
#include "app/ImageFiles.h"
#include "app/Reporter.h"
#include "app/Runs.h"
#include "base/Text.h"
#include "board/BoardConnection.h"
#include "board/PortLock.h"
#include "board/ZelnoIO.h"
#include "buffer/ImageFormats.h"
#include "flash/Progress.h"
#include "flash/ChipBus.h"
#include "ops/BoardRun.h"
#include "ops/FlashSteps.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace zelno {
inline namespace app {

class Flasher;

// The window caption, stored scrambled.
QString unscrambleCaption();

// The progress of a run on the status line, with a yield at each step.
class WindowProgress final : public flash::Progress {
public:
    explicit WindowProgress(Flasher &f) : f_(f) {}
    int32_t begin(int32_t length) override;
    void show() override;   // shows the counter, adds one, yields
    int32_t step = 1;
    uint8_t pct = 0;

private:
    Flasher &f_;
};

// The bank selection and the bank map: the list entry from the switches, the lock, the
// marks and colours of the four blocks. The boxes follow the buffer's filled blocks.
class BankView final : public BufferListener {
public:
    explicit BankView(Flasher &f) : f_(f) {}
    void bufferChanged(const BufferChange &change) override;
    void configToBank(int32_t value);
    void refreshBanks();
    void showBankSelection();
    void showSwitchTable();
    void lock_bank_select();
    void paintBankBoxes();
    void clearBankMarks();
    void markBankAll();
    void markBank12();
    void markBank34();
    void markBank1();
    void markBank2();
    void markBank3();
    void markBank4();
    // The list index, or -1 when it is not one of the seven entries.
    int32_t bankIndex() const;
    // The handlers of the list and the manual box.
    void listClicked();
    void manualClicked();

private:
    Flasher &f_;
    // The list entry last drawn; a choice that is not one of the seven goes back to it.
    int32_t shownBank_ = 0;
};

// The buffer's selected range, filled marks and checksums. The checksum line follows
// the edits, the file line's edited tag the count of edited bytes.
class BufferView final : public BufferListener {
public:
    explicit BufferView(Flasher &f) : f_(f) {}
    void bufferChanged(const BufferChange &change) override;
    bool takeBankRange();   // false when no valid entry is selected (range left alone)
    void setBankFilled(int32_t selection, bool filled);
    bool isBankFilled(int32_t selection) const;
    void calcCRC();
    void buildCrcText();    // crcText from calcCRC, as read and open need it
    void clearClicked();    // the selected range back to 0xFF, marked empty

private:
    void tagFileLine();

    Flasher &f_;
};

// The one-operation guard: what runs now. The scopes of Flasher write it; the watchdog
// and the handlers read it.
struct OperationGuard {
    int opDepth = 0;
    int searchDepth = 0;
    int modalDepth = 0;
    int identDepth = 0;
    int holdControls = 0;
    bool busyPending = false;   // a click refused during an identification, not logged yet

    // True while an operation, a connection search or a modal dialog runs.
    bool operationRunning() const { return opDepth > 0; }
    bool searching() const { return searchDepth > 0; }
    bool modalOpen() const { return modalDepth > 0; }
};

// Message boxes and file dialogs through the window, counted as modal for the watchdog.
class ModalDialogs {
public:
    explicit ModalDialogs(Flasher &f) : f_(f) {}
    MsgAnswer message(const QString &title, const QString &text, MsgButtons buttons);
    MsgAnswer choice(const QString &title, const QString &text, const QString &yesText, const QString &noText);
    QString fileName(const FileDialogSpec &spec);

private:
    Flasher &f_;
};

class Flasher : public FlasherState {
public:
    Flasher(FlasherUi &ui, Clock &clock);
    ~Flasher();

    FlasherUi &ui;
    Clock &clock;
    Controls ctl;          // the state of every control, by name
    app::Reporter report{ctl, logText};   // the log and the status lines
    board::ZelnoIO io;            // the board library
    ops::BoardLink link{io, clock, compMode, true};   // the run frame on the board
    flash::ChipBus &chip = link.chip;                  // the chip's command set on io
    board::Connection &connection = link.connection;   // the board search
    // The port of the board found, kept from other processes; no folder set: no locks.
    board::PortLocks portLocks;
    WindowProgress progress{*this};             // "nnn% Done ..." on the status line
    // The steps `zelno` runs; the window's runs take them in stretches (its own progress
    // and yields) and need none of the command line's hooks.
    ops::FlashSteps runSteps{link, kNoStepHooks};
    app::BankView bankSel{*this};               // the bank selection and map
    app::BufferView bufferView{*this};          // the selected range, marks, checksums
    OperationGuard guard;                       // one operation at a time
    ModalDialogs modal{*this};                  // message boxes and file dialogs
    QString programFolder; // folder of the program file, no trailing separator
    app::BufferEditor editor{*this};   // the buffer as the Buffer View reads and edits it
    app::DebugPanel debug{*this};      // the hidden service view
    app::ImageFiles files{*this};      // Open File, Save File, Save log
    app::BoardContact contact{*this};  // start-up, the search, the watchdog, the switches
    app::Runs runs{*this};             // the runs on the board

    // ---- application shell ----
    void init_tables();
    void DoText(const QString &LogText, const QString &StatusText, const QString &FileText,
                const QString &CRCText);
    void logview_Change() {}
    void set_controls_enabled(bool flag);
    void check_comp_mode();
    void Form_Load();
    void TimerStart_Timer();
    [[noreturn]] void Form_Unload();
    void startUp() { contact.startUp(); }

    // ---- board link ----
    bool CheckConnection() { return contact.checkConnection(); }
    bool activate(bool status) { return contact.activate(status); }
    void TimerSwitch_Timer() { contact.watchdogTicked(); }
    void d_cfg0_Click() { contact.switchClicked(0); }
    void d_cfg1_Click() { contact.switchClicked(1); }
    void d_cfg2_Click() { contact.switchClicked(2); }
    void en_switches_Click() { contact.enableSwitchesClicked(); }
    void take_switches_Click() { contact.takeSwitchesClicked(); }

    // ---- flash command set ----
    int32_t readFlashID();
    // Operation frame: activate(True), controls off, and for range runs takeBankRange.
    // Returns false when the run must not go on (board library gone).
    bool frameBegin(bool takeRange);
    void frameEnd();
    // ---- flash operations ----
    void read_Click() { runs.read_Click(); }
    void verify_Click() { runs.verify_Click(); }
    void blankcheck_Click() { runs.blankcheck_Click(); }
    void program_Click() { runs.program_Click(); }
    void erase_Click() { runs.erase_Click(); }
    // The Buffer View's Compare with chip: every byte of the range that the chip holds
    // differently, into `differences`.
    void compareChip_Click() { runs.compareChip_Click(); }
    // The Buffer View's Write to chip: the selected bank brought to the buffer's bytes,
    // erasing and programming only what differs, then verified.
    void writeChip_Click() { runs.writeChip_Click(); }
    // Check board... of the log's menu: the board check, a log line per step.
    void checkBoard_Click() { runs.checkBoard_Click(); }

    // ---- debug panel ----
    void debug_it(bool debug_flag) { debug.show(debug_flag); }
    void dbread_Click() { debug.readClicked(); }
    void dbprog_Click() { debug.programClicked(); }
    void Command1_Click() { debug.hideClicked(); }
    void TimerDebug_Timer() { debug.timerTicked(); }
    void Label14_Click() { debug.labelClicked(DebugPanel::Label14); }
    void Label20_Click() { debug.labelClicked(DebugPanel::Label20); }
    void LabelBankText_Click() { debug.labelClicked(DebugPanel::BankText); }

    // ---- buffer and files ----
    void clBuffer_Click() { bufferView.clearClicked(); }
    void open_Click() { files.openClicked(); }
    void save_Click() { files.saveClicked(); }
    void saveLog() { files.saveLog(); }
    void openDropped(const QString &path) { files.openDropped(path); }

    // The parts' ways into the window: the caption, and the range of the selected bank
    // (else a log and status line saying no bank is selected, or `emptyText` when a block
    // of it holds no data).
    void setCaption(const QString &caption);
    void yield() { ui.yield(); }
    bool takeRangeOrRefuse();
    bool takeFilledRange(const QString &emptyText);
    // The closing line of a run whose board stopped answering; `what` names the run.
    void reportLostBoard(const QString &what);
    // The closing line of a run that could not call the board library: the board was not accessed.
    void reportNoLibrary();
    // A call since the frame began reached no function of the library (one it lacks): the
    // run's bytes mean nothing, and its closing line says why instead.
    bool libraryCallFailed() const { return io.callFailed() && !io.failureReason().isEmpty(); }

    // ---- bank selection and map ----
    void ComboBank_Click() { bankSel.listClicked(); }
    void CheckManual_Click() { bankSel.manualClicked(); }

    // ---- flash tables ----
    void bt_intern_Click();

    // ---- one operation at a time ----
    // Starts an operation; false (with a log line) when another one is running.
    struct OpScope {
        Flasher &f;
        bool ok;
        explicit OpScope(Flasher &fl) : f(fl), ok(fl.beginOperation()) {}
        ~OpScope() { if (ok) f.endOperation(); }
        OpScope(const OpScope &) = delete;
        OpScope &operator=(const OpScope &) = delete;
    };
    struct SearchScope {
        Flasher &f;
        explicit SearchScope(Flasher &fl) : f(fl) { ++f.guard.searchDepth; }
        ~SearchScope() { --f.guard.searchDepth; }
        SearchScope(const SearchScope &) = delete;
        SearchScope &operator=(const SearchScope &) = delete;
    };
    // The chip identification of start-up and of the connection report counts as a
    // running operation: a click inside its yield is refused, and the busy line waits
    // until the report has been written, so the report stays in one piece.
    struct IdentScope {
        Flasher &f;
        explicit IdentScope(Flasher &fl) : f(fl) { ++f.guard.opDepth; ++f.guard.identDepth; }
        ~IdentScope();
        IdentScope(const IdentScope &) = delete;
        IdentScope &operator=(const IdentScope &) = delete;
    };
    // Keeps the controls off for a run made of several framed runs (the bank erase):
    // the frames inside switch flash access as usual but do not enable the controls.
    struct ControlsHold {
        Flasher &f;
        explicit ControlsHold(Flasher &fl) : f(fl) { ++f.guard.holdControls; f.set_controls_enabled(false); }
        ~ControlsHold() { --f.guard.holdControls; f.set_controls_enabled(true); }
        ControlsHold(const ControlsHold &) = delete;
        ControlsHold &operator=(const ControlsHold &) = delete;
    };
    // A run's frame (frameBegin to frameEnd) for a scope: ended on every way out, or at
    // end() where the closing lines must come before the controls are back.
    class RunFrame {
    public:
        RunFrame(Flasher &f, bool takeRange) : f_(f), open_(f.frameBegin(takeRange)) {}
        // A range run that needs data in every block of the range (else `emptyText`).
        RunFrame(Flasher &f, const QString &emptyText) : f_(f), open_(f.frameBeginFilled(emptyText)) {}
        ~RunFrame() { end(); }
        RunFrame(const RunFrame &) = delete;
        RunFrame &operator=(const RunFrame &) = delete;
        explicit operator bool() const { return open_; }
        // Access off and the end-of-run echo: false when the board no longer answers or a
        // call reached no function of the library.
        bool answers() { return f_.boardStillAnswers(); }
        void lost(const QString &what) { f_.reportLostBoard(what); }
        void end()
        {
            if (open_) {
                open_ = false;
                f_.frameEnd();
            }
        }

    private:
        Flasher &f_;
        bool open_;
    };
    struct ModalScope {
        Flasher &f;
        explicit ModalScope(Flasher &fl) : f(fl) { ++f.guard.modalDepth; }
        ~ModalScope() { --f.guard.modalDepth; }
        ModalScope(const ModalScope &) = delete;
        ModalScope &operator=(const ModalScope &) = delete;
    };
private:
    static inline const ops::StepHooks kNoStepHooks{};
    // ---- the window's procedures behind the handlers ----
    void createMainControls();
    void createBankMap();
    void createDebugControls();   // the debug and switches panels
    // Creates every control of the model with its initial state (as the window is created).
    void createControls();
    // A range run that needs data in every block: the handler has refused an empty bank
    // already, and the frame checks again once it has taken the range.
    bool frameBeginFilled(const QString &emptyText);
    // Ends flash access and runs one echo pass on lptBase, at the end of a run before it
    // reports: a board that went away mid-run reads floating lines, which pass for data
    // or status. frameEnd then does not switch access off a second time.
    bool boardStillAnswers();
    void loadFlashTable();
    bool beginOperation();
    void endOperation();


    // Set by boardStillAnswers: access is already off for the frame being closed.
    bool accessClosed_ = false;
};

} // namespace app
} // namespace zelno
