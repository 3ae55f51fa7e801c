// Fuzzes the INI reader and writer and the Zelno.ini table loader with arbitrary file
// contents, and checks that the tables stay consistent whatever the file holds.
#include "app/Flasher.h"
#include "flashtable/IniFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

class NullUi final : public zelno::FlasherUi {
public:
    void yield() override {}
    zelno::MsgAnswer message(const QString &, const QString &, zelno::MsgButtons) override
    {
        return zelno::MsgAnswer::Ok;
    }
    QString fileName(const zelno::FileDialogSpec &) override { return QString(); }
    [[noreturn]] void endProgram() override { std::abort(); }
};

struct Folder {
    QTemporaryDir dir;
    QString ini = dir.path() + QStringLiteral("/Zelno.ini");
};

Folder &folder()
{
    static Folder f;
    return f;
}

void check(bool ok)
{
    if (!ok)
        std::abort();
}

void checkTables(const zelno::Flasher &f)
{
    check(size_t(f.tables.layoutCount) == f.tables.layoutOffsets.size());
    check(f.tables.flashNameCount == f.tables.flashNames.size());
    check(f.tables.flashIdCount >= 4 && f.tables.flashIdCount <= 99);
    check(f.tables.sectorTableCount >= 40 && size_t(f.tables.sectorTableCount) <= f.tables.sectorTable.size());
    for (int32_t i = 0; i < f.tables.flashIdCount; ++i) {
        const auto &row = f.tables.flashIdTable[size_t(i)];
        if (row[0] == -1 && row[1] == -1 && row[2] == -1)
            continue;
        check(row[0] >= 0);
        check(row[2] >= 0 && row[2] < f.tables.flashNameCount);
        check(std::find(f.tables.layoutOffsets.begin(), f.tables.layoutOffsets.end(), row[1]) != f.tables.layoutOffsets.end());
    }
    // Every counted layout ends with its marker inside the counted entries.
    for (int32_t offset : f.tables.layoutOffsets) {
        if (offset >= f.tables.sectorTableCount)
            continue;
        int32_t j = offset;
        while (j < f.tables.sectorTableCount && f.tables.sectorTable[size_t(j)] != -1)
            ++j;
        check(j < f.tables.sectorTableCount);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Folder &fo = folder();
    {
        QFile file(fo.ini);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }

    // The reader on its own, with a buffer size taken from the input.
    zelno::flashtable::IniFile ini;
    const int32_t buffer = size ? 1 + data[0] % 9 : 0;
    const QString active = ini.GetOption(QStringLiteral("Zelno Vostrel"), QStringLiteral("Active"),
                                         QStringLiteral("-1"), 0, fo.ini);
    const QString cut = ini.GetOption(QStringLiteral("TABLE003"), QStringLiteral("Flashsector001"),
                                      QStringLiteral("default text"), buffer);
    check(buffer == 0 || cut.size() <= buffer - 1);
    check(active.size() <= 1023);

    // The loader, as start-up runs it.
    // init_tables sets every table the loader touches, so one flasher serves all runs.
    static NullUi ui;
    static zelno::ManualClock clock;
    static zelno::Flasher f(ui, clock);
    f.programFolder = fo.dir.path();
    f.ctl.setText(zelno::Ctl::logview, QString());
    f.init_tables();
    checkTables(f);
    check(zelno::flashtable::prntTable(f.tables).endsWith(QStringLiteral("\r\n")));

    // The writer: what it writes reads back, and the file stays readable.
    zelno::flashtable::IniFile w;
    w.SetOption(QStringLiteral("Zelno Vostrel"), QStringLiteral("Active"), QStringLiteral("1"), fo.ini);
    check(w.GetOption(QStringLiteral("Zelno Vostrel"), QStringLiteral("Active"), QStringLiteral("-1")) == QStringLiteral("1"));
    check(!w.readFailed());
    return 0;
}
