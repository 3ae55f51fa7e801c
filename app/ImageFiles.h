// Open File, Save File and Save log: the dialogs, the loads of raw and text images into
// the selected range, the saves. It works on the flasher's buffer and lines.
#pragma once

#include "buffer/ImageFormats.h"

#include <QString>

#include <cstdint>
#include <optional>

class QByteArray;

namespace zelno {
inline namespace app {

class Flasher;

class ImageFiles {
public:
    explicit ImageFiles(Flasher &f) : f_(f) {}
    void openClicked();
    void saveClicked();
    // The log's text, CR LF and all, into a file chosen in a dialog; written safely at any
    // time, also during a run (it touches no board).
    void saveLog();
    // A file dropped on the window: loaded as Open File loads the file chosen in its dialog.
    void openDropped(const QString &path);

private:
    // What Open File works on once the dialog has closed.
    struct OpenRun {
        QString path;
        int32_t start, end, length, index;
        qint64 fileLength = 0;   // 64-bit: files of 2 GiB and more compare correctly
        bool longer = false;     // only the lower part is loaded
    };
    QString askOpenFileName();
    QString askSaveFileName();
    // The size boxes; false when the user declined a file that is too long.
    bool askAboutSize(OpenRun &run);
    // Open File from its dialog, or with a dropped file's path.
    void openFrom(const std::optional<QString> &dropped);
    // Open File once the path is known (from the dialog or a drop).
    void openChosenFile();
    // Intel HEX and S-record files: the question how to load one, the load, and the save.
    enum class LoadAs { Raw, Text, Cancel };
    LoadAs askLoadAs(const OpenRun &run, buffer::ImageFormat &format);
    void loadTextImage(const OpenRun &run, buffer::ImageFormat format);
    // The format a save writes: the extension's, else the chosen filter's, else raw.
    static buffer::ImageFormat saveFormat(const QString &path, const QString &chosenFilter);
    bool saveTextImage(const QString &path, int32_t start, int32_t length, buffer::ImageFormat format,
                       qint64 &fileSize);
    void refuseLongerFile(const OpenRun &run);
    void loadIntoBuffer(const OpenRun &run, QByteArray &data);
    // The endings of a raw or text load: a file that could not be read (the range is
    // marked empty), one refused with `text` (buffer and marks stay), and one loaded.
    void loadFailed(const OpenRun &run);
    void refuseLoad(const QString &text);
    void loaded(const OpenRun &run, const QString &text);

    Flasher &f_;
    // The save dialog's chosen filter.
    QString saveFilter_;
};

} // namespace app
} // namespace zelno
