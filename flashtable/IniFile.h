// Single values of an INI file in the private-profile format: "[section]" lines followed
// by "key=value" lines, 8-bit Windows-1252 text on disk. Our own reader and writer:
// - section and key names match without regard to letter case;
// - blanks (spaces, tabs) around names and values are ignored;
// - lines starting with ';' or '#' are comments, lines without '=' are ignored;
// - one pair of matching quotes around a value is removed;
// - the first of repeated sections and of repeated keys in a section wins;
// - a UTF-8 byte order mark at the start of the file is skipped.
// The file is parsed once and kept until its size or modification time changes.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>

namespace zelno::flashtable {

// Windows-1252 text, decoded and encoded by our own table. Bytes without a character
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the control character of the same number; a
// character that has no byte is written as '?'.
QString fromCp1252(const QByteArray &bytes);
QByteArray toCp1252(const QString &text);

class IniFile {
public:
    // Files larger than this are not read (the read counts as failed).
    static constexpr qint64 kMaxFileSize = 1024 * 1024;

    QString FileName;          // full path every read and write goes to
    int32_t BufferSize = 1024; // read buffer in characters, terminating zero included

    // The value of strKey in strSection, or strDefaultValue when the file, the section
    // or the key does not exist; at most BufferSize - 1 characters. A buffer size above
    // 0 and a non-empty file name are stored for later calls.
    QString GetOption(QString strSection, QString strKey, QString strDefaultValue,
                      int32_t lngBufferSize = 0, QString strFileName = QString());
    // Writes strValue as the value of strKey in strSection. Always true, as it has
    // always been; writeFailed() tells whether the file took it.
    bool SetOption(QString strSection, QString strKey, QString strValue,
                   QString strFileName = QString());

    // True when the last GetOption found the file but could not read it (no access,
    // not a regular file, larger than kMaxFileSize). It then returned the default.
    bool readFailed() const { return readFailed_; }
    // True when the last SetOption could not replace the file (it is then unchanged).
    bool writeFailed() const { return writeFailed_; }

private:
    struct Stamp {
        QString path;
        bool exists = false;
        qint64 size = -1;
        qint64 modified = 0;
        bool operator==(const Stamp &o) const
        {
            return path == o.path && exists == o.exists && size == o.size && modified == o.modified;
        }
    };
    // Path, existence, size and modification time of `path`, as the cache compares them.
    static Stamp stampOf(const QString &path);
    // Parses the file again when it changed since the last parse.
    void refresh();

    bool readFailed_ = false;
    bool writeFailed_ = false;
    bool cacheValid_ = false;
    Stamp stamp_;
    bool cacheFailed_ = false;
    // Case-folded section name -> case-folded key name -> value (first ones only).
    QHash<QString, QHash<QString, QString>> sections_;
};

} // namespace zelno::flashtable
