// The state of every control the logic reads or sets, one slot per control handle.
// The logic never asks a widget: it changes this model, and the window renders the
// control whenever the model reports a change.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QtGlobal>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace zelno {
inline namespace app {

// One handle per control, named as the control (and its widget's objectName). Runs that
// the code walks by number (tb_b1..4, l_bh_1..7, each arrow's _1.._3, t_sw1..3,
// d_cfg0..2, v_cfg0..2) stay consecutive: see nth().
enum class Ctl : uint16_t {
    open,
    save,
    blankcheck,
    erase,
    program,
    read,
    verify,
    clBuffer,
    CheckManual,
    compmode,
    ComboBank,
    Label5,
    LabelBankText,
    Label14,
    Label18,
    Label20,
    t_sw1,
    t_sw2,
    t_sw3,
    status_disp,
    file_disp,
    crc_disp,
    logview,
    l_fort,
    Picture1,
    Picture2,
    tb_b1,
    tb_b2,
    tb_b3,
    tb_b4,
    l_bh_1,
    l_bh_2,
    l_bh_3,
    l_bh_4,
    l_bh_5,
    l_bh_6,
    l_bh_7,
    l_b1_1,
    l_b1_2,
    l_b1_3,
    l_b2_1,
    l_b2_2,
    l_b2_3,
    l_b3_1,
    l_b3_2,
    l_b3_3,
    l_b4_1,
    l_b4_2,
    l_b4_3,
    l_b12_1,
    l_b12_2,
    l_b12_3,
    l_b34_1,
    l_b34_2,
    l_b34_3,
    l_ball_1,
    l_ball_2,
    l_ball_3,
    Line4,
    Line16,
    Frame1,
    hexadr,
    hexdatin,
    dbread,
    hexdat,
    dbprog,
    Command1,
    bt_intern,
    Frame2,
    d_cfg0,
    d_cfg1,
    d_cfg2,
    v_cfg0,
    v_cfg1,
    v_cfg2,
    Label19,
    en_switches,
    take_switches,
    Label21,
    TimerStart,
    TimerSwitch,
    TimerDebug,
    Form1,
    Count
};

inline constexpr size_t kCtlCount = size_t(Ctl::Count);

namespace detail {
// The names, in the order of Ctl.
inline constexpr std::array<const char *, kCtlCount> kCtlNames = {
    "open",
    "save",
    "blankcheck",
    "erase",
    "program",
    "read",
    "verify",
    "clBuffer",
    "CheckManual",
    "compmode",
    "ComboBank",
    "Label5",
    "LabelBankText",
    "Label14",
    "Label18",
    "Label20",
    "t_sw1",
    "t_sw2",
    "t_sw3",
    "status_disp",
    "file_disp",
    "crc_disp",
    "logview",
    "l_fort",
    "Picture1",
    "Picture2",
    "tb_b1",
    "tb_b2",
    "tb_b3",
    "tb_b4",
    "l_bh_1",
    "l_bh_2",
    "l_bh_3",
    "l_bh_4",
    "l_bh_5",
    "l_bh_6",
    "l_bh_7",
    "l_b1_1",
    "l_b1_2",
    "l_b1_3",
    "l_b2_1",
    "l_b2_2",
    "l_b2_3",
    "l_b3_1",
    "l_b3_2",
    "l_b3_3",
    "l_b4_1",
    "l_b4_2",
    "l_b4_3",
    "l_b12_1",
    "l_b12_2",
    "l_b12_3",
    "l_b34_1",
    "l_b34_2",
    "l_b34_3",
    "l_ball_1",
    "l_ball_2",
    "l_ball_3",
    "Line4",
    "Line16",
    "Frame1",
    "hexadr",
    "hexdatin",
    "dbread",
    "hexdat",
    "dbprog",
    "Command1",
    "bt_intern",
    "Frame2",
    "d_cfg0",
    "d_cfg1",
    "d_cfg2",
    "v_cfg0",
    "v_cfg1",
    "v_cfg2",
    "Label19",
    "en_switches",
    "take_switches",
    "Label21",
    "TimerStart",
    "TimerSwitch",
    "TimerDebug",
    "Form1",
};

// How many handles a run that starts at `first` has; 0 for a handle that starts none.
constexpr int runLength(Ctl first)
{
    switch (first) {
    case Ctl::t_sw1:
    case Ctl::l_b1_1:
    case Ctl::l_b2_1:
    case Ctl::l_b3_1:
    case Ctl::l_b4_1:
    case Ctl::l_b12_1:
    case Ctl::l_b34_1:
    case Ctl::l_ball_1:
    case Ctl::d_cfg0:
    case Ctl::v_cfg0:
        return 3;
    case Ctl::tb_b1:
        return 4;
    case Ctl::l_bh_1:
        return 7;
    default:
        return 0;
    }
}
} // namespace detail

// The control's name: its widget's objectName and accessible description.
inline QString ctlName(Ctl c)
{
    Q_ASSERT(size_t(c) < kCtlCount);
    return QString::fromLatin1(detail::kCtlNames[size_t(c)]);
}

// The handle of a control name; none for a name that is no control.
inline std::optional<Ctl> ctlNamed(QStringView name)
{
    for (size_t i = 0; i < kCtlCount; ++i)
        if (name == QLatin1String(detail::kCtlNames[i]))
            return Ctl(i);
    return std::nullopt;
}

// The i-th handle (from 0) of the run that starts at `first`: nth(Ctl::tb_b1, 2) is tb_b3.
constexpr Ctl nth(Ctl first, int i)
{
    Q_ASSERT(i >= 0 && i < detail::runLength(first));
    return Ctl(int(first) + i);
}

// Every handle, in order.
constexpr std::array<Ctl, kCtlCount> allCtls()
{
    std::array<Ctl, kCtlCount> all{};
    for (size_t i = 0; i < kCtlCount; ++i)
        all[i] = Ctl(i);
    return all;
}

struct Control {
    bool enabled = true;       // timers: running
    bool visible = true;
    bool checked = false;      // check boxes
    QString text;              // caption / contents
    QString toolTip;
    int32_t index = -1;        // ComboBank: selected entry
    QStringList items;         // ComboBank: entries
    uint32_t color = 0xFFFFFF; // bank boxes: background, 0x00BBGGRR
    int32_t height = 0;        // Form1: outer window height in pixels
};

class Controls {
public:
    // Called with the control after each change; the window re-renders it.
    std::function<void(Ctl)> onChange;

    // For setting up the initial state: no change is reported.
    Control &get(Ctl c) { return state_[slot(c)]; }
    const Control &value(Ctl c) const { return state_[slot(c)]; }

    bool enabled(Ctl c) const { return value(c).enabled; }
    bool visible(Ctl c) const { return value(c).visible; }
    bool checked(Ctl c) const { return value(c).checked; }
    const QString &text(Ctl c) const { return value(c).text; }
    int32_t index(Ctl c) const { return value(c).index; }

    void setEnabled(Ctl n, bool v) { auto &c = get(n); if (c.enabled != v) { c.enabled = v; changed(n); } }
    void setVisible(Ctl n, bool v) { auto &c = get(n); if (c.visible != v) { c.visible = v; changed(n); } }
    void setChecked(Ctl n, bool v) { auto &c = get(n); if (c.checked != v) { c.checked = v; changed(n); } }
    void setText(Ctl n, const QString &v) { auto &c = get(n); if (c.text != v) { c.text = v; changed(n); } }
    void setIndex(Ctl n, int32_t v) { auto &c = get(n); if (c.index != v) { c.index = v; changed(n); } }
    void appendText(Ctl n, const QString &v) { if (v.isEmpty()) return; get(n).text += v; changed(n); }
    void setItems(Ctl n, const QStringList &v) { auto &c = get(n); c.items = v; changed(n); }
    void setColor(Ctl n, uint32_t v) { auto &c = get(n); if (c.color != v) { c.color = v; changed(n); } }
    void setHeight(Ctl n, int32_t v) { auto &c = get(n); if (c.height != v) { c.height = v; changed(n); } }
    void setToolTip(Ctl n, const QString &v) { auto &c = get(n); if (c.toolTip != v) { c.toolTip = v; changed(n); } }

private:
    static size_t slot(Ctl c)
    {
        Q_ASSERT(size_t(c) < kCtlCount);
        return size_t(c);
    }
    void changed(Ctl n) { if (onChange) onChange(n); }
    std::array<Control, kCtlCount> state_;
};

} // namespace app
} // namespace zelno
