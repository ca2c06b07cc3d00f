/*
 * Asks the user for a site's login, either in a form dialog or through an embedded browser, and
 * keeps what they chose to remember. MakeAuthenticationSignIn builds a callable that shows the
 * form on the application's thread and blocks its caller until the form ends or a shared cancel
 * flag is set. The form starts from, and writes back to, one process-wide remembered sign-in. The
 * sign-in, home and sign-up addresses are read from the current user's product registry key on
 * each use. The link opener and the dialog runner are replaceable; while they are empty, the
 * desktop handler and a modal exec() are used.
 */
#include "web/SiteSignIn.h"

#include "web/BrowserView.h"

#include "framework/BuildConfig.h"
#include "framework/ProductApp.h"
#include "framework/RegistryKey.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QUrl>
#include <QVBoxLayout>

#include <condition_variable>
#include <mutex>

namespace {

// Function-local statics, so each replaceable hook exists on its first use whatever order globals
// start in.
LinkOpener& SignInLinkOpener()
{
    static LinkOpener opener;
    return opener;
}

AuthenticationRunner& Runner()
{
    static AuthenticationRunner runner;
    return runner;
}

bool IsHttps(const QString& address)
{
    return QUrl(address).scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

} // namespace

// One record for the whole process, shared by every form: each form fills its fields from it and
// writes it back on OK.
CRememberedSignIn& RememberedSignIn()
{
    static CRememberedSignIn signIn;
    return signIn;
}

namespace {
const QString kSignInPageSetting = QStringLiteral("SignInPageUrl");
const QString kSignInHomeSetting = QStringLiteral("SignInHomeUrl");
const QString kSignUpSetting = QStringLiteral("SignUpUrl");
} // namespace

// Read anew on each call, so pages stored by SetSignInPages apply at once. When the key cannot be
// opened, all three fields stay as CSignInPages starts them.
CSignInPages SignInPages()
{
    CSignInPages pages;
    CRegistryKey key;
    if (key.Open(RegistryRoot::CurrentUser, QStringLiteral(PALLENDO_PRODUCT_KEY), RegistryAccess::Read)) {
        key.QueryStringValue(kSignInPageSetting, nullptr, pages.signIn);
        key.QueryStringValue(kSignInHomeSetting, nullptr, pages.home);
        key.QueryStringValue(kSignUpSetting, nullptr, pages.signUp);
    }
    return pages;
}

void SetSignInPages(const CSignInPages& pages)
{
    CRegistryKey key;
    // When the key cannot be created, nothing is written and the failure is not reported.
    if (!key.Create(RegistryRoot::CurrentUser, QStringLiteral(PALLENDO_PRODUCT_KEY), RegistryAccess::Write))
        return;
    key.SetStringValue(kSignInPageSetting, pages.signIn);
    key.SetStringValue(kSignInHomeSetting, pages.home);
    key.SetStringValue(kSignUpSetting, pages.signUp);
}

void SetLinkOpener(LinkOpener opener) { SignInLinkOpener() = std::move(opener); }

bool OpenSignUpLink(const QString& url)
{
    // The address comes from a web page: only a web address is handed on.
    const QUrl link(url);
    const QString scheme = link.scheme().toLower();
    // Rejects an address that does not parse, has no host, or uses any scheme other than http or
    // https, so a page cannot hand over a local file or another program's scheme.
    if (!link.isValid() || link.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    // A replaced opener decides, and its result is returned; without one, the desktop's handler
    // opens the link.
    return SignInLinkOpener() ? SignInLinkOpener()(link) : QDesktopServices::openUrl(link);
}

CAuthentication::CAuthentication(QWidget* parent)
    : QDialog(parent), m_loginEdit(new QLineEdit(this)), m_passwordEdit(new QLineEdit(this)),
      m_remember(new QCheckBox(CProductApp::GetString(kIdsSignInRemember), this)), m_page(new QLabel(this)),
      m_signUpLabel(new QLabel(this)), m_signUp(SignInPages().signUp)
{
    setWindowTitle(CProductApp::GetString(kIdsSignInCaption));
    auto* explanation = new QLabel(CProductApp::GetString(kIdsSignInExplanation), this);
    explanation->setWordWrap(true);
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_page->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The sign-up text is HTML-escaped because the label shows rich text. The href is only a
    // marker: the handler ignores it and opens m_signUp.
    m_signUpLabel->setText(QStringLiteral("<a href=\"signup\">%1</a>").arg(CProductApp::GetString(kIdsSignInSignUp).toHtmlEscaped()));
    // m_signUp is read when the link is clicked, so a SetSignUpLink call made after construction
    // sets the address that is opened.
    connect(m_signUpLabel, &QLabel::linkActivated, this, [this] { OpenSignUpLink(m_signUp); });

    auto* form = new QFormLayout;
    form->addRow(CProductApp::GetString(kIdsSignInPage), m_page);
    form->addRow(CProductApp::GetString(kIdsSignInLogin), m_loginEdit);
    form->addRow(CProductApp::GetString(kIdsSignInPassword), m_passwordEdit);
    form->addRow(QString(), m_remember);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(CProductApp::GetString(kIdsSignInOk), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(CProductApp::GetString(kIdsSignInCancel), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(explanation);
    layout->addLayout(form);
    layout->addWidget(m_signUpLabel);
    layout->addWidget(buttons);

    // The form starts with the remembered login and password. Since accept keeps a password only
    // when remember is checked, the password field is empty otherwise.
    const CRememberedSignIn& remembered = RememberedSignIn();
    m_loginEdit->setText(remembered.login);
    m_passwordEdit->setText(remembered.password);
    m_remember->setChecked(remembered.remember != 0);
}

void CAuthentication::SetPageAddress(const QString& page) { m_page->setText(page); }

void CAuthentication::SetSignUpLink(const QString& url)
{
    // An empty address keeps the one taken from the settings.
    if (!url.isEmpty())
        m_signUp = url;
}

void CAuthentication::accept()
{
    // The fields are copied before the dialog closes, so Login and Password can still be read
    // after exec returns.
    m_login = m_loginEdit->text();
    m_password = m_passwordEdit->text();
    CRememberedSignIn& remembered = RememberedSignIn();
    remembered.login = m_login;
    remembered.remember = m_remember->isChecked() ? 1 : 0;
    // When remember is unchecked, the remembered password is cleared; the login is kept either
    // way.
    remembered.password = remembered.remember ? m_password : QString();
    QDialog::accept();
}

void SetAuthenticationRunner(AuthenticationRunner runner) { Runner() = std::move(runner); }

SiteSignIn MakeAuthenticationSignIn(QWidget* parent, std::shared_ptr<std::atomic<bool>> cancelled)
{
    // The callable captures only a guarded pointer to the parent, so a parent destroyed before the
    // form shows leaves the form without a parent instead of pointing at a dead widget.
    QPointer<QWidget> owner(parent);
    return [owner, cancelled](const QString& page, const QString& signUpUrl, QString& login,
                              QString& password) -> SignInAnswer {
        // Checked first, so a sign-in that was already cancelled never opens a form.
        if (cancelled->load())
            return SignInAnswer::Refused;
        // The login would go to the page: never over plain HTTP.
        if (!IsHttps(page))
            return SignInAnswer::NotSecure;
        struct Answer {
            std::mutex mutex;
            std::condition_variable done;
            bool ended = false;
            bool ok = false;
            QString login;
            QString password;
        };
        // Shared between the waiter and the queued form. If the waiter gives up on cancellation,
        // the form still ends later and writes into an answer that is still alive.
        auto answer = std::make_shared<Answer>();
        auto ask = [owner, cancelled, answer, page, signUpUrl] {
            bool ok = false;
            QString name;
            QString secret;
            if (!cancelled->load()) {
                CAuthentication dialog(owner);
                dialog.SetPageAddress(page);
                dialog.SetSignUpLink(signUpUrl);
                // A cancel that arrives while the form is open turns an OK into a refusal.
                ok = (Runner() ? Runner()(dialog) : dialog.exec() == QDialog::Accepted) && !cancelled->load();
                name = dialog.Login();
                secret = dialog.Password();
            }
            std::lock_guard lock(answer->mutex);
            answer->ok = ok;
            answer->login = name;
            answer->password = secret;
            answer->ended = true;
            answer->done.notify_all();
        };
        QCoreApplication* app = QCoreApplication::instance();
        // Without an application object, no form can be shown.
        if (!app)
            return SignInAnswer::Refused;
        // On the application's own thread the form runs right away, because a queued call could
        // not run while this thread waits below. From any other thread it is queued to the
        // application's thread, where widgets belong.
        if (QThread::currentThread() == app->thread())
            ask();
        else
            QMetaObject::invokeMethod(app, ask, Qt::QueuedConnection);
        std::unique_lock lock(answer->mutex);
        // Waits in 50 ms slices, so a cancel set without any notification still ends the wait
        // within that time.
        while (!answer->ended && !cancelled->load())
            answer->done.wait_for(lock, std::chrono::milliseconds(50));
        // A cancel before the form ends, or a form closed without OK, gives Refused; login and
        // password are written only for Given.
        if (!answer->ended || !answer->ok)
            return SignInAnswer::Refused;
        login = answer->login;
        password = answer->password;
        return SignInAnswer::Given;
    };
}

// CreateBrowserView may return no view. The dialog then shows only its note, and exec returns
// Rejected at once.
CInetBrowser::CInetBrowser(QWidget* parent) : QDialog(parent), m_browser(CreateBrowserView(this, false))
{
    setWindowTitle(CProductApp::GetString(kIdsSignInCaption));
    setWindowIcon(QApplication::windowIcon());
    setSizeGripEnabled(true);
    auto* note = new QLabel(CProductApp::GetString(kIdsSignInBrowserNote), this);
    note->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(note);
    if (m_browser) {
        layout->addWidget(m_browser->Widget(), 1);
        m_browser->SetDocumentComplete([this](const QString& url) { OnDocumentComplete(url); });
    }
    resize(800, 600);
}

CInetBrowser::~CInetBrowser() = default;

int CInetBrowser::exec()
{
    if (!m_browser)
        return QDialog::Rejected;
    // The sign-in page is read from the settings at each exec, before the modal loop starts.
    m_browser->Navigate(SignInPages().signIn);
    return QDialog::exec();
}

void CInetBrowser::OnDocumentComplete(const QString& url)
{
    // Accepts once a page at the home address has finished loading, letter case aside. Pages
    // passed on the way there keep the dialog open.
    if (url.compare(SignInPages().home, Qt::CaseInsensitive) == 0)
        accept();
}
