/*
 * Asks the user through modal message boxes and file dialogs, or takes replies queued in advance.
 * Each request is first recorded, then the front of the matching queue answers it; a real dialog
 * opens only when that queue is empty. Building a dialog is kept apart from running it, so it can
 * be set up without being shown. A cancelled file dialog comes back as an empty string.
 */
#include "app/widgets/Dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace zelno {

std::unique_ptr<QMessageBox> Dialogs::makeMessageBox(QWidget *parent, const QString &title,
                                                     const QString &text, MsgButtons buttons)
{
    auto box = std::make_unique<QMessageBox>(parent);
    box->setObjectName(QStringLiteral("MessageBox"));
    box->setAccessibleDescription(QStringLiteral("MessageBox"));
    box->setIcon(QMessageBox::NoIcon);
    // Plain text keeps Qt from reading a message that looks like markup, such as a file name with
    // angle brackets, as rich text.
    box->setTextFormat(Qt::PlainText);
    box->setWindowTitle(title);
    box->setText(text);
    if (buttons == MsgButtons::YesNo) {
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        // Enter must not agree by accident (loading only part of a file, for one).
        box->setDefaultButton(QMessageBox::No);
        // Escape, or closing the box, counts as No as well.
        box->setEscapeButton(QMessageBox::No);
    } else {
        box->setStandardButtons(QMessageBox::Ok);
    }
    return box;
}

MsgAnswer Dialogs::message(QWidget *parent, const QString &title, const QString &text,
                           MsgButtons buttons)
{
    messagesAsked.push_back({title, text, buttons});
    // A queued answer is returned as it is, without a check against the buttons: a queued Yes also
    // answers an Ok box.
    if (!answers_.empty()) {
        const MsgAnswer a = answers_.front();
        answers_.pop_front();
        return a;
    }
    return showMessage(parent, title, text, buttons);
}

MsgAnswer Dialogs::showMessage(QWidget *parent, const QString &title, const QString &text,
                               MsgButtons buttons)
{
    auto box = makeMessageBox(parent, title, text, buttons);
    const int r = box->exec();
    // An Ok box has one outcome, however it was closed.
    if (buttons == MsgButtons::Ok)
        return MsgAnswer::Ok;
    return r == QMessageBox::Yes ? MsgAnswer::Yes : MsgAnswer::No;
}

// Turns label and pattern pairs split by bars into Qt filters: "Images|*.bin;*.rom|All|*.*"
// becomes "Images (*.bin *.rom)" and "All (*)". A label left without a pattern is dropped, and an
// empty string gives an empty list.
QStringList Dialogs::nameFilters(const QString &oldStyleFilter)
{
    QStringList parts = oldStyleFilter.split(QLatin1Char('|'));
    if (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast();
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString &p : patterns) {
            p = p.trimmed();
            // Qt takes the pattern literally, so "*.*" would hide names without a dot.
            if (p == QLatin1String("*.*"))
                p = QStringLiteral("*");
        }
        // The pattern list goes into trailing parentheses, which the dialog hides
        // (HideNameFilterDetails), so the label shows exactly as given.
        out << parts.at(i) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return out;
}

std::unique_ptr<QFileDialog> Dialogs::makeFileDialog(QWidget *parent, const FileDialogSpec &spec)
{
    auto dlg = std::make_unique<QFileDialog>(parent, spec.title);
    dlg->setObjectName(QStringLiteral("CommonDialog1"));
    dlg->setAccessibleDescription(QStringLiteral("CommonDialog1"));
    // When saving, the dialog returns the name of an existing file without asking, so any question
    // about overwriting is up to the caller.
    QFileDialog::Options opts = QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails;
    if (spec.save)
        opts |= QFileDialog::DontConfirmOverwrite;
    dlg->setOptions(opts);
    dlg->setAcceptMode(spec.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // An open dialog without existingOnly can also return a name that does not exist yet.
    dlg->setFileMode(spec.save || !spec.existingOnly ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    const QStringList filters = nameFilters(spec.filter);
    dlg->setNameFilters(filters);
    if (!filters.isEmpty())
        dlg->selectNameFilter(filters.first());
    dlg->setDefaultSuffix(spec.defaultSuffix);
    dlg->selectFile(QString());
    return dlg;
}

QString Dialogs::fileName(QWidget *parent, const FileDialogSpec &spec)
{
    fileDialogsAsked.push_back(spec);
    // An empty queued name reads the same as a cancelled dialog.
    if (!fileNames_.empty()) {
        const QString f = fileNames_.front();
        fileNames_.pop_front();
        return f;
    }
    return showFileDialog(parent, spec);
}

QString Dialogs::showFileDialog(QWidget *parent, const FileDialogSpec &spec)
{
    auto dlg = makeFileDialog(parent, spec);
    if (dlg->exec() != QDialog::Accepted)
        return QString();
    const QStringList files = dlg->selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

} // namespace zelno
