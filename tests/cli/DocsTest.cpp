// The JSON of every command and the records of --log against the tables of docs/cli.md,
// read from the document itself: a field added, dropped or filled where the document
// promises null fails here.
#include "CliDoc.h"
#include "CliRig.h"

#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using namespace clitest;

namespace {

const QStringList kCommands = {QStringLiteral("probe"),  QStringLiteral("read"),  QStringLiteral("write"),
                               QStringLiteral("verify"), QStringLiteral("blank"), QStringLiteral("erase"),
                               QStringLiteral("chips"),  QStringLiteral("check")};

struct DocRow {
    QStringList fields;
    QSet<QString> givenBy;   // the commands whose successful run gives the fields a value
};

QStringList backticked(const QString &cell)
{
    QStringList out;
    static const QRegularExpression word(QStringLiteral("`([^`]+)`"));
    for (auto it = word.globalMatch(cell); it.hasNext();)
        out << it.next().captured(1);
    return out;
}

// The rows of the table whose header line is `header`, after `after` in the document.
std::vector<DocRow> docTable(const QString &after, const QString &header)
{
    const QString doc = QString::fromUtf8(kCliDoc);
    const qsizetype from = doc.indexOf(after);
    const qsizetype at = doc.indexOf(header + QLatin1Char('\n'), from);
    EXPECT_GE(from, 0) << after.toStdString();
    EXPECT_GE(at, 0) << header.toStdString();
    std::vector<DocRow> rows;
    if (from < 0 || at < 0)
        return rows;
    const QStringList lines = doc.mid(at).split(QLatin1Char('\n'));
    for (qsizetype i = 2; i < lines.size() && lines[i].startsWith(QLatin1Char('|')); ++i) {
        const QStringList cells = lines[i].split(QLatin1Char('|'));   // "", field, value, [given by,] ""
        DocRow row;
        row.fields = backticked(cells.value(1));
        const QString given = cells.size() > 4 ? cells.value(3) : QString();
        for (const QString &w : backticked(given))
            if (kCommands.contains(w))
                row.givenBy.insert(w);
        if (given.contains(QLatin1String("every command")))
            row.givenBy = QSet<QString>(kCommands.begin(), kCommands.end());
        rows.push_back(row);
    }
    return rows;
}

std::vector<DocRow> jsonTable()
{
    return docTable(QStringLiteral("`--json` prints exactly one JSON object"), QStringLiteral("| Field | Value | Given by |"));
}

QSet<QString> fieldsOf(const std::vector<DocRow> &rows)
{
    QSet<QString> out;
    for (const DocRow &r : rows)
        for (const QString &f : r.fields)
            out.insert(f);
    return out;
}

QSet<QString> keysOf(const QJsonObject &o)
{
    const QStringList keys = o.keys();
    return QSet<QString>(keys.begin(), keys.end());
}

// Every documented field there and no other; on a successful run a value exactly where
// the command is named, null elsewhere; on a failure the message, and null in every field
// the command does not give.
void expectAsDocumented(const std::vector<DocRow> &table, const CliRun &run, const QString &command)
{
    const QJsonObject j = run.json();
    ASSERT_FALSE(j.isEmpty()) << run.out.toStdString();
    EXPECT_EQ(keysOf(j), fieldsOf(table)) << run.out.toStdString();
    const bool ok = j.value(QStringLiteral("ok")).toBool();
    EXPECT_EQ(ok, run.exit == 0);
    for (const DocRow &row : table) {
        for (const QString &f : row.fields) {
            SCOPED_TRACE(f.toStdString());
            if (f == QLatin1String("error")) {
                EXPECT_EQ(j.value(f).isNull(), ok);
                continue;
            }
            const bool every = row.givenBy.size() == kCommands.size();
            if (ok)
                EXPECT_EQ(!j.value(f).isNull(), row.givenBy.contains(command)) << run.out.toStdString();
            else if (!row.givenBy.contains(command))   // also every field of a run without a command
                EXPECT_TRUE(j.value(f).isNull() || (every && f != QLatin1String("command"))) << run.out.toStdString();
            else if (every)
                EXPECT_FALSE(j.value(f).isNull()) << run.out.toStdString();
        }
    }
}

TEST(Docs, EveryCommandsJsonIsAsDocumented)
{
    const std::vector<DocRow> table = jsonTable();
    ASSERT_GE(table.size(), 15u);
    EXPECT_TRUE(fieldsOf(table).contains(QStringLiteral("bank_state")));

    Rig r;
    std::vector<uint8_t> image = randomBytes(0x40000, 41);
    std::fill_n(image.begin() + 0x100, 4, uint8_t(0xFF));   // the serial number's place
    r.writeFile(QStringLiteral("img.bin"), asBytes(image));
    struct Case {
        const char *args;
        int exit;
    };
    const Case cases[] = {
        {"probe", 0},
        {"write img.bin --bank 256K-1 --serial-at 0x100 --serial-file next.txt --serial 5", 0},
        {"read out.bin --bank 256K-1", 0},
        {"verify out.bin --bank 256K-1", 0},
        {"erase --bank 256K-1", 0},
        {"blank --bank 256K-1", 0},
        {"chips", 0},
        {"check", 0},
        {"write img.bin --bank 256K-1 --serial-at 0x100 --serial-file next.txt --compat", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        const QStringList a = split(c.args);
        const CliRun run = r.run(a + QStringList{QStringLiteral("--json")});
        ASSERT_EQ(run.exit, c.exit) << run.err.toStdString();
        expectAsDocumented(table, run, a.first());
    }

    // Failures: no board, a bad file, no command at all.
    Rig none;
    none.set("ZELNO_SIM_PORT", QStringLiteral("0"));
    none.writeFile(QStringLiteral("img.bin"), asBytes(image));
    const struct {
        const char *args;
        int exit;
        const char *command;
    } failures[] = {
        {"probe --wait 0", 3, "probe"},
        {"write img.bin --bank 256K-1 --wait 0", 3, "write"},
        {"verify missing.bin", 2, "verify"},
        {"--bank 1M", 2, ""},
    };
    for (const auto &f : failures) {
        SCOPED_TRACE(f.args);
        const CliRun run = none.run(split(f.args) + QStringList{QStringLiteral("--json")});
        ASSERT_EQ(run.exit, f.exit) << run.err.toStdString();
        expectAsDocumented(table, run, QLatin1String(f.command));
    }
}

std::vector<QJsonObject> logRecords(const Rig &r)
{
    std::vector<QJsonObject> out;
    QFile f(r.path(QStringLiteral("boards.jsonl")));
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray &line : f.readAll().split('\n'))
            if (!line.isEmpty())
                out.push_back(QJsonDocument::fromJson(line).object());
    return out;
}

// The records of a line of boards: every documented field, and a value in each of an ok
// board's, but its error.
TEST(Docs, LogRecordsOfALineAreAsDocumented)
{
    const std::vector<DocRow> table =
        docTable(QStringLiteral("### The record of every board"), QStringLiteral("| Field | Value |"));
    ASSERT_GE(table.size(), 10u);
    Rig r;
    r.set("ZELNO_SIM_REPLUG", QStringLiteral("30:1"));
    std::vector<uint8_t> image = randomBytes(0x40000, 42);
    std::fill_n(image.begin() + 0x100, 4, uint8_t(0xFF));
    r.writeFile(QStringLiteral("img.bin"), asBytes(image));
    QString out;
    ASSERT_TRUE(runUntilThenInterrupt(r,
                                      split("write img.bin --bank 256K-1 --repeat --port 0x378 --serial-at 0x100 "
                                            "--serial-file next.txt --serial 5 --log boards.jsonl"),
                                      QStringLiteral("board 2: ok"), out))
        << out.toStdString();
    const std::vector<QJsonObject> records = logRecords(r);
    ASSERT_EQ(records.size(), 2u);
    for (const QJsonObject &rec : records) {
        EXPECT_EQ(keysOf(rec), fieldsOf(table));
        for (const QString &f : fieldsOf(table))
            EXPECT_EQ(rec.value(f).isNull(), f == QLatin1String("error")) << f.toStdString();
    }
}

} // namespace
