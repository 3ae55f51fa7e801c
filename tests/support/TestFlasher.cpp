/*
 * Puts a new flasher on the shared simulated board, works its controls as a user would and turns
 * call traces into text. Constructing a Rig runs no start-up; a test calls startUp() or
 * initTables() itself.
 */
#include "TestFlasher.h"
#include "TestBoard.h"

#include <QFile>
#include <QStringList>

namespace zelno::test {

Rig::Rig(const zelnosim::Settings &settings) : board(testkit::testBoard())
{
    // The board outlives each Rig, so it is reset before the flasher is made.
    board.reset(settings);
    f = std::make_unique<Flasher>(ui, clock);
    f->programFolder = folder.path();
    f->io.setApi(zelnosim::api());
}

void Rig::initTables()
{
    f->init_tables();
}

void Rig::startUp()
{
    f->startUp();
}

void Rig::selectBank(int index)
{
    // Each control is set first and its click handler called afterwards, because the handler is
    // invoked here by hand.
    f->ctl.setChecked(Ctl::CheckManual, true);
    f->CheckManual_Click();
    f->ctl.setIndex(Ctl::ComboBank, index);
    f->ComboBank_Click();
}

QString Rig::writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = folder.path() + QLatin1Char('/') + name;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

QString callText(const std::vector<zelnosim::Call> &trace)
{
    using zelnosim::Call;
    // For example, SetNibble with 8 and 1 followed by a shut-down gives "N8,1 S".
    QStringList out;
    for (const Call &c : trace) {
        switch (c.fn) {
        case Call::SetDat: out << QStringLiteral("W") + hexAll(c.a); break;
        case Call::SetAdr: out << QStringLiteral("A") + hexAll(c.a); break;
        case Call::GetDat: out << QStringLiteral("R"); break;
        case Call::SetNibble: out << QStringLiteral("N%1,%2").arg(c.a).arg(c.b); break;
        case Call::Shutdown: out << QStringLiteral("S"); break;
        default: out << QStringLiteral("?"); break;
        }
    }
    return out.join(QLatin1Char(' '));
}

} // namespace zelno::test
