/*
 * Sends messages to the log view and the status, file and CRC lines, with every helper going
 * through DoText(), which skips empty texts.
 */
#include "app/Reporter.h"

namespace zelno::inline app {

void Reporter::DoText(const QString &LogText, const QString &StatusText, const QString &FileText,
                      const QString &CRCText)
{
    if (!LogText.isEmpty())
        ctl_.appendText(Ctl::logview, LogText);
    if (!StatusText.isEmpty())
        ctl_.setText(Ctl::status_disp, StatusText);
    if (!FileText.isEmpty())
        ctl_.setText(Ctl::file_disp, FileText);
    if (!CRCText.isEmpty())
        ctl_.setText(Ctl::crc_disp, CRCText);
}

void Reporter::closing(const QString &text, const QString &crc)
{
    // Stored without the line ends that only the log gets. An empty text still logs two line ends
    // but leaves the status line alone.
    logText_ = text;
    DoText(text + CRLF + CRLF, text, QString(), crc);
}

void Reporter::closingLogOnly(const QString &text)
{
    logText_ = text;
    DoText(text + CRLF + CRLF, QString(), QString(), QString());
}

void Reporter::line(const QString &text)
{
    logText_ = text;
    DoText(text + CRLF, QString(), QString(), QString());
}

} // namespace zelno::app
