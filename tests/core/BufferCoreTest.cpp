// The buffer core tells its listeners of every change: the views follow it, so a change
// that is not told is one they never show.
#include "FlashOpsKit.h"

#include "app/EditTexts.h"

#include <gtest/gtest.h>

#include <functional>

using namespace zelno;
using namespace zelno::test;

namespace {

struct Recorder final : BufferListener {
    std::vector<BufferChange> heard;
    void bufferChanged(const BufferChange &c) override { heard.push_back(c); }
    unsigned all() const
    {
        unsigned w = 0;
        for (const BufferChange &c : heard)
            w |= c.what;
        return w;
    }
    const BufferChange *filled() const
    {
        for (const BufferChange &c : heard)
            if (c.what & BufferChange::Filled)
                return &c;
        return nullptr;
    }
    bool byEdit() const
    {
        for (const BufferChange &c : heard)
            if (c.byEdit)
                return true;
        return false;
    }
};

} // namespace

// Nothing was edited before any of these: the buffer still says what changed.
TEST(BufferCore, EveryChangeIsToldWithoutAnEditBeforeIt)
{
    using C = BufferChange;
    struct Case {
        const char *what;
        int bank;
        std::function<void(OpRig &)> act;
        unsigned told;      // all of these
        unsigned notTold;   // none of these
        bool byEdit;
        int firstBlock, lastBlock;   // of the filled mark, -1 -1 for none
        bool filled;
    };
    const uint8_t byte = 0x42;
    const Case cases[] = {
        {"clear", kBank34, [](OpRig &r) { r.f->clBuffer_Click(); }, C::Bytes | C::Filled | C::Selection,
         C::Differences, false, 2, 3, false},
        {"read", kBlock2, [](OpRig &r) { r.f->read_Click(); }, C::Bytes | C::Filled | C::Selection, 0, false, 1, 1,
         true},
        {"open", kBlock4,
         [](OpRig &r) {
             r.ui.fileNames.push_back(r.writeFile(QStringLiteral("b4.bin"), QByteArray(0x40000, '\x11')));
             r.f->open_Click();
         },
         C::Bytes | C::Filled | C::Selection, 0, false, 3, 3, true},
        {"verify", kBlock1,
         [](OpRig &r) {
             r.load(kBlock1, std::vector<uint8_t>(0x40000, 0x00));
             r.f->verify_Click();
         },
         C::Differences, C::Bytes, false, 0, 0, true},
        {"another entry", kBlock1,
         [](OpRig &r) {
             r.f->ctl.setIndex(Ctl::ComboBank, kBank12);
             r.f->ComboBank_Click();
         },
         C::Selection, C::Bytes | C::Filled | C::Edits, false, -1, -1, false},
        {"an edit", kBlock3,
         [&byte](OpRig &r) { r.f->editor.write(0x80010, std::span<const uint8_t>(&byte, 1)); },
         C::Bytes | C::Edits | C::Filled, 0, true, 2, 2, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        OpRig r(zelnosim::Settings(), c.bank);
        Recorder heard;
        r.f->subscribe(heard);
        c.act(r);
        r.f->unsubscribe(heard);
        EXPECT_EQ(heard.all() & c.told, c.told);
        EXPECT_EQ(heard.all() & c.notTold, 0u);
        EXPECT_EQ(heard.byEdit(), c.byEdit);
        const BufferChange *f = heard.filled();
        if (c.firstBlock < 0) {
            EXPECT_EQ(f, nullptr);
            continue;
        }
        if (c.told & C::Filled) {
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->firstBlock, c.firstBlock);
            EXPECT_EQ(f->lastBlock, c.lastBlock);
            EXPECT_EQ(f->filled, c.filled);
        }
    }
}

// The listeners that come with the flasher: the map paints the filled block and the
// checksum line follows an edit, but not a clear (whose lines keep their texts).
TEST(BufferCore, TheMapAndTheChecksumLineFollowTheCore)
{
    OpRig r(zelnosim::Settings(), kBlock2);
    r.f->bufferView.setBankFilled(kBlock2, true);
    r.f->bankSel.showBankSelection();
    EXPECT_EQ(r.f->ctl.value(Ctl::tb_b2).color, 0x000080u);   // filled and selected
    EXPECT_EQ(r.f->ctl.value(Ctl::tb_b1).color, 0xFFFFFFu);

    const uint8_t byte = 0x01;
    ASSERT_TRUE(r.f->editor.write(0x40000, std::span<const uint8_t>(&byte, 1)).changed);
    // 0x3FFFF bytes of 0xFF and one 0x01.
    EXPECT_EQ(r.crcLine(), QStringLiteral("Checksum: 0x03FBFF02  (File)\r\nChecksum: 0x03FBFF02  (Buffer)"));
    EXPECT_TRUE(r.fileLine().endsWith(app::texts::editedTag));

    r.f->clBuffer_Click();
    EXPECT_EQ(r.crcLine(), QStringLiteral("Checksum: 0x03FBFF02  (File)\r\nChecksum: 0x03FBFF02  (Buffer)"));
    EXPECT_FALSE(r.fileLine().endsWith(app::texts::editedTag));
    EXPECT_EQ(r.f->ctl.value(Ctl::tb_b2).color, 0x0000FFu);   // empty and selected
}

// The patch file's name comes from the caller, asked only once the edit may go ahead;
// the editor opens no dialog of its own.
TEST(BufferCore, ThePatchFileIsNamedByTheCallerOnlyWhenThePatchMayGoAhead)
{
    OpRig r(zelnosim::Settings(), kBlock2);
    r.ui.fileNames.push_back(QStringLiteral("a dialog the editor must not open.bin"));
    const QString two = r.writeFile(QStringLiteral("two.bin"), QByteArray("\x11\x22", 2));
    int asked = 0;
    auto name = [&] {
        ++asked;
        return two;
    };

    // During an operation: refused before the name is asked.
    {
        Flasher::OpScope running(*r.f);
        const EditOutcome o = r.f->editor.patchFromFile(0x40000, name);
        EXPECT_FALSE(o.changed);
        EXPECT_EQ(o.note, app::texts::busy);
    }
    EXPECT_EQ(asked, 0);

    const EditOutcome o = r.f->editor.patchFromFile(0x40000, name);
    EXPECT_TRUE(o.changed) << o.note.toStdString();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(r.f->flashBuf[0x40001], 0x22);
    EXPECT_TRUE(r.ui.dialogs.empty());

    // No name: nothing done, nothing said.
    const EditOutcome none = r.f->editor.patchFromFile(0x40010, QString());
    EXPECT_FALSE(none.changed);
    EXPECT_TRUE(none.note.isEmpty());
}
