// Every bank through the whole cycle: erase, blank check, program, verify, clear, read
// back. The chip's image file must end up holding the same bytes.
#include "FlashOpsKit.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace zelno;
using namespace zelno::test;

namespace {

// The same sentence is expected in the status text as it stands and in the log followed by two
// line ends.
const QString kNoBank = QStringLiteral("No bank selected: choose a bank in the list first");

// A file that cannot be opened gives an empty array, so the comparison with the 1 MB image fails
// as an ordinary test failure.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Runs 14 cycles, two chips with seven banks each. The two chips have their small sectors at
// opposite ends of the address range, so the erase has to follow the layout of the chip it finds.
TEST(RoundTrip, EveryBankComesBackAsProgrammed)
{
    for (uint16_t chip : {uint16_t(0x015B), uint16_t(0x01DA)}) {
        for (int bank = 0; bank <= 6; ++bank) {
            SCOPED_TRACE(testing::Message() << std::hex << chip << " bank " << bank);
            // Declared before the rig, so it is destroyed after it. Each cycle gets its own folder
            // and therefore a fresh image file.
            QTemporaryDir dir;
            const QString imagePath = dir.path() + QStringLiteral("/flash.bin");
            zelnosim::Settings s = chipSettings(chip);
            s.imageFile = imagePath.toStdString();
            OpRig r(s, bank);
            // Old contents everywhere, so the erase has something to do.
            std::fill(r.board.memory().begin(), r.board.memory().end(), uint8_t(0x00));
            const int32_t start = r.start(bank), length = r.length(bank);
            std::vector<uint8_t> image(static_cast<size_t>(length));
            // The seed is fixed for each pair, so a failure repeats with the same data. Bank
            // numbers stay below 10, so no two cycles share a seed: chip 0x015B is 347 and uses
            // 3470 to 3476.
            std::mt19937 gen(unsigned(chip * 10 + bank));
            for (auto &b : image)
                b = uint8_t(gen());
            r.load(bank, image);

            // Calls one click handler and searches only the log text added by that call, so a
            // message left by an earlier step cannot satisfy the check.
            auto step = [&](void (Flasher::*handler)(), const char *expected) {
                const qsizetype mark = r.log().size();
                (r.f.get()->*handler)();
                EXPECT_TRUE(r.logSince(mark).contains(QLatin1String(expected))) << qPrintable(r.logSince(mark));
            };
            // The order matters: the board starts full of zeros, so the blank check passes only
            // after the erase, and it must run before programming fills the bank again.
            step(&Flasher::erase_Click, " Done within ");
            step(&Flasher::blankcheck_Click, "Blankcheck OK, Zelno Board is empty\r\n");
            step(&Flasher::program_Click, "programing finished without error.");
            step(&Flasher::verify_Click, "Verify OK, Zelno Board and Buffer contains the same data\r\n");
            // Clearing the buffer is what gives the read its meaning. Without it the final
            // comparison would still find the data loaded at the start, even if nothing had been
            // read.
            r.f->clBuffer_Click();
            EXPECT_FALSE(r.f->bufferView.isBankFilled(bank));
            EXPECT_TRUE(std::all_of(r.f->flashBuf.begin() + start, r.f->flashBuf.begin() + start + length,
                                    [](uint8_t b) { return b == 0xFF; }));
            step(&Flasher::read_Click, "Bytes read from Zelno Board to Buffer");
            EXPECT_TRUE(r.f->bufferView.isBankFilled(bank));
            EXPECT_TRUE(std::equal(image.begin(), image.end(), r.f->flashBuf.begin() + start));

            // The chip's file: the image in the bank, the old zeros around it.
            QByteArray expected(0x100000, '\0');
            // Only the bank itself changes. An erase or program step that went past either end
            // would alter the zeros around it and fail the comparison of the full megabyte.
            std::copy(image.begin(), image.end(), expected.begin() + start);
            EXPECT_TRUE(readAll(imagePath) == expected);
            r.board.reset();   // before the folder goes
        }
    }
}

// Without a valid list entry nothing runs and no table row is read; a list that loses
// its entry inside the frame is refused there, with flash access switched off again.
TEST(Operations, RefuseWithoutAValidBankEntry)
{
    using Handler = void (Flasher::*)();
    // The control is the button whose switching off shows that the operation has entered its
    // frame. The intro is the log line written by then. A null intro marks the operation that is
    // left out of the second scenario.
    const struct { const char *name; Handler handler; Ctl control; const char *intro; } ops[] = {
        {"read", &Flasher::read_Click, Ctl::read, "Reading...\r\n"},
        {"verify", &Flasher::verify_Click, Ctl::verify, "Verifying...\r\n"},
        {"blankcheck", &Flasher::blankcheck_Click, Ctl::blankcheck, "Blankcheck in progress...\r\n"},
        {"program", &Flasher::program_Click, Ctl::program, "Programming...\r\n"},
        {"erase", &Flasher::erase_Click, Ctl::erase, nullptr},
    };
    for (const auto &op : ops) {
        SCOPED_TRACE(op.name);
        {
            OpRig r(zelnosim::Settings(), kBlock2);
            // The buffer is filled completely, so the refusal cannot be put down to missing data.
            r.load(kBank1MB, std::vector<uint8_t>(0x100000, 0x00));
            // Index -1 means that no list entry is selected.
            r.f->ctl.setIndex(Ctl::ComboBank, -1);
            r.board.setTracing(true);
            const qsizetype mark = r.log().size();
            (r.f.get()->*op.handler)();
            // Only the refusal may appear. An intro line here would mean that the operation had
            // started before it looked at the list.
            EXPECT_EQ(r.logSince(mark), kNoBank + QStringLiteral("\r\n\r\n"));
            EXPECT_EQ(r.status(), kNoBank);
            EXPECT_TRUE(noBusCycle(r.board.trace()));
            EXPECT_FALSE(r.f->guard.operationRunning());
        }
        if (!op.intro)
            continue;   // the erase reads the list once, before anything else
        // The second scenario gets a new rig with a valid bank, which is taken away only once the
        // operation is under way.
        OpRig r(zelnosim::Settings(), kBlock2);
        r.load(kBank1MB, std::vector<uint8_t>(0x100000, 0x00));
        bool lost = false;
        // Drops the list entry at the moment the operation switches off its own button. The flag
        // is set before setIndex(), so if that change calls the hook again it does nothing more.
        r.f->ctl.onChange = [&](Ctl name) {
            if (!lost && name == op.control && !r.f->ctl.enabled(name)) {
                lost = true;
                r.f->ctl.setIndex(Ctl::ComboBank, -1);
            }
        };
        r.board.setTracing(true);
        const qsizetype mark = r.log().size();
        (r.f.get()->*op.handler)();
        // If the hook had not fired, the checks below would be looking at an ordinary run with a
        // valid bank.
        ASSERT_TRUE(lost);
        EXPECT_EQ(r.logSince(mark), QLatin1String(op.intro) + kNoBank + QStringLiteral("\r\n\r\n"));
        // Flash access is switched on and off again around the refusal, but no bus cycle may take
        // place in between.
        EXPECT_TRUE(noBusCycle(r.board.trace()));
        EXPECT_TRUE(bracketedByAccess(r.board.trace()));
        EXPECT_TRUE(controlsBack(*r.f));
    }
}
