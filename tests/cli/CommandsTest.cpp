// The zelno program against the simulated board library: exit statuses, the driver
// start, the search, probe, chips, the bank from the switches, read, verify, blank and
// erase, and the JSON object.
#include "CliRig.h"
#include "Portable.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>

using namespace clitest;

namespace {

// Words are cut at spaces with no quoting, so an argument that itself holds a space cannot be
// written this way. "read out.bin --json" gives three words, and doubled spaces give no empty
// ones.
QStringList args(const char *text)
{
    return QString::fromUtf8(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// One chip and the sector table it refers to: TABLE=3 leads to [TABLE003], whose five entries are
// sector start addresses. Numbers here are hexadecimal without a prefix, so ID=2233 is listed as
// 0x2233 and 30000 as 0x30000. The chips test appends a further table to this text.
const QByteArray kIni = "[Zelno Vostrel]\r\nActive=1\r\n"
                        "[TABLE003]\r\nFlashsector001=00000\r\nFlashsector002=30000\r\nFlashsector003=50000\r\n"
                        "Flashsector004=80000\r\nFlashsector005=C0000\r\n"
                        "[FLASH005]\r\nID=2233\r\nTABLE=3\r\nTYPE=Wide Sector Chip\r\n";

TEST(Commands, HelpAndVersion)
{
    Rig r;
    const CliRun v = r.run({QStringLiteral("--version")});
    EXPECT_EQ(v.exit, 0);
    // Only the shape of the version is checked, three numbers joined by dots, so a new release
    // needs no change here.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^zelno \\d+\\.\\d+\\.\\d+\\n$")).match(v.out).hasMatch()) << v.out.toStdString();

    const CliRun h = r.run({QStringLiteral("--help")});
    EXPECT_EQ(h.exit, 0);
    for (const char *word : {"probe", "read FILE", "write FILE", "verify FILE", "blank", "erase", "chips", "--bank",
                             "--port", "--wait", "--format", "--full", "--no-verify", "--max-diffs", "--repeat",
                             "--json", "--quiet", "130 interrupted", "Zelno.ini"})
        EXPECT_TRUE(h.out.contains(QLatin1String(word))) << word;
    // The library's file name differs between platforms, so it comes from the same helper that the
    // load tests use.
    EXPECT_TRUE(h.out.contains(libraryFile()));
    EXPECT_TRUE(h.out.contains(QDir::toNativeSeparators(QFileInfo(r.program).absolutePath())))
        << "names the program folder";
}

// Every way to fail before or during the search, with its exit status; the driver is
// shut down whenever it was started.
TEST(Commands, ExitStatusOfTheDriverStartAndTheSearch)
{
    // One run of zelno: `args` is split into words, `env` holds the simulator's settings for this
    // run alone, `error` is looked for anywhere in stderr, and `shutDown` tells whether the
    // board's counters must exist afterwards.
    struct Case {
        const char *name;
        const char *args;
        std::vector<std::pair<const char *, const char *>> env;
        int exit;
        const char *error;
        bool shutDown;
    };
    // Rows that expect no board use --wait 0, so they end after one look instead of waiting.
    // Without ZELNO_SIM_PORT the simulated board sits on 0x378, which is why asking only 0x278
    // fails. The two ZELNO_SIM_INIT_FAILS rows, 3 and 4, stand on either side of the limit of
    // attempts.
    const Case cases[] = {
        {"board found", "probe", {}, 0, "", true},
        {"no board, one look", "probe --wait 0", {{"ZELNO_SIM_PORT", "0"}}, 3, "no board answered on 0x378 or 0x278", true},
        {"only the other port is asked", "probe --wait 0 --port 0x278", {}, 3, "no board answered on 0x278", true},
        {"board on the second port", "probe --port 0x278 --wait 0", {{"ZELNO_SIM_PORT", "278"}}, 0, "", true},
        {"wrong driver version", "probe", {{"ZELNO_SIM_DRVVER", "219"}}, 4, "wrong board driver version 219", true},
        {"initialised at the last of five attempts", "probe", {{"ZELNO_SIM_INIT_FAILS", "3"}}, 0, "", true},
        {"five attempts used up", "probe", {{"ZELNO_SIM_INIT_FAILS", "4"}}, 4, "could not be initialised", true},
        {"usage error: nothing loaded", "probe --bogus", {}, 2, "unknown option --bogus", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each row keeps the settings and the counters file of one case out of the
        // next; a leftover file would make the shutdown check below pass wrongly.
        Rig r;
        for (const auto &[k, v] : c.env)
            r.set(k, QString::fromLatin1(v));
        const CliRun run = r.run(args(c.args));
        EXPECT_EQ(run.exit, c.exit) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QLatin1String(c.error))) << run.err.toStdString();
        // The counters appear only when ShutdownZelno was called, so an empty map means that the
        // call never came. The check works both ways: a failed start must still shut down, and a
        // usage error must not have started the driver.
        EXPECT_EQ(!r.stats().empty(), c.shutDown) << "ShutdownZelno once the driver was started";
        if (c.exit == 2)
            EXPECT_TRUE(run.err.contains(QLatin1String("--help")));
    }
}

TEST(Commands, WaitIsBoundedAndNoLibraryIsExit4)
{
    Rig r;
    r.set("ZELNO_SIM_PORT", QStringLiteral("0"));
    // The time taken includes starting the process, so it cannot fall below the 1.2 seconds asked
    // for. The upper limit is wide to leave room for a slow machine while still catching a wait
    // that ignores its bound.
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(r.run(args("blank --wait 1.2")).exit, 3);
    EXPECT_GE(t.elapsed(), 1200);
    EXPECT_LT(t.elapsed(), 6000);

    // zelno alone in its folder: the library it looked for is named.
    Rig alone;
    alone.ownFolder(QByteArray(), false);
    const CliRun run = alone.run(args("probe --json"));
    EXPECT_EQ(run.exit, 4);
    // Built from the program's own folder with the platform's separators, because the message is
    // compared as text and Windows shows backslashes.
    const QString expected =
        QDir::toNativeSeparators(QFileInfo(alone.program).absolutePath() + QLatin1Char('/') + libraryFile());
    EXPECT_TRUE(run.err.contains(QStringLiteral("zelno: Board library: cannot load ") + expected +
                                 QStringLiteral(": file not found")))
        << run.err.toStdString();
    // The loader's own reason may carry the path as well; the user should still see it a single
    // time.
    EXPECT_EQ(run.err.count(expected), 1) << "the library named once: " << run.err.toStdString();
    // The default of true makes a missing "ok", or output that is not one JSON object, fail the
    // check instead of passing for false.
    EXPECT_FALSE(run.json().value(QStringLiteral("ok")).toBool(true));
    EXPECT_TRUE(run.json().value(QStringLiteral("error")).toString().contains(expected));
}

// A board library of the other word size: the plain sentence, then the loader's reason.
TEST(Commands, LibraryOfTheOtherWordSizeIsExit4InPlainWords)
{
    Rig r;
    // Copying zelno without its library leaves the library's place in the folder free for the file
    // written below.
    r.ownFolder(QByteArray(), false);
    const QString lib = QDir::toNativeSeparators(QFileInfo(r.program).absolutePath() + QLatin1Char('/') + libraryFile());
    const QByteArray head = QByteArray::fromStdString(testkit::otherWordSizeLibrary(true));
    {
        // The inner block closes the file, which flushes it, before zelno tries to load it.
        QFile f(lib);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(head);
    }
    const CliRun run = r.run(args("probe"));
    EXPECT_EQ(run.exit, 4);
    // The word size of this test stands in for that of zelno, so both have to be built for the
    // same one. In a 64-bit build `other` is 32 and `own` is 64.
    const QString other = sizeof(void *) == 8 ? QStringLiteral("32") : QStringLiteral("64");
    const QString own = sizeof(void *) == 8 ? QStringLiteral("64") : QStringLiteral("32");
    const QString sentence = QStringLiteral("zelno: Board library: ") + lib + QStringLiteral(" is a ") + other +
                             QStringLiteral("-bit library and this program is ") + own + QStringLiteral("-bit; use a ") +
                             other + QStringLiteral("-bit build of the program (see ") +
                             QLatin1String(testkit::realBoardGuide()) + QStringLiteral("): ");
    // Only the beginning is compared, since the loader's reason after the last colon is worded by
    // the operating system.
    EXPECT_TRUE(run.err.startsWith(sentence)) << run.err.toStdString();
#ifndef _WIN32
    // The ELF loader names the class of the file it found, so a 64-bit program reports ELFCLASS32.
    EXPECT_TRUE(run.err.contains(QStringLiteral("ELFCLASS") + other)) << run.err.toStdString();
#endif
}

TEST(Commands, ProbeTellsTheBoardAndTheChip)
{
    Rig r;
    const CliRun text = r.run(args("probe"));
    ASSERT_EQ(text.exit, 0) << text.err.toStdString();
    // The runs of spaces are part of what is checked, so a change of column width in the text
    // output fails here.
    for (const char *line : {"port               0x378", "driver version     220", "hardware revision  8",
                             "switch value       2", "chip ID            0x015B", "chip name          AMD Am29LV800BB",
                             "sector layout      19 sectors", "  0x04000    8 KiB", "  0xF0000   64 KiB"})
        EXPECT_TRUE(text.out.contains(QLatin1String(line))) << line << "\n" << text.out.toStdString();

    const QJsonObject j = r.run(args("probe --json")).json();
    EXPECT_EQ(j.value(QStringLiteral("command")).toString(), QStringLiteral("probe"));
    EXPECT_TRUE(j.value(QStringLiteral("ok")).toBool());
    EXPECT_EQ(j.value(QStringLiteral("port")).toString(), QStringLiteral("0x378"));
    // Indexing a missing object gives an undefined value and then an empty string, so a lost
    // "chip" shows up as a failed comparison, not a crash.
    EXPECT_EQ(j[QStringLiteral("chip")][QStringLiteral("id")].toString(), QStringLiteral("0x015B"));
    EXPECT_EQ(j[QStringLiteral("chip")][QStringLiteral("name")].toString(), QStringLiteral("AMD Am29LV800BB"));
    EXPECT_EQ(j.value(QStringLiteral("driver_version")).toInt(), 220);
    EXPECT_EQ(j.value(QStringLiteral("hardware_revision")).toInt(), 8);
    EXPECT_EQ(j.value(QStringLiteral("switches")).toInt(), 2);
    const QJsonArray sectors = j.value(QStringLiteral("sectors")).toArray();
    // This has to stop the test on a mismatch, because the lines below index into the array.
    ASSERT_EQ(sectors.size(), 19);
    EXPECT_EQ(sectors[1][QStringLiteral("address")].toString(), QStringLiteral("0x04000"));
    EXPECT_EQ(sectors[1][QStringLiteral("length")].toInt(), 0x2000);
    // A missing key is undefined, not null, so this also demands that "error" is present on
    // success.
    EXPECT_TRUE(j.value(QStringLiteral("error")).isNull());

    // An unknown chip: no name, no layout, and the whole chip as its bank.
    Rig u;
    u.set("ZELNO_SIM_CHIP", QStringLiteral("1234"));
    // With a known chip this value selects 256K-1, as the table of the next test shows. Setting it
    // here proves that the unknown chip, not the switches, leads to the whole chip.
    u.set("ZELNO_SIM_HWVER", QStringLiteral("0C"));
    const QJsonObject uj = u.run(args("probe --json")).json();
    EXPECT_TRUE(uj.value(QStringLiteral("ok")).toBool());
    EXPECT_EQ(uj[QStringLiteral("chip")][QStringLiteral("id")].toString(), QStringLiteral("0x1234"));
    EXPECT_TRUE(uj[QStringLiteral("chip")][QStringLiteral("name")].isNull());
    EXPECT_TRUE(uj.value(QStringLiteral("sectors")).isNull());
    EXPECT_EQ(uj[QStringLiteral("bank")][QStringLiteral("name")].toString(), QStringLiteral("1M"));
}

// No --bank is given, so the bank comes from the board's hardware value and the chip ID. Both the
// name in the JSON and the size of the file read are checked, as either could be wrong alone.
TEST(Commands, DefaultBankIsWhatTheSwitchesSelect)
{
    struct Case {
        const char *hw;
        const char *chip;
        const char *bank;
        int length;
    };
    // The hardware value is hexadecimal. 08 and 09 select the halves of the chip, 0C and 0F its
    // first and last quarter, and 0A all of it. 04 has the same low bits as 0C but lacks the 8, so
    // it gives 1M instead of 256K-1.
    const Case cases[] = {
        {"0A", "015B", "1M", 0x100000},      {"0C", "015B", "256K-1", 0x40000}, {"08", "015B", "512K-1", 0x80000},
        {"09", "01DA", "512K-2", 0x80000},   {"0F", "04DA", "256K-4", 0x40000},
        {"04", "015B", "1M", 0x100000},      // before revision 8: the whole chip
        {"0C", "1234", "1M", 0x100000},      // unknown chip: the whole chip
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.hw) + " " + c.chip);
        Rig r;
        r.set("ZELNO_SIM_HWVER", QLatin1String(c.hw));
        r.set("ZELNO_SIM_CHIP", QLatin1String(c.chip));
        const CliRun run = r.run(args("read out.bin --json"));
        ASSERT_EQ(run.exit, 0) << run.err.toStdString();
        EXPECT_EQ(run.json()[QStringLiteral("bank")].toObject()[QStringLiteral("name")].toString(), QLatin1String(c.bank));
        // A file that does not exist has size 0, so this fails too when nothing was written.
        EXPECT_EQ(QFileInfo(r.path(QStringLiteral("out.bin"))).size(), c.length);
    }
}

TEST(Commands, ChipsListsBuiltInAndIniChipsWithoutABoard)
{
    Rig r;
    // The added table falls from 8000 to 4000 and must draw a complaint. No chip refers to it, and
    // the good chip from the same file must still be listed.
    r.ownFolder(kIni + "[TABLE004]\r\nFlashsector001=0\r\nFlashsector002=8000\r\nFlashsector003=4000\r\n");
    r.set("ZELNO_SIM_PORT", QStringLiteral("0"));
    const CliRun text = r.run(args("chips"));
    ASSERT_EQ(text.exit, 0) << text.err.toStdString();
    EXPECT_TRUE(text.out.contains(QLatin1String("0x015B  built-in        19  AMD Am29LV800BB")));
    EXPECT_TRUE(text.out.contains(QLatin1String("0x2233  Zelno.ini        5  Wide Sector Chip")));
    EXPECT_TRUE(text.out.contains(QLatin1String("0x00000 0x30000 0x50000 0x80000 0xC0000")));
    // The file's complaint about the falling sector goes to stderr.
    EXPECT_TRUE(text.err.contains(QLatin1String("Zelno.ini: "))) << text.err.toStdString();
    // Empty counters show that the driver was not started and shut down, even though the command
    // succeeded.
    EXPECT_TRUE(r.stats().empty()) << "no board needed";

    const QJsonArray chips = r.run(args("chips --json")).json().value(QStringLiteral("chips")).toArray();
    ASSERT_EQ(chips.size(), 5);
    // The chip from the ini file is the last of the five, after the built-in ones.
    EXPECT_EQ(chips[4][QStringLiteral("id")].toString(), QStringLiteral("0x2233"));
    EXPECT_EQ(chips[4][QStringLiteral("source")].toString(), QStringLiteral("Zelno.ini"));
    EXPECT_EQ(chips[4][QStringLiteral("sectors")].toArray().size(), 5);
}

TEST(Commands, BlankAndVerifyListChipAddressesAndCountThemAll)
{
    Rig r;
    std::vector<uint8_t> chip(0x100000, 0xFF);
    // The bank 256K-3 covers 0x80000 to 0xBFFFF, so the list includes its first and last byte and
    // the first byte past its end.
    const uint32_t dirty[] = {0x80000, 0x80001, 0x9ABCD, 0xBFFFF, 0xC0000};   // the last is outside 256K-3
    for (uint32_t a : dirty)
        chip[a] = 0x12;
    r.setChip(chip);

    // Four bytes are dirty inside the bank but only three may be listed: --max-diffs shortens the
    // list and leaves the count alone.
    const CliRun blank = r.run(args("blank --bank 256K-3 --json --max-diffs 3"));
    EXPECT_EQ(blank.exit, 1);
    const QJsonObject b = blank.json();
    EXPECT_FALSE(b.value(QStringLiteral("ok")).toBool());
    EXPECT_EQ(b.value(QStringLiteral("diff_count")).toInt(), 4);
    const QJsonArray listed = b.value(QStringLiteral("diffs")).toArray();
    ASSERT_EQ(listed.size(), 3);
    // Differences come in rising order and as chip addresses: the third is 0x9ABCD, not the offset
    // 0x1ABCD within the bank.
    EXPECT_EQ(listed[2][QStringLiteral("address")].toString(), QStringLiteral("0x9ABCD"));
    EXPECT_EQ(listed[2][QStringLiteral("expected")].toString(), QStringLiteral("0xFF"));
    EXPECT_EQ(listed[2][QStringLiteral("actual")].toString(), QStringLiteral("0x12"));
    EXPECT_FALSE(b.value(QStringLiteral("error")).toString().isEmpty());
    // The byte at 0xC0000 makes this bank dirty, while 256K-2 just below the dirty range is blank.
    EXPECT_EQ(r.run(args("blank --bank 256K-4")).exit, 1);
    EXPECT_EQ(r.run(args("blank --bank 256K-2")).exit, 0);

    // Verify against a file that differs in three bytes of the bank.
    std::vector<uint8_t> file(chip.begin() + 0x80000, chip.begin() + 0xC0000);
    // Offset 0 of the file is chip address 0x80000, so this byte is reported at 0x81000. The last
    // change is the reverse case: the file has 0xFF where the chip holds 0x12.
    file[0x1000] = 0x00;
    file[0x2000] = 0x34;
    file[0x3FFFF] = 0xFF;
    r.writeFile(QStringLiteral("bank.bin"), asBytes(file));
    const CliRun verify = r.run(args("verify bank.bin --bank 256K-3"));
    EXPECT_EQ(verify.exit, 1);
    EXPECT_TRUE(verify.out.contains(QLatin1String("0x81000  expected 0x00  read 0xFF")));
    EXPECT_TRUE(verify.out.contains(QLatin1String("0x82000  expected 0x34  read 0xFF")));
    EXPECT_TRUE(verify.out.contains(QLatin1String("0xBFFFF  expected 0xFF  read 0x12")));
    // The summary goes to stderr and the single differences to stdout, which is what lets --quiet
    // drop the list and keep the error.
    EXPECT_TRUE(verify.err.contains(QLatin1String("3 bytes differ, the first at 0x81000"))) << verify.err.toStdString();
    // Quiet: the error only.
    const CliRun quiet = r.run(args("verify bank.bin --bank 256K-3 --quiet"));
    EXPECT_EQ(quiet.exit, 1);
    EXPECT_TRUE(quiet.out.isEmpty());
    EXPECT_FALSE(quiet.err.isEmpty());

    std::copy(chip.begin() + 0x80000, chip.begin() + 0xC0000, file.begin());
    r.writeFile(QStringLiteral("bank.bin"), asBytes(file));
    const CliRun same = r.run(args("verify bank.bin --bank 256K-3 --json"));
    EXPECT_EQ(same.exit, 0) << same.err.toStdString();
    EXPECT_EQ(same.json().value(QStringLiteral("diff_count")).toInt(), 0);
    EXPECT_EQ(same.json().value(QStringLiteral("diffs")).toArray().size(), 0);
}

// Reads fail now and then: a byte that reads right again is no difference.
TEST(Commands, VerifyReadsADifferingAddressAgain)
{
    Rig r;
    const std::vector<uint8_t> chip = randomBytes(0x100000, 7);
    r.setChip(chip);
    r.writeFile(QStringLiteral("all.bin"), asBytes(chip));
    // Chip and file are already identical, so a difference could only come from the read faults
    // switched on here.
    r.set("ZELNO_SIM_READ_FAILS", QStringLiteral("6:5A"));
    const CliRun run = r.run(args("verify all.bin"));
    EXPECT_EQ(run.exit, 0) << run.out.toStdString() << run.err.toStdString();
}

TEST(Commands, EraseTheChipOrTheBanksSectors)
{
    Rig r;
    // Random contents make an erase outside the bank visible, which a blank chip would hide.
    const std::vector<uint8_t> before = randomBytes(0x100000, 3);
    r.setChip(before);
    const CliRun bank = r.run(args("erase --bank 256K-2 --json"));
    ASSERT_EQ(bank.exit, 0) << bank.err.toStdString();
    QStringList erased;
    for (const QJsonValue &v : bank.json().value(QStringLiteral("erased_sectors")).toArray())
        erased << v.toString();
    // 256K-2 covers 0x40000 to 0x7FFFF, which is four sectors of 64 KiB.
    EXPECT_EQ(erased.join(' '), QStringLiteral("0x40000 0x50000 0x60000 0x70000"));
    EXPECT_FALSE(bank.json().value(QStringLiteral("chip_erased")).toBool());
    const auto after = r.chip();
    EXPECT_TRUE(std::all_of(after.begin() + 0x40000, after.begin() + 0x80000, [](uint8_t b) { return b == 0xFF; }));
    EXPECT_TRUE(std::equal(after.begin(), after.begin() + 0x40000, before.begin()));
    EXPECT_TRUE(std::equal(after.begin() + 0x80000, after.end(), before.begin() + 0x80000));
    // The board's own counters back up what the JSON claims, and the zero below shows that no byte
    // was programmed to get the erased state.
    EXPECT_EQ(r.stats()[QStringLiteral("erased_sectors")], QStringLiteral("0x40000,0x50000,0x60000,0x70000"));
    EXPECT_EQ(r.stats()[QStringLiteral("programmed_bytes")], QStringLiteral("0"));

    // Naming the whole chip must use the single chip erase, not one erase for each sector. The
    // counters cover the latest run alone, so sector_erases is 0 despite the bank erase before.
    const CliRun chip = r.run(args("erase --bank 1M --json"));
    ASSERT_EQ(chip.exit, 0);
    EXPECT_TRUE(chip.json().value(QStringLiteral("chip_erased")).toBool());
    EXPECT_EQ(r.stats()[QStringLiteral("chip_erases")], QStringLiteral("1"));
    EXPECT_EQ(r.stats()[QStringLiteral("sector_erases")], QStringLiteral("0"));
    const auto blank = r.chip();
    EXPECT_TRUE(std::all_of(blank.begin(), blank.end(), [](uint8_t b) { return b == 0xFF; }));

    // An unknown chip has no sectors to erase by, only the chip erase.
    r.set("ZELNO_SIM_CHIP", QStringLiteral("1234"));
    const CliRun unknown = r.run(args("erase --bank 256K-1"));
    EXPECT_EQ(unknown.exit, 5);
    EXPECT_TRUE(unknown.err.contains(QLatin1String("chip 0x1234 is unknown"))) << unknown.err.toStdString();
    // The same unknown chip can still be erased as a whole, because that needs no sector layout.
    EXPECT_EQ(r.run(args("erase --bank 1M")).exit, 0);
}

TEST(Commands, ReadWritesTheFileOnlyFromABoardThatStillAnswers)
{
    Rig r;
    const std::vector<uint8_t> chip = randomBytes(0x100000, 11);
    r.setChip(chip);
    const CliRun ok = r.run(args("read part.bin --bank 512K-2 --json"));
    ASSERT_EQ(ok.exit, 0) << ok.err.toStdString();
    QFile f(r.path(QStringLiteral("part.bin")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // 512K-2 starts at 0x80000 and runs to the end of the chip, so the file must equal the upper
    // half with its first byte at offset 0.
    EXPECT_EQ(f.readAll(), asBytes(std::vector<uint8_t>(chip.begin() + 0x80000, chip.end())));
    const QJsonObject j = ok.json();
    // The lengths check that leading zeros are kept: 32 bits take 8 hexadecimal digits and a
    // SHA-256 takes 64.
    EXPECT_EQ(j.value(QStringLiteral("crc32")).toString().size(), 8);
    EXPECT_EQ(j.value(QStringLiteral("sha256")).toString().size(), 64);
    EXPECT_EQ(j.value(QStringLiteral("checksum")).toString().size(), 8);
    EXPECT_EQ(j[QStringLiteral("bank")][QStringLiteral("start")].toString(), QStringLiteral("0x80000"));
    EXPECT_EQ(j[QStringLiteral("bank")][QStringLiteral("length")].toInt(), 0x80000);

    // Unplugged in the middle of the read: exit 5, and no file from floating lines.
    r.set("ZELNO_SIM_UNPLUG_AFTER", QStringLiteral("300000"));
    const CliRun lost = r.run(args("read lost.bin --bank 512K-2"));
    EXPECT_EQ(lost.exit, 5);
    EXPECT_TRUE(lost.err.contains(QLatin1String("stopped answering during the read"))) << lost.err.toStdString();
    // No earlier run used this name, so its absence shows that the failed read left nothing
    // behind.
    EXPECT_FALSE(QFileInfo::exists(r.path(QStringLiteral("lost.bin"))));

    // A path that cannot be written is refused before the board is used.
    QDir().mkpath(r.path(QStringLiteral("folder")));
    // The runs above left their counters in this file; unless it is removed, the last check could
    // not tell that this run never reached the board.
    QFile::remove(r.statsPath());
    const CliRun bad = r.run(args("read folder"));
    EXPECT_EQ(bad.exit, 2);
    EXPECT_TRUE(bad.err.contains(QLatin1String("not a regular file"))) << bad.err.toStdString();
    EXPECT_TRUE(r.stats().empty()) << "the library was never loaded";
}

} // namespace
