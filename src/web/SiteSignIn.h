#pragma once

#include "web/VideoPageAnalysis.h"

#include <QDialog>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class IBrowserView;
class QCheckBox;
class QLabel;
class QLineEdit;

// Text ids of the sign-in dialogs.
constexpr unsigned kIdsSignInCaption = 41210;
constexpr unsigned kIdsSignInLogin = 41211;
constexpr unsigned kIdsSignInPassword = 41212;
constexpr unsigned kIdsSignInRemember = 41213;
constexpr unsigned kIdsSignInPage = 41214;
constexpr unsigned kIdsSignInSignUp = 41215;
constexpr unsigned kIdsSignInExplanation = 41216;
constexpr unsigned kIdsSignInBrowserNote = 41217;
constexpr unsigned kIdsSignInOk = 41218;
constexpr unsigned kIdsSignInCancel = 41219;

// The site sign-in the user gave in this run. Kept in memory only: never
// saved and never logged.
struct CRememberedSignIn {
    int remember = 0;
    QString login;
    QString password;
};
CRememberedSignIn& RememberedSignIn();

// Addresses of the site whose downloads need the browser's sign-in: where
// its sign-in page is, the page it shows once signed in, and where accounts
// are made.
struct CSignInPages {
    QString signIn = QStringLiteral("https://accounts.google.com/ServiceLogin?service=youtube");
    QString home = QStringLiteral("https://www.youtube.com/");
    QString signUp = QStringLiteral("https://www.youtube.com/signup");
};
// The settings SignInPageUrl, SignInHomeUrl and SignUpUrl, each read when
// asked; the defaults above where one is not set.
CSignInPages SignInPages();
// Writes the three settings.
void SetSignInPages(const CSignInPages& pages);

// Opens a sign-up address in the desktop's browser; only http and https
// addresses are opened. Tests replace the opener.
bool OpenSignUpLink(const QString& url);
using LinkOpener = std::function<bool(const QUrl& url)>;
void SetLinkOpener(LinkOpener opener);

// Asks for a site's login and password.
class CAuthentication : public QDialog {
    Q_OBJECT
public:
    explicit CAuthentication(QWidget* parent = nullptr);

    void SetPageAddress(const QString& page);
    // The analyser's sign-up address in place of the setting's.
    void SetSignUpLink(const QString& url);
    QString Login() const { return m_login; }
    QString Password() const { return m_password; }
    QString SignUpLink() const { return m_signUp; }

    void accept() override;

private:
    QLineEdit* m_loginEdit;
    QLineEdit* m_passwordEdit;
    QCheckBox* m_remember;
    QLabel* m_page;
    QLabel* m_signUpLabel;
    QString m_login;
    QString m_password;
    QString m_signUp;
};

// Asks the user for a site's login from a worker: the dialog runs on the
// thread that owns widgets while the worker waits, and the wait ends as soon
// as cancelled is set, so stopping the worker never waits for the user. Only
// pages on https get the credentials: for any other page the user is not
// asked and the answer is NotSecure.
SiteSignIn MakeAuthenticationSignIn(QWidget* parent, std::shared_ptr<std::atomic<bool>> cancelled);
// What runs the login dialog; tests answer it without showing it.
using AuthenticationRunner = std::function<bool(CAuthentication& dialog)>;
void SetAuthenticationRunner(AuthenticationRunner runner);

// The site's own sign-in page in the embedded browser. Ends with OK once the
// site shows its home page; closing it cancels. Without a browser it ends at
// once with Cancel.
class CInetBrowser : public QDialog {
    Q_OBJECT
public:
    explicit CInetBrowser(QWidget* parent = nullptr);
    ~CInetBrowser() override;

    int exec() override;

private:
    void OnDocumentComplete(const QString& url);

    std::unique_ptr<IBrowserView> m_browser;
};
