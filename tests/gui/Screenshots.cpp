/*
 * Puts the program's windows into typical states on the simulated board and saves each as a PNG
 * file in one folder. Every scene in writeScreenshots stands in its own block with a fresh rig, or
 * a bare message box, so no state of one rig's window is carried into the next. A scene drives the
 * handlers directly, primes the file dialog before a handler asks for it, and then calls save,
 * which lets pending events run before it grabs the widget. A failed picture does not stop the
 * later ones but makes the result 1.
 */
#include "Screenshots.h"

#include "GuiRig.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPixmap>

#include "ui/BufferWindow.h"
#include "ui/Form2.h"

#include <QMessageBox>

#include <cstdio>

namespace zelno::test {

namespace {

// Keeps handling events until ms have passed, so that repaints and short timers falling due in
// that time are done. With 0 it returns without handling an event.
void settle(int ms = 150)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool save(QWidget *w, const QString &dir, const char *name)
{
    settle();
    const QString path = dir + QLatin1Char('/') + QLatin1String(name);
    // grab renders the widget itself, so other windows on the screen do not matter, and the image
    // format follows from the .png ending.
    const bool ok = w->grab().save(path);
    std::fprintf(stderr, "%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

} // namespace

int writeScreenshots(const QString &dir)
{
    QDir().mkpath(dir);
    bool ok = true;
    {
        GuiRig rig;
        rig.w->show();
        rig.startUp();
        // The &= does not short-circuit, so save runs even when an earlier picture has failed.
        ok &= save(rig.w.get(), dir, "startup.png");

        rig.selectBank(2);
        ok &= save(rig.w.get(), dir, "bank-block-3-4.png");

        // selectBank had switched the manual choice on; it is taken back, model first and then its
        // handler, before the debug view is shown.
        rig.f->ctl.setChecked(Ctl::CheckManual, false);
        rig.f->CheckManual_Click();
        rig.f->debug_it(true);
        ok &= save(rig.w.get(), dir, "debug-view.png");

        // Declared after rig and so destroyed before it. This matters because the main window is
        // its parent and would otherwise delete an object on the stack.
        Form2 internals(*rig.f, rig.w.get());
        internals.show();
        ok &= save(&internals, dir, "internals.png");
        internals.hide();
    }
    {
        // A whole-chip image loaded: the file and checksum lines in use.
        GuiRig rig;
        rig.w->show();
        rig.startUp();
        const QString path = rig.folder.path() + QStringLiteral("/firmware.bin");
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            // 1 MB of 0xFF, the value of erased flash, with a pattern in the first 128K that wraps
            // at 256: byte 37 is 259, stored as 3.
            QByteArray image(0x100000, char(0xFF));
            for (int i = 0; i < 0x20000; ++i)
                image[i] = char(i * 7);
            file.write(image);
            // The file object lives on to the end of the block, so it is closed here to have all
            // bytes on disk before open_Click reads them.
            file.close();
        }
        rig.dialogs.setNextFileName(path);
        rig.f->open_Click();
        ok &= save(rig.w.get(), dir, "file-loaded.png");
    }
    {
        // The question before an Intel HEX file is loaded.
        auto box = Dialogs::makeMessageBox(nullptr, QStringLiteral("Open File"),
                                           QStringLiteral("'/home/user/firmware.hex' is an Intel HEX file.\r\n"
                                                          "Load its data at the chip addresses it gives, or load "
                                                          "the file as raw bytes into the selected bank?"),
                                           MsgButtons::YesNoCancel,
                                           {QStringLiteral("as Intel HEX"), QStringLiteral("as raw bytes")});
        // Shown with show(), since exec() would wait for an answer that nobody gives.
        box->show();
        ok &= save(box.get(), dir, "load-as-question.png");
    }
    {
        // The Buffer View after Compare with chip found bytes of block 2 changed on the chip.
        GuiRig rig;
        rig.w->show();
        rig.startUp();
        rig.selectBank(4);
        const QString path = rig.folder.path() + QStringLiteral("/block2.bin");
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            QByteArray image(0x40000, char(0xFF));
            const QByteArray text("Zelno firmware 1.0 ");
            // Alternates 32 bytes of text with 32 of pattern. The text is 19 bytes long, so each
            // stretch starts elsewhere in it: byte 64 is text[7], an 'i'.
            for (int i = 0; i < 0x8000; ++i)
                image[i] = i % 64 < 32 ? text[i % text.size()] : char(i * 7);
            file.write(image);
            file.close();
        }
        rig.dialogs.setNextFileName(path);
        rig.f->open_Click();
        rig.f->program_Click();
        // Changes the chip behind the buffer's back after programming. The image has 0xF5, 0xFC, a
        // blank and '1' at these addresses, none of them 0, so all four count as differences.
        for (const int32_t a : {0x40123, 0x40124, 0x40155, 0x41F02})
            rig.board.memory()[size_t(a)] = 0x00;
        rig.w->showBufferView();
        rig.f->compareChip_Click();
        settle();
        BufferWindow *view = rig.w->bufferWindow();
        view->nextDifference(true);
        ok &= save(view, dir, "buffer-view.png");
    }
    {
        // Block 2 programmed with a version string, then edited in the Buffer View: the
        // marks before the write, and the log after Write to chip.
        GuiRig rig;
        rig.w->show();
        rig.startUp();
        rig.selectBank(4);
        QByteArray image(0x40000, char(0xFF));
        // The text is exactly 37 bytes, so the replacement keeps the image at 256K. In the chip it
        // starts at 0x50100, which puts the last digit of "1.0", at offset 17, at 0x50111.
        image.replace(0x10100, 37, QByteArray("Zelno firmware 1.0 - build 2003/01/24"));
        rig.openFile(QStringLiteral("block2.bin"), image);
        rig.f->program_Click();
        rig.w->showBufferView();
        BufferWindow *view = rig.w->bufferWindow();
        // "1.0" becomes "1.1", "01/24" becomes "02/14".
        for (const auto &[at, hex] : {std::pair{"50111", "31"}, {"50121", "32"}, {"50123", "31"}}) {
            view->goTo(QLatin1String(at));
            view->type(QLatin1String(hex));
        }
        // Moves the cursor off the last edited byte.
        view->goTo(QStringLiteral("50124"));
        settle();
        ok &= save(view, dir, "buffer-view-edited.png");
        view->hide();
        rig.f->writeChip_Click();
        ok &= save(rig.w.get(), dir, "write-to-chip.png");
    }
    {
        // More replugs and serials than three boards need, so the helper's stop ends the line.
        GuiRig rig(productionBoards(5));
        rig.startUp();
        const QString job = writeProductionJob(rig.folder.path(), productionImage(), 1999);
        rig.w->showProduction();
        ProductionWindow &p = *rig.w->productionWindow();
        p.move(0, 0);
        p.openJob(job);
        runThreeBoardsOneFailed(rig, p);
        ok &= save(&p, dir, "production.png");
        // Kept on screen a while when asked, for a capture of the whole display.
        settle(qEnvironmentVariableIntValue("ZELNO_SHOTS_HOLD_MS"));
    }
    // Used as an exit code: 0 only if every picture was saved.
    return ok ? 0 : 1;
}

} // namespace zelno::test
