#pragma once

#include <QString>

// Flags of a mail handed to the user's mail program.
constexpr unsigned kMapiLogonUi = 0x1;
constexpr unsigned kMapiDialog = 0x8;

// Results, as the crash path reads them.
constexpr int kMapiSuccess = 0;
constexpr int kMapiUserAbort = 1;
constexpr int kMapiFailure = 2;

// One mail with an optional attachment, handed to the desktop's mail program
// (which always shows it for the user to send). Lives for one mail.
class CMapiMail {
public:
    CMapiMail() = default;
    ~CMapiMail() = default;
    CMapiMail(const CMapiMail&) = delete;
    CMapiMail& operator=(const CMapiMail&) = delete;

    // kMapiSuccess when handed over, kMapiUserAbort when the user cancelled,
    // kMapiFailure without a mail program or when it refused. attachment may be empty.
    int Send(const QString& recipient, const QString& subject, const QString& body, const QString& attachment,
             unsigned flags = kMapiLogonUi | kMapiDialog);
};
