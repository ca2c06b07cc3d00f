#pragma once

#include <QString>

// Results of handing a message to the user's mail program.
enum MailResult : int {
    kMailSent = 0,      // handed over
    kMailUserAbort = 1, // the user cancelled the compose window
    kMailFailure = 2,   // no mail program, or it refused
};

// Hands a message to the user's mail program, which shows it for the user to send.
class IMailSender {
public:
    virtual ~IMailSender() = default;
    // attachment may be empty.
    virtual int Send(const QString& recipient, const QString& subject, const QString& body,
                     const QString& attachment) = 0;
};

// The desktop's mail program through xdg-email. xdg-email waits for a mail
// program it had to start until the user closes its composer: still running
// after composerWaitMs, the message is on the screen, so it counts as handed
// over and the mail program is left to the user.
class CXdgMailSender final : public IMailSender {
public:
    explicit CXdgMailSender(int composerWaitMs = 30000)
        : m_composerWaitMs(composerWaitMs)
    {
    }
    int Send(const QString& recipient, const QString& subject, const QString& body,
             const QString& attachment) override;

private:
    int m_composerWaitMs;
};

IMailSender& MailSender();
// Replaces the sender; nullptr restores the desktop's. The caller keeps ownership.
void SetMailSender(IMailSender* sender);
