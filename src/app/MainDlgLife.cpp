#include "app/MainDlg.h"

#include "app/AboutDlg.h"
#include "app/MainMessages.h"
#include "app/Skins.h"
#include "controls/CommandIds.h"
#include "controls/DialogKeys.h"
#include "controls/ControlTimer.h"
#include "controls/RibbonBar.h"
#include "controls/RibbonGallery.h"
#include "conversion/ConverterPage.h"
#include "framework/LogFile.h"
#include "framework/MessageBox.h"
#include "framework/ProductApp.h"
#include "web/Downloader.h"
#include "web/WebTask.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>

// ---------------------------------------------------------------- messages and start-up

void CMainDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_firstShow) {
        m_firstShow = false;
        QCoreApplication::postEvent(this, new QEvent(WM_MAIN_STARTUP));
    }
}

void CMainDlg::keyPressEvent(QKeyEvent* event)
{
    // Not even a page's default button answers Enter here.
    if (!SwallowDialogKeys(event))
        QDialog::keyPressEvent(event);
}

bool CMainDlg::event(QEvent* event)
{
    if (event->type() == WM_MAIN_STARTUP) {
        OnStartupTasks();
        return true;
    }
    if (event->type() == WM_MAIN_CHECK_FILES) {
        OnCheckSourceFiles();
        return true;
    }
    if (event->type() == WM_MAIN_DRIVES_CHANGED) {
        OnDrivesChanged(static_cast<CDrivesChangedEvent*>(event)->WParam());
        return true;
    }
    return QDialog::event(event);
}

void CMainDlg::OnStartupTasks()
{
    const int position = UsedGalleryPosition();
    if (m_parts.galleryItems) {
        m_parts.galleryItems->SetChecked(cmd::kDeviceFirst + GalleryDevices[static_cast<size_t>(position)]);
        m_parts.deviceGallery->EnsureVisible(position + 1);
    }
    if (m_app && m_app->Settings().RunningCounter < 2) {
        RunAboutBox(nullptr);
        // The session may have ended while the box was open: the window is
        // on its way out, and nothing more is started or opened behind it.
        if (IsClosingDown() || EndRequested())
            return;
    }
    const QString updater = UpdaterPath();
    if (!updater.isEmpty() && QFileInfo(updater).isFile())
        StartProgram(updater, {QStringLiteral("/autocheck"), QStringLiteral("/autoclose")});
    const auto* app = dynamic_cast<CConverterApp*>(m_app);
    if (app && !app->StartupFile().isEmpty() && m_converterPage) {
        // A file that cannot be opened says so, as from the open dialogs.
        AppLog("open start-up file: %i listed\n", m_converterPage->OpenFileList({app->StartupFile()}));
        UpdateCommandBars();
    }
}

void CMainDlg::OnTimer(int timerId)
{
    if (timerId == kFileCheckTimer) {
        // One check waiting is enough, however long a handler keeps the queue.
        if (!m_checkPosted) {
            m_checkPosted = true;
            QCoreApplication::postEvent(this, new QEvent(WM_MAIN_CHECK_FILES));
        }
        return;
    }
    if (timerId != kShutdownTimer || m_inShutdown)
        return;
    m_inShutdown = true;
    // Nobody is there to answer what is open in front of the window: the
    // window ends once it has gone.
    const bool dialogOpen = EndRequested() && DismissFrontDialog();
    if (!IsIdle())
        AskRunToStop();
    else if (IsClosingDown() && !dialogOpen)
        FinishShutdown();
    m_inShutdown = false;
}

// The run sees the request at its next step, and at once when it is paused.
void CMainDlg::AskRunToStop()
{
    m_programState.AskStop();
    if (m_converterPage)
        m_converterPage->StopRun();
}

// ---------------------------------------------------------------- closing

void CMainDlg::closeEvent(QCloseEvent* event)
{
    // The window ends only through the shutdown timer.
    event->ignore();
    OnClose();
}

void CMainDlg::OnClose()
{
    // A second close while a question is open waits for its answer.
    if (IsClosingDown() || m_close != CloseStage::Open)
        return;
    m_close = CloseStage::Asking;
    DecideClose();
}

void CMainDlg::DecideClose()
{
    const auto answered = [this](unsigned text) {
        if (EndRequested())
            return true;
        const bool yes = ShowMessageBox(QString(), Text(text), Text(kIdsConfirmation),
                                        kMbYes | kMbNo | kMbIconInformation, this) == IDYES;
        // A request to end that came while the question was open answers it.
        return yes || EndRequested();
    };
    bool go = true;
    if (!IsIdle()) {
        // The run stands still while the question waits: that is no working time.
        const auto ask = [&] { return answered(kIdsConversionNotComplete) ? IDYES : IDNO; };
        go = (m_converterPage ? m_converterPage->RunController().AskUser(ask) : ask()) == IDYES;
    }
    if (go && m_downloader) {
        for (int row = 0; row < m_downloader->RowCount(); ++row) {
            const CWebTask* task = m_downloader->TaskAt(row);
            if (task && task->State() == WebTaskState::Downloading) {
                go = answered(kIdsDownloadRunning);
                break;
            }
        }
    }
    if (!go) {
        m_close = CloseStage::Open;
        return;
    }
    m_close = EndRequested() ? CloseStage::ClosingOnRequest : CloseStage::Closing;
    if (m_app)
        m_app->SetClosing(true);
    if (m_downloader)
        m_downloader->Close();
    StopDrivePoller();
    m_shutdownTimer->Start(kShutdownIntervalMs);
}

void CMainDlg::CloseOnRequest()
{
    if (!IsReady() && !IsClosingDown()) {
        // Still being put together: asked again once it is up.
        QTimer::singleShot(kShutdownIntervalMs, this, &CMainDlg::CloseOnRequest);
        return;
    }
    AppLog("end of the program asked from outside: closing\n");
    // The timer also cancels the dialogs still open, after the code that
    // opened each has gone on, and stops a running conversion.
    if (!m_shutdownTimer->IsActive())
        m_shutdownTimer->Start(kShutdownIntervalMs);
    switch (m_close) {
    case CloseStage::Open:
        if (IsClosingDown()) {
            m_close = CloseStage::ClosingOnRequest;
            break;
        }
        m_close = CloseStage::AskingOnRequest;
        DecideClose();
        break;
    // The question open is answered yes.
    case CloseStage::Asking: m_close = CloseStage::AskingOnRequest; break;
    case CloseStage::Closing: m_close = CloseStage::ClosingOnRequest; break;
    case CloseStage::AskingOnRequest:
    case CloseStage::ClosingOnRequest: break;
    }
}

bool CMainDlg::DismissFrontDialog()
{
    QWidget* front = QApplication::activePopupWidget();
    if (!front) {
        front = QApplication::activeModalWidget();
        if (front == this)
            front = nullptr;
    }
    if (!front) {
        m_dismissing = nullptr;
        return false;
    }
    if (front != m_dismissing) {
        m_dismissing = front;
        m_dismissStep = DismissStep::Cancel;
    }
    // Its own cancel first, with whatever it does on the way out; a dialog
    // that keeps itself open against Esc is closed, and at last ended.
    auto* dialog = qobject_cast<QDialog*>(front);
    switch (m_dismissStep) {
    case DismissStep::Cancel:
        m_dismissStep = DismissStep::Close;
        if (dialog)
            dialog->reject();
        else
            front->close();
        break;
    case DismissStep::Close:
        m_dismissStep = DismissStep::End;
        front->close();
        break;
    case DismissStep::End:
        if (dialog)
            dialog->done(QDialog::Rejected);
        else
            front->hide();
        break;
    }
    return true;
}

void CMainDlg::FinishShutdown()
{
    m_shutdownTimer->Stop();
    m_fileCheckTimer->Stop();
    if (m_app && m_app->Settings().ShowInfo == 0 && m_converterPage)
        m_converterPage->SetInfoPanelHidden(false);
    if (m_parts.ribbon) {
        const bool minimised = m_parts.ribbon->IsMinimized();
        if (m_app)
            m_app->Settings().MinimizedRibbon = minimised ? 1 : 0;
        if (minimised)
            m_parts.ribbon->SetMinimized(false);
    }
    SavePlacement();
    if (m_app)
        m_app->SaveSettings();
    if (m_skins->IsLoaded())
        m_skins->Unload();
    QDialog::done(IDOK);
}
