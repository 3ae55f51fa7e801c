#include "cli/Report.h"

#include "base/Text.h"
#include "buffer/BufferFiles.h"
#include "buffer/ImageFormats.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QRegularExpression>

#include <cmath>

namespace zelno::cli {

namespace {

// In seconds, and tested only in advance: begin draws at once, whatever the time since the last
// drawing.
constexpr double kRedrawEvery = 0.1;

// Rounds to whole seconds and shows hours only when there are some: 65.4 gives 1:05 and 3725 gives
// 1:02:05. Negative times count as 0:00.
QString clockText(double seconds)
{
    const long s = std::lround(std::max(0.0, seconds));
    return s >= 3600 ? QStringLiteral("%1:%2:%3")
                           .arg(s / 3600)
                           .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
                           .arg(s % 60, 2, 10, QLatin1Char('0'))
                     : QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString rateText(double bytesPerSecond)
{
    // From 1 MiB/s on the unit changes; below it 1536 bytes per second reads 1.5 KiB/s.
    if (bytesPerSecond >= 1024.0 * 1024.0)
        return QString::number(bytesPerSecond / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MiB/s");
    return QString::number(bytesPerSecond / 1024.0, 'f', 1) + QStringLiteral(" KiB/s");
}

} // namespace

Checksums checksumsOf(std::span<const uint8_t> bytes)
{
    return {hexN(buffer::crc32(bytes), 8), buffer::sha256Hex(bytes), hexN(buffer::byteSum(bytes), 8)};
}

namespace {

QJsonValue chipJson(const Result &r)
{
    // No chip identified gives null for the whole object; a chip that was identified but has no
    // name keeps its id and has null only for the name.
    if (!r.chipId)
        return QJsonValue();
    QJsonObject chip;
    chip[QStringLiteral("id")] = hexId(*r.chipId);
    chip[QStringLiteral("name")] = r.chipName.isEmpty() ? QJsonValue() : QJsonValue(r.chipName);
    return chip;
}

QJsonValue bankJson(const Result &r)
{
    if (!r.bank)
        return QJsonValue();
    QJsonObject bank;
    bank[QStringLiteral("name")] = QLatin1String(r.bank->name);
    bank[QStringLiteral("start")] = hexAddress(uint32_t(r.bank->start));
    bank[QStringLiteral("length")] = r.bank->length;
    return bank;
}

void addChecksums(QJsonObject &o, const Result &r)
{
    if (!r.checksummed) {
        // The keys are written even without bytes, so a reader of the JSON finds the same fields
        // after every command.
        for (const char *k : {"crc32", "sha256", "checksum"})
            o[QLatin1String(k)] = QJsonValue();
        return;
    }
    const Checksums c = checksumsOf(*r.checksummed);
    o[QStringLiteral("crc32")] = c.crc32;
    o[QStringLiteral("sha256")] = c.sha256;
    o[QStringLiteral("checksum")] = c.byteSum;
}

void addDiffs(QJsonObject &o, const Result &r)
{
    if (!r.compared) {
        o[QStringLiteral("diffs")] = QJsonValue();
        o[QStringLiteral("diff_count")] = QJsonValue();
        return;
    }
    QJsonArray diffs;
    for (const Difference &d : r.diffs.listed)
        diffs.append(QJsonObject{{QStringLiteral("address"), hexAddress(d.address)},
                                 {QStringLiteral("expected"), hexByte(d.expected)},
                                 {QStringLiteral("actual"), hexByte(d.actual)}});
    o[QStringLiteral("diffs")] = diffs;
    o[QStringLiteral("diff_count")] = double(r.diffs.count);
}

void addWritten(QJsonObject &o, const Result &r)
{
    if (!r.wrote) {
        for (const char *k : {"erased_sectors", "chip_erased", "programmed_bytes"})
            o[QLatin1String(k)] = QJsonValue();
        return;
    }
    QJsonArray erased;
    for (const uint32_t a : r.erasedSectors)
        erased.append(hexAddress(a));
    o[QStringLiteral("erased_sectors")] = erased;
    o[QStringLiteral("chip_erased")] = r.chipErased;
    o[QStringLiteral("programmed_bytes")] = double(r.programmedBytes);
}

// The fields that only some commands fill: null in every other command's object.
constexpr const char *kCommandFields[] = {"driver_version", "hardware_revision", "switches", "sectors",
                                          "protected_sectors", "steps", "chips", "file", "format"};

} // namespace

QJsonObject toJson(const Result &r)
{
    QJsonObject o;
    o[QStringLiteral("command")] = r.command ? QJsonValue(commandName(*r.command)) : QJsonValue();
    o[QStringLiteral("ok")] = r.ok;
    o[QStringLiteral("port")] = r.port ? QJsonValue(hexPort(*r.port)) : QJsonValue();
    o[QStringLiteral("chip")] = chipJson(r);
    o[QStringLiteral("bank")] = bankJson(r);
    addChecksums(o, r);
    addDiffs(o, r);
    addWritten(o, r);
    o[QStringLiteral("bank_state")] = r.bankState ? QJsonValue(bankStateName(*r.bankState)) : QJsonValue();
    o[QStringLiteral("compat")] = r.compat;
    o[QStringLiteral("seconds")] = std::round(r.seconds * 1000.0) / 1000.0;
    o[QStringLiteral("error")] = r.ok ? QJsonValue() : QJsonValue(r.error);
    o[QStringLiteral("serial")] = r.serial ? exactNumber(*r.serial) : QJsonValue();
    for (const char *k : kCommandFields)
        o[QLatin1String(k)] = QJsonValue();
    for (auto it = r.extra.begin(); it != r.extra.end(); ++it)
        o[it.key()] = it.value();
    return o;
}

namespace {
// A control character that no text of ours holds: the stand-in is "\u0001<digits>\u0001".
constexpr QChar kNumberMark = QChar(0x0001);
} // namespace

// The value is an ordinary string until jsonText has handled it, so an object that holds one must
// be printed through jsonText, or the marks and quotes stay in the output.
QJsonValue exactNumber(uint64_t n)
{
    return QString(kNumberMark) + QString::number(qulonglong(n)) + kNumberMark;
}

QString jsonText(const QJsonObject &o, bool indented)
{
    QString text = QString::fromUtf8(QJsonDocument(o).toJson(indented ? QJsonDocument::Indented : QJsonDocument::Compact));
    static const QRegularExpression stand(QStringLiteral("\"\\\\u0001([0-9]+)\\\\u0001\""));
    text.replace(stand, QStringLiteral("\\1"));
    return indented ? text.trimmed() : text;
}

void TerminalProgress::begin(const QString &label, uint64_t total)
{
    // width_ is not reset here: if the line of an earlier stage is still on the screen, draw knows
    // how much of it to cover.
    label_ = label;
    total_ = total;
    done_ = 0;
    started_ = clock_.now();
    lastDraw_ = -1.0;
    draw();
}

void TerminalProgress::advance(uint64_t bytes)
{
    done_ += bytes;
    const double now = clock_.now();
    if (now - lastDraw_ >= kRedrawEvery)
        draw();
}

void TerminalProgress::end()
{
    // Blanks are written over the widest line drawn, then the cursor goes back to the start, ready
    // for the next message. Nothing is written if nothing was drawn.
    if (width_ > 0)
        std::fprintf(out_, "\r%*s\r", width_, "");
    std::fflush(out_);
    width_ = 0;
}

void TerminalProgress::draw()
{
    const double now = clock_.now();
    lastDraw_ = now;
    const double elapsed = now - started_;
    QString line = label_;
    if (total_ > 0) {
        // Held at 1.0, since more bytes than announced would make the count of dots negative. With
        // 50 of 200 bytes done the bar has 7 of 30 marks and shows 25%.
        const double part = std::min(1.0, double(done_) / double(total_));
        constexpr int kBar = 30;
        const int filled = int(part * kBar);
        line += QStringLiteral(" [") + QString(filled, QLatin1Char('#')) + QString(kBar - filled, QLatin1Char('.')) +
                QStringLiteral("] ") + QString::number(int(part * 100)).rightJustified(3) + QLatin1Char('%');
        // Very early rates jump about, and with no bytes done the rate would be 0 and the division
        // below would fail. With 1 of 4 MiB done after 2 seconds the line shows 512.0 KiB/s and
        // 0:06 left.
        if (elapsed > 0.2 && done_ > 0) {
            const double rate = double(done_) / elapsed;
            line += QStringLiteral("  ") + rateText(rate) + QStringLiteral("  ") +
                    clockText(double(total_ - std::min(done_, total_)) / rate) + QStringLiteral(" left");
        }
    } else {
        line += QStringLiteral(" ... ") + clockText(elapsed);
    }
    const QByteArray text = line.toLocal8Bit();
    // A carriage return does not erase, so a shorter line is filled up with blanks: after 60
    // bytes, a line of 52 gets 8.
    const int pad = std::max(0, width_ - int(text.size()));
    std::fprintf(out_, "\r%s%*s", text.constData(), pad, "");
    std::fflush(out_);
    width_ = std::max(width_, int(text.size()));
}

} // namespace zelno::cli
