#include "framework/MapiMail.h"

#include "platform/MailSender.h"

#include <QFileInfo>

int CMapiMail::Send(const QString& recipient, const QString& subject, const QString& body,
                    const QString& attachment, unsigned /*flags: the desktop's composer always asks the user*/)
{
    if (recipient.isEmpty())
        return kMapiFailure;
    // A path that names no file would make the composer refuse the whole mail.
    const QString file = attachment.isEmpty() ? QString() : QFileInfo(attachment).absoluteFilePath();
    if (!file.isEmpty() && !QFileInfo(file).isFile())
        return kMapiFailure;
    switch (MailSender().Send(recipient, subject, body, file)) {
    case kMailSent: return kMapiSuccess;
    case kMailUserAbort: return kMapiUserAbort;
    default: return kMapiFailure;
    }
}
