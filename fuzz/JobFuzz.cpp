// Fuzzes the production job reader with arbitrary file contents: it names problems with
// their lines, and a job it takes reads back the same from the text written for it.
#include "line/Job.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace zelno::line;
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString path = QStringLiteral("fuzz.zjob");
    Job job;
    const QStringList problems = parseJob(text, path, QStringLiteral("/jobs"), job);
    for (const QString &p : problems)
        check(p.startsWith(path + QLatin1Char(':')));
    if (!problems.isEmpty())
        return 0;
    // Every key at most once, every path absolute, the hash in its form.
    for (size_t i = 0; i < job.entries.size(); ++i) {
        for (size_t k = i + 1; k < job.entries.size(); ++k)
            check(job.entries[i].key != job.entries[k].key);
        check(jobKeys().contains(job.entries[i].key));
        if (isJobPathKey(job.entries[i].key))
            check(job.entries[i].value.startsWith(QLatin1Char('/')));
    }
    check(job.imageSha256.size() == 64);
    if (job.line.serialAt)
        check(!job.line.serialFile.isEmpty());
    // What it took, written again, is the same job.
    Job again;
    check(parseJob(jobText(job.entries), path, QStringLiteral("/elsewhere"), again).isEmpty());
    check(again.entries.size() == job.entries.size());
    check(again.line.image == job.line.image && again.imageSha256 == job.imageSha256);
    check(again.line.serialAt == job.line.serialAt && again.line.serialLast == job.line.serialLast);
    check(again.bank.has_value() == job.bank.has_value() && again.port == job.port && again.full == job.full);
    (void)job.serialScheme();
    (void)jobLine(job);
    return 0;
}
