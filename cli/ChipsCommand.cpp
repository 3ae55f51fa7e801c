// zelno chips: the chip table, built-in and Zelno.ini, without a board.
#include "cli/Command.h"

#include "base/Text.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

namespace zelno::cli {

namespace {

class Chips final : public CliCommand {
public:
    explicit Chips(RunContext &c) : c_(c) {}
    // With false here run gets a null session, which is why its parameter has no name and is not
    // touched.
    bool needsBoard() const override { return false; }
    Exit run(Session *board) override;

private:
    RunContext &c_;
};

Exit Chips::run(Session *)
{
    const flashtable::Tables &tables = c_.tables;
    QJsonArray list;
    c_.data(QStringLiteral("ID      Source     Sectors  Name"));
    for (int32_t row = 0; row < tables.idRows(); ++row) {
        const auto &entry = tables.flashIdTable[size_t(row)];
        // A row whose ID is -1 is passed over, but it still counts in `row`, so builtInRow is
        // asked with the table's own row number and not with the number of chips listed.
        if (entry[0] == -1)
            continue;
        const auto layout = tables.layout(entry[1]);
        const QString name = tables.nameOf(entry[2]);
        const QString source =
            flashtable::Tables::builtInRow(row) ? QStringLiteral("built-in") : QStringLiteral("Zelno.ini");
        // The same start addresses twice: joined with blanks for the text line, and as an array
        // for the JSON object.
        QStringList starts;
        QJsonArray sectors;
        for (const int32_t a : layout) {
            starts << hexAddress(uint32_t(a));
            sectors.append(hexAddress(uint32_t(a)));
        }
        // The widths follow the header: an ID such as 0x015B and two blanks make 8 characters, the
        // source is padded to the 9 of "Zelno.ini", and the count is set right under the 7 of
        // "Sectors".
        c_.data(QStringLiteral("%1  %2  %3  %4")
                    .arg(hexId(entry[0]), source.leftJustified(9), QString::number(layout.size()).rightJustified(7), name));
        c_.data(QStringLiteral("        ") + starts.join(QLatin1Char(' ')));
        // A layout with a problem is still listed; the reason appears in the text only and is not
        // part of the JSON entry.
        const QString problem = ops::layoutProblem(layout);
        if (!problem.isEmpty())
            c_.data(QStringLiteral("        (not usable for sector erase: %1)").arg(problem));
        list.append(QJsonObject{{QStringLiteral("id"), hexId(entry[0])},
                                {QStringLiteral("name"), name},
                                {QStringLiteral("source"), source},
                                {QStringLiteral("sectors"), sectors}});
    }
    c_.r.extra[QStringLiteral("chips")] = list;
    return Exit::Ok;
}

} // namespace

const OptionSet kChipsSets[] = {kOutputOptions};

extern const CommandEntry kChipsCommand{
    "chips", "",
    "list the chip table (built-in and Zelno.ini)",
    false, false,
    [](RunContext &c) -> std::unique_ptr<CliCommand> { return std::make_unique<Chips>(c); },
    kChipsSets};

} // namespace zelno::cli
