// Fuzzes Open File with arbitrary file contents and lengths (sparse files up to 64 GiB),
// bank choices, dialog and message box answers, and paths that are no regular file.
// Checks that a load never touches the buffer outside the selection, loads exactly the
// file's first bytes padded with 0xFF, and leaves the buffer alone on every refusal.
//
// Input: byte 0 bank choice, byte 1 answers and kind of path, byte 2 bit 0 = set the
// length from bytes 3 to 7 (low 36 bits), then the file's contents.
#include "app/Flasher.h"
#include "buffer/ImageFormats.h"
#include "buffer/ImageSniff.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <array>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace zelno;

struct FuzzUi final : FlasherUi {
    bool yes = true;
    QString path;   // empty = cancelled
    void yield() override {}
    MsgAnswer message(const QString &, const QString &, MsgButtons buttons) override
    {
        if (buttons == MsgButtons::Ok)
            return MsgAnswer::Ok;
        return yes ? MsgAnswer::Yes : MsgAnswer::No;
    }
    // The question before a HEX or S-record file: as that format, or as raw bytes.
    bool asText = false;
    MsgAnswer choice(const QString &, const QString &, const QString &, const QString &) override
    {
        return asText ? MsgAnswer::Yes : MsgAnswer::No;
    }
    QString fileName(const FileDialogSpec &) override { return path; }
    [[noreturn]] void endProgram() override { std::abort(); }
};

struct World {
    QTemporaryDir dir;
    QString file = dir.path() + QStringLiteral("/image.bin");
    QString missing = dir.path() + QStringLiteral("/missing.bin");
    QString folder = dir.path() + QStringLiteral("/folder.bin");
    QString fifo = dir.path() + QStringLiteral("/fifo.bin");
    FuzzUi ui;
    ManualClock clock;
    Flasher f{ui, clock};

    World()
    {
        QDir(dir.path()).mkdir(QStringLiteral("folder.bin"));
        ::mkfifo(QFile::encodeName(fifo).constData(), 0600);
        f.programFolder = dir.path();
        f.init_tables();
        f.connected = true;
        f.captionText = QStringLiteral("Flasher");
    }
};

World &world()
{
    static World w;
    return w;
}

void check(bool ok)
{
    if (!ok)
        std::abort();
}

bool writeFile(const QString &path, const uint8_t *data, size_t size, int64_t length)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = size == 0 || ::write(fd, data, size) == ssize_t(size);
    ok = ok && ::ftruncate(fd, off_t(length)) == 0;
    ::close(fd);
    return ok;
}

} // namespace

namespace {

// One input: the bank entry, the answers, the file's length and its contents.
struct Input {
    int bankChoice = 0;   // 7 and 8 stand for no valid entry
    uint8_t answers = 0;
    int64_t length = -1;
    const uint8_t *content = nullptr;
    size_t contentSize = 0;
};

std::optional<Input> parseInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return std::nullopt;
    Input in;
    in.bankChoice = data[0] % 9;
    in.answers = data[1];
    size_t header = 3;
    if (data[2] & 1) {
        if (size < 8)
            return std::nullopt;
        uint64_t v = 0;
        for (int i = 7; i >= 3; --i)
            v = (v << 8) | data[i];
        in.length = int64_t(v & 0xFFFFFFFFFull);
        header = 8;
    }
    in.content = data + header;
    in.contentSize = size - header;
    if (in.length < 0)
        in.length = int64_t(in.contentSize);
    return in;
}

// The dialog's answers and the file it names; false when the file cannot be made.
bool prepare(World &w, const Input &in)
{
    w.ui.yes = in.answers & 1;
    w.ui.asText = in.answers & 0x20;
    switch ((in.answers >> 2) & 7) {
    case 4: w.ui.path = w.missing; break;
    case 5: w.ui.path = w.folder; break;
    case 6: w.ui.path = w.fifo; break;
    case 7: w.ui.path = QStringLiteral("/dev/null"); break;
    default:
        if (!writeFile(w.file, in.content, in.contentSize, in.length))
            return false;
        w.ui.path = w.file;
        break;
    }
    if (in.answers & 2)
        w.ui.path.clear();
    return true;
}

// A file taken as Intel HEX or S-record: exactly what the decoder makes of it, or nothing.
// True when the run was one of those.
bool checkTextLoad(World &w, const Input &in, const std::vector<uint8_t> &before,
                   const std::array<bool, 4> &filledBefore, int32_t start, int32_t len)
{
    Flasher &f = w.f;
    const QString status = f.ctl.text(Ctl::status_disp);
    // The file's first bytes: the contents, then the zeros of a longer sparse file.
    QByteArray head(qsizetype(std::min<int64_t>(in.length < 0 ? 0 : in.length, buffer::kSniffLength)), char(0));
    std::memcpy(head.data(), in.content, std::min<size_t>(in.contentSize, size_t(head.size())));
    const std::optional<buffer::ImageFormat> sniffed =
        w.ui.path == w.file ? buffer::sniffImageFormat(head) : std::nullopt;
    if (status.contains(QStringLiteral("loaded into Buffer as "))) {
        check(w.ui.asText && sniffed.has_value() && in.length == int64_t(in.contentSize));
        const buffer::DecodedImage image = buffer::decodeImage(
            QByteArray(reinterpret_cast<const char *>(in.content), qsizetype(in.contentSize)), *sniffed,
            uint32_t(start), uint32_t(len));
        check(image.ok && std::equal(image.bytes.begin(), image.bytes.end(), f.flashBuf.begin() + start));
        check(f.bufferView.isBankFilled(in.bankChoice));
        return true;
    }
    if (status.startsWith(QStringLiteral("Error in ")) || status.contains(QStringLiteral("lies outside the selected bank"))) {
        check(w.ui.asText && sniffed.has_value());
        check(f.flashBuf == before && f.bankFilled == filledBefore);
        return true;
    }
    return false;
}

// A raw load, a refusal or nothing at all.
void checkRawLoad(World &w, const Input &in, const std::vector<uint8_t> &before,
                  const std::array<bool, 4> &filledBefore, int32_t start, int32_t len)
{
    Flasher &f = w.f;
    const QString status = f.ctl.text(Ctl::status_disp);
    if (status.contains(QStringLiteral("loaded into Buffer"))) {
        check(w.ui.path == w.file && in.length > 0);
        check(in.length <= len || w.ui.yes);
        const int64_t n = std::min<int64_t>(in.length, len);
        for (int64_t i = 0; i < len; ++i) {
            const uint8_t want = i >= n ? 0xFF : (size_t(i) < in.contentSize ? in.content[i] : 0);
            check(f.flashBuf[size_t(start + i)] == want);
        }
        check(f.bufferView.isBankFilled(in.bankChoice));
    } else {
        check(f.flashBuf == before);
        if (status == QStringLiteral("Error reading selected File"))
            check(!f.bufferView.isBankFilled(in.bankChoice));
        else if (status.contains(QStringLiteral("doesn't fit")))
            check(in.length > len && !w.ui.yes && f.bankFilled == filledBefore);
        else
            check(w.ui.path.isEmpty() && status == QStringLiteral("idle") && f.bankFilled == filledBefore);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<Input> in = parseInput(data, size);
    if (!in)
        return 0;
    World &w = world();
    Flasher &f = w.f;
    if (!prepare(w, *in))
        return 0;

    const int bankChoice = in->bankChoice;
    f.ctl.setIndex(Ctl::ComboBank, bankChoice == 8 ? -1 : bankChoice);
    f.ctl.setText(Ctl::logview, QString());
    f.ctl.setText(Ctl::status_disp, QStringLiteral("idle"));
    for (size_t i = 0; i < f.flashBuf.size(); i += 4093)
        f.flashBuf[i] = uint8_t(i >> 3);
    const std::vector<uint8_t> before = f.flashBuf;
    const auto filledBefore = f.bankFilled;

    f.open_Click();

    check(!f.guard.operationRunning() && !f.guard.modalOpen());
    check(f.flashBuf.size() == size_t(kFlashSize));
    if (bankChoice > 6) {
        check(f.flashBuf == before);
        check(f.bankFilled == filledBefore);
        return 0;
    }
    const int32_t start = f.bankRanges[bankChoice][0];
    const int32_t len = f.bankRanges[bankChoice][1];
    // Outside the selection nothing ever changes.
    check(std::equal(before.begin(), before.begin() + start, f.flashBuf.begin()));
    check(std::equal(before.begin() + start + len, before.end(), f.flashBuf.begin() + start + len));
    if (!checkTextLoad(w, *in, before, filledBefore, start, len))
        checkRawLoad(w, *in, before, filledBefore, start, len);
    return 0;
}
