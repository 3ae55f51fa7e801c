// The status lines show their lines whole: the descenders of the last line fit the label.
#include "GuiRig.h"
#include "base/QtCompat.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace zelno::test {
namespace {

// The lowest row with text ink in `img` (dark on the window's light background), or -1.
int lowestInkRow(const QImage &img)
{
    for (int y = img.height() - 1; y >= 0; --y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < 128)
                return y;
    return -1;
}

QImage grabLabel(QLabel *l)
{
    return l->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

struct Line {
    Ctl name;
    int lines;
    QString text;
};

const Line kLines[] = {
    {Ctl::status_disp, 2, QStringLiteral("Found Zelno Board on LPT (0x378)\r\nSetup LPT Port ... Done gjpqy")},
    {Ctl::file_disp, 1, QStringLiteral("File in Buffer: /tmp/gjpqy.bin")},
    {Ctl::crc_disp, 2, QStringLiteral("Checksum (File): 0x1234 gjpqy\r\nChecksum (Buffer): 0x1234 gjpqy")},
};

void showLines(GuiRig &rig)
{
    rig.f->DoText(QString(), kLines[0].text, kLines[1].text, kLines[2].text);
}

// The lines' font is Arial where it exists, else its metric twin, before any other stand-in.
TEST(StatusLines, TakeArialOrItsMetricTwin)
{
    GuiRig rig;
    const QStringList installed = qtcompat::fontFamilies();
    const bool arial = installed.contains(QStringLiteral("Arial"));
    const bool twin = installed.contains(QStringLiteral("Liberation Sans"));
    if (!arial && !twin)
        GTEST_SKIP() << "neither Arial nor Liberation Sans is installed";
    for (const Line &l : kLines) {
        const QString family = QFontInfo(rig.get<QLabel>(l.name)->font()).family();
        EXPECT_EQ(family, arial ? QStringLiteral("Arial") : QStringLiteral("Liberation Sans")) << l.name;
    }
}

// With descenders on the last line: the font's lines fit the label's height, and what the
// label draws ends where an unclipped drawing of the same text ends.
TEST(StatusLines, DescendersAreNotCut)
{
    GuiRig rig;
    rig.w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(rig.w.get()));
    showLines(rig);
    for (const Line &l : kLines) {
        SCOPED_TRACE(l.name);
        auto *label = rig.get<QLabel>(l.name);
        ASSERT_NE(label, nullptr);
        ASSERT_EQ(label->text(), l.text);
        const int height = label->height();
        EXPECT_EQ(height, l.lines == 2 ? 32 : 16);   // the places stay as they are

        // Metrics: each line break adds a line spacing; the last line needs ascent and descent.
        const QFontMetrics fm(label->font());
        const int needed = fm.lineSpacing() * (l.lines - 1) + fm.ascent() + fm.descent();
        EXPECT_LE(needed, height) << "line spacing " << fm.lineSpacing() << ", ascent " << fm.ascent()
                                  << ", descent " << fm.descent();
        // The label lays the text out in just that many lines.
        const QRect laidOut = fm.boundingRect(label->contentsRect(), int(label->alignment()) | Qt::TextWordWrap,
                                              label->text());
        EXPECT_LE(laidOut.height(), height);

        // Pixels: the label's last ink row is that of the same label drawn taller, and it
        // lies below the last baseline, so the descenders are there.
        const QImage shown = grabLabel(label);
        label->resize(label->width(), height + 40);
        const QImage tall = grabLabel(label);
        label->resize(label->width(), height);
        const int inkShown = lowestInkRow(shown);
        const int inkTall = lowestInkRow(tall);
        ASSERT_GE(inkTall, 0);
        EXPECT_EQ(inkShown, inkTall);
        EXPECT_LT(inkTall, height);
        const int lastBaseline = fm.lineSpacing() * (l.lines - 1) + fm.ascent();
        EXPECT_GT(inkShown, lastBaseline) << "no descender ink below the last baseline";
    }
}

} // namespace
} // namespace zelno::test
