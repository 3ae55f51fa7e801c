// The narrow way the core reaches the window. The Qt window implements it; tests
// implement it without widgets.
#pragma once

#include "base/Clock.h"

#include <QString>

namespace zelno {
inline namespace app {

enum class MsgButtons { Ok, YesNo, YesNoCancel };
enum class MsgAnswer { Ok, Yes, No, Cancel };

struct FileDialogSpec {
    QString title;            // "Open File" / "Save File"
    QString filter;           // the two-entry filter, in the old "a|b|c|d|" form
    QString defaultSuffix;    // "bin"
    bool existingOnly = true; // open: only existing files
    bool save = false;
    // More entries in the same form, listed before the last entry of `filter`.
    QString extraFilters;
    // When set, receives the label of the entry the user chose (empty if unknown).
    QString *chosenFilter = nullptr;
};

class FlasherUi {
public:
    virtual ~FlasherUi() = default;

    // Let the window process its pending events once.
    virtual void yield() = 0;
    // Repaint the window now (the connection wait does this between passes).
    virtual void repaint() {}
    // Until `clock` reaches `deadline`, with the window's events handled as they come.
    // Here: a yield every 20 ms. The Qt window sleeps until an event or the deadline.
    virtual void waitUntil(Clock &clock, double deadline)
    {
        while (clock.now() < deadline) {
            yield();
            clock.sleep(0.02);
        }
    }
    // Modal message box without icon. Title and text are plain text.
    virtual MsgAnswer message(const QString &title, const QString &text, MsgButtons buttons) = 0;
    // Modal question with three answers: `yesText` (the default), `noText` and Cancel.
    virtual MsgAnswer choice(const QString &title, const QString &text, const QString &yesText,
                             const QString &noText)
    {
        (void)yesText;
        (void)noText;
        return message(title, text, MsgButtons::YesNoCancel);
    }
    // Standard open or save dialog; an empty result means no file was chosen.
    virtual QString fileName(const FileDialogSpec &spec) = 0;
    // Shows the internals window modally and returns when it is hidden again.
    virtual void showInternals() {}
    // Ends the program at once; never returns. Tests throw instead.
    [[noreturn]] virtual void endProgram() = 0;
};

} // namespace app
} // namespace zelno
