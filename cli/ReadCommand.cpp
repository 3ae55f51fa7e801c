// zelno read FILE: the bank into a file, in one step, with its checksums.
#include "cli/Command.h"

#include "buffer/ImageFormats.h"

#include <QDir>
#include <QFileInfo>

namespace zelno::cli {

namespace {

// A file that cannot be written is found before the board is read.
void checkOutputFile(RunContext &c)
{
    // Looks at the path without opening or creating anything. An existing regular file passes and
    // is replaced later; a folder of that name is refused.
    const QFileInfo info(c.o.file);
    if (info.exists() && !info.isFile())
        throw CliError{Exit::Usage, QStringLiteral("cannot write %1: it is not a regular file").arg(c.o.file)};
    // For a bare name such as "out.bin" this is the working folder.
    if (!info.absoluteDir().exists())
        throw CliError{Exit::Usage, QStringLiteral("cannot write %1: its folder does not exist").arg(c.o.file)};
}

Exit readBank(RunContext &c, Session &s)
{
    const banks::Bank bank = c.boardAndBank(s);
    const buffer::ImageFormat format = c.o.fileFormat();
    c.info(QStringLiteral("reading bank %1").arg(bankText(bank)));
    std::vector<uint8_t> bytes = s.read(uint32_t(bank.start), uint32_t(bank.length));
    // The encoder also gets the bank's start, since some formats carry addresses.
    const QByteArray contents = buffer::encodeImage(bytes, uint32_t(bank.start), format);
    QString why;
    // Nothing is reported as read until the file has been saved.
    if (!buffer::saveImageFile(c.o.file, contents, &why))
        throw CliError{Exit::Usage, why};
    c.r.extra[QStringLiteral("file")] = c.o.file;
    c.r.extra[QStringLiteral("format")] = buffer::formatName(format);
    // Must come before the move below, which gives the bytes away. The sums cover the bank's bytes
    // and not the encoded contents, so in a format other than plain binary they differ from sums
    // taken over the file.
    const Checksums sums = checksumsOf(bytes);
    c.r.checksummed = std::move(bytes);
    c.data(QStringLiteral("read bank %1 into %2 (%3)").arg(bankText(bank), c.o.file, buffer::formatName(format)));
    c.data(QStringLiteral("CRC-32    %1").arg(sums.crc32));
    c.data(QStringLiteral("SHA-256   %1").arg(sums.sha256));
    c.data(QStringLiteral("checksum  %1").arg(sums.byteSum));
    return Exit::Ok;
}

} // namespace

const OptionSet kReadSets[] = {kBankOptions, kBoardOptions, kFileOptions, kOutputOptions};

// checkOutputFile is handed over beside readBank as the check to make before the board is read.
extern const CommandEntry kReadCommand{
    "read", "FILE",
    "read the bank into FILE",
    true, true,
    [](RunContext &c) -> std::unique_ptr<CliCommand> { return boardCommand(c, readBank, checkOutputFile); },
    kReadSets};

} // namespace zelno::cli
