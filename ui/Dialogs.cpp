/*
 * Builds and runs the window's message boxes and file dialogs. Both public calls take the same
 * path: log the request, hand out the oldest queued reply if there is one, else go to a virtual
 * show method that builds the widget, runs it modally and reduces the outcome to an answer or a
 * path. The static builders don't touch the queues or the logs, so a widget can be built and
 * inspected without being run.
 */
#include "ui/Dialogs.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QMessageBox>

namespace zelno::inline ui {

std::unique_ptr<QMessageBox> Dialogs::makeMessageBox(QWidget *parent, const QString &title,
                                                     const QString &text, MsgButtons buttons,
                                                     const QStringList &labels)
{
    auto box = std::make_unique<QMessageBox>(parent);
    box->setObjectName(QStringLiteral("MessageBox"));
    box->setAccessibleDescription(QStringLiteral("MessageBox"));
    box->setIcon(QMessageBox::NoIcon);
    // Without this Qt guesses the format, and a message or path that looks like markup would be
    // rendered as rich text.
    box->setTextFormat(Qt::PlainText);
    box->setWindowTitle(title);
    box->setText(text);
    if (buttons == MsgButtons::YesNoCancel) {
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box->setDefaultButton(QMessageBox::Yes);
        // Esc and the title bar's close button then count as Cancel, not as a No.
        box->setEscapeButton(QMessageBox::Cancel);
        // Same order as the labels: entry 0 renames Yes, entry 1 No. With a single label, No keeps
        // its standard caption and gets no object name.
        const QMessageBox::StandardButton named[] = {QMessageBox::Yes, QMessageBox::No};
        for (int i = 0; i < 2 && i < labels.size(); ++i) {
            QAbstractButton *b = box->button(named[i]);
            b->setText(labels.at(i));
            b->setObjectName(i == 0 ? QStringLiteral("answer-yes") : QStringLiteral("answer-no"));
            b->setAccessibleDescription(b->objectName());
        }
    } else if (buttons == MsgButtons::YesNo) {
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        // Enter must not agree by accident (loading only part of a file, for one).
        box->setDefaultButton(QMessageBox::No);
        box->setEscapeButton(QMessageBox::No);
    } else {
        box->setStandardButtons(QMessageBox::Ok);
    }
    return box;
}

MsgAnswer Dialogs::message(QWidget *parent, const QString &title, const QString &text,
                           MsgButtons buttons, const QStringList &labels)
{
    messagesAsked.push_back({title, text, buttons, labels});
    if (!answers_.empty()) {
        // Replies leave in the order they were queued. They are not matched against the buttons,
        // so a queued Cancel is returned even for an Ok box.
        const MsgAnswer a = answers_.front();
        answers_.pop_front();
        return a;
    }
    return showMessage(parent, title, text, buttons, labels);
}

MsgAnswer Dialogs::showMessage(QWidget *parent, const QString &title, const QString &text,
                               MsgButtons buttons, const QStringList &labels)
{
    auto box = makeMessageBox(parent, title, text, buttons, labels);
    const int r = box->exec();
    if (buttons == MsgButtons::Ok)
        return MsgAnswer::Ok;
    // Whatever is neither Yes nor No ends as Cancel here; in a Yes/No box whatever is not Yes ends
    // as No.
    if (buttons == MsgButtons::YesNoCancel && r != QMessageBox::Yes && r != QMessageBox::No)
        return MsgAnswer::Cancel;
    return r == QMessageBox::Yes ? MsgAnswer::Yes : MsgAnswer::No;
}

QStringList Dialogs::nameFilters(const QString &oldStyleFilter)
{
    QStringList parts = oldStyleFilter.split(QLatin1Char('|'));
    // The closing bar leaves an empty last part: "A|*.a|" splits into three parts, of which two
    // stay.
    if (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast();
    QStringList out;
    // Takes label and patterns in pairs; a last label without patterns is dropped.
    // "Logs|*.log;*.txt|" becomes "Logs (*.log *.txt)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString &p : patterns) {
            p = p.trimmed();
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
    QFileDialog::Options opts = QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails;
    if (spec.save)
        opts |= QFileDialog::DontConfirmOverwrite;
    dlg->setOptions(opts);
    dlg->setAcceptMode(spec.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Only an open dialog with existingOnly insists on a file that exists; the others also accept
    // a new name.
    dlg->setFileMode(spec.save || !spec.existingOnly ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    QStringList filters = nameFilters(spec.filter);
    const QStringList extra = nameFilters(spec.extraFilters);
    // Before the last entry (all files), when there is one besides the first.
    const qsizetype at = filters.size() >= 2 ? filters.size() - 1 : filters.size();
    // Adding i keeps the extras in their own order: A, All with extras X, Y gives A, X, Y, All.
    for (qsizetype i = 0; i < extra.size(); ++i)
        filters.insert(at + i, extra.at(i));
    dlg->setNameFilters(filters);
    if (!filters.isEmpty())
        dlg->selectNameFilter(filters.first());
    dlg->setDefaultSuffix(spec.defaultSuffix);
    if (!extra.isEmpty()) {
        // A name typed without extension takes the chosen entry's first one.
        QFileDialog *d = dlg.get();
        // Copied because the handler lives as long as the dialog, which may outlast the caller's
        // spec.
        const QString fallback = spec.defaultSuffix;
        QObject::connect(d, &QFileDialog::filterSelected, d, [d, fallback](const QString &filter) {
            // The last "(*." is sought since a label may hold parentheses too. From "Logs (*.log
            // *.txt)" the rest is "log *.txt)" and the scan stops at the space, giving "log". For
            // "(*.*)" it stops at once, so the fallback stays.
            const qsizetype star = filter.lastIndexOf(QStringLiteral("(*."));
            QString suffix = fallback;
            if (star >= 0) {
                const QString rest = filter.mid(star + 3);
                qsizetype n = 0;
                while (n < rest.size() && rest.at(n).isLetterOrNumber())
                    ++n;
                if (n > 0)
                    suffix = rest.left(n);
            }
            d->setDefaultSuffix(suffix);
        });
    }
    dlg->selectFile(QString());
    return dlg;
}

QString Dialogs::fileName(QWidget *parent, const FileDialogSpec &spec)
{
    fileDialogsAsked.push_back(spec);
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
    // Written only after acceptance; a cancelled dialog leaves the caller's value as it was.
    if (spec.chosenFilter)
        *spec.chosenFilter = dlg->selectedNameFilter();
    return files.isEmpty() ? QString() : files.first();
}

} // namespace zelno::ui
