// Zelno.ini: the layouts and chips it adds to the built-in tables, its error reports,
// and the chips it adds being found and erased bank by bank.
#include "FlashOpsKit.h"

#include <QDir>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace zelno;
using namespace zelno::test;
using zelnosim::Call;

namespace {

// Expected log for a table file that is rejected, either as a whole or part way through. The tests
// compare it with the complete log, so a second message or a repeated one fails them too.
const QString kReadFailure = QStringLiteral("FEHLER: die INI Datei konnte nicht gelesen werden!\r\n");

// Ends each line with CR LF, the last one included, so results can be joined with + and the next
// section still starts on a line of its own.
QByteArray ini(std::initializer_list<const char *> lines)
{
    QByteArray out;
    for (const char *l : lines)
        out += QByteArray(l) + "\r\n";
    return out;
}

// Smallest useful file: one layout of four 0x40000 sectors and one chip that uses it. The
// numbering continues the built-in tables, which occupy layouts 1 and 2 and chips 1 to 4; sections
// with those numbers have no effect.
const QByteArray kExample = ini({"[Zelno Vostrel]", "Active=1",
                                 "[TABLE003]", "Flashsector001=00000", "Flashsector002=40000",
                                 "Flashsector003=80000", "Flashsector004=C0000",
                                 "[FLASH005]", "ID=12AB", "TABLE=3", "TYPE=Example chip"});

// What the file added, compactly: S sector entries from 40 on, L layout offsets,
// N names from index 4 on, R filled rows from 4 on (row=ID/offset/name), C flashIdCount.
QString added(const Flasher &f)
{
    // The built-in part is left out: two layouts of 20 entries fill sectorTable 0 to 39, and four
    // chips fill names and rows 0 to 3. Layout offsets are listed from the start, so "0,20" is the
    // state with nothing added.
    QStringList s, l, n, r;
    for (int32_t i = 40; i < f.tables.sectorTableCount; ++i)
        s << (f.tables.sectorTable[size_t(i)] == -1 ? QStringLiteral("-1") : hexAll(f.tables.sectorTable[size_t(i)]));
    for (int32_t i = 0; i < f.tables.layoutCount; ++i)
        l << QString::number(f.tables.layoutOffsets[size_t(i)]);
    for (int32_t i = 4; i < f.tables.flashNameCount; ++i)
        n << f.tables.flashNames[i];
    // Runs over the whole ID table and not just up to flashIdCount, so a row written beyond the
    // count shows up, and a gap is visible in the row numbers.
    for (int i = 4; i < flashtable::kIdRows; ++i) {
        const auto &row = f.tables.flashIdTable[size_t(i)];
        if (row != std::array<int32_t, 3>{-1, -1, -1})
            r << QStringLiteral("%1=%2/%3/%4").arg(i).arg(hexAll(row[0])).arg(row[1]).arg(row[2]);
    }
    // The counters are stored apart from the containers they describe. Checking them here makes
    // every test that calls this helper also prove that they agree.
    EXPECT_EQ(size_t(f.tables.layoutCount), f.tables.layoutOffsets.size());
    EXPECT_EQ(f.tables.flashNameCount, f.tables.flashNames.size());
    return QStringLiteral("S:%1 L:%2 N:%3 R:%4 C:%5")
        .arg(s.join(QLatin1Char(',')), l.join(QLatin1Char(',')), n.join(QLatin1Char(',')), r.join(QLatin1Char(',')))
        .arg(f.tables.flashIdCount);
}

// What added() returns when the file contributed nothing: no new sectors, names or rows, the two
// built-in layouts and four chip rows.
const QString kBuiltIn = QStringLiteral("S: L:0,20 N: R: C:4");

// The path has to be passed with the system's own separators, because that is how the report
// prints it.
QString risingReport(const QString &path, const char *section, const char *key)
{
    return QStringLiteral("FEHLER in der Tabellendefinition: \r\nDatei  : ") + path
           + QStringLiteral("\r\nBereich: ") + QLatin1String(section) + QStringLiteral("\r\nKey    : ")
           + QLatin1String(key) + QStringLiteral("\r\n>> Wert ist kleiner oder gleich dem Vorgängerwert! <<<\r\n");
}

} // namespace

TEST(FlashTableFile, ExampleFileGivesTheListedValues)
{
    Rig r;
    r.writeFile(QStringLiteral("Zelno.ini"), kExample);
    r.initTables();
    const Flasher &f = *r.f;
    // 40 built-in entries, four sector starts and the -1 end marker make 45.
    EXPECT_EQ(f.tables.sectorTableCount, 45);
    EXPECT_EQ(std::vector<int32_t>(f.tables.sectorTable.begin() + 40, f.tables.sectorTable.begin() + 45),
              (std::vector<int32_t>{0x00000, 0x40000, 0x80000, 0xC0000, -1}));
    EXPECT_EQ(f.tables.layoutOffsets, (std::vector<int32_t>{0, 20, 40}));
    EXPECT_EQ(f.tables.layoutCount, 3);
    EXPECT_EQ(f.tables.flashNames.value(4), QStringLiteral("Example chip"));
    EXPECT_EQ(f.tables.flashNameCount, 5);
    // A row holds the ID, the offset of the layout in sectorTable and the index of the name.
    // TABLE=3 is therefore stored as 40, the start of the third layout, and not as 3.
    EXPECT_EQ(f.tables.flashIdTable[4], (std::array<int32_t, 3>{0x12AB, 40, 4}));
    EXPECT_EQ(f.tables.flashIdCount, 5);
    // The built-in tables are untouched and nothing is logged.
    EXPECT_EQ(f.tables.flashIdTable[3], (std::array<int32_t, 3>{0x015B, 20, 3}));
    EXPECT_EQ(f.tables.sectorTable[39], -1);
    EXPECT_EQ(r.log(), QString());
}

// Each case compares the entire added state and the entire log, so side effects outside the case's
// subject are caught as well.
TEST(FlashTableFile, TableOfFiles)
{
    struct Case {
        const char *what;
        QByteArray file;   // empty = no file
        QString tables;
        const char *log;   // "R" = read failure, "" = nothing
    };
    const QByteArray on = ini({"[Zelno Vostrel]", "Active=1"});
    // TABLE counts the layouts actually loaded, not section numbers: with [TABLE003] lacking its
    // first key, [TABLE004] becomes layout 3. A skipped chip uses up no name, but rows follow the
    // section number: FLASH008 after a skipped FLASH006 gets row 7 and name 5, and the count is 8.
    // Numbers are read up to the first unsuitable character, so "3rd" is 3 and "x12" as an ID is
    // 0. A value above 7FFFFFFF stops the reading: chips or layouts finished before it stay, and a
    // layout broken off leaves its offset but no counted sectors.
    const Case cases[] = {
        {"no file", QByteArray(), kBuiltIn, ""},
        {"no switch section", ini({"[TABLE003]", "Flashsector001=0", "Flashsector002=-1"}), kBuiltIn, ""},
        {"switched off", ini({"[Zelno Vostrel]", "Active=0", "[TABLE003]", "Flashsector001=0"}), kBuiltIn, ""},
        {"switch not exactly 1", ini({"[Zelno Vostrel]", "Active=01", "[TABLE003]", "Flashsector001=0"}), kBuiltIn, ""},
        {"names in any letter case, blanks ignored",
         ini({"[zelno vostrel]", " active = 1 ", "[table003]", "flashsector001 = 0", "FLASHSECTOR002=8000",
              "[flash005]", "id=abcd", "table=3", "type= Lower "}),
         QStringLiteral("S:0,8000,-1 L:0,20,40 N:Lower R:4=ABCD/40/4 C:5"), ""},
        {"one sector: start and end marker", on + ini({"[TABLE003]", "Flashsector001=10000", "Flashsector002=-1"}),
         QStringLiteral("S:10000,-1 L:0,20,40 N: R: C:4"), ""},
        {"section without its first key is no layout",
         on + ini({"[TABLE003]", "Flashsector002=10000", "[TABLE004]", "Flashsector001=0", "Flashsector002=80000",
                   "[FLASH005]", "ID=1", "TABLE=3", "TYPE=On four"}),
         QStringLiteral("S:0,80000,-1 L:0,20,40 N:On four R:4=1/40/4 C:5"), ""},
        {"built-in numbers have no effect",
         on + ini({"[TABLE001]", "Flashsector001=0", "[TABLE002]", "Flashsector001=0", "[FLASH001]", "ID=1",
                   "TABLE=1", "TYPE=a", "[FLASH004]", "ID=4", "TABLE=1", "TYPE=d"}),
         kBuiltIn, ""},
        {"chip on layout 2 and a built-in ID",
         on + ini({"[FLASH005]", "ID=77", "TABLE=2", "TYPE=Bottom", "[FLASH006]", "ID=015B", "TABLE=1", "TYPE=Twin"}),
         QStringLiteral("S: L:0,20 N:Bottom,Twin R:4=77/20/4,5=15B/0/5 C:6"), ""},
        {"bad layout numbers are skipped silently",
         on + ini({"[FLASH005]", "ID=1", "TABLE=0", "TYPE=a", "[FLASH006]", "ID=2", "TABLE=-1", "TYPE=b",
                   "[FLASH007]", "ID=3", "TABLE=-2", "TYPE=c", "[FLASH008]", "ID=4", "TABLE=abc", "TYPE=d",
                   "[FLASH009]", "ID=5", "TABLE=3", "TYPE=e", "[FLASH010]", "ID=6",
                   "TABLE=99999999999999999999999", "TYPE=f"}),
         kBuiltIn, ""},
        {"chip with a key missing", on + ini({"[FLASH005]", "ID=1", "TABLE=1", "[FLASH006]", "TABLE=1", "TYPE=b",
                                              "[FLASH007]", "ID=-1", "TABLE=1", "TYPE=c"}),
         kBuiltIn, ""},
        {"number conversions",
         on + ini({"[TABLE003]", "Flashsector001=0000000000000000000000000010", "Flashsector002=abCD zz",
                   "Flashsector003=7FFFFFFF", "[FLASH005]", "ID=x12", "TABLE=3rd", "TYPE="}),
         QStringLiteral("S:10,ABCD,7FFFFFFF,-1 L:0,20,40 N: R:4=0/40/4 C:5"), ""},
        {"gap in the chip sections: the count covers the last chip",
         on + ini({"[FLASH005]", "ID=1111", "TABLE=1", "TYPE=a", "[FLASH006]", "ID=2222", "TABLE=9", "TYPE=skipped",
                   "[FLASH008]", "ID=3333", "TABLE=2", "TYPE=c"}),
         QStringLiteral("S: L:0,20 N:a,c R:4=1111/0/4,7=3333/20/5 C:8"), ""},
        {"address too large while reading layouts",
         on + ini({"[TABLE003]", "Flashsector001=0", "Flashsector002=80000000", "[TABLE004]", "Flashsector001=0",
                   "[FLASH005]", "ID=1", "TABLE=1", "TYPE=never read"}),
         QStringLiteral("S: L:0,20,40 N: R: C:4"), "R"},
        {"long digit string", on + ini({"[TABLE003]", "Flashsector001=FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"}),
         QStringLiteral("S: L:0,20,40 N: R: C:4"), "R"},
        {"ID too large while reading chips",
         on + ini({"[FLASH005]", "ID=1", "TABLE=1", "TYPE=a", "[FLASH006]", "ID=80000000", "TABLE=1", "TYPE=b",
                   "[FLASH007]", "ID=3", "TABLE=1", "TYPE=c"}),
         QStringLiteral("S: L:0,20 N:a R:4=1/0/4 C:5"), "R"},
    };
    // A new Rig per case, since the tables one file adds must not be carried into the next.
    for (const Case &c : cases) {
        Rig r;
        if (!c.file.isEmpty())
            r.writeFile(QStringLiteral("Zelno.ini"), c.file);
        r.initTables();
        EXPECT_EQ(added(*r.f), c.tables) << c.what;
        // For "" the first character is the terminating zero, which selects the empty log.
        EXPECT_EQ(r.log(), *c.log == 'R' ? kReadFailure : QString()) << c.what;
        // Only the log grows.
        EXPECT_EQ(r.status(), QStringLiteral("idle")) << c.what;
    }
}

// A start that does not rise is reported but still stored, and reading goes on. The comparison
// begins anew in each layout: the 0 that opens TABLE004 follows 30000 without a report, while the
// second 0 gets one.
TEST(FlashTableFile, RisingOrderReportsAndKeepsTheAddress)
{
    Rig r;
    QString path = r.writeFile(QStringLiteral("Zelno.ini"),
                                     ini({"[Zelno Vostrel]", "Active=1", "[TABLE003]", "Flashsector001=10000",
                                          "Flashsector002=20000", "Flashsector003=20000", "Flashsector004=8000",
                                          "Flashsector005=30000", "[TABLE004]", "Flashsector001=0",
                                          "Flashsector002=0"}));
    r.initTables();
    // The first layout takes five starts and a marker, entries 40 to 45, so the next one begins at
    // 46.
    EXPECT_EQ(added(*r.f), QStringLiteral("S:10000,20000,20000,8000,30000,-1,0,0,-1 L:0,20,40,46 N: R: C:4"));
    path = QDir::toNativeSeparators(path);   // the report names the file as the system writes it
    EXPECT_EQ(r.log(), risingReport(path, "TABLE003", "Flashsector003") + risingReport(path, "TABLE003", "Flashsector004")
                           + risingReport(path, "TABLE004", "Flashsector002"));
    EXPECT_EQ(r.status(), QStringLiteral("idle"));
}

// A layout holds at most 99 starts, which leaves the hundredth entry for the marker. Without the
// marker, a walk through this layout would run on into the one stored behind it.
TEST(FlashTableFile, FullLayoutStillGetsItsEndMarker)
{
    QByteArray file = ini({"[Zelno Vostrel]", "Active=1", "[TABLE003]"});
    // The key number is padded to three digits, as in Flashsector001, and the address is k *
    // 0x1000, so a stored value tells which key it came from.
    for (int k = 1; k <= 100; ++k)   // Flashsector100 is past the limit and never read
        file += QStringLiteral("Flashsector%1=%2\r\n").arg(k, 3, 10, QLatin1Char('0')).arg(hexAll(k * 0x1000)).toLatin1();
    file += ini({"[TABLE004]", "Flashsector001=0", "Flashsector002=80000"});
    Rig r;
    r.writeFile(QStringLiteral("Zelno.ini"), file);
    r.initTables();
    const Flasher &f = *r.f;
    EXPECT_EQ(f.tables.sectorTable[40 + 98], 99 * 0x1000);
    EXPECT_EQ(f.tables.sectorTable[40 + 99], -1);
    // The full layout covers entries 40 to 139, hence 140 for the next. Its two starts and marker
    // end at 142, which gives the count of 143.
    EXPECT_EQ(f.tables.layoutOffsets, (std::vector<int32_t>{0, 20, 40, 140}));
    EXPECT_EQ(f.tables.sectorTableCount, 143);
    EXPECT_EQ(r.log(), QString());
}

TEST(FlashTableFile, FileOverOneMebibyteIsRefused)
{
    Rig r;
    QByteArray file = kExample;
    // The padding follows a valid example, so the size alone causes the refusal, and the sections
    // ahead of the padding must not be taken over either.
    file += QByteArray(1024 * 1024, ';');
    r.writeFile(QStringLiteral("Zelno.ini"), file);
    r.initTables();
    EXPECT_EQ(added(*r.f), kBuiltIn);
    EXPECT_EQ(r.log(), kReadFailure);
}

// Searches by ID across built-in and file rows. The layout expected is an offset into sectorTable,
// and the type is an index into the names.
TEST(FlashTableFile, FileChipsAreFoundByTheIdRead)
{
    struct Case {
        const char *what;
        uint8_t manufacturer, device;
        int32_t result, layout, type;
    };
    // FLASH005 and FLASH008 with a gap between them, FLASH009 repeats a built-in ID.
    const QByteArray file = kExample + ini({"[FLASH008]", "ID=3456", "TABLE=2", "TYPE=After the gap",
                                            "[FLASH009]", "ID=015B", "TABLE=3", "TYPE=Twin"});
    // The file fills rows 4, 7 and 8 with names 4, 5 and 6. ID 015B stands in rows 3 and 8, and
    // type 3 shows that the lower row wins. The answer FF FF makes 0xFFFF, which differs from the
    // -1 kept in empty rows, so the gap at rows 5 and 6 is not taken for a chip.
    const Case cases[] = {
        {"first file chip", 0x12, 0xAB, 0x12AB, 40, 4},
        {"chip after the gap", 0x34, 0x56, 0x3456, 20, 5},
        {"built-in row comes first", 0x01, 0x5B, 0x015B, 20, 3},
        {"erased answer matches no empty row", 0xFF, 0xFF, -1, -1, -1},
    };
    for (const Case &c : cases) {
        zelnosim::Settings s;
        s.manufacturer = c.manufacturer;
        s.device = c.device;
        s.bootLayout = 0;
        Rig r(s);
        r.writeFile(QStringLiteral("Zelno.ini"), file);
        r.initTables();
        // The last chip is in row 8, so the count must be 9. With a count of filled rows, 7, the
        // search would end before FLASH009.
        ASSERT_EQ(r.f->tables.flashIdCount, 9) << c.what;
        // Cleared first, so that a type found afterwards comes from this call.
        r.f->flashType = -1;
        EXPECT_EQ(r.f->readFlashID(), c.result) << c.what;
        EXPECT_EQ(r.f->flashLayout, c.layout) << c.what;
        EXPECT_EQ(r.f->flashType, c.type) << c.what;
    }
}

// The file's layout and the simulated chip's real sectors differ on purpose, which shows which of
// the two the erase follows.
TEST(FlashTableFile, BankEraseWalksTheFileLayout)
{
    zelnosim::Settings s;
    s.manufacturer = 0x12;
    s.device = 0xAB;
    s.bootLayout = 0;   // the chip itself has 64 KB sectors there
    Rig r(s);
    r.writeFile(QStringLiteral("Zelno.ini"), kExample);
    r.startUp();
    // Zeros make erased bytes, which read 0xFF, stand out. This comes after the start-up and
    // before the trace, so the erase is the only thing measured.
    std::fill(r.board.memory().begin(), r.board.memory().end(), 0x00);
    r.selectBank(4);   // "256kb Bank (Block 2)"
    // Guards the index: the expected addresses hold only if entry 4 is the block from 0x40000 to
    // 0x7FFFF.
    ASSERT_EQ(r.f->ctl.value(Ctl::ComboBank).items.value(4), QStringLiteral("256kb Bank (Block 2)"));
    r.board.setTracing(true);
    r.f->erase_Click();
    // The file's layout has one sector for the whole block: one sector erase at 0x40000,
    // where the built-in layout would have erased four.
    EXPECT_EQ(sectorErases(r.board.trace()), std::vector<int32_t>{0x40000});
    EXPECT_EQ(r.f->flashLayout, 40);
    const auto &m = r.board.memory();
    // The bytes on both sides of each edge show what the single command did. The chip clears its
    // own 64 KB sector, 0x40000 to 0x4FFFF, and the rest of the block keeps its zeros.
    EXPECT_EQ(m[0x3FFFF], 0x00);
    EXPECT_EQ(m[0x40000], 0xFF);
    EXPECT_EQ(m[0x4FFFF], 0xFF);
    EXPECT_EQ(m[0x50000], 0x00);
    // The run counts as done once the sectors listed in the layout are erased, even though 0x50000
    // still holds 0x00.
    EXPECT_TRUE(r.log().contains(QStringLiteral("Erasing Done within "))) << r.log().toStdString();
}
