// zelno verify FILE: the bank against a file, every differing address counted.
#include "cli/Command.h"

namespace zelno::cli {

namespace {

Exit verifyBank(RunContext &c, Session &s)
{
    const banks::Bank bank = c.boardAndBank(s);
    std::vector<uint8_t> image = c.imageFor(bank);
    c.info(QStringLiteral("verifying bank %1 against %2").arg(bankText(bank), c.o.file));
    const Comparison found =
        s.compare(uint32_t(bank.start), image, uint32_t(bank.length), c.o.maxDiffs, ops::Step::Verify);
    // Has to be taken before the image is moved into the result on the next line, after which its
    // contents can no longer be relied on.
    const Checksums sums = checksumsOf(image);
    c.r.checksummed = std::move(image);
    const Exit e = c.listDiffs(found, QStringLiteral("verify"));
    if (e == Exit::Ok)
        c.data(QStringLiteral("verify ok: bank %1 holds %2").arg(bankText(bank), c.o.file));
    // These lines appear whether or not the bank matched. They describe the image made from the
    // file, not the bytes read from the chip, so after a mismatch they still identify what was
    // expected.
    c.data(QStringLiteral("CRC-32    %1  (file)").arg(sums.crc32));
    c.data(QStringLiteral("SHA-256   %1  (file)").arg(sums.sha256));
    c.data(QStringLiteral("checksum  %1  (file)").arg(sums.byteSum));
    return e;
}

} // namespace

const OptionSet kVerifySets[] = {kBankOptions, kBoardOptions, kFileOptions, kDiffOptions, kOutputOptions};

extern const CommandEntry kVerifyCommand{
    "verify", "FILE",
    "compare the bank with FILE; list differing addresses",
    true, true,
    [](RunContext &c) -> std::unique_ptr<CliCommand> {
        return boardCommand(c, verifyBank, [](RunContext &context) { context.readImageFile(); });
    },
    kVerifySets};

} // namespace zelno::cli
