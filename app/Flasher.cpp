#include "app/Flasher.h"
#include "banks/Banks.h"

#include <QDir>

#include <cmath>
#include <cstdlib>

namespace zelno {

Flasher::Flasher(FlasherUi &u, Clock &c) : ui(u), clock(c)
{
    chip.yield = [this] { yield(); };
    connectSearchHooks();
    createControls();
}

Flasher::~Flasher() = default;

void Flasher::createControls()
{
    auto button = [this](const char *name, const char *caption, const char *tip = nullptr) {
        Control &c = ctl.get(QLatin1String(name));
        c.text = QString::fromUtf8(caption);
        if (tip)
            c.toolTip = QString::fromUtf8(tip);
    };
    button("open", "Open File", "load binary file into buffer");
    button("save", "Save File", "save binary file from buffer");
    button("blankcheck", "Blankcheck", "test if Zelno board is empty");
    button("erase", "Erase", "erase data on Zelno board");
    button("program", "Program", "program Zelno board with data in buffer");
    button("read", "Read", "read back data from Zelno board into buffer");
    button("verify", "Verify", "verify data in buffer with data on Zelno board");
    button("clBuffer", "clear selected buffer");
    button("CheckManual", "manual", "select automatic or user mode");
    button("compmode", "enable compatibility mode",
           "enable this mode if you get errors during programming, verifying ...");
    button("ComboBank", "", "memory bank select (only in user mode avail.)");
    button("Label5", "Configuration read from Zelno");
    button("LabelBankText", "Bank selection");
    button("Label14", "Switch");
    button("Label18", "(XX - don't care)");
    button("Label20", "connection state");
    for (const char *n : {"t_sw1", "t_sw2", "t_sw3"})
        button(n, "");
    button("status_disp", "idle");
    button("file_disp", "no File loaded");
    button("crc_disp", "");
    button("logview", "");
    button("l_fort", "!");
    ctl.get(QStringLiteral("Picture1")).visible = false;
    ctl.get(QStringLiteral("Picture2")).visible = true;

    // Bank map: display-only boxes and the marker lines.
    const char *boxTips[4] = {"Bank 0 (0x00000 - 0x3FFFF)", "Bank1 (0x4000 - 0x7FFFF)",
                              "Bank 3 (0x80000 - 0xBFFFF)", "Bank 4 (0XC0000 - 0xFFFFF)"};
    for (int b = 1; b <= 4; ++b) {
        Control &c = ctl.get(QStringLiteral("tb_b%1").arg(b));
        c.text = QString::number(b);
        c.enabled = false;
        c.color = 0xFFFFFF;
        c.toolTip = QString::fromUtf8(boxTips[b - 1]);
    }
    for (int i = 1; i <= 7; ++i)
        ctl.get(QStringLiteral("l_bh_%1").arg(i)).visible = false;
    for (const char *arrow : {"l_b1", "l_b2", "l_b3", "l_b4", "l_b12", "l_b34", "l_ball"})
        for (int i = 1; i <= 3; ++i)
            ctl.get(QStringLiteral("%1_%2").arg(QLatin1String(arrow)).arg(i)).visible = false;
    ctl.get(QStringLiteral("Line4")).visible = true;
    ctl.get(QStringLiteral("Line16")).visible = true;

    // Debug panel, hidden and disabled.
    for (const char *n : {"Frame1", "hexadr", "hexdatin", "dbread", "hexdat", "dbprog"}) {
        Control &c = ctl.get(QLatin1String(n));
        c.enabled = false;
        c.visible = false;
    }
    ctl.get(QStringLiteral("Frame1")).text = QStringLiteral("Debug");
    ctl.get(QStringLiteral("dbread")).text = QStringLiteral("read");
    ctl.get(QStringLiteral("dbprog")).text = QStringLiteral("programm");
    button("Command1", "hide debug");
    button("bt_intern", "Show Internals");

    // Switches panel.
    ctl.get(QStringLiteral("Frame2")).text = QStringLiteral("Switches");
    for (int i = 0; i <= 2; ++i) {
        button(QStringLiteral("d_cfg%1").arg(i).toLatin1().constData(),
               QStringLiteral("CFG%1").arg(i).toLatin1().constData());
        button(QStringLiteral("v_cfg%1").arg(i).toLatin1().constData(), "1");
    }
    button("Label19", "Selected - Switch on (Value 0)");
    button("en_switches", "enable switches");
    button("take_switches", "take");
    ctl.get(QStringLiteral("take_switches")).enabled = false;
    button("Label21", "auto Update");

    for (const char *t : {"TimerStart", "TimerSwitch", "TimerDebug"})
        ctl.get(QLatin1String(t)).enabled = false;

    Control &form = ctl.get(QStringLiteral("Form1"));
    form.height = 545;
}

void Flasher::init_tables()
{
    // 1. to 3. The built-in layouts, names and chips (13. comes with them).
    setBuiltIn();
    // 4.
    flashLayout = -1;
    flashID = -1;
    // 5. The bank list.
    QStringList entries;
    for (const banks::Bank &b : banks::kBanks)
        entries << QLatin1String(b.entry);
    ctl.setItems(QStringLiteral("ComboBank"), entries);
    ctl.setIndex(QStringLiteral("ComboBank"), 0);
    ctl.setEnabled(QStringLiteral("ComboBank"), false);
    // 6. Bank ranges; row 7 stays zero.
    for (const banks::Bank &b : banks::kBanks)
        bankRanges[size_t(b.index)] = {b.start, b.length};
    bankRanges[7] = {0, 0};
    // 7.
    ctl.setVisible(QStringLiteral("l_fort"), false);
    // 8.
    debugSeq = 0;
    bankFilled = {false, false, false, false};
    // 9. The buffer, erased.
    flashBuf.assign(kFlashSize, 0xFF);
    // 10. Box states and colours (0x00BBGGRR).
    selIndex = -1;
    for (int b = 0; b < 4; ++b)
        bankView[b] = {boxEmpty, 0xFFFFFF, 0x0000FF, 0x808080, 0x000080, 0};
    // 11.
    boardConfig = 2;
    configToBank(2);
    refreshBanks();
    // 12.
    connected = false;
    // 13. set with the tables above.
    // 14.
    bankLocked = false;
    // 15.
    loadFlashTable();
}

void Flasher::loadFlashTable()
{
    const QString path = QDir::toNativeSeparators(programFolder + QStringLiteral("/Zelno.ini"));
    flashtable::loadIni(*this, path, [this](const QString &message) { report.append(message); });
}

QString Flasher::prntTable() const
{
    return flashtable::prntTable(*this);
}

void Flasher::bt_intern_Click()
{
    {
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

void Flasher::set_controls_enabled(bool flag)
{
    const bool e = connected && flag && holdControls_ == 0;
    ctl.setEnabled(QStringLiteral("clBuffer"), e);
    ctl.setEnabled(QStringLiteral("CheckManual"), e);
    ctl.setEnabled(QStringLiteral("ComboBank"),
                   e && !bankLocked && ctl.checked(QStringLiteral("CheckManual")));
    for (const char *b : {"blankcheck", "erase", "program", "read", "verify"})
        ctl.setEnabled(QLatin1String(b), e);
    ctl.setEnabled(QStringLiteral("TimerSwitch"), e);
}

void Flasher::check_comp_mode()
{
    compMode = ctl.checked(QStringLiteral("compmode")) ? 1 : 0;
}

void Flasher::Form_Load()
{
    ctl.setEnabled(QStringLiteral("TimerStart"), true);
}

void Flasher::TimerStart_Timer()
{
    ctl.setEnabled(QStringLiteral("TimerStart"), false);
    yield();
    startUp();
    yield();
}

void Flasher::Form_Unload()
{
    driverResult = io.ShutdownZelno();
    ui.endProgram();
    std::abort();   // endProgram never returns
}

void Flasher::setCaption(const QString &caption)
{
    ctl.setText(QStringLiteral("Form1"), caption);
}

bool Flasher::beginOperation()
{
    if (opDepth_ > 0) {
        if (identDepth_ > 0)
            busyPending_ = true;
        else
            report.append(app::texts::busy + CRLF);
        return false;
    }
    ++opDepth_;
    return true;
}

void Flasher::endOperation()
{
    if (opDepth_ > 0)
        --opDepth_;
}

Flasher::IdentScope::~IdentScope()
{
    --f.identDepth_;
    f.endOperation();
    if (f.identDepth_ == 0 && f.busyPending_) {
        f.busyPending_ = false;
        f.report.append(app::texts::busy + CRLF);
    }
}

MsgAnswer Flasher::modalMessage(const QString &title, const QString &text, MsgButtons buttons)
{
    ModalScope modal(*this);
    return ui.message(title, text, buttons);
}

QString Flasher::modalFileName(const FileDialogSpec &spec)
{
    ModalScope modal(*this);
    return ui.fileName(spec);
}

int32_t Flasher::bankIndex() const
{
    const int32_t i = ctl.index(QStringLiteral("ComboBank"));
    return (i >= 0 && i <= 6) ? i : -1;
}

} // namespace zelno
