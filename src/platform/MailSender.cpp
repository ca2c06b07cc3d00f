#include "platform/MailSender.h"

#include <QProcess>
#include <QStandardPaths>

namespace {

// xdg-email opens the desktop's mail composer with the fields filled in. It
// cannot tell a sent message from a cancelled one: handing over counts as sent.
class CXdgMailSender final : public IMailSender {
public:
    int Send(const QString& recipient, const QString& subject, const QString& body,
             const QString& attachment) override
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
        if (program.isEmpty())
            return kMailFailure;
        QStringList args{QStringLiteral("--utf8"), QStringLiteral("--subject"), subject,
                         QStringLiteral("--body"), body};
        if (!attachment.isEmpty())
            args << QStringLiteral("--attach") << attachment;
        args << recipient;
        QProcess process;
        process.start(program, args);
        if (!process.waitForFinished(30000))
            return kMailFailure;
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 ? kMailSent
                                                                                        : kMailFailure;
    }
};

CXdgMailSender s_xdgSender;
IMailSender* s_sender = nullptr;

} // namespace

IMailSender& MailSender() { return s_sender ? *s_sender : s_xdgSender; }

void SetMailSender(IMailSender* sender) { s_sender = sender; }
