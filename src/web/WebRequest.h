#pragma once

#include "framework/RefPtr.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class CProfileManager;
class CWebTask;
class QEventLoop;
class QLabel;
class QRadioButton;

// Text ids of the link dialog.
constexpr unsigned kIdsWebRequestCaption = 41200;
constexpr unsigned kIdsWebRequestStartNow = 41201;
constexpr unsigned kIdsWebRequestWait = 41202;
constexpr unsigned kIdsWebRequestManual = 41203;
constexpr unsigned kIdsWebRequestInitialState = 41204;
constexpr unsigned kIdsWebRequestState = 41205;
constexpr unsigned kIdsWebRequestStepSearch = 41206;
constexpr unsigned kIdsWebRequestStepThumbnail = 41207;
constexpr unsigned kIdsWebRequestStepProperties = 41208;
constexpr unsigned kIdsWebRequestCancel = 41209;

// The link dialog: makes a download task for a page the user gave and runs
// its workers one after the other (page analysis, a browser watch when the
// analysis found no file, thumbnail, probe) while it shows the step under
// way. OK when the task knows its file; Cancel otherwise, with Cancelled()
// when the user gave up or refused a sign-in.
class CWebRequest : public QDialog {
    Q_OBJECT
public:
    explicit CWebRequest(CProfileManager* profileManager = nullptr, QWidget* parent = nullptr);
    ~CWebRequest() override;

    // The dialog's task, borrowed: the caller shares it to keep it.
    CWebTask* Task() const { return m_task.Get(); }
    void SetPageAddress(const QString& page) { m_page = page; }
    QString PageAddress() const { return m_page; }
    bool Cancelled() const { return m_cancelled->load(); }
    QString StatusText() const;

    // What runs the site's sign-in browser; tests answer it without a browser.
    using SignInBrowserRunner = std::function<bool(QWidget* parent)>;
    static void SetSignInBrowserRunner(SignInBrowserRunner runner);

    void OnStartNow();
    void OnWait();
    void OnManualStart();
    // Cancel: the running step sees it at its next poll.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Run();
    // Waits for the task's worker, showing the step text with its dots.
    void Poll(const QString& step);
    // What a worker of the dialog calls as it ends: the wait for it ends.
    std::function<void()> WorkerEnded();
    bool WatchBrowser();
    void ShowStep(const QString& step, int dots);
    bool RunSignInBrowser();

    CRefPtr<CWebTask> m_task;
    QString m_page;
    std::shared_ptr<std::atomic<bool>> m_cancelled;
    QStringList m_steps;
    QLabel* m_status;
    QRadioButton* m_startNow;
    QRadioButton* m_wait;
    QRadioButton* m_manual;
    QEventLoop* m_waitLoop = nullptr;
    bool m_started = false;
    bool m_running = false;
};
