// The statistics file the simulated board writes at its shut-down: `name=value` lines.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <map>

namespace zelno::test {

// Empty when there is no such file.
inline std::map<QString, QString> readSimStats(const QString &path)
{
    std::map<QString, QString> out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq > 0)
            out[QString::fromLatin1(line.left(eq))] = QString::fromLatin1(line.mid(eq + 1));
    }
    return out;
}

} // namespace zelno::test
