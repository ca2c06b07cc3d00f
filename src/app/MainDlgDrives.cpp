#include "app/MainDlg.h"

#include "controls/CommandIds.h"
#include "controls/RibbonBar.h"
#include "controls/RibbonCommands.h"
#include "conversion/ConverterPage.h"
#include "conversion/MediaSource.h"
#include "editor/VideoEditor.h"
#include "framework/DriveList.h"
#include "framework/DrivePoller.h"
#include "framework/ProductApp.h"
#include "profiles/ProfileManager.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMenu>
#include <QToolButton>

#include <algorithm>

// ---------------------------------------------------------------- the drive menus

void CMainDlg::OnAddDvdFromDisk()
{
    if (m_converterPage)
        m_converterPage->AddDvdFolder();
}

void CMainDlg::OnOpenDvdDrive(int id)
{
    const QString root = m_drives->Root(id - cmd::kDriveFirst);
    if (root.isEmpty() || !m_converterPage)
        return;
    m_converterPage->AddFolder(root);
    m_converterPage->UpdateSummary();
    UpdateCommandBars();
    m_converterPage->EnableControls(true);
}

void CMainDlg::RebuildDriveMenu(QMenu* menu, QAction* notFound)
{
    const std::vector<CDriveInfo> drives = m_drives->Snapshot();
    const int count = std::min(static_cast<int>(drives.size()), kMaxOpticalDrives);
    for (int i = 0; i < count; ++i) {
        QAction* item = m_commands->Action(cmd::kDriveFirst + i);
        item->setText(drives[static_cast<size_t>(i)].label);
        item->setEnabled(drives[static_cast<size_t>(i)].holdsDvd);
        if (!menu->actions().contains(item))
            menu->insertAction(notFound, item);
    }
    // A drive that went away leaves the menu.
    for (int i = count; i < kMaxOpticalDrives; ++i)
        if (QAction* item = m_commands->Find(cmd::kDriveFirst + i))
            menu->removeAction(item);
    // Shared by both drive menus, so hidden rather than taken out.
    notFound->setVisible(count == 0);
}

void CMainDlg::OnDrivesChanged(int wParam)
{
    if (wParam != 1)
        return;
    // Too early for the menus: ask again once the window is up.
    if (m_app && !m_app->IsMainWindowReady() && !m_app->IsClosing())
        QCoreApplication::postEvent(this, new CDrivesChangedEvent(1));
    if (!m_parts.ribbon)
        return;
    if (auto* menu = m_parts.ribbon->AppMenu()->findChild<QMenu*>(QStringLiteral("AddDvdMenu")))
        RebuildDriveMenu(menu, m_commands->Action(cmd::kDrivesNotFound));
    if (m_drivePopup)
        m_drivePopup->close();
}

void CMainDlg::OnAddDvdPopup()
{
    // Made once and kept: a drive's command runs inside the menu's handling
    // of its click and may open dialogs, during which the menu must stay.
    QAction* notFound = m_commands->Action(cmd::kDrivesNotFound);
    if (!m_drivePopup) {
        m_drivePopup = new QMenu(this);
        m_drivePopup->setObjectName(QStringLiteral("OpenDvdMenu"));
        m_drivePopup->addAction(notFound);
        m_drivePopup->addSeparator();
        m_drivePopup->addAction(m_commands->Action(cmd::kAddDvdFromDisk));
        ReleaseHoverWhenClosed(m_parts.toolbarAddDvd, m_drivePopup);
        if (m_parts.ribbon)
            for (QWidget* button : m_parts.ribbon->FindControls(cmd::kAddDvd))
                ReleaseHoverWhenClosed(button, m_drivePopup);
    }
    RebuildDriveMenu(m_drivePopup, notFound);
    UpdateCommandBars();

    // Under the button that was clicked: the toolbar's, else the ribbon's.
    QWidget* button = m_parts.toolbarAddDvd;
    QWidget* ribbonButton = m_parts.ribbon ? m_parts.ribbon->FindControl(cmd::kAddDvd) : nullptr;
    if (ribbonButton && ribbonButton->isVisible() && !(button && button->underMouse()))
        button = ribbonButton;
    const QPoint at = button ? button->mapToGlobal(QPoint(0, button->height())) : mapToGlobal(QPoint());
    m_drivePopup->popup(at);
}

void CMainDlg::StopDrivePoller() { m_drives->Stop(5000); }

// ---------------------------------------------------------------- sources on a disc that went away

void CMainDlg::OnCheckSourceFiles()
{
    m_checkPosted = false;
    // A page's close may pump messages, and with them this check again.
    if (m_checkingSources || !m_profileManager || !m_converterPage)
        return;
    m_checkingSources = true;
    auto& items = m_profileManager->Items();
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
        const auto* source = dynamic_cast<const IMediaSource*>(items[static_cast<size_t>(i)].get());
        if (!source || !source->IsOnDisc() || QFileInfo::exists(source->GetSourcePath()))
            continue;
        if (!IsIdle()) {
            AskRunToStop();
            continue;
        }
        // The editor lets go of the item before it is closed under it.
        if (m_openVideoEditor) {
            m_openVideoEditor->StopPlayer();
            m_openVideoEditor->Cancel();
        }
        m_profileManager->SelectItem(i);
        m_converterPage->CloseFile();
        --i;
        SelectFormatsTab();
    }
    m_checkingSources = false;
}
