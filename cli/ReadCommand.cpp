// zelno read FILE: the bank into a file, in one step, with its checksums.
#include "cli/Command.h"

#include "buffer/ImageFormats.h"

#include <QDir>
#include <QFileInfo>

namespace zelno::cli {

namespace {

class Read final : public CliCommand {
public:
    explicit Read(RunContext &c) : c_(c) {}
    void prepare() override;
    Exit run(Session *board) override;

private:
    RunContext &c_;
};

// A file that cannot be written is found before the board is read.
void Read::prepare()
{
    const QFileInfo info(c_.o.file);
    if (info.exists() && !info.isFile())
        throw CliError{Exit::Usage, QStringLiteral("cannot write %1: it is not a regular file").arg(c_.o.file)};
    if (!info.absoluteDir().exists())
        throw CliError{Exit::Usage, QStringLiteral("cannot write %1: its folder does not exist").arg(c_.o.file)};
}

Exit Read::run(Session *board)
{
    Session &s = *board;
    c_.connect(s, c_.o.wait);
    const banks::Bank bank = c_.bankFor(s);
    const buffer::ImageFormat format = c_.o.fileFormat();
    c_.info(QStringLiteral("reading bank %1").arg(bankText(bank)));
    std::vector<uint8_t> bytes = s.read(uint32_t(bank.start), uint32_t(bank.length));
    const QByteArray contents = buffer::encodeImage(bytes, uint32_t(bank.start), format);
    QString why;
    if (!buffer::saveImageFile(c_.o.file, contents, &why))
        throw CliError{Exit::Usage, why};
    c_.r.extra[QStringLiteral("file")] = c_.o.file;
    c_.r.extra[QStringLiteral("format")] = buffer::formatName(format);
    const Checksums sums = checksumsOf(bytes);
    c_.r.checksummed = std::move(bytes);
    c_.data(QStringLiteral("read bank %1 into %2 (%3)").arg(bankText(bank), c_.o.file, buffer::formatName(format)));
    c_.data(QStringLiteral("CRC-32    %1").arg(sums.crc32));
    c_.data(QStringLiteral("SHA-256   %1").arg(sums.sha256));
    c_.data(QStringLiteral("checksum  %1").arg(sums.byteSum));
    return Exit::Ok;
}

} // namespace

std::unique_ptr<CliCommand> readCommand(RunContext &c)
{
    return std::make_unique<Read>(c);
}

} // namespace zelno::cli
