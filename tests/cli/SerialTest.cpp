// A production line's serial numbers and its record of every board: the numbers' bytes,
// consecutive numbers over boards, a failed or killed board that keeps its number, the
// file that is never behind, and the JSON lines of --log.
#include "CliRig.h"
#include "cli/Options.h"
#include "cli/Serial.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <gtest/gtest.h>


using namespace clitest;
using namespace zelno::cli;

namespace {

// Each row gives a format name, a number with the bytes it must become, and the largest number the
// format holds. width() is checked against the length of those bytes, so ascii:6 turns 4711 into
// six digits with leading zeros. The name U16BE is in capitals on purpose: a format must be found
// whatever the case of its letters.
TEST(Serial, FormatsGiveTheirBytesAndLimits)
{
    struct Case {
        const char *name;
        uint64_t number;
        std::vector<uint8_t> bytes;
        uint64_t largest;
    };
    const Case cases[] = {
        {"u32le", 0x12345678, {0x78, 0x56, 0x34, 0x12}, 0xFFFFFFFFu},
        {"u32be", 0x12345678, {0x12, 0x34, 0x56, 0x78}, 0xFFFFFFFFu},
        {"u16le", 0xBEEF, {0xEF, 0xBE}, 0xFFFF},
        {"U16BE", 0xBEEF, {0xBE, 0xEF}, 0xFFFF},
        {"ascii:6", 4711, {'0', '0', '4', '7', '1', '1'}, 999999},
        {"ascii:1", 9, {'9'}, 9},
        {"ascii:20", 18446744073709551614u,
         {'1', '8', '4', '4', '6', '7', '4', '4', '0', '7', '3', '7', '0', '9', '5', '5', '1', '6', '1', '4'},
         18446744073709551614u},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto f = serialFormatNamed(QString::fromLatin1(c.name));
        ASSERT_TRUE(f);
        EXPECT_EQ(f->bytesOf(c.number), c.bytes);
        EXPECT_EQ(f->width(), int(c.bytes.size()));
        EXPECT_EQ(f->largest(), c.largest);
        EXPECT_TRUE(f->fits(c.largest));
        // The sum must not wrap. For ascii:20 the largest number is 2^64 - 2, so this asks about
        // 2^64 - 1, which still fits a uint64_t and must be refused. With 2^64 - 1 as the largest,
        // the sum would be 0 and the check would ask about the wrong number.
        EXPECT_FALSE(f->fits(c.largest + 1));
    }
    // The width of an ascii format runs from 1 to 20 digits, so 0 and 21 are the nearest wrong
    // ones. A binary format must name its byte order: u32 alone is refused.
    for (const char *bad : {"u8", "ascii:0", "ascii:21", "ascii:", "ascii:x", "u32"})
        EXPECT_FALSE(serialFormatNamed(QString::fromLatin1(bad))) << bad;

    // The parser's range is wider than that of the formats. It takes 2^64 - 1, although no format
    // in the table above holds that number; fits() is a separate check.
    EXPECT_EQ(parseSerialNumber(QStringLiteral("0x1F")), 31u);
    EXPECT_EQ(parseSerialNumber(QStringLiteral("18446744073709551615")), 18446744073709551615u);
    // The whole text must be a number: a sign, a trailing letter, a bare 0x or a space inside
    // refuses it. The two long entries are both 2^64, once in decimal and once in hex, and must
    // fail instead of wrapping to 0.
    for (const char *bad : {"", "-1", "+5", "12a", "0x", "0x-1", "18446744073709551616", "0x10000000000000000", "1 2"})
        EXPECT_FALSE(parseSerialNumber(QString::fromLatin1(bad))) << bad;
}

// These cases call parseArguments() directly, with no rig and no process, so they cover what can
// be refused from the arguments alone. The expected text is looked up with contains(), so a row
// may give just a part of the message.
TEST(Serial, UsageErrors)
{
    struct Case {
        const char *args;
        const char *error;
    };
    // Addresses count from the start of the chip, not of the bank. 0x100000 is the first address
    // past the chip. Four bytes at 0xFFFFE end at 0x100001, two bytes too far. In the bank 256K-2,
    // two bytes at 0x7FFFF run over its end by one, and 0x3FFFF lies one byte before its start, so
    // even a number one byte wide is refused there.
    const Case cases[] = {
        {"write x --serial-at 0x100", "--serial-at needs --serial-file"},
        {"write x --serial-file n.txt", "--serial-file needs --serial-at"},
        {"write x --serial 5", "--serial needs --serial-at"},
        {"write x --serial-format u16le", "--serial-format needs --serial-at"},
        {"write x --serial-over-data", "--serial-over-data needs --serial-at"},
        {"verify x --serial-over-data", "--serial-over-data applies to write only"},
        {"verify x --serial-at 0x100 --serial-file n", "--serial-at applies to write only"},
        {"read x --log l.jsonl", "--log applies to write only"},
        {"write x --serial-at 0x100000 --serial-file n", "--serial-at takes a chip address"},
        {"write x --serial-at 12345G --serial-file n", "--serial-at takes a chip address"},
        {"write x --serial-at 0x100 --serial-file n --serial-format u24", "unknown serial format 'u24'"},
        {"write x --serial-at 0x100 --serial-file n --serial -3", "--serial takes a whole number"},
        // Outside the chip, and outside the bank given.
        {"write x --serial-at FFFFE --serial-file n",
         "the serial number at 0xFFFFE (u32le, 4 bytes) reaches outside the bank 1M (0x00000..0xFFFFF)"},
        {"write x --bank 256K-2 --serial-at 0x7FFFF --serial-file n --serial-format u16be",
         "the serial number at 0x7FFFF (u16be, 2 bytes) reaches outside the bank 256K-2 (0x40000..0x7FFFF)"},
        {"write x --bank 256K-2 --serial-at 0x3FFFF --serial-file n --serial-format ascii:1",
         "the serial number at 0x3FFFF (ascii:1, 1 bytes) reaches outside the bank 256K-2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        const Parsed p = parseArguments(split(c.args));
        EXPECT_EQ(p.kind, Parsed::Kind::Error);
        EXPECT_TRUE(p.error.contains(QString::fromUtf8(c.error))) << p.error.toStdString();
    }
    // The last position that fits: four bytes at 0x7FFFC end at 0x7FFFF, the bank's last byte. The
    // address is read as hex without a 0x, while --serial needs the 0x for hex and so gives 16. No
    // format is named, so u32le must be the default.
    const Parsed ok = parseArguments(split("write x --bank 256K-2 --serial-at 7FFFC --serial-file n --serial 0x10 "
                                           "--log l"));
    ASSERT_EQ(ok.kind, Parsed::Kind::Run) << ok.error.toStdString();
    EXPECT_EQ(ok.options.serialAt, 0x7FFFCu);
    EXPECT_EQ(ok.options.serial, 16u);
    EXPECT_EQ(ok.options.serialFormat.name(), QStringLiteral("u32le"));
}

// The bank 256K-1 with a short image; the number goes to 0x100, which the image leaves blank.
struct Line {
    // The same address stands as text in args(), so change both together. It serves as a chip
    // address and as an offset into the bank's bytes, which agree because the bank 256K-1 starts
    // at address 0.
    static constexpr uint32_t kAt = 0x100;
    // Random bytes with room for the widest number at kAt.
    static std::vector<uint8_t> withRoom(std::vector<uint8_t> bytes)
    {
        // 20 bytes is the width of ascii:20. The vector must hold at least 0x114 bytes, or the
        // fill runs past its end. Without this gap the number would lie on image data, and the
        // write would be refused for want of --serial-over-data.
        std::fill_n(bytes.begin() + kAt, 20, uint8_t(0xFF));
        return bytes;
    }

    Rig r;
    // bankWith() builds its expectation from this vector and not from fw.bin. A test that changes
    // the image has to write the file again, or the two no longer agree.
    std::vector<uint8_t> image = withRoom(randomBytes(0x1000, 77));

    Line() { r.writeFile(QStringLiteral("fw.bin"), asBytes(image)); }

    // Every call names the same next.txt and boards.jsonl, so a second run in one test carries on
    // from the first one's number and adds to its log. --serial is left to the caller in `more`,
    // because it is allowed only while next.txt does not exist.
    QStringList args(const char *format, const QStringList &more = {}) const
    {
        return QStringList{QStringLiteral("write"),        QStringLiteral("fw.bin"),
                           QStringLiteral("--bank"),       QStringLiteral("256K-1"),
                           QStringLiteral("--serial-at"),  QStringLiteral("0x100"),
                           QStringLiteral("--serial-format"), QString::fromLatin1(format),
                           QStringLiteral("--serial-file"), QStringLiteral("next.txt"),
                           QStringLiteral("--log"),        QStringLiteral("boards.jsonl")} +
               more;
    }
    // The bank's bytes with `number` in them.
    std::vector<uint8_t> bankWith(const char *format, uint64_t number) const
    {
        // The log's SHA-256 covers all 256K of the bank, not just the image, so the part after the
        // short image has to be there as erased 0xFF bytes.
        std::vector<uint8_t> bank(0x40000, 0xFF);
        std::copy(image.begin(), image.end(), bank.begin());
        // The optional is dereferenced without a check, so `format` must be a name that
        // serialFormatNamed() knows.
        const std::vector<uint8_t> bytes = serialFormatNamed(QString::fromLatin1(format))->bytesOf(number);
        std::copy(bytes.begin(), bytes.end(), bank.begin() + kAt);
        return bank;
    }
    // The text comes back with its line end, so callers compare with "500\n". A file that cannot
    // be opened gives a text that no number can equal, which lets a test also assert that the file
    // was not created.
    QString nextFile() const
    {
        QFile f(r.path(QStringLiteral("next.txt")));
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QStringLiteral("<missing>");
    }
    std::vector<QJsonObject> log() const
    {
        std::vector<QJsonObject> out;
        QFile f(r.path(QStringLiteral("boards.jsonl")));
        if (!f.open(QIODevice::ReadOnly))
            return out;
        // The split leaves an empty piece after the last line end, which is skipped. A line that
        // is not valid JSON still counts, as an empty object, so it shows up in the record count
        // and in the field checks and is not lost silently.
        for (const QByteArray &line : f.readAll().split('\n'))
            if (!line.isEmpty())
                out.push_back(QJsonDocument::fromJson(line).object());
        return out;
    }
};

QString sha256(const std::vector<uint8_t> &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(asBytes(bytes), QCryptographicHash::Sha256).toHex());
}

// Three boards through --repeat, in every format: three consecutive numbers, each in the
// board's bytes (the log's SHA-256 of the bank as planned), the file one ahead. A format
// whose numbers run out stops the line at once with 2.
TEST(Serial, ThreeBoardsGetConsecutiveNumbersInEveryFormat)
{
    struct Case {
        const char *format;
        const char *first;
        uint64_t firstValue;
        bool runsOut;   // the fourth number does not fit
    };
    // The rows that run out start two below their largest number, so that the third board takes
    // the last one: 65533, 65534 and 65535 fit u16le, and 65536 does not. The other rows have room
    // to spare and would go on until they are interrupted.
    const Case cases[] = {
        {"u32le", "100", 100, false},      {"u32be", "0xFFFFFFFD", 0xFFFFFFFD, true},
        {"u16le", "65533", 65533, true},   {"u16be", "0x1234", 0x1234, false},
        {"ascii:8", "99999997", 99999997, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        // A new rig for each format: a next.txt left by the row before would make --serial a usage
        // error.
        Line l;
        l.r.set("ZELNO_SIM_REPLUG", QStringLiteral("30:2"));
        QProcess p;
        l.r.start(p, l.args(c.format, {QStringLiteral("--repeat"), QStringLiteral("--serial"), QLatin1String(c.first)}));
        ASSERT_TRUE(p.waitForStarted());
        QString out;
        ASSERT_TRUE(waitForOutput(p, QProcess::StandardOutput, QStringLiteral("board 3: ok"), out, 60000))
            << out.toStdString() << outputText(p.readAllStandardError()).toStdString();
        // A line with numbers left waits for more boards and has to be interrupted, which ends it
        // with 130 (128 plus signal 2). One that has run out must end by itself with 2, and an
        // interrupt could hide that.
        if (!c.runsOut)
            interrupt(p);
        ASSERT_TRUE(p.waitForFinished(20000));
        // `out` already holds what was read while waiting for board 3. The rest is added only
        // after the process has ended, so the comparison below covers the whole of stdout, summary
        // included.
        out += outputText(p.readAllStandardOutput());
        const QString err = outputText(p.readAllStandardError());

        const uint64_t n = c.firstValue;
        EXPECT_EQ(out, QStringLiteral("board 1: ok serial %1\nboard 2: ok serial %2\nboard 3: ok serial %3\n"
                                      "3 boards: 3 ok, 0 failed\n")
                           .arg(n)
                           .arg(n + 1)
                           .arg(n + 2));
        EXPECT_EQ(p.exitCode(), c.runsOut ? 2 : 130) << err.toStdString();
        if (c.runsOut)
            EXPECT_TRUE(err.contains(QStringLiteral("the serial number %1 does not fit %2").arg(n + 3).arg(QLatin1String(c.format))))
                << err.toStdString();
        // The file moves on even when the next number no longer fits: after 65535 in u16le it
        // holds 65536. A later run then finds a number it must refuse, and not one that a board
        // already has.
        EXPECT_EQ(l.nextFile(), QStringLiteral("%1\n").arg(n + 3));

        const std::vector<QJsonObject> log = l.log();
        ASSERT_EQ(log.size(), 3u);
        for (uint64_t b = 0; b < 3; ++b) {
            const QJsonObject &rec = log[b];
            SCOPED_TRACE(b + 1);
            EXPECT_EQ(rec.value(QStringLiteral("board")).toInt(), int(b + 1));
            // JSON numbers are read back as doubles. That is exact here, because all the numbers
            // in the table are far below 2^53.
            EXPECT_EQ(rec.value(QStringLiteral("serial")).toDouble(), double(n + b));
            EXPECT_EQ(rec.value(QStringLiteral("image_sha256")).toString(), sha256(l.bankWith(c.format, n + b)));
            EXPECT_TRUE(rec.value(QStringLiteral("ok")).toBool());
        }
        // The last board holds its number in place of the image's bytes.
        const std::vector<uint8_t> chip = l.r.chip();
        // `want` covers the bank only, so std::equal stops after its 0x40000 bytes and the rest of
        // the chip is not looked at.
        const std::vector<uint8_t> want = l.bankWith(c.format, n + 2);
        EXPECT_TRUE(std::equal(want.begin(), want.end(), chip.begin()));
    }
}

// Every field of a record, for a good board and for one that failed (a bit stuck at 0
// where the image needs a 1): the failed board's number goes to the next board.
TEST(Serial, FailedBoardKeepsItsNumberAndEveryBoardIsRecorded)
{
    Line l;
    l.r.set("ZELNO_SIM_STUCK", QStringLiteral("800:FF"));   // the image is random there
    // --serial creates next.txt with 500 before the board is written. The failure leaves it at
    // 500, so the next run below is given no --serial and takes its number from the file.
    const CliRun failed = l.r.run(l.args("u32le", {QStringLiteral("--serial"), QStringLiteral("500")}));
    EXPECT_EQ(failed.exit, 5) << failed.err.toStdString();
    EXPECT_EQ(l.nextFile(), QStringLiteral("500\n")) << "the number is not used up";

    l.r.env.remove(QStringLiteral("ZELNO_SIM_STUCK"));
    const CliRun good = l.r.run(l.args("u32le", {QStringLiteral("--json")}));
    EXPECT_EQ(good.exit, 0) << good.err.toStdString();
    EXPECT_EQ(good.json().value(QStringLiteral("serial")).toDouble(), 500.0);
    EXPECT_EQ(l.nextFile(), QStringLiteral("501\n"));

    // The file exists now: --serial with it is a usage error, and nothing is written.
    const CliRun twice = l.r.run(l.args("u32le", {QStringLiteral("--serial"), QStringLiteral("7")}));
    EXPECT_EQ(twice.exit, 2);
    EXPECT_TRUE(twice.err.contains(QLatin1String("--serial cannot be given"))) << twice.err.toStdString();

    const std::vector<QJsonObject> log = l.log();
    ASSERT_EQ(log.size(), 2u) << "a usage error before the board is no board";
    const QStringList keys = {"time", "board", "port", "chip_id", "bank", "image", "image_sha256",
                              "crc32", "serial", "bank_state", "ok", "error", "seconds"};
    // The equal count here and the contains() checks below together prove that a record has
    // exactly these fields. A new field in the log has to be added to the list.
    for (const QJsonObject &rec : log)
        EXPECT_EQ(rec.keys().size(), keys.size());
    const QJsonObject &bad = log[0];
    const QJsonObject &ok = log[1];
    for (const QString &k : keys) {
        EXPECT_TRUE(bad.contains(k)) << k.toStdString();
        EXPECT_TRUE(ok.contains(k)) << k.toStdString();
    }
    const QRegularExpression utc(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(\\.\\d{3})?Z$"));
    EXPECT_TRUE(utc.match(ok.value(QStringLiteral("time")).toString()).hasMatch()) << ok.value(QStringLiteral("time")).toString().toStdString();
    // Boards are counted from 1 in each run, so this second record of the file is board 1 again.
    // The number in "board" does not tell the records of different runs apart.
    EXPECT_EQ(ok.value(QStringLiteral("board")).toInt(), 1);
    EXPECT_EQ(ok.value(QStringLiteral("port")).toString(), QStringLiteral("0x378"));
    EXPECT_EQ(ok.value(QStringLiteral("chip_id")).toString(), QStringLiteral("0x015B"));
    EXPECT_EQ(ok.value(QStringLiteral("bank")).toString(), QStringLiteral("256K-1"));
    EXPECT_EQ(ok.value(QStringLiteral("image")).toString(), QStringLiteral("fw.bin"));
    const std::vector<uint8_t> bank = l.bankWith("u32le", 500);
    EXPECT_EQ(ok.value(QStringLiteral("image_sha256")).toString(), sha256(bank));
    EXPECT_EQ(ok.value(QStringLiteral("crc32")).toString(), good.json().value(QStringLiteral("crc32")).toString());
    EXPECT_EQ(ok.value(QStringLiteral("serial")).toDouble(), 500.0);
    EXPECT_TRUE(ok.value(QStringLiteral("ok")).toBool());
    EXPECT_TRUE(ok.value(QStringLiteral("error")).isNull());
    EXPECT_EQ(ok.value(QStringLiteral("bank_state")).toString(), QStringLiteral("written"));
    EXPECT_GE(ok.value(QStringLiteral("seconds")).toDouble(), 0.0);

    // The failed board tried the same number; its error says why.
    EXPECT_EQ(bad.value(QStringLiteral("serial")).toDouble(), 500.0);
    EXPECT_FALSE(bad.value(QStringLiteral("ok")).toBool());
    EXPECT_TRUE(bad.value(QStringLiteral("error")).toString().contains(QLatin1String("program failure at 0x00800")))
        << bad.value(QStringLiteral("error")).toString().toStdString();
    // The hash is that of the bank as planned, not as read back. The failed board therefore has
    // the same hash as the good one with the same number, although its chip does not hold those
    // bytes.
    EXPECT_EQ(bad.value(QStringLiteral("image_sha256")).toString(), sha256(bank));
    EXPECT_TRUE(bad.value(QStringLiteral("crc32")).isNull()) << "no verify pass after the program failure";
    EXPECT_EQ(bad.value(QStringLiteral("bank_state")).toString(), QStringLiteral("partly written"));
    EXPECT_TRUE(failed.err.contains(QLatin1String("partly written and must be written again"))) << failed.err.toStdString();
}

// In a line of boards too: the first board fails, the second gets its number.
TEST(Serial, FailedBoardOfALineHandsItsNumberOn)
{
    Line l;
    l.r.set("ZELNO_SIM_REPLUG", QStringLiteral("30:1"));
    // The first board holds zeros but its comparison reads it as erased: its bytes do
    // not program. The second board comes erased.
    l.r.setChip(std::vector<uint8_t>(0x100000, 0x00));
    // Programming flash can only turn ones into zeros, so a chip full of zeros that is taken for
    // erased, and so not erased first, fails at the first byte that needs a one. arg() writes the
    // number in decimal: the variable becomes 262144:FF.
    l.r.set("ZELNO_SIM_READ_FAILS", QStringLiteral("%1:FF").arg(0x40000));
    QProcess p;
    l.r.start(p, l.args("u16be", {QStringLiteral("--repeat"), QStringLiteral("--serial"), QStringLiteral("9")}));
    ASSERT_TRUE(p.waitForStarted());
    QString out;
    ASSERT_TRUE(waitForOutput(p, QProcess::StandardOutput, QStringLiteral("board 2: ok"), out, 60000)) << out.toStdString();
    interrupt(p);
    ASSERT_TRUE(p.waitForFinished(20000));
    out += outputText(p.readAllStandardOutput());
    const QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << out.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QLatin1String("board 1: program failure at 0x00000"))) << lines[0].toStdString();
    EXPECT_EQ(lines[1], QStringLiteral("board 2: ok serial 9"));
    EXPECT_EQ(lines[2], QStringLiteral("2 boards: 1 ok, 1 failed"));
    // Two boards were tried but only one was good, so the file goes from 9 to 10 and not to 11.
    EXPECT_EQ(l.nextFile(), QStringLiteral("10\n"));
    const std::vector<QJsonObject> log = l.log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_FALSE(log[0].value(QStringLiteral("ok")).toBool());
    EXPECT_EQ(log[0].value(QStringLiteral("serial")).toInt(), 9);
    EXPECT_TRUE(log[1].value(QStringLiteral("ok")).toBool());
    EXPECT_EQ(log[1].value(QStringLiteral("serial")).toInt(), 9);
}

// kill -9 in the middle of a board: the file holds the number of the board that was cut
// off, which no good board has; the next run gives it out (and takes over the lock the
// killed process left behind).
TEST(Serial, KillInTheMiddleOfABoardLosesNoNumberAndGivesNoneTwice)
{
    Line l;
    // The second board is slow enough to be cut off while it is being programmed.
    l.r.set("ZELNO_SIM_REPLUG", QStringLiteral("30:1"));
    l.r.set("ZELNO_SIM_TIME_FACTOR", QStringLiteral("1"));
    // The image now fills the whole bank, which gives the second board enough to program that the
    // kill lands in the middle. The constructor has already written the short image, so fw.bin
    // must be written again.
    l.image = Line::withRoom(randomBytes(0x40000, 78));
    l.r.writeFile(QStringLiteral("fw.bin"), asBytes(l.image));
    QProcess p;
    // Both runs name the port 0x378, so that the second one meets the lock of the killed process.
    l.r.start(p, l.args("ascii:5", {QStringLiteral("--repeat"), QStringLiteral("--port"), QStringLiteral("0x378"),
                                    QStringLiteral("--serial"), QStringLiteral("41")}));
    ASSERT_TRUE(p.waitForStarted());
    QString out;
    ASSERT_TRUE(waitForOutput(p, QProcess::StandardOutput, QStringLiteral("board 1: ok serial 41"), out, 60000))
        << out.toStdString();
    // The second board's plan is out (after the first board's "unplug" line): it is being programmed.
    QString err;
    const auto secondBoardProgramming = [&] {
        // The first board's plan says "to program" as well, so the search starts at its "unplug
        // the board" line. Without that offset the test would take the first board's plan for the
        // second's and kill the process too early.
        const qsizetype unplug = err.indexOf(QLatin1String("unplug the board"));
        return unplug >= 0 && err.indexOf(QLatin1String("to program"), unplug) >= 0;
    };
    // 600 turns of at most 100 ms limit the wait to about a minute, and a process that ends early
    // stops it at once. stderr is gathered in `err`, because each read returns only what is new.
    for (int i = 0; i < 600 && !secondBoardProgramming() && p.state() == QProcess::Running; ++i) {
        p.waitForReadyRead(100);
        err += outputText(p.readAllStandardError());
    }
    ASSERT_TRUE(secondBoardProgramming()) << err.toStdString();
    EXPECT_EQ(l.nextFile(), QStringLiteral("42\n"));
    p.kill();   // SIGKILL: no clean-up of any kind
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(l.nextFile(), QStringLiteral("42\n")) << "42 was never given to a good board";
    const std::vector<QJsonObject> log = l.log();
    // The board that was cut off leaves no record: the log shows just the finished board 1.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].value(QStringLiteral("serial")).toInt(), 41);

    // The next run: the port's lock is stale and taken over, and 42 goes to the board.
    l.r.env.remove(QStringLiteral("ZELNO_SIM_TIME_FACTOR"));
    l.r.env.remove(QStringLiteral("ZELNO_SIM_REPLUG"));
    const CliRun next = l.r.run(l.args("ascii:5", {QStringLiteral("--port"), QStringLiteral("0x378")}));
    EXPECT_EQ(next.exit, 0) << next.err.toStdString();
    EXPECT_TRUE(next.out.contains(QLatin1String("serial    42 (ascii:5 at 0x00100)"))) << next.out.toStdString();
    EXPECT_EQ(l.nextFile(), QStringLiteral("43\n"));
    const std::vector<uint8_t> chip = l.r.chip();
    // ascii:5 pads 42 to five digits. The length is given because the digits on the chip have no
    // terminating zero.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(chip.data()) + 0x100, 5), QByteArray("00042"));
}

// Two runs on one serial file would give each number twice: the second is refused.
TEST(Serial, OneSerialFileServesOneRun)
{
    Line l;
    QProcess line;
    l.r.start(line, l.args("u32le", {QStringLiteral("--repeat"), QStringLiteral("--port"), QStringLiteral("0x378"),
                                     QStringLiteral("--serial"), QStringLiteral("1")}));
    ASSERT_TRUE(line.waitForStarted());
    QString out;
    ASSERT_TRUE(waitForOutput(line, QProcess::StandardOutput, QStringLiteral("board 1: ok serial 1"), out, 30000));
    // The second run takes another port, 0x278, so the lock of port 0x378 cannot be what refuses
    // it: only the serial file is shared. It needs no --serial, since next.txt exists by now.
    const CliRun second = l.r.run({QStringLiteral("write"), QStringLiteral("fw.bin"), QStringLiteral("--port"),
                                   QStringLiteral("0x278"), QStringLiteral("--serial-at"), QStringLiteral("0x100"),
                                   QStringLiteral("--serial-file"), QStringLiteral("next.txt")});
    EXPECT_EQ(second.exit, 2);
    EXPECT_EQ(second.err, QStringLiteral("zelno: the serial file next.txt is in use by zelno (process %1): every run "
                                         "needs a serial file of its own\n")
                              .arg(line.processId()));
    line.terminate();
    ASSERT_TRUE(line.waitForFinished(10000));
    // Board 1 used the number 1, and the refused run took none, so the file stands at 2.
    EXPECT_EQ(l.nextFile(), QStringLiteral("2\n"));
}

TEST(Serial, NumbersThatDoNotFitAndBadFilesStopBeforeTheBoard)
{
    struct Case {
        const char *what;
        const char *format;
        const char *fileContents;   // null: no file
        QStringList more;
        const char *error;
    };
    // The number is checked wherever it comes from, the switch or the file. 70000 cut to 16 bits
    // would be 4464, a wrong number that looks valid. 1000 in ascii:3 is what the file holds once
    // a line has used up 999.
    const Case cases[] = {
        {"70000 in u16le", "u16le", nullptr, {QStringLiteral("--serial"), QStringLiteral("70000")},
         "the serial number 70000 does not fit u16le (0 to 65535)"},
        {"10^N in ascii:N", "ascii:3", "1000\n", {}, "the serial number 1000 does not fit ascii:3 (0 to 999)"},
        {"no file and no first number", "u32le", nullptr, {}, "give the first number with --serial N"},
        {"a file without a number", "u32le", "twelve\n", {}, "does not hold a serial number"},
        {"a negative number", "u32le", "-4\n", {}, "does not hold a serial number"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Line l;
        if (c.fileContents)
            l.r.writeFile(QStringLiteral("next.txt"), QByteArray(c.fileContents));
        const CliRun run = l.r.run(l.args(c.format, c.more));
        EXPECT_EQ(run.exit, 2);
        EXPECT_TRUE(run.err.contains(QLatin1String(c.error))) << run.err.toStdString();
        EXPECT_TRUE(l.r.stats().empty()) << "the board library was never started";
        // A refused run leaves the serial file as it was: the old text stays, even a useless one,
        // and a missing file is not created.
        EXPECT_EQ(l.nextFile(), c.fileContents ? QString::fromLatin1(c.fileContents) : QStringLiteral("<missing>"));
    }
}

// A number placed over code or data is a mistake the line must see at once: refused
// before the library is loaded when the bank is known, else before anything is erased
// or programmed; --serial-over-data says it is meant.
TEST(Serial, NumberOverImageDataIsRefusedUnlessMeant)
{
    std::vector<uint8_t> lastByte(0x1000, 0xFF);
    // Only the last of the number's four bytes, at 0x103, holds data. A check that looked at the
    // first byte alone would let this image pass.
    lastByte[Line::kAt + 3] = 0x7F;
    struct Case {
        const char *what;
        QString file;
        QByteArray contents;
        QStringList more;
        bool bankFromBoard;   // the switches give 256K-1: refused after the identification
        const char *bytes;
    };
    // A raw file lies relative to its bank, so without --bank the overlap is known only once the
    // board is identified. The HEX file carries its own addresses, here four bytes at 0x0100, so
    // it is refused before the library starts although no bank is given. The random row has no
    // expected bytes, and its null skips that check.
    const Case cases[] = {
        {"raw file, bank given", QStringLiteral("fw.bin"), asBytes(randomBytes(0x1000, 5)),
         {QStringLiteral("--bank"), QStringLiteral("256K-1")}, false, nullptr},
        {"one byte of four, bank given", QStringLiteral("fw.bin"), asBytes(lastByte),
         {QStringLiteral("--bank"), QStringLiteral("256K-1")}, false, "0xFF 0xFF 0xFF 0x7F"},
        {"HEX file, bank from the board", QStringLiteral("fw.hex"), ":04010000DEADBEEFC3\n:00000001FF\n", {}, false,
         "0xDE 0xAD 0xBE 0xEF"},
        {"raw file, bank from the board", QStringLiteral("fw.bin"), asBytes(lastByte), {}, true, "0xFF 0xFF 0xFF 0x7F"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Rig r;
        r.set("ZELNO_SIM_HWVER", QStringLiteral("0C"));
        r.writeFile(c.file, c.contents);
        const QStringList a = QStringList{QStringLiteral("write"), c.file} + c.more +
                              split("--serial-at 0x100 --serial-file next.txt --serial 7");
        const CliRun refused = r.run(a);
        EXPECT_EQ(refused.exit, 2);
        EXPECT_TRUE(refused.err.contains(QLatin1String("0x00100 (u32le, 4 bytes) holds "))) << refused.err.toStdString();
        if (c.bytes)
            EXPECT_TRUE(refused.err.contains(QLatin1String(c.bytes))) << refused.err.toStdString();
        EXPECT_TRUE(refused.err.contains(QLatin1String("--serial-over-data")));
        // Empty stats mean that the board library never started. For a refusal at the board the
        // stats exist, and the zero counts prove that nothing was erased or programmed.
        if (c.bankFromBoard) {
            EXPECT_EQ(r.stats()[QStringLiteral("programmed_bytes")], QStringLiteral("0"));
            EXPECT_EQ(r.stats()[QStringLiteral("sector_erases")], QStringLiteral("0"));
        } else {
            EXPECT_TRUE(r.stats().empty()) << "the board library was never started";
            EXPECT_FALSE(QFile::exists(r.path(QStringLiteral("next.txt"))));
        }

        // Refused at the board, the run had created the serial file already.
        QStringList again = a + QStringList{QStringLiteral("--serial-over-data")};
        if (c.bankFromBoard) {
            EXPECT_EQ(QFile::exists(r.path(QStringLiteral("next.txt"))), true);
            // With next.txt in place --serial would be a usage error, so the switch and its value
            // are both taken out and the 7 comes from the file. removeAll() drops each argument
            // equal to "7", which here is only that value.
            again.removeAll(QStringLiteral("--serial"));
            again.removeAll(QStringLiteral("7"));
        }
        const CliRun meant = r.run(again);
        ASSERT_EQ(meant.exit, 0) << meant.err.toStdString();
        const std::vector<uint8_t> chip = r.chip();
        // No format is given, so 7 is written as u32le: 07 00 00 00 in place of the data.
        EXPECT_EQ(std::vector<uint8_t>(chip.begin() + Line::kAt, chip.begin() + Line::kAt + 4),
                  (std::vector<uint8_t>{7, 0, 0, 0}));
    }
}

// A log that cannot be appended stops the line before the next board.
TEST(Serial, LogThatCannotBeWrittenStops)
{
    Line l;
    // A folder of that name cannot be opened for appending, whatever rights the user running the
    // test has.
    QDir().mkpath(l.r.path(QStringLiteral("boards.jsonl")));   // a folder where the log should be
    const CliRun run = l.r.run(l.args("u32le", {QStringLiteral("--serial"), QStringLiteral("1")}));
    EXPECT_EQ(run.exit, 2);
    EXPECT_TRUE(run.err.contains(QLatin1String("cannot append to the log"))) << run.err.toStdString();
    // The log is tried before the library starts, so no board is written that could not be
    // recorded.
    EXPECT_TRUE(l.r.stats().empty());
}

} // namespace
