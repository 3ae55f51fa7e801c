// zelno check against the simulated board and its faults, and the protection that
// write, erase and probe read: the step named, the exit status, nothing written.
#include "CliRig.h"

#include <QFile>
#include <QJsonArray>

#include <gtest/gtest.h>

using namespace clitest;

namespace {

// Splits at spaces and knows no quoting, so an argument that may hold a space, such as a file
// path, has to go into a QStringList by itself.
QStringList args(const char *text)
{
    return QString::fromUtf8(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The first wrong step of a JSON result, or "" when all are ok.
QString firstWrongOf(const QJsonObject &j)
{
    // A step without an "ok" field counts as wrong, since toBool() of an undefined value is false.
    // A result without "steps" gives "", the same as a good run, so callers check the "ok" of the
    // whole result too.
    for (const QJsonValue &v : j.value(QStringLiteral("steps")).toArray())
        if (!v[QStringLiteral("ok")].toBool())
            return v[QStringLiteral("name")].toString();
    return QString();
}

// Needs a finished run of the rig, because the board writes its counters at ShutdownZelno. A
// counter missing from the file reads as an empty string, which differs from "0" and so fails here
// instead of passing as nothing written.
void expectNothingWritten(const Rig &r)
{
    auto stats = r.stats();
    EXPECT_EQ(stats[QStringLiteral("programmed_bytes")], QStringLiteral("0"));
    EXPECT_EQ(stats[QStringLiteral("chip_erases")], QStringLiteral("0"));
    EXPECT_EQ(stats[QStringLiteral("sector_erases")], QStringLiteral("0"));
    EXPECT_EQ(stats[QStringLiteral("access_at_shutdown")], QStringLiteral("0"));
}

TEST(Check, GoodBoardEveryStepOk)
{
    Rig r;
    // The seed makes the chip hold the same mixed bytes in every run, instead of the uniform 0xFF
    // of an erased one.
    r.setChip(randomBytes(0x100000, 5));
    const CliRun text = r.run(args("check"));
    ASSERT_EQ(text.exit, 0) << text.err.toStdString() << text.out.toStdString();
    const QStringList lines = text.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QStringList names;
    for (const QString &line : lines) {
        EXPECT_TRUE(line.startsWith(QLatin1String("ok     "))) << line.toStdString();
        // The status column is seven characters wide ("ok" and five spaces), and the name ends at
        // the first colon: "ok     chip ID: 0x015B, the same twice" gives "chip ID".
        names << line.mid(7).section(QLatin1Char(':'), 0, 0);
    }
    // Comparing the joined names fixes both the set of steps and their order; a step added,
    // dropped or moved in zelno has to be changed here as well.
    EXPECT_EQ(names.join(QLatin1Char(',')), QStringLiteral("driver,echo 0x378,echo 0x278,hardware,flash access,chip ID,"
                                                           "chip name,protection,reads,rate"));
    // Maker code in the high byte, device code in the low one: the board's defaults 0x01 and 0x5B
    // make 0x015B.
    EXPECT_TRUE(text.out.contains(QLatin1String("chip ID: 0x015B, the same twice"))) << text.out.toStdString();
    EXPECT_TRUE(text.out.contains(QLatin1String("chip name: AMD Am29LV800BB")));
    EXPECT_TRUE(text.out.contains(QLatin1String("protection: 19 sectors, none protected")));
    EXPECT_TRUE(text.err.contains(QLatin1String("Board check: all steps ok")));
    expectNothingWritten(r);

    const CliRun json = r.run(args("check --json --port 0x378"));
    ASSERT_EQ(json.exit, 0);
    const QJsonObject j = json.json();
    EXPECT_TRUE(j.value(QStringLiteral("ok")).toBool());
    EXPECT_EQ(j.value(QStringLiteral("command")).toString(), QStringLiteral("check"));
    const QJsonArray steps = j.value(QStringLiteral("steps")).toArray();
    // The text run above lists ten steps; with the port given, "echo 0x278" drops out and nine
    // remain. It is an ASSERT so that the loop below cannot pass on an empty list.
    ASSERT_EQ(steps.size(), 9) << "--port: no echo of the other port";
    for (const QJsonValue &s : steps) {
        EXPECT_TRUE(s[QStringLiteral("ok")].toBool());
        EXPECT_FALSE(s[QStringLiteral("details")].toString().isEmpty());
    }
    EXPECT_EQ(firstWrongOf(j), QString());
}

// Each case gets a fresh Rig, so exactly one fault is active. The text and the JSON form run
// separately and must agree on the step and the reason, and neither may leave a program or erase
// behind.
TEST(Check, EachFaultNamesItsStepAndExits5)
{
    struct Case {
        const char *variable;
        const char *value;
        const char *step;
        const char *says;
    };
    // The two codes that fail for different reasons hinge on parity: maker codes carry an odd
    // number of one bits. 0x00 has none, so the chip ID step rejects it; 0x1C has three, so it
    // passes that step and fails only at the table lookup of the chip name.
    const Case cases[] = {
        {"ZELNO_SIM_PROTECT", "F0000", "protection", "sector 0x0F0000 is protected: the board cannot unprotect it"},
        {"ZELNO_SIM_NO_AUTOSELECT", "1", "chip ID", "the chip did not take the ID command"},
        {"ZELNO_SIM_FLIPS", "0.01:3", "reads", "bits change between two reads: 0x"},
        {"ZELNO_SIM_CHIP", "00DA", "chip ID", "maker code 0x00 has even parity"},
        {"ZELNO_SIM_CHIP", "1C5B", "chip name", "0x1C5B is not in the table"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
        Rig r;
        r.set(c.variable, QString::fromLatin1(c.value));
        const CliRun text = r.run(args("check"));
        EXPECT_EQ(text.exit, 5);
        // "WRONG" and two spaces fill the same seven columns as "ok" and its five.
        const QString wrong = QStringLiteral("WRONG  %1: ").arg(QLatin1String(c.step));
        EXPECT_TRUE(text.out.contains(wrong)) << text.out.toStdString();
        EXPECT_TRUE(text.out.contains(QLatin1String(c.says))) << text.out.toStdString();
        EXPECT_TRUE(text.err.contains(QStringLiteral("Board check: %1 is wrong: ").arg(QLatin1String(c.step))))
            << text.err.toStdString();
        // Every step before the first wrong one is ok.
        EXPECT_FALSE(text.out.section(wrong, 0, 0).contains(QLatin1String("WRONG")));

        const CliRun json = r.run(args("check --json"));
        EXPECT_EQ(json.exit, 5);
        const QJsonObject j = json.json();
        EXPECT_FALSE(j.value(QStringLiteral("ok")).toBool());
        // Since firstWrongOf() stops at the first bad step, this also proves that the steps listed
        // before it were ok.
        EXPECT_EQ(firstWrongOf(j), QLatin1String(c.step));
        EXPECT_TRUE(j.value(QStringLiteral("error")).toString().contains(QLatin1String(c.says)));
        expectNothingWritten(r);
    }
}

// These two conditions keep exit statuses of their own, 3 for no board and 4 for the driver
// version, apart from the 5 of a failed check step. 219 is one below the version 220 that the
// board reports by default.
TEST(Check, NoBoardAndNoDriverAsForEveryCommandAndTheRateOfASlowPort)
{
    Rig none;
    none.set("ZELNO_SIM_PORT", QStringLiteral("0"));
    EXPECT_EQ(none.run(args("check --wait 0")).exit, 3);
    Rig driver;
    driver.set("ZELNO_SIM_DRVVER", QStringLiteral("219"));
    EXPECT_EQ(driver.run(args("check")).exit, 4);

    // 50 us a call: about 20000 calls a second, so a 256 KB read takes about 26 s.
    Rig slow;
    slow.set("ZELNO_SIM_CALL_US", QStringLiteral("50"));
    // The bank has 262144 bytes at two board calls each (address, then data): 524288 calls at
    // 20000 a second are about 26 s, hence the time limit of 120 s.
    const CliRun run = slow.run(args("check --bank 256K-1 --json"), 120000);
    ASSERT_EQ(run.exit, 0) << run.err.toStdString();
    QString rate;
    for (const QJsonValue &s : run.json().value(QStringLiteral("steps")).toArray())
        if (s[QStringLiteral("name")].toString() == QLatin1String("rate"))
            rate = s[QStringLiteral("details")].toString();
    // Takes the second word of the details as the number of calls a second. Text in another form
    // converts to 0 and fails the lower bound.
    const double perSecond = rate.section(QLatin1Char(' '), 1, 1).toDouble();
    // A call never takes less than 50 us, so 20000 a second is the ceiling, and 20500 leaves 2.5
    // percent for measuring. The floor is only a quarter of that, so a loaded machine does not
    // fail the test.
    EXPECT_GT(perSecond, 5000) << rate.toStdString();
    EXPECT_LT(perSecond, 20500) << rate.toStdString();
    EXPECT_TRUE(rate.contains(QLatin1String("bank 256K-1 (0x00000..0x3FFFF): read "))) << rate.toStdString();
}

// A write or erase that would touch a protected sector ends before its first erase or
// program cycle; one that stays clear of it runs.
TEST(Protection, WriteAndEraseRefuseAProtectedSectorBeforeAnyCycle)
{
    Rig r;
    r.set("ZELNO_SIM_PROTECT", QStringLiteral("F8000,FC000"));
    r.set("ZELNO_SIM_CHIP", QStringLiteral("01DA"));   // top boot: 0xF8000 and 0xFC000 are sector starts
    const std::vector<uint8_t> before = randomBytes(0x100000, 9);
    r.setChip(before);
    // 0x40000 bytes fill the 256K bank exactly, and another seed than the chip's makes a stray
    // write show up in the comparison with the old contents.
    const QString image = r.writeFile(QStringLiteral("bank.bin"), asBytes(randomBytes(0x40000, 10)));
    struct Case {
        QStringList args;
        const char *says;
    };
    // Bank 256K-4 is the last quarter, 0xC0000 to 0xFFFFF, and holds both protected sectors, as
    // does the whole 1M. The write case is a list because its image path must stay one argument.
    const Case cases[] = {
        {{QStringLiteral("write"), QStringLiteral("--bank"), QStringLiteral("256K-4"), image},
         "sectors 0x0F8000 and 0x0FC000 are protected: the board cannot unprotect them"},
        {args("erase --bank 1M"), "sectors 0x0F8000 and 0x0FC000 are protected"},
        {args("erase --bank 256K-4"), "sectors 0x0F8000 and 0x0FC000 are protected"},
    };
    const QString trace = r.path(QStringLiteral("trace.txt"));
    r.set("ZELNO_TRACE", trace);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CliRun run = r.run(c.args);
        EXPECT_EQ(run.exit, 5);
        EXPECT_TRUE(run.err.contains(QLatin1String(c.says))) << run.err.toStdString();
        expectNothingWritten(r);
        EXPECT_EQ(r.chip(), before);
        // The bus: the protection read's autoselect, then no erase setup, program or bypass entry.
        QFile f(trace);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString calls = QString::fromLatin1(f.readAll());
        // 0xF8004 is the sector start 0xF8000 plus 0x04, where autoselect gives the protection.
        // Finding it shows that the refusal came from reading the chip, and that the trace is not
        // simply empty.
        EXPECT_TRUE(calls.contains(QLatin1String("SetAdr(0x378, 0xF8004, 0) = 1")));
        // 0x80 comes before a chip erase and a sector erase alike, so this one string rules out
        // both.
        for (const char *cycle : {"SetDat(0x378, 0x80, 0)", "SetDat(0x378, 0xA0, 0)", "SetDat(0x378, 0x20, 0)"})
            EXPECT_FALSE(calls.contains(QLatin1String(cycle))) << cycle;
    }
    r.env.remove(QStringLiteral("ZELNO_TRACE"));
    r.set("ZELNO_SIM_PROTECT", QStringLiteral("FC000"));
    const CliRun one = r.run(args("erase --bank 256K-4"));
    EXPECT_TRUE(one.err.contains(QLatin1String("zelno: sector 0x0FC000 is protected: the board cannot unprotect it")))
        << one.err.toStdString();

    // Bank 256K-1 ends at 0x3FFFF, far below the sector at 0xFC000 that is still protected, so
    // protection elsewhere on the chip must not stop it.
    const CliRun clear = r.run(args("erase --bank 256K-1"));
    EXPECT_EQ(clear.exit, 0) << clear.err.toStdString();
}

TEST(Protection, ProbeListsProtectedSectors)
{
    Rig r;
    // Sector 0 is included because its address is zero and must still be listed, not taken for "no
    // sector".
    r.set("ZELNO_SIM_PROTECT", QStringLiteral("0,F0000"));
    const CliRun text = r.run(args("probe"));
    ASSERT_EQ(text.exit, 0);
    EXPECT_TRUE(text.out.contains(QLatin1String("protected sectors  0x00000 0xF0000"))) << text.out.toStdString();
    const QJsonObject j = r.run(args("probe --json")).json();
    const QJsonArray list = j.value(QStringLiteral("protected_sectors")).toArray();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[1].toString(), QStringLiteral("0xF0000"));

    Rig clean;
    EXPECT_TRUE(clean.run(args("probe")).out.contains(QLatin1String("protected sectors  none")));
    EXPECT_TRUE(clean.run(args("probe --json")).json().value(QStringLiteral("protected_sectors")).toArray().isEmpty());
    Rig unknown;
    unknown.set("ZELNO_SIM_CHIP", QStringLiteral("1234"));
    // A chip that is not in the table has no known sectors, so the answer is null and not the
    // empty list that means none protected. isNull() is false for a missing key, so the key itself
    // has to be there.
    EXPECT_TRUE(unknown.run(args("probe --json")).json().value(QStringLiteral("protected_sectors")).isNull());
}

} // namespace
