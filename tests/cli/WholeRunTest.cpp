// zelno's whole run in-process on the simulated board, with a clock the test moves:
// what every board call carries, and what a write that stops part way says of the bank.
#include "CliRig.h"

#include "cli/Run.h"
#include "sim/zelnosim.h"

#include <QFile>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <map>

using namespace zelno;
using namespace zelno::cli;
using clitest::asBytes;
using clitest::randomBytes;
using clitest::split;
using zelnosim::Call;

namespace {

// Between zelno and the simulated board: a look after every data write and read.
ZelnoApi gBoard;
std::function<void(Call::Fn, int32_t data)> gAfter;

int16_t ZELNO_CALL tapSetDat(int16_t port, int32_t data, uint8_t cm)
{
    const int16_t r = gBoard.SetDat(port, data, cm);
    if (gAfter)
        gAfter(Call::SetDat, data);
    return r;
}

int16_t ZELNO_CALL tapGetDat(int16_t port, int32_t *value, uint8_t cm)
{
    const int16_t r = gBoard.GetDat(port, value, cm);
    if (gAfter)
        gAfter(Call::GetDat, *value);
    return r;
}

// Moves only when looked at or slept on; a stop comes after `stopAfterSleeps` sleeps.
struct TestClock final : Clock {
    double t = 1000.0;
    int sleeps = 0;
    int stopAfterSleeps = -1;
    std::atomic<bool> *stop = nullptr;
    double now() override { return t += 0.001; }
    void sleep(double seconds) override
    {
        t += seconds;
        if (stopAfterSleeps >= 0 && ++sleeps > stopAfterSleeps)
            *stop = true;
    }
};

QString readAll(std::FILE *f)
{
    std::rewind(f);
    QByteArray bytes;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        bytes.append(buffer, qsizetype(n));
    std::fclose(f);
    return QString::fromLocal8Bit(bytes);
}

struct Ran {
    int exit = -1;
    QString out;
    QString err;
    QJsonObject json() const { return QJsonDocument::fromJson(out.toUtf8()).object(); }
};

struct WholeRun {
    QTemporaryDir dir;
    board::ZelnoIO io;
    TestClock clock;
    std::atomic<bool> stop{false};

    explicit WholeRun(const zelnosim::Settings &s = zelnosim::Settings())
    {
        zelnosim::board().reset(s);
        gBoard = zelnosim::api();
        ZelnoApi tapped = gBoard;
        tapped.SetDat = tapSetDat;
        tapped.GetDat = tapGetDat;
        io.setApi(tapped);
        clock.stop = &stop;
    }
    ~WholeRun() { gAfter = nullptr; }

    QString file(const char *name, const QByteArray &contents) const
    {
        QFile f(dir.filePath(QLatin1String(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(contents) == contents.size());
        return f.fileName();
    }
    // `args` with {dir} standing for the test's folder.
    Ran run(const QString &args)
    {
        QString text = args;
        text.replace(QStringLiteral("{dir}"), dir.path());
        Environment env;
        env.programFolder = dir.path();
        env.stop = &stop;
        env.clock = &clock;
        env.io = &io;
        // Files of the test's folder: tmpfile() may not be allowed to write where it would.
        env.out = std::fopen(QFile::encodeName(dir.filePath(QStringLiteral("stdout.txt"))).constData(), "w+b");
        env.err = std::fopen(QFile::encodeName(dir.filePath(QStringLiteral("stderr.txt"))).constData(), "w+b");
        EXPECT_TRUE(env.out && env.err);
        Ran r;
        r.exit = runCommandLine(text.split(QLatin1Char(' '), Qt::SkipEmptyParts), env);
        r.out = readAll(env.out);
        r.err = readAll(env.err);
        return r;
    }
};

// The board calls that carry a compatibility mode.
bool takesMode(Call::Fn fn)
{
    return fn == Call::GetConfig || fn == Call::GetHWVer || fn == Call::SetNibble || fn == Call::SetAdr ||
           fn == Call::SetDat || fn == Call::GetDat;
}

// A board that needs the window's compatibility mode gets it from zelno --compat in every
// call of every command, and only then.
TEST(WholeRun, CompatGivesModeOneInEveryBoardCall)
{
    const std::vector<uint8_t> image = randomBytes(0x40000, 31);
    const char *commands[] = {
        "probe",
        "read {dir}/out.bin --bank 256K-4",
        "verify {dir}/ff.bin --bank 256K-4",
        "blank --bank 256K-4",
        "erase --bank 256K-4",
        "write {dir}/img.bin --bank 256K-4",
    };
    for (const bool compat : {false, true}) {
        for (const char *command : commands) {
            SCOPED_TRACE(std::string(command) + (compat ? " --compat" : ""));
            WholeRun w;
            w.file("img.bin", asBytes(image));
            w.file("ff.bin", QByteArray(0x40000, '\xFF'));
            zelnosim::board().setTracing(true);
            const Ran r = w.run(QLatin1String(command) + QStringLiteral(" --json") +
                                (compat ? QStringLiteral(" --compat") : QString()));
            ASSERT_EQ(r.exit, 0) << r.err.toStdString();
            EXPECT_EQ(r.json().value(QStringLiteral("compat")).toBool(!compat), compat);
            std::map<Call::Fn, long> calls;
            long wrong = 0;
            for (const Call &c : zelnosim::board().trace()) {
                if (!takesMode(c.fn))
                    continue;
                ++calls[c.fn];
                wrong += c.cm != (compat ? 1 : 0);
            }
            EXPECT_EQ(wrong, 0);
            for (const Call::Fn fn : {Call::GetConfig, Call::GetHWVer, Call::SetNibble, Call::SetAdr, Call::GetDat})
                EXPECT_GT(calls[fn], 0) << "function " << int(fn);
        }
    }

    // A line of boards keeps the mode for the next board too.
    zelnosim::Settings replug;
    replug.replugAfterCalls = 30;
    WholeRun w(replug);
    w.file("img.bin", asBytes(image));
    w.clock.stopAfterSleeps = 300;
    zelnosim::board().setTracing(true);
    const Ran r = w.run(QStringLiteral("write {dir}/img.bin --bank 256K-4 --repeat --port 0x378 --compat"));
    EXPECT_EQ(r.exit, 130);
    EXPECT_TRUE(r.out.startsWith(QLatin1String("board 1: ok\nboard 2: ok\n"))) << r.out.toStdString() << r.err.toStdString();
    long wrong = 0, data = 0;
    for (const Call &c : zelnosim::board().trace()) {
        wrong += takesMode(c.fn) && c.cm != 1;
        data += c.fn == Call::SetDat;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(data, 2 * 0x40000) << "both boards programmed";
}

// What a write or an erase leaves is said: a bank partly written is named on stderr
// (before the error, which stays the last line) and in the JSON; a run that sent
// nothing to the chip says nothing of the kind.
TEST(WholeRun, BankStateAfterAStopOrAFailure)
{
    const std::vector<uint8_t> image = randomBytes(0x40000, 32);
    std::vector<uint8_t> needsBit(0x40000, 0xFF);
    needsBit[0x1234] = 0x01;
    struct Case {
        const char *what;
        const char *command;
        const std::vector<uint8_t> *file;
        bool chipHoldsOtherData;   // else erased
        std::function<void(zelnosim::Settings &)> settings;
        std::function<void(WholeRun &)> during;   // arms gAfter
        int exit;
        const char *state;
        const char *said;   // on stderr; null: no word of the bank
    };
    long n = 0;
    const auto countTo = [&n](long limit) {
        n = 0;
        return [&n, limit] { return ++n == limit; };
    };
    const Case cases[] = {
        {"stopped while the bank is read", "write", &image, false, {},
         [&](WholeRun &w) {
             auto due = countTo(5000);
             gAfter = [&w, due](Call::Fn fn, int32_t) mutable {
                 if (fn == Call::GetDat && due())
                     w.stop = true;
             };
         },
         130, "unchanged", nullptr},
        {"stopped while programming", "write", &image, false, {},
         [&](WholeRun &w) {
             auto due = countTo(1000);
             gAfter = [&w, due](Call::Fn fn, int32_t) mutable {
                 if (fn == Call::SetDat && zelnosim::board().inBypass() && due())
                     w.stop = true;
             };
         },
         130, "partly written", "is partly written and must be written again"},
        {"board lost at the first program cycle", "write", &image, false, {},
         [](WholeRun &) {
             gAfter = [](Call::Fn fn, int32_t) {
                 if (fn == Call::SetDat && zelnosim::board().inBypass())
                     zelnosim::board().setPort(0);
             };
         },
         5, "partly written", "is partly written and must be written again"},
        {"erase that never ends", "write", &image, true, [](zelnosim::Settings &s) { s.eraseHangs = true; }, {}, 5,
         "partly written", "is partly written and must be written again"},
        {"byte that does not program", "write", &needsBit, false,
         [](zelnosim::Settings &s) { s.stuckAtZero = {{0xC1234, 0x01}}; }, {}, 5, "partly written",
         "is partly written and must be written again"},
        {"verify that finds a difference", "write", &needsBit, false,
         [](zelnosim::Settings &s) { s.stuckAtZero = {{0xC5678, 0x80}}; }, {}, 1, "written", nullptr},
        {"written", "write", &image, true, {}, {}, 0, "written", nullptr},
        {"the bank holds the image already", "write", &image, false, {}, {}, 0, "unchanged", nullptr},
        {"erase stopped after its first sector", "erase", nullptr, true, {},
         [](WholeRun &w) {
             // The first sector's erase command: that erase runs to its end, the next is not sent.
             gAfter = [&w](Call::Fn fn, int32_t data) {
                 if (fn == Call::SetDat && data == 0x30)
                     w.stop = true;
             };
         },
         130, "partly written", "is partly erased and must be erased again"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        zelnosim::Settings s;
        if (c.settings)
            c.settings(s);
        WholeRun w(s);
        std::vector<uint8_t> &chip = zelnosim::board().memory();
        if (c.chipHoldsOtherData)
            std::fill(chip.begin() + 0xC0000, chip.end(), uint8_t(0x00));
        else if (c.state == QLatin1String("unchanged") && c.exit == 0)
            std::copy(image.begin(), image.end(), chip.begin() + 0xC0000);
        if (c.file)
            w.file("img.bin", asBytes(*c.file));
        if (c.during)
            c.during(w);
        const Ran r = w.run(QLatin1String(c.command) +
                            QLatin1String(c.file ? " {dir}/img.bin --bank 256K-4 --json" : " --bank 256K-4 --json"));
        EXPECT_EQ(r.exit, c.exit) << r.err.toStdString();
        EXPECT_EQ(r.json().value(QStringLiteral("bank_state")).toString(), QLatin1String(c.state));
        if (c.said) {
            EXPECT_TRUE(r.err.contains(QStringLiteral("zelno: the bank 256K-4 (0xC0000..0xFFFFF) ") +
                                       QLatin1String(c.said)))
                << r.err.toStdString();
            const QStringList lines = r.err.trimmed().split(QLatin1Char('\n'));
            EXPECT_EQ(QStringLiteral("zelno: ") + r.json().value(QStringLiteral("error")).toString(), lines.last());
        } else {
            EXPECT_FALSE(r.err.contains(QLatin1String("partly"))) << r.err.toStdString();
        }
        // A board that is gone cannot be told anything.
        if (!QLatin1String(c.what).startsWith(QLatin1String("board lost"))) {
            EXPECT_FALSE(zelnosim::board().inBypass());
            EXPECT_FALSE(zelnosim::board().flashAccess());
        }
    }
}

} // namespace
