// The main window: every control at its place, rendered from the core's control model.
// Clicks and timer ticks go straight to the matching Flasher handler.
#pragma once

#include "app/BufferCore.h"
#include "app/Controls.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <array>

class QMenu;
class QMimeData;
class QPlainTextEdit;
class QPoint;

namespace zelno {
inline namespace app {
class Flasher;
struct Control;
}
}

namespace zelno {
inline namespace ui {

class BufferWindow;
class ProductionWindow;
class QtFlasherUi;

class Form1 : public QWidget, private BufferListener {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 521;

    // Creates the controls, renders the model and runs Form_Load (which arms TimerStart).
    Form1(Flasher &flasher, QtFlasherUi &ui, QWidget *parent = nullptr);
    ~Form1() override;

    Flasher &flasher() { return f_; }

    // The widget or timer that renders the control; nullptr when there is none.
    QObject *object(Ctl c);
    QWidget *control(Ctl c) { return qobject_cast<QWidget *>(object(c)); }
    // A named widget that the model does not hold (a fixed caption, a rule, a frame);
    // controls are found by their handle only.
    QObject *object(const QString &name);
    QWidget *control(const QString &name) { return qobject_cast<QWidget *>(object(name)); }

    // Renders one control of the model, or all of them.
    void render(Ctl c);
    void renderAll();

    // Height of title bar and borders (0 until the window manager has framed the window).
    int frameExtra() const;

    // The log box's context menu at `pos` (viewport coordinates): its standard entries
    // and "Save Log...". The caller owns it.
    QMenu *createLogMenu(const QPoint &pos);
    // Shows the Buffer View window (made at the first call) and brings it to the front.
    void showBufferView();
    void showProduction();
    ProductionWindow *productionWindow() const;
    // The Buffer View window, nullptr until it was first shown.
    BufferWindow *bufferWindow() const;
    // Writes the log as it stands into a file the user picks. It touches no board, so it
    // runs at any time, also in the middle of an operation.
    void saveLog();

    // What closing the window does: shut the library down and end the program.
    [[noreturn]] void handleClose();

    // The one local file a drag carries, or empty when it carries anything else.
    static QString droppedFile(const QMimeData *mime);

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void createUpperPart();
    void createMiddlePart();
    void createLogView();
    void createConnectionState();
    void createStatusFrame();
    void createLowerPart();
    void createTimers();
    void wire();
    void wireButtons();
    void wireChecks();
    void wireTimers();
    void indexObjects();
    void applyHeight();
    void renderLog(const QString &text);
    void renderWidget(QWidget *w, Ctl ctl, const Control &c);

    Flasher &f_;
    QtFlasherUi &ui_;
    std::array<QPointer<QObject>, kCtlCount> controls_;
    QHash<QString, QPointer<QObject>> others_;   // named widgets outside the model
    QPlainTextEdit *logview_ = nullptr;
    qsizetype logShown_ = 0;      // characters of the model's log already shown
    bool logPendingCR_ = false;   // the shown part ended in CR: skip a leading LF
    int outerHeight_ = 545;
    QPointer<BufferWindow> bufferWindow_;
    // A control's caption as the core gives it.
    QString caption(Ctl c) const;
    QPointer<ProductionWindow> productionWindow_;
    bool bufferRefreshPending_ = false;
    void refreshBufferView();
    // The Buffer View follows the buffer core.
    void bufferChanged(const BufferChange &) override { refreshBufferView(); }
};

} // namespace ui
} // namespace zelno
