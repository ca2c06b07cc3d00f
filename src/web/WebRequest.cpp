#include "web/WebRequest.h"

#include "web/BrowserView.h"
#include "web/Connection.h"
#include "web/SiteSignIn.h"
#include "web/WebTask.h"
#include "web/WebVideoAnalyzer.h"

#include "framework/ProductApp.h"

#include <QDialogButtonBox>
#include <QEventLoop>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The step text gains a dot this often while a worker runs.
constexpr int kDotMs = 1000;

CWebRequest::SignInBrowserRunner& BrowserRunner()
{
    static CWebRequest::SignInBrowserRunner runner;
    return runner;
}

} // namespace

CWebRequest::CWebRequest(CProfileManager* profileManager, QWidget* parent)
    : QDialog(parent), m_task(AdoptRef(new CWebTask(profileManager))), m_cancelled(std::make_shared<std::atomic<bool>>(false)),
      m_status(new QLabel(this)), m_startNow(new QRadioButton(CProductApp::GetString(kIdsWebRequestStartNow), this)),
      m_wait(new QRadioButton(CProductApp::GetString(kIdsWebRequestWait), this)),
      m_manual(new QRadioButton(CProductApp::GetString(kIdsWebRequestManual), this))
{
    setWindowTitle(CProductApp::GetString(kIdsWebRequestCaption));
    m_steps = {CProductApp::GetString(kIdsWebRequestStepSearch), CProductApp::GetString(kIdsWebRequestStepThumbnail),
               CProductApp::GetString(kIdsWebRequestStepProperties)};
    m_task->SetSignIn(MakeAuthenticationSignIn(this, m_cancelled));

    auto* group = new QGroupBox(CProductApp::GetString(kIdsWebRequestInitialState), this);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(m_startNow);
    groupLayout->addWidget(m_wait);
    groupLayout->addWidget(m_manual);
    connect(m_startNow, &QRadioButton::clicked, this, &CWebRequest::OnStartNow);
    connect(m_wait, &QRadioButton::clicked, this, &CWebRequest::OnWait);
    connect(m_manual, &QRadioButton::clicked, this, &CWebRequest::OnManualStart);

    auto* stateRow = new QHBoxLayout;
    stateRow->addWidget(new QLabel(CProductApp::GetString(kIdsWebRequestState), this));
    stateRow->addWidget(m_status, 1);
    m_status->setMinimumWidth(fontMetrics().horizontalAdvance(m_steps.value(2) + QStringLiteral("......")));

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(CProductApp::GetString(kIdsWebRequestCancel), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &CWebRequest::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(stateRow);
    layout->addWidget(buttons);
    ShowStep(m_steps.value(0), 3);
}

CWebRequest::~CWebRequest()
{
    // Every step stops its worker before the next begins, so none of the
    // dialog's own is left to tell it of its end; a download the page
    // started meanwhile is the page's.
    m_cancelled->store(true);
}

QString CWebRequest::StatusText() const { return m_status->text(); }

void CWebRequest::SetSignInBrowserRunner(SignInBrowserRunner runner) { BrowserRunner() = std::move(runner); }

void CWebRequest::OnStartNow() { m_task->SetState(WebTaskState::Downloading); }
void CWebRequest::OnWait() { m_task->SetState(WebTaskState::Waiting); }
void CWebRequest::OnManualStart() { m_task->SetState(WebTaskState::Stopped); }

void CWebRequest::reject()
{
    m_cancelled->store(true);
    if (m_waitLoop)
        m_waitLoop->quit();
    QDialog::reject();
}

void CWebRequest::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    switch (m_task->State()) {
    case WebTaskState::Waiting: m_wait->setChecked(true); break;
    case WebTaskState::Stopped: m_manual->setChecked(true); break;
    default: m_startNow->setChecked(true); break;
    }
    QMetaObject::invokeMethod(this, &CWebRequest::Run, Qt::QueuedConnection);
}

void CWebRequest::ShowStep(const QString& step, int dots) { m_status->setText(step + QString(dots, QLatin1Char('.'))); }

std::function<void()> CWebRequest::WorkerEnded()
{
    // From the worker's thread; the task never calls it once stopped, and
    // the dialog stops its workers before it goes.
    return [this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_waitLoop && !m_task->IsBusy())
                    m_waitLoop->quit();
            },
            Qt::QueuedConnection);
    };
}

void CWebRequest::Poll(const QString& step)
{
    int dots = 0;
    ShowStep(step, dots);
    if (!m_task->IsBusy() || Cancelled())
        return;
    // Ends when the worker says it has, or on Cancel; the timer only moves the dots.
    QEventLoop loop;
    QTimer dotTimer;
    connect(&dotTimer, &QTimer::timeout, this, [&] {
        dots = (dots + 1) % 4;
        ShowStep(step, dots);
    });
    dotTimer.start(kDotMs);
    m_waitLoop = &loop;
    if (m_task->IsBusy() && !Cancelled())
        loop.exec();
    m_waitLoop = nullptr;
}

bool CWebRequest::RunSignInBrowser()
{
    if (BrowserRunner())
        return BrowserRunner()(this);
    CInetBrowser browser(this);
    return browser.exec() == QDialog::Accepted;
}

bool CWebRequest::WatchBrowser()
{
    // The task's own watch, the one a download whose address expired runs too.
    m_task->StartWatch(WorkerEnded());
    Poll(m_steps.value(0));
    const bool found = m_task->Result() != 0;
    m_task->Stop();
    return found && !Cancelled();
}

void CWebRequest::Run()
{
    if (m_running)
        return;
    m_running = true;
    const auto finish = [this](bool ok) {
        m_running = false;
        // A dialog the user cancelled has ended already; one whose sign-in
        // was refused ends here.
        if (ok)
            accept();
        else if (isVisible())
            QDialog::reject();
    };

    m_task->SetVideoURL(m_page);
    m_task->StartAnalysis(WorkerEnded());
    Poll(m_steps.value(0));

    // The site that needs the browser's sign-in gets it once per dialog.
    if (!Cancelled() && m_task->Service() == kBrowserSignInService && m_task->GaveUp() && m_task->NeedPassword()) {
        if (RunSignInBrowser() && !Cancelled()) {
            m_task->Stop();
            m_task->SetVideoURL(m_page);
            m_task->StartAnalysis(WorkerEnded());
            Poll(m_steps.value(0));
        }
    }
    // An analysis refused a login, or still asking for the sign-in, ends as a user's cancel.
    if (m_task->GaveUp())
        m_cancelled->store(true);
    m_task->Stop();
    if (Cancelled() || !ConnectionState().IsConnected())
        return finish(false);

    if (!m_task->Result()) {
        // The page could not be read, or wants a login we do not send: no
        // browser would find more there.
        if (!m_task->PageError().isEmpty() || m_task->SignInNeedsHttps() || !WatchBrowser())
            return finish(false);
    } else if (const std::shared_ptr<IWebVideoAnalyzer> analyzer = m_task->Analyzer()) {
        // The analysis settled its answer on the worker: this reads it.
        QVariant type;
        if (analyzer->GetStreamType(type) == S_OK)
            m_task->SetStreamType(type.toInt());
    }

    if (!m_task->ThumbnailURL().isEmpty()) {
        m_task->StartThumbnail(WorkerEnded());
        Poll(m_steps.value(1));
        m_task->Stop();
    }
    if (!Cancelled()) {
        m_task->StartProbe(WorkerEnded());
        Poll(m_steps.value(2));
        const bool probed = m_task->Result() != 0;
        m_task->Stop();
        if (!Cancelled() && probed)
            return finish(true);
    }
    finish(false);
}
