#include "line/BoardLog.h"

#include "base/Text.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

#include <cmath>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace zelno::line {

namespace {

bool openForAppend(const QString &path, QFile &f, QString &why)
{
    // Appending to a FIFO or device could block or go nowhere: only regular files.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        why = QStringLiteral("cannot append to the log %1: it is not a regular file").arg(path);
        return false;
    }
    f.setFileName(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        why = QStringLiteral("cannot append to the log %1: %2").arg(path, f.errorString());
        return false;
    }
    return true;
}

bool syncToDisk(QFile &f)
{
#ifdef _WIN32
    // Qt need not give a C handle here; the write itself has been checked.
    if (f.handle() >= 0)
        ::_commit(f.handle());
    return true;
#else
    return ::fsync(f.handle()) == 0;
#endif
}

} // namespace

QString bankStateName(BankState state)
{
    switch (state) {
    case BankState::Unchanged: return QStringLiteral("unchanged");
    case BankState::PartlyWritten: return QStringLiteral("partly written");
    case BankState::Written: break;
    }
    return QStringLiteral("written");
}

BankState bankStateOf(const ops::WriteResult &w)
{
    if (!w.failure)
        return w.nothingWritten() ? BankState::Unchanged : BankState::Written;
    if (!w.nothingWritten())
        return BankState::PartlyWritten;
    // An erase or a program cycle that failed is not counted, but it reached the chip; a
    // stop with nothing counted came before the step's first cycle.
    const ops::Step step = w.failure.step;
    const bool cycleSent = step == ops::Step::ChipErase || step == ops::Step::SectorErase || step == ops::Step::Program;
    return cycleSent && w.failure.kind != ops::Failure::Stopped ? BankState::PartlyWritten : BankState::Unchanged;
}

QString recordLine(const BoardRecord &r)
{
    // By hand rather than through QJsonObject, which sorts its keys: a person reading the
    // log finds the time first and the fields in a fixed order.
    const auto text = [](const QString &t) {
        const QString a = QString::fromUtf8(QJsonDocument(QJsonArray{t}).toJson(QJsonDocument::Compact));
        return a.mid(1, a.size() - 2);
    };
    const QString null = QStringLiteral("null");
    const auto textOrNull = [&](const QString &t) { return t.isEmpty() ? null : text(t); };
    QStringList fields;
    const auto add = [&](const char *key, const QString &value) {
        fields << QLatin1Char('"') + QLatin1String(key) + QStringLiteral("\":") + value;
    };
    add("time", text(r.time.toUTC().toString(Qt::ISODateWithMs)));
    add("board", QString::number(r.board));
    add("port", r.port ? text(hexPort(*r.port)) : null);
    add("chip_id", r.chipId ? text(hexId(*r.chipId)) : null);
    add("bank", textOrNull(r.bank));
    add("image", text(r.image));
    add("image_sha256", textOrNull(r.imageSha256));
    add("crc32", r.crc32 ? text(hexN(*r.crc32, 8)) : null);
    add("serial", r.serial ? QString::number(qulonglong(*r.serial)) : null);
    add("bank_state", text(r.bankState));
    add("ok", r.ok ? QStringLiteral("true") : QStringLiteral("false"));
    add("error", r.ok ? null : text(r.error));
    add("seconds", QString::number(std::round(r.seconds * 1000.0) / 1000.0, 'f', 3));
    return QLatin1Char('{') + fields.join(QLatin1Char(',')) + QLatin1Char('}');
}

bool BoardLog::check(QString &why) const
{
    QFile f;
    return openForAppend(path_, f, why);
}

bool BoardLog::append(const BoardRecord &r, QString &why) const
{
    QFile f;
    if (!openForAppend(path_, f, why))
        return false;
    const QByteArray line = recordLine(r).toUtf8() + '\n';
    // One write: lines of two processes sharing a log do not interleave.
    if (f.write(line) != line.size() || !f.flush() || !syncToDisk(f)) {
        why = QStringLiteral("cannot append to the log %1: %2").arg(path_, f.errorString());
        return false;
    }
    return true;
}

} // namespace zelno::line
