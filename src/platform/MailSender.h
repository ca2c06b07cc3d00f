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

IMailSender& MailSender();
// Replaces the sender; nullptr restores the desktop's. The caller keeps ownership.
void SetMailSender(IMailSender* sender);
