#include "app/Reporter.h"

namespace zelno::app {

void Reporter::DoText(const QString &LogText, const QString &StatusText, const QString &FileText,
                      const QString &CRCText)
{
    if (!LogText.isEmpty())
        ctl_.appendText(QStringLiteral("logview"), LogText);
    if (!StatusText.isEmpty())
        ctl_.setText(QStringLiteral("status_disp"), StatusText);
    if (!FileText.isEmpty())
        ctl_.setText(QStringLiteral("file_disp"), FileText);
    if (!CRCText.isEmpty())
        ctl_.setText(QStringLiteral("crc_disp"), CRCText);
}

void Reporter::closing(const QString &text, const QString &crc)
{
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
