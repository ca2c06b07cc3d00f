#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QWidget;

// Ids of the button that ended a dialog.
enum DialogButtonId : int {
    IDOK = 1,
    IDCANCEL = 2,
    IDRETRY = 4,
    IDYES = 6,
    IDNO = 7,
    IDCLOSE = 8,
};

// Flags of ShowMessageBox: the low byte picks the buttons, the high byte the icon.
enum MessageBoxFlag : unsigned {
    kMbOk = 0x1,
    kMbYes = 0x2,
    kMbNo = 0x4,
    kMbCancel = 0x8,
    kMbRetry = 0x10,
    kMbClose = 0x20,
    kMbIconWarning = 0x100,
    kMbIconError = 0x200,
    kMbIconInformation = 0x300,
    kMbIconShield = 0x400,
    kMbIconMask = 0xFF00,
};

// Text ids of the usual titles.
enum MessageBoxTitleId : unsigned {
    kIdsInformation = 20001,
    kIdsConfirmation = 20002,
    kIdsWarning = 20003,
    kIdsError = 20004,
    kIdsSupportFooter = 20009,
};

// A button of the caller's own, shown before the common ones.
struct MessageBoxButton {
    int id = 0;
    QString text;
};

// Everything one message box shows.
struct MessageBoxRequest {
    QString instruction; // the main instruction, empty for none
    QString content;
    QString title;
    unsigned flags = 0;
    QList<MessageBoxButton> buttons;
    // A check box under the content ("Don't show this message again"); none when empty.
    QString verificationText;
    bool verificationChecked = false;
    QWidget* parent = nullptr;
};

struct MessageBoxAnswer {
    int button = IDCANCEL;
    bool verificationChecked = false;
};

// Tells, before every message box, the widget it belongs to (null for none),
// whether a dialog shows it or a test's hook answers it: a window hidden
// away comes back first, so that its message does not stand alone.
class CMessageBoxNotifier final : public QObject {
    Q_OBJECT
public:
    static CMessageBoxNotifier& Instance();

signals:
    void aboutToShow(QWidget* parent);
};

// The dialog runner. Tests install their own so that no dialog ever blocks.
using MessageBoxHook = std::function<MessageBoxAnswer(const MessageBoxRequest&)>;
// Installs a hook and returns the one it replaces; an empty hook restores the real dialog.
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);

// The program's message box with the support footer; returns the id of the
// button that ended it (IDCANCEL for Esc and the close box, with or without a
// Cancel button). Texts are shown as plain text. No buttons give an OK button.
int ShowMessageBox(const QString& instruction, const QString& content, const QString& title, unsigned flags,
                   QWidget* parent = nullptr);
// The same box with a check box or buttons of the caller's own.
MessageBoxAnswer ShowTaskDialog(const MessageBoxRequest& request);

// The footer's rich text: "e-mail: " and a link to the support address.
QString SupportFooterText();
// The footer's link handler: the support address opens a support letter with
// the report; any other mail or web address opens as it is.
bool OpenLink(const QString& address);
