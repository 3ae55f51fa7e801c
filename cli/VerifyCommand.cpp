// zelno verify FILE: the bank against a file, every differing address counted.
#include "cli/Command.h"

namespace zelno::cli {

namespace {

class Verify final : public CliCommand {
public:
    explicit Verify(RunContext &c) : c_(c) {}
    void prepare() override { c_.readImageFile(); }
    Exit run(Session *board) override;

private:
    RunContext &c_;
};

Exit Verify::run(Session *board)
{
    Session &s = *board;
    c_.connect(s, c_.o.wait);
    const banks::Bank bank = c_.bankFor(s);
    std::vector<uint8_t> image = c_.imageFor(bank);
    c_.info(QStringLiteral("verifying bank %1 against %2").arg(bankText(bank), c_.o.file));
    const Comparison c =
        s.compare(uint32_t(bank.start), image, uint32_t(bank.length), c_.o.maxDiffs, ops::Step::Verify);
    const Checksums sums = checksumsOf(image);
    c_.r.checksummed = std::move(image);
    const Exit e = c_.listDiffs(c, QStringLiteral("verify"));
    if (e == Exit::Ok)
        c_.data(QStringLiteral("verify ok: bank %1 holds %2").arg(bankText(bank), c_.o.file));
    c_.data(QStringLiteral("CRC-32    %1  (file)").arg(sums.crc32));
    c_.data(QStringLiteral("SHA-256   %1  (file)").arg(sums.sha256));
    c_.data(QStringLiteral("checksum  %1  (file)").arg(sums.byteSum));
    return e;
}

} // namespace

std::unique_ptr<CliCommand> verifyCommand(RunContext &c)
{
    return std::make_unique<Verify>(c);
}

} // namespace zelno::cli
