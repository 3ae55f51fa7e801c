#include "ui/BankMapWidgets.h"

#include "app/FlasherState.h"
#include "ui/Naming.h"
#include "ui/LineWidget.h"

#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QString>
#include <QWidget>

#include <algorithm>

namespace zelno::inline ui {

namespace {

constexpr int kBusX = 8;            // the vertical bus and the arrow shafts start here
constexpr int kArrowTip = 32;       // arrows end just left of the boxes (x 40)
const QColor kRed(255, 0, 0);
constexpr int kAdrX = 104;          // address labels; "top" and "bottom" start at x 152
constexpr int kAdrWidth = 45;       // 3 pixels clear of them

QLabel *label(QWidget *client, const WidgetName &n, const QString &text, int x, int y, int w, int h,
              Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop)
{
    return makeLabel(client, n, text, QRect(x, y, w, h), align);
}

LineWidget *line(QWidget *client, const WidgetName &n, QPoint a, QPoint b, QColor c, int width,
                 bool visible)
{
    auto *l = new LineWidget(client);
    nameWidget(l, n);
    l->setLine(a, b, c, width);
    l->setVisible(visible);
    return l;
}

// The largest font, from `base` down, in which every address fits the label's width.
QFont addressFont(QFont base, const char *const (&texts)[5])
{
    auto fits = [&texts](const QFont &f) {
        const QFontMetrics m(f);
        for (const char *t : texts)
            if (m.horizontalAdvance(QString::fromLatin1(t)) > kAdrWidth)
                return false;
        return true;
    };
    while (!fits(base)) {
        if (base.pixelSize() > 0) {
            if (base.pixelSize() <= 8)
                break;
            base.setPixelSize(base.pixelSize() - 1);
        } else {
            if (base.pointSizeF() <= 6.0)
                break;
            base.setPointSizeF(base.pointSizeF() - 0.5);
        }
    }
    return base;
}

} // namespace

QColor colorFromBgr(uint32_t bgr)
{
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

QString blockAccessibleName(int block, int32_t state)
{
    QString words = QStringLiteral("Block %1, ").arg(block);
    words += state >= boxFilled ? QStringLiteral("filled") : QStringLiteral("empty");
    if (state == boxEmptyMarked || state == boxFilledMarked)
        words += QStringLiteral(", selected");
    return words;
}

void setBoxColor(QWidget *box, uint32_t bgr)
{
    const QColor c = colorFromBgr(bgr);
    QPalette p = box->palette();
    p.setColor(QPalette::Base, c);      // every group: the box is disabled
    p.setColor(QPalette::Window, c);
    box->setPalette(p);
}

namespace {

// Block boxes, block 4 at the top, block 1 at the bottom.
void blockBoxes(QWidget *client)
{
    QFont boxFont(QStringLiteral("MS Sans Serif"));
    boxFont.setPointSizeF(13.5);
    boxFont.setBold(true);
    for (int b = 1; b <= 4; ++b) {
        auto *box = new QLineEdit(client);
        nameWidget(box, nth(Ctl::tb_b1, b - 1));
        box->setGeometry(40, 48 + (4 - b) * 32, 49, 32);
        box->setFrame(false);
        box->setAlignment(Qt::AlignCenter);
        box->setFont(boxFont);
        box->setReadOnly(true);
        box->setEnabled(false);
        box->setFocusPolicy(Qt::NoFocus);
        box->setContextMenuPolicy(Qt::NoContextMenu);
        box->setAccessibleName(blockAccessibleName(b, boxEmpty));
        box->setAutoFillBackground(true);
        setBoxColor(box, 0xFFFFFF);
    }
}

// Block boundaries: address labels and short black ticks. The labels end clear of
// "top" and "bottom" (x 152): a slightly smaller font where the window's is too wide.
void blockBoundaries(QWidget *client)
{
    const char *const addresses[5] = {"0xFFFFF", "0xC0000", "0x80000", "0x40000", "0x00000"};
    QLabel *adr[5];
    for (int i = 0; i < 5; ++i) {
        adr[i] = label(client, QStringLiteral("LabelAdr%1").arg(i + 1), QString::fromLatin1(addresses[i]),
                       kAdrX, 40 + i * 32, kAdrWidth, 16);
        const int y = 48 + i * 32;
        line(client, QStringLiteral("LineTick%1").arg(i + 1), {88, y}, {96, y}, Qt::black, 1, true);
    }
    const QFont windowFont = adr[0]->font();
    const QFont adrFont = addressFont(windowFont, addresses);
    // On the same baseline as "top" and "bottom", which keep the window's font.
    const int lower = std::max(0, QFontMetrics(windowFont).ascent() - QFontMetrics(adrFont).ascent());
    for (QLabel *l : adr) {
        l->setFont(adrFont);
        l->setContentsMargins(0, lower, 0, 0);
    }
    label(client, QStringLiteral("LabelTop"), QStringLiteral("top"), 152, 40, 40, 16);
    label(client, QStringLiteral("LabelBottom"), QStringLiteral("bottom"), 152, 168, 44, 16);
}

// The red path: two fixed rules, the bus from the bottom up and one arrow per selection.
void redPath(QWidget *client)
{
    line(client, Ctl::Line4, {kBusX, 184}, {kBusX, 192}, kRed, 2, true);
    line(client, Ctl::Line16, {kBusX, 192}, {512, 192}, kRed, 2, true);
    const int busTop[8] = {0, 160, 144, 128, 112, 96, 80, 64};   // segment n runs busTop[n]..busTop[n-1]
    for (int n = 1; n <= 7; ++n) {
        const int bottom = n == 1 ? 184 : busTop[n - 1];
        line(client, nth(Ctl::l_bh_1, n - 1), {kBusX, busTop[n]}, {kBusX, bottom}, kRed, 2,
             false);
    }
    struct Arrow { Ctl first; int y; };   // the arrow's three lines from `first` on
    const Arrow arrows[7] = {{Ctl::l_b1_1, 160}, {Ctl::l_b2_1, 128},  {Ctl::l_b3_1, 96},
                             {Ctl::l_b4_1, 64},  {Ctl::l_b12_1, 144}, {Ctl::l_b34_1, 80},
                             {Ctl::l_ball_1, 112}};
    for (const Arrow &a : arrows) {
        line(client, nth(a.first, 0), {kBusX, a.y}, {kArrowTip, a.y}, kRed, 2, false);
        line(client, nth(a.first, 1), {kArrowTip - 8, a.y - 8}, {kArrowTip, a.y}, kRed, 2,
             false);
        line(client, nth(a.first, 2), {kArrowTip, a.y}, {kArrowTip - 8, a.y + 8}, kRed, 2,
             false);
    }
}

// Switch table: where the configuration switches stand for the selected bank; the note
// under the map.
void switchTable(QWidget *client)
{
    QLabel *config = label(client, Ctl::Label5, QString(),
                           200, 20, 232, 16);
    QFont bold;   // only the weight: family and size follow the window's font
    bold.setBold(true);
    config->setFont(bold);
    QPalette red = config->palette();
    red.setColor(QPalette::WindowText, kRed);
    config->setPalette(red);

    label(client, Ctl::Label14, QString(), 200, 64, 44, 16);
    for (int i = 1; i <= 3; ++i) {
        const int x = 248 + (i - 1) * 32;
        label(client, QStringLiteral("LabelSw%1").arg(i), QString::number(i), x, 64, 32, 16,
              Qt::AlignHCenter | Qt::AlignTop);
        label(client, nth(Ctl::t_sw1, i - 1), QString(), x, 80, 32, 16,
              Qt::AlignHCenter | Qt::AlignTop);
    }
    label(client, Ctl::Label18, QString(), 200, 100, 144, 16);

    QLabel *note = label(client, QStringLiteral("LabelRedNote"),
                         QStringLiteral("All operations work only on the red marked memory banks!!"),
                         196, 168, 317, 16);
    note->setPalette(red);
    // One line from the end of "bottom" to the window's right edge: narrow the letters a
    // little where the window's font would not fit.
    QFont narrow;
    for (int stretch = 100; stretch >= 80; stretch -= 4) {
        narrow.setStretch(stretch);
        note->setFont(narrow);
        if (note->sizeHint().width() <= note->width())
            break;
    }
}

} // namespace

void createBankMap(QWidget *client)
{
    label(client, QStringLiteral("LabelMemoryBanks"), QStringLiteral("Memory bank(s)"), 16, 16, 120, 16);
    blockBoxes(client);
    blockBoundaries(client);
    redPath(client);
    switchTable(client);
}

} // namespace zelno::ui
