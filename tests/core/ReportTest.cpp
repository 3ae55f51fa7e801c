// The internals report of the chip tables, and the button that shows it.
#include "TestFlasher.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace zelno;
using namespace zelno::test;

namespace {

// Splits the report at its CRLF pairs and drops the empty piece after the last one, so each
// element is one printed line. Blank separator lines inside the report stay in the list as empty
// strings, and the tests count them as lines.
QStringList reportLines(const Flasher &f)
{
    // The whole report arrives as one string built from the flasher's tables, so the tables must
    // be filled before this call.
    const QString r = flashtable::prntTable(f.tables);
    EXPECT_TRUE(r.endsWith(QStringLiteral("\r\n")));
    QStringList lines = r.split(QStringLiteral("\r\n"));
    // A text ending in CRLF splits into its lines plus one empty piece, so "a\r\nb\r\n" gives "a",
    // "b" and "". Without this removal the line counts in the tests would be one too high.
    lines.removeLast();
    // The split takes away only complete CRLF pairs, so a lone carriage return or line feed would
    // survive inside an element and be caught here.
    for (const QString &l : lines)
        EXPECT_FALSE(l.contains(QLatin1Char('\r')) || l.contains(QLatin1Char('\n'))) << l.toStdString();
    return lines;
}

} // namespace

// Compares the whole report, row by row, when no ini file has been written. The Nr of a sector row
// is its position in one flat table that holds both layouts, and the Offset of a chip row points
// into that table. The first layout takes rows 0 to 18 plus the end marker in row 19, so the
// second one starts at row 20.
TEST(InternalsReport, BuiltInTables)
{
    Rig r;
    r.initTables();
    // Column widths are part of the check: Nr is padded with zeros to three digits, the offset
    // with blanks to three places, and sector addresses have six hex digits.
    const QStringList expected = {
        QStringLiteral("Table of known Flashtyps"),
        QStringLiteral("------------------------"),
        QStringLiteral("Nr 000 ID 0x04DA Offset   0 Type [Fujitsu MBM29LV800TA]"),
        QStringLiteral("Nr 001 ID 0x045B Offset  20 Type [Fujitsu MBM29LV800BA]"),
        QStringLiteral("Nr 002 ID 0x01DA Offset   0 Type [AMD Am29LV800BT]"),
        QStringLiteral("Nr 003 ID 0x015B Offset  20 Type [AMD Am29LV800BB]"),
        QString(),
        QStringLiteral("Table of Flashsectors START addresses"),
        QStringLiteral("-------------------------------------"),
        QStringLiteral("Nr 000 Adress : 0x000000"),
        QStringLiteral("Nr 001 Adress : 0x010000"),
        QStringLiteral("Nr 002 Adress : 0x020000"),
        QStringLiteral("Nr 003 Adress : 0x030000"),
        QStringLiteral("Nr 004 Adress : 0x040000"),
        QStringLiteral("Nr 005 Adress : 0x050000"),
        QStringLiteral("Nr 006 Adress : 0x060000"),
        QStringLiteral("Nr 007 Adress : 0x070000"),
        QStringLiteral("Nr 008 Adress : 0x080000"),
        QStringLiteral("Nr 009 Adress : 0x090000"),
        QStringLiteral("Nr 010 Adress : 0x0A0000"),
        QStringLiteral("Nr 011 Adress : 0x0B0000"),
        QStringLiteral("Nr 012 Adress : 0x0C0000"),
        QStringLiteral("Nr 013 Adress : 0x0D0000"),
        QStringLiteral("Nr 014 Adress : 0x0E0000"),
        QStringLiteral("Nr 015 Adress : 0x0F0000"),
        QStringLiteral("Nr 016 Adress : 0x0F8000"),
        QStringLiteral("Nr 017 Adress : 0x0FA000"),
        QStringLiteral("Nr 018 Adress : 0x0FC000"),
        QStringLiteral("Nr 019 --BLOCK END------"),
        QStringLiteral("Nr 020 Adress : 0x000000"),
        QStringLiteral("Nr 021 Adress : 0x004000"),
        QStringLiteral("Nr 022 Adress : 0x006000"),
        QStringLiteral("Nr 023 Adress : 0x008000"),
        QStringLiteral("Nr 024 Adress : 0x010000"),
        QStringLiteral("Nr 025 Adress : 0x020000"),
        QStringLiteral("Nr 026 Adress : 0x030000"),
        QStringLiteral("Nr 027 Adress : 0x040000"),
        QStringLiteral("Nr 028 Adress : 0x050000"),
        QStringLiteral("Nr 029 Adress : 0x060000"),
        QStringLiteral("Nr 030 Adress : 0x070000"),
        QStringLiteral("Nr 031 Adress : 0x080000"),
        QStringLiteral("Nr 032 Adress : 0x090000"),
        QStringLiteral("Nr 033 Adress : 0x0A0000"),
        QStringLiteral("Nr 034 Adress : 0x0B0000"),
        QStringLiteral("Nr 035 Adress : 0x0C0000"),
        QStringLiteral("Nr 036 Adress : 0x0D0000"),
        QStringLiteral("Nr 037 Adress : 0x0E0000"),
        QStringLiteral("Nr 038 Adress : 0x0F0000"),
        QStringLiteral("Nr 039 --BLOCK END------"),
        QString(),
        QStringLiteral("Table entry offsets"),
        QStringLiteral("-------------------"),
        QStringLiteral(" -- Offset : 0"),
        QStringLiteral(" -- Offset : 20"),
    };
    EXPECT_EQ(reportLines(*r.f), expected);
}

// Covers rows that come from an ini file: a chip with its own layout, a gap in the section
// numbers, and an ID with more than four digits.
TEST(InternalsReport, ExampleFileAndEdgeRows)
{
    Rig r;
    // The example chip, an empty row after a gap, and entries past the counted range.
    r.writeFile(QStringLiteral("Zelno.ini"),
                "[Zelno Vostrel]\r\nActive=1\r\n"
                "[TABLE003]\r\nFlashsector001=00000\r\nFlashsector002=40000\r\nFlashsector003=80000\r\n"
                "Flashsector004=C0000\r\n"
                "[FLASH005]\r\nID=12AB\r\nTABLE=3\r\nTYPE=Example chip\r\n"
                "[FLASH007]\r\nID=123456\r\nTABLE=1\r\nTYPE=Wide\r\n");
    // Must come after the file is written, because the additional rows expected below are taken
    // from it.
    r.initTables();
    r.f->tables.sectorTable.push_back(0x12345);   // not counted, not shown
    const QStringList lines = reportLines(*r.f);
    // Skips the title and its underline and takes the seven chip rows, four built in and three
    // caused by the file.
    const QStringList chips = lines.mid(2, 7);
    // Section numbers count from 1 and rows from 0, so FLASH005 lands in Nr 004 and FLASH007 in Nr
    // 006. The missing FLASH006 leaves Nr 005 with ID 0xFFFF, offset -1 and an empty name. ID
    // 123456 is printed with its last four digits. TABLE=3 becomes offset 40, behind two layouts
    // of 20 rows each, and TABLE=1 becomes offset 0.
    EXPECT_EQ(chips, (QStringList{
                         QStringLiteral("Nr 000 ID 0x04DA Offset   0 Type [Fujitsu MBM29LV800TA]"),
                         QStringLiteral("Nr 001 ID 0x045B Offset  20 Type [Fujitsu MBM29LV800BA]"),
                         QStringLiteral("Nr 002 ID 0x01DA Offset   0 Type [AMD Am29LV800BT]"),
                         QStringLiteral("Nr 003 ID 0x015B Offset  20 Type [AMD Am29LV800BB]"),
                         QStringLiteral("Nr 004 ID 0x12AB Offset  40 Type [Example chip]"),
                         QStringLiteral("Nr 005 ID 0xFFFF Offset  -1 Type []"),
                         QStringLiteral("Nr 006 ID 0x3456 Offset   0 Type [Wide]"),
                     }));
    // value() also returns an empty string for an index past the end, so this line alone would
    // accept a report that was cut short. The size check at the end of the test closes that gap.
    EXPECT_EQ(lines.value(9), QString());
    // Twelve lines reach back to the marker of the second built-in layout: six sector rows, a
    // blank line, two heading lines and three offsets. A row for the value pushed on above would
    // shift this window and fail the comparison.
    const QStringList tail = lines.mid(lines.size() - 12);
    EXPECT_EQ(tail, (QStringList{
                        QStringLiteral("Nr 039 --BLOCK END------"),
                        QStringLiteral("Nr 040 Adress : 0x000000"),
                        QStringLiteral("Nr 041 Adress : 0x040000"),
                        QStringLiteral("Nr 042 Adress : 0x080000"),
                        QStringLiteral("Nr 043 Adress : 0x0C0000"),
                        QStringLiteral("Nr 044 --BLOCK END------"),
                        QString(),
                        QStringLiteral("Table entry offsets"),
                        QStringLiteral("-------------------"),
                        QStringLiteral(" -- Offset : 0"),
                        QStringLiteral(" -- Offset : 20"),
                        QStringLiteral(" -- Offset : 40"),
                    }));
    // Title and underline, 7 chip rows, a blank line with two heading lines, sector rows 0 to 44,
    // again three lines of heading, and 3 offsets make 63 lines.
    EXPECT_EQ(lines.size(), 2 + 7 + 3 + 45 + 3 + 3);
}

// Proves that the modal state holds exactly while the window is shown. It has to be sampled from
// inside the UI call, because the state is already back to normal when the click handler returns.
TEST(InternalsReport, ButtonShowsTheWindowModally)
{
    bool modalInside = false;
    struct Ui : FakeUi {
        Flasher *f = nullptr;
        bool *seen = nullptr;
        void showInternals() override
        {
            // The base class does the counting that internalsShown is checked against, so the
            // override must still call it.
            FakeUi::showInternals();
            *seen = f->guard.modalOpen();
        }
    };
    // The rig's own window stand-in cannot look inside; a flasher of its own can.
    Ui ui;
    ManualClock clock;
    Flasher f(ui, clock);
    // The UI needs the flasher and the flasher needs the UI, so the pointer is filled in after
    // both exist. Both pointers must be set before the click, since showInternals() follows them
    // without a null check.
    ui.f = &f;
    ui.seen = &modalInside;
    f.bt_intern_Click();
    EXPECT_EQ(ui.internalsShown, 1);
    EXPECT_TRUE(modalInside);
    // The modal state has to be released again when the window call is over.
    EXPECT_FALSE(f.guard.modalOpen());
    EXPECT_EQ(ui.repaints, 1);
}
