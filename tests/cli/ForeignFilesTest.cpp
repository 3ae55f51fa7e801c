// Image files written by other tools: an S-record file as Debian's srec_cat writes it by
// default (a count record at the end, no termination record).
#include "CliRig.h"

#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace clitest;

namespace {

TEST(ForeignFiles, SrecCatOutputIsAcceptedAndAFileWithoutEndIsNot)
{
    const QString srecCat = QStandardPaths::findExecutable(QStringLiteral("srec_cat"));
    ASSERT_FALSE(srecCat.isEmpty()) << "srec_cat (Debian package srecord) is needed for this test";
    Rig r;
    const std::vector<uint8_t> data = randomBytes(0x3000, 95);
    r.writeFile(QStringLiteral("data.bin"), asBytes(data));
    QProcess p;
    p.setWorkingDirectory(r.dir.path());
    p.start(srecCat, {QStringLiteral("data.bin"), QStringLiteral("-binary"), QStringLiteral("-offset"),
                      QStringLiteral("0x40000"), QStringLiteral("-o"), QStringLiteral("tool.srec")});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << outputText(p.readAllStandardError()).toStdString();
    QFile f(r.path(QStringLiteral("tool.srec")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().trimmed().split('\n');
    // What makes the case: the file ends with its count and has no termination record.
    ASSERT_TRUE(lines.last().startsWith("S5")) << lines.last().toStdString();
    for (const QByteArray &l : lines)
        ASSERT_FALSE(l.startsWith("S7") || l.startsWith("S8") || l.startsWith("S9")) << l.toStdString();

    const CliRun ok = r.run({QStringLiteral("write"), QStringLiteral("tool.srec"), QStringLiteral("--bank"),
                             QStringLiteral("256K-2")});
    EXPECT_EQ(ok.exit, 0) << ok.err.toStdString();
    const std::vector<uint8_t> chip = r.chip();
    EXPECT_TRUE(std::equal(data.begin(), data.end(), chip.begin() + 0x40000));

    // Without the count record nothing says the file is whole.
    QByteArray cut;
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        cut += lines[i] + '\n';
    r.writeFile(QStringLiteral("cut.srec"), cut);
    QFile::remove(r.statsPath());
    const CliRun refused = r.run({QStringLiteral("write"), QStringLiteral("cut.srec"), QStringLiteral("--bank"),
                                  QStringLiteral("256K-2")});
    EXPECT_EQ(refused.exit, 2);
    EXPECT_TRUE(refused.err.contains(QLatin1String("the file has no termination record (S7, S8 or S9)")))
        << refused.err.toStdString();
    EXPECT_TRUE(r.stats().empty()) << "the board library was never started";
}

} // namespace
