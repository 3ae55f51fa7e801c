#include "app/Flasher.h"
#include "app/ImageTexts.h"
#include "banks/Banks.h"

#include <QDir>

#include <cstdlib>

namespace zelno::inline app {

Flasher::Flasher(FlasherUi &u, Clock &c) : ui(u), clock(c)
{
    chip.yield = [this] { yield(); };
    // The map and the lines hear the buffer's changes before any view.
    subscribe(bankSel);
    subscribe(bufferView);
    contact.connectSearchHooks();
    createControls();
}

Flasher::~Flasher()
{
    unsubscribe(bufferView);
    unsubscribe(bankSel);
}

void Flasher::createControls()
{
    createMainControls();
    createBankMap();
    createDebugControls();
}

namespace {
// A control with its caption and, where it has one, its tooltip.
void button(Controls &ctl, Ctl name, const QString &caption, const char *tip = nullptr)
{
    Control &c = ctl.get(name);
    c.text = caption;
    if (tip)
        c.toolTip = QString::fromUtf8(tip);
}
void button(Controls &ctl, Ctl name, const char *caption, const char *tip = nullptr)
{
    button(ctl, name, QString::fromUtf8(caption), tip);
}
} // namespace

void Flasher::createMainControls()
{
    button(ctl, Ctl::open, app::texts::openFile, "load binary file into buffer");
    button(ctl, Ctl::save, app::texts::saveFile, "save binary file from buffer");
    button(ctl, Ctl::blankcheck, "Blankcheck", "test if Zelno board is empty");
    button(ctl, Ctl::erase, "Erase", "erase data on Zelno board");
    button(ctl, Ctl::program, "Program", "program Zelno board with data in buffer");
    button(ctl, Ctl::read, "Read", "read back data from Zelno board into buffer");
    button(ctl, Ctl::verify, "Verify", "verify data in buffer with data on Zelno board");
    button(ctl, Ctl::clBuffer, "clear selected buffer");
    button(ctl, Ctl::CheckManual, "manual", "select automatic or user mode");
    button(ctl, Ctl::compmode, "enable compatibility mode",
           "enable this mode if you get errors during programming, verifying ...");
    button(ctl, Ctl::ComboBank, "", "memory bank select (only in user mode avail.)");
    button(ctl, Ctl::Label5, app::texts::configFromBoard);
    button(ctl, Ctl::LabelBankText, "Bank selection");
    button(ctl, Ctl::Label14, "Switch");
    button(ctl, Ctl::Label18, "(XX - don't care)");
    button(ctl, Ctl::Label20, "connection state");
    for (Ctl n : {Ctl::t_sw1, Ctl::t_sw2, Ctl::t_sw3})
        button(ctl, n, "");
    button(ctl, Ctl::status_disp, "idle");
    button(ctl, Ctl::file_disp, app::texts::noFile);
    button(ctl, Ctl::crc_disp, "");
    button(ctl, Ctl::logview, "");
    button(ctl, Ctl::l_fort, "!");
    ctl.get(Ctl::Picture1).visible = false;
    ctl.get(Ctl::Picture2).visible = true;

}

void Flasher::createBankMap()
{
    // Bank map: display-only boxes and the marker lines.
    const char *boxTips[4] = {"Bank 0 (0x00000 - 0x3FFFF)", "Bank1 (0x4000 - 0x7FFFF)",
                              "Bank 3 (0x80000 - 0xBFFFF)", "Bank 4 (0XC0000 - 0xFFFFF)"};
    for (int b = 1; b <= 4; ++b) {
        Control &c = ctl.get(nth(Ctl::tb_b1, b - 1));
        c.text = QString::number(b);
        c.enabled = false;
        c.color = 0xFFFFFF;
        c.toolTip = QString::fromUtf8(boxTips[b - 1]);
    }
    // The marker lines and arrows start hidden, as no bank is marked yet.
    for (int i = 1; i <= 7; ++i)
        ctl.get(nth(Ctl::l_bh_1, i - 1)).visible = false;
    for (Ctl arrow : {Ctl::l_b1_1, Ctl::l_b2_1, Ctl::l_b3_1, Ctl::l_b4_1, Ctl::l_b12_1,
                      Ctl::l_b34_1, Ctl::l_ball_1})
        for (int i = 1; i <= 3; ++i)
            ctl.get(nth(arrow, i - 1)).visible = false;
    ctl.get(Ctl::Line4).visible = true;
    ctl.get(Ctl::Line16).visible = true;

}

void Flasher::createDebugControls()
{
    // Debug panel, hidden and disabled.
    for (Ctl n : {Ctl::Frame1, Ctl::hexadr, Ctl::hexdatin, Ctl::dbread, Ctl::hexdat, Ctl::dbprog}) {
        Control &c = ctl.get(n);
        c.enabled = false;
        c.visible = false;
    }
    ctl.get(Ctl::Frame1).text = QStringLiteral("Debug");
    ctl.get(Ctl::dbread).text = QStringLiteral("read");
    ctl.get(Ctl::dbprog).text = QStringLiteral("programm");
    button(ctl, Ctl::Command1, "hide debug");
    button(ctl, Ctl::bt_intern, "Show Internals");

    // Switches panel.
    ctl.get(Ctl::Frame2).text = QStringLiteral("Switches");
    for (int i = 0; i <= 2; ++i) {
        // The temporary byte array lives until the whole call has ended, and button copies the
        // caption into a QString, so the pointer is not used after its data is gone. For i = 2 the
        // caption is CFG2.
        button(ctl, nth(Ctl::d_cfg0, i), QStringLiteral("CFG%1").arg(i).toLatin1().constData());
        button(ctl, nth(Ctl::v_cfg0, i), "1");
    }
    button(ctl, Ctl::Label19, "Selected - Switch on (Value 0)");
    button(ctl, Ctl::en_switches, "enable switches");
    button(ctl, Ctl::take_switches, "take");
    ctl.get(Ctl::take_switches).enabled = false;
    button(ctl, Ctl::Label21, "auto Update");

    // No timer may tick while the controls are being built. Form_Load switches on TimerStart, and
    // set_controls_enabled later governs TimerSwitch.
    for (Ctl t : {Ctl::TimerStart, Ctl::TimerSwitch, Ctl::TimerDebug})
        ctl.get(t).enabled = false;

    Control &form = ctl.get(Ctl::Form1);
    form.height = 545;

}

void Flasher::init_tables()
{
    // 1. to 3. The built-in layouts, names and chips (13. comes with them).
    tables.setBuiltIn();
    // 4.
    flashLayout = -1;
    // -1 means not identified yet; chipLayoutKnown reads the ID when it finds this value.
    flashID = -1;
    // 5. The bank list.
    QStringList entries;
    for (const banks::Bank &b : banks::kBanks)
        entries << QLatin1String(b.entry);
    ctl.setItems(Ctl::ComboBank, entries);
    ctl.setIndex(Ctl::ComboBank, 0);
    // Stays off until set_controls_enabled finds a connected board, manual mode and no bank lock.
    ctl.setEnabled(Ctl::ComboBank, false);
    // 6. Bank ranges; row 7 stays zero.
    for (const banks::Bank &b : banks::kBanks)
        bankRanges[size_t(b.index)] = {b.start, b.length};
    bankRanges[7] = {0, 0};
    // 7.
    ctl.setVisible(Ctl::l_fort, false);
    // 8.
    debugSeq = 0;
    bankFilled = {false, false, false, false};
    // 9. The buffer, erased.
    flashBuf.assign(kFlashSize, 0xFF);
    // 10. Box states and colours (0x00BBGGRR).
    selIndex = -1;
    // The first entry is the box state, and that state is also the index of its colour: boxEmpty
    // (1) picks white, boxEmptyMarked (2) red, boxFilled (3) grey and boxFilledMarked (4) dark
    // red.
    for (int b = 0; b < 4; ++b)
        bankView[b] = {boxEmpty, 0xFFFFFF, 0x0000FF, 0x808080, 0x000080, 0};
    // 11.
    boardConfig = 2;
    bankSel.configToBank(2);
    bankSel.refreshBanks();
    // 12.
    connected = false;
    // 13. set with the tables above.
    // 14.
    bankLocked = false;
    // 15.
    loadFlashTable();
}

// Runs after setBuiltIn, so the tables already hold the built-in chips. programFolder must be set
// by then, because the path is built from it, and messages from the loader go to the log.
void Flasher::loadFlashTable()
{
    const QString path = QDir::toNativeSeparators(programFolder + QStringLiteral("/Zelno.ini"));
    flashtable::loadIni(tables, path, [this](const QString &message) { report.append(message); });
}


void Flasher::bt_intern_Click()
{
    {
        // The inner block ends the modal count before the repaint, so modalOpen no longer counts
        // this dialog by then.
        ModalScope modal(*this);
        ui.showInternals();
    }
    ui.repaint();
}

void Flasher::DoText(const QString &LogText, const QString &StatusText, const QString &FileText,
                     const QString &CRCText)
{
    report.DoText(LogText, StatusText, FileText, CRCText);
    if (!LogText.isEmpty())
        logview_Change();
}

// A true flag is a request, not a command: without a board, or while a ControlsHold is alive,
// everything here stays off. During a bank erase holdControls is 1, so a sector frame that asks
// for true changes nothing. The hold's destructor lowers the count first and then asks again.
void Flasher::set_controls_enabled(bool flag)
{
    const bool e = connected && flag && guard.holdControls == 0;
    ctl.setEnabled(Ctl::clBuffer, e);
    ctl.setEnabled(Ctl::CheckManual, e);
    ctl.setEnabled(Ctl::ComboBank,
                   e && !bankLocked && ctl.checked(Ctl::CheckManual));
    for (Ctl b : {Ctl::blankcheck, Ctl::erase, Ctl::program, Ctl::read, Ctl::verify})
        ctl.setEnabled(b, e);
    // The switch timer follows the buttons, so it does not tick during a run that has turned them
    // off.
    ctl.setEnabled(Ctl::TimerSwitch, e);
}

void Flasher::check_comp_mode()
{
    compMode = ctl.checked(Ctl::compmode) ? 1 : 0;
}

void Flasher::Form_Load()
{
    // Leaves the start-up work to the timer's tick, so loading the form returns at once.
    ctl.setEnabled(Ctl::TimerStart, true);
}

void Flasher::TimerStart_Timer()
{
    // Switched off before the first yield; otherwise a further tick could enter here and begin
    // startUp a second time.
    ctl.setEnabled(Ctl::TimerStart, false);
    yield();
    startUp();
    yield();
}

void Flasher::Form_Unload()
{
    // Closed in the middle of a run: the board left as a stopped run leaves it, before
    // the shut-down (after it no call reaches the library).
    link.leave();
    driverResult = io.ShutdownZelno();
    portLocks.releaseAll();
    ui.endProgram();
    std::abort();   // endProgram never returns
}

void Flasher::setCaption(const QString &caption)
{
    ctl.setText(Ctl::Form1, caption);
}

bool Flasher::beginOperation()
{
    // A refused caller must not call endOperation, which is why OpScope remembers the result.
    // During an identification the refusal is only noted in a flag, so three clicks still give one
    // busy line.
    if (guard.opDepth > 0) {
        if (guard.identDepth > 0)
            guard.busyPending = true;
        else
            report.append(app::texts::busy + CRLF);
        return false;
    }
    ++guard.opDepth;
    return true;
}

void Flasher::endOperation()
{
    if (guard.opDepth > 0)
        --guard.opDepth;
}

Flasher::IdentScope::~IdentScope()
{
    // Both counts drop before the test, so only the outermost identification writes the delayed
    // line. Inside a running operation opDepth goes from 2 back to 1, and that operation goes on
    // holding the guard.
    --f.guard.identDepth;
    f.endOperation();
    if (f.guard.identDepth == 0 && f.guard.busyPending) {
        f.guard.busyPending = false;
        f.report.append(app::texts::busy + CRLF);
    }
}

MsgAnswer ModalDialogs::message(const QString &title, const QString &text, MsgButtons buttons)
{
    // The scope lasts until the answer is in, so code that runs while the box is open sees
    // modalOpen as true.
    Flasher::ModalScope scope(f_);
    return f_.ui.message(title, text, buttons);
}

MsgAnswer ModalDialogs::choice(const QString &title, const QString &text, const QString &yesText,
                               const QString &noText)
{
    Flasher::ModalScope scope(f_);
    return f_.ui.choice(title, text, yesText, noText);
}

QString ModalDialogs::fileName(const FileDialogSpec &spec)
{
    Flasher::ModalScope scope(f_);
    // Qt's dialog gives '/' on every platform; the window's texts name the file as the
    // platform's own dialogs do ('\' on Windows), and the file functions take either.
    return QDir::toNativeSeparators(f_.ui.fileName(spec));
}

int32_t app::BankView::bankIndex() const
{
    const int32_t i = f_.ctl.index(Ctl::ComboBank);
    // The seven entries are 0 to 6; an empty selection or an index of 7 gives -1, which callers
    // must test before using it as a row of bankRanges.
    return (i >= 0 && i <= 6) ? i : -1;
}

} // namespace zelno::app
