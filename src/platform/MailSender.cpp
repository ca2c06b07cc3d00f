#include "platform/MailSender.h"

#include <QProcess>
#include <QStandardPaths>

namespace {

CXdgMailSender s_xdgSender;
IMailSender* s_sender = nullptr;

} // namespace

// xdg-email opens the desktop's mail composer with the fields filled in. It
// cannot tell a sent message from a cancelled one: handing over counts as sent.
int CXdgMailSender::Send(const QString& recipient, const QString& subject, const QString& body,
                         const QString& attachment)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (program.isEmpty())
        return kMailFailure;
    QStringList args{QStringLiteral("--utf8"), QStringLiteral("--subject"), subject, QStringLiteral("--body"), body};
    if (!attachment.isEmpty())
        args << QStringLiteral("--attach") << attachment;
    args << recipient;
    QProcess process;
    // The mail program it starts outlives it: writing into pipes nobody
    // reads any more would end that program with the user's letter in it.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, args);
    if (!process.waitForStarted())
        return kMailFailure;
    if (!process.waitForFinished(m_composerWaitMs)) {
        // Only xdg-email's own shell ends here; the composer it started stays.
        process.kill();
        process.waitForFinished();
        return kMailSent;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 ? kMailSent : kMailFailure;
}

IMailSender& MailSender() { return s_sender ? *s_sender : s_xdgSender; }

void SetMailSender(IMailSender* sender) { s_sender = sender; }
