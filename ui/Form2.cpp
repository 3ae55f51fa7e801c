#include "ui/Form2.h"

#include "app/Flasher.h"
#include "ui/Naming.h"

#include <QFont>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

namespace zelno::inline ui {

namespace {

// Window geometry is kept in twips; 15 twips to the pixel at 96 dots per inch.
constexpr int px(int twips) { return twips / 15; }

} // namespace

Form2::Form2(Flasher &f, QWidget *parent) : QDialog(parent), flasher_(f)
{
    nameWidget(this, QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Zelno - Vostrel Internals"));
    setFixedSize(px(9180), px(7665));

    Text1_ = new QPlainTextEdit(this);
    nameWidget(Text1_, QStringLiteral("Text1"));
    Text1_->setGeometry(px(120), px(120), px(8895), px(6975));
    Text1_->setReadOnly(true);
    Text1_->setUndoRedoEnabled(false);
    Text1_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont font(QStringLiteral("Courier New"));
    font.setPointSizeF(8.25);
    font.setStyleHint(QFont::TypeWriter);   // a fixed-pitch face where Courier New is missing
    Text1_->setFont(font);

    f2_close_ = new QPushButton(QStringLiteral("close"), this);
    nameWidget(f2_close_, QStringLiteral("f2_close"));
    f2_close_->setGeometry(px(7800), px(7200), px(1215), px(375));
    f2_close_->setAutoDefault(false);
    connect(f2_close_, &QPushButton::clicked, this, &Form2::f2_close_Click);

    // The report is made once the window is up, not while it is being built.
    Timer1_f2_ = new QTimer(this);
    Timer1_f2_->setObjectName(QStringLiteral("Timer1_f2"));
    Timer1_f2_->setInterval(10);
    Timer1_f2_->setSingleShot(true);
    connect(Timer1_f2_, &QTimer::timeout, this, &Form2::Timer1_f2_Timer);
    Timer1_f2_->start();
}

void Form2::Timer1_f2_Timer()
{
    Timer1_f2_->stop();
    // The box shows each CR LF as one line break; the report itself, CR LF included,
    // stays readable as the "exactText" property, as with the main window's log.
    const QString report = flashtable::prntTable(flasher_.tables);
    Text1_->setProperty("exactText", report);
    Text1_->setPlainText(report);
    repaint();
}

void Form2::showModal(Flasher &f, QWidget *owner)
{
    if (!owner) {
        Form2 once(f);
        once.exec();
        return;
    }
    auto *dlg = owner->findChild<Form2 *>(QStringLiteral("Form2"), Qt::FindDirectChildrenOnly);
    if (!dlg)
        dlg = new Form2(f, owner);   // owned by the main window from now on
    dlg->exec();
}

void Form2::f2_close_Click()
{
    // Hiding ends the modal display.
    hide();
}

} // namespace zelno::ui
