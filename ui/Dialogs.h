// Every message box and file dialog of the window goes through here, so a test can
// prime the next answer or file name instead of hunting for modal widgets.
#pragma once

#include "app/FlasherUi.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <memory>
#include <vector>

class QFileDialog;
class QMessageBox;
class QWidget;

namespace zelno {
inline namespace ui {

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // Modal box without icon; title and text plain text. `labels`, when given, are what
    // Yes (the default) and No of a Yes/No/Cancel box read.
    MsgAnswer message(QWidget *parent, const QString &title, const QString &text,
                      MsgButtons buttons, const QStringList &labels = {});
    // Open or save dialog; empty when no file was chosen.
    QString fileName(QWidget *parent, const FileDialogSpec &spec);

    // Primed answers: when one is queued, the next call returns it without showing anything.
    void setNextAnswer(MsgAnswer answer) { answers_.push_back(answer); }
    void setNextFileName(const QString &name) { fileNames_.push_back(name); }

    // What was asked, primed or shown.
    struct Asked { QString title, text; MsgButtons buttons; QStringList labels = {}; };
    std::vector<Asked> messagesAsked;
    std::vector<FileDialogSpec> fileDialogsAsked;

    // The configured widgets, as they would be shown.
    static std::unique_ptr<QMessageBox> makeMessageBox(QWidget *parent, const QString &title,
                                                       const QString &text, MsgButtons buttons,
                                                       const QStringList &labels = {});
    static std::unique_ptr<QFileDialog> makeFileDialog(QWidget *parent, const FileDialogSpec &spec);
    // "label|patterns|label|patterns|" to the dialog's filter list. Each entry keeps its
    // label for display; "*.*" means every file, also one without a dot.
    static QStringList nameFilters(const QString &oldStyleFilter);

protected:
    // Shows the box or dialog when no answer was primed.
    virtual MsgAnswer showMessage(QWidget *parent, const QString &title, const QString &text,
                                  MsgButtons buttons, const QStringList &labels);
    virtual QString showFileDialog(QWidget *parent, const FileDialogSpec &spec);

private:
    std::deque<MsgAnswer> answers_;
    std::deque<QString> fileNames_;
};

} // namespace ui
} // namespace zelno
