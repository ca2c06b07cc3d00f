#include "conversion/ConverterPage.h"

#include "conversion/MainWindow.h"
#include "profiles/ProfileManager.h"

#include <QFileInfo>
#include <QFrame>
#include <QListWidget>
#include <QVBoxLayout>

#include <algorithm>

CConverterPage::CConverterPage(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CConverterPage"));
}

CConverterPage::~CConverterPage() = default;

void CConverterPage::Create(IMainWindow* mainWindow)
{
    m_mainWnd = mainWindow;
    if (mainWindow && mainWindow->Window())
        setParent(mainWindow->Window());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("1311"));
    layout->addWidget(m_list, 1);
    m_infoPanel = new QFrame(this);
    m_infoPanel->setObjectName(QStringLiteral("InfoPanel"));
    m_infoPanel->setFrameShape(QFrame::StyledPanel);
    m_infoPanel->setFixedHeight(kInfoPanelHeight);
    layout->addWidget(m_infoPanel);
}

void CConverterPage::OnPageCommand(int id)
{
    if (id == kIdStartStop)
        OnStartStop();
}

void CConverterPage::OpenFiles() {}
void CConverterPage::AddFiles() {}
void CConverterPage::AddFolderDialog() {}
void CConverterPage::AddFolder(const QString&) {}
void CConverterPage::AddDvdFolder() {}

int CConverterPage::OpenFile(const QString& path)
{
    // Nothing opens inputs yet; only a path that is gone counts as a failure.
    return QFileInfo::exists(path) ? 0 : -1;
}

void CConverterPage::CloseFile()
{
    CProfileManager* manager = m_mainWnd ? m_mainWnd->ProfileManager() : nullptr;
    if (!manager)
        return;
    auto& items = manager->Items();
    const int index = manager->GetCurrentIndex();
    if (index < 0 || index >= static_cast<int>(items.size()))
        return;
    // Deselect first: the current pointers must not outlive the item.
    manager->SelectItem(-1);
    items.erase(items.begin() + index);
    manager->RebuildJoinList();
    manager->SelectItem(std::min(index, static_cast<int>(items.size()) - 1));
    UpdateSummary();
}

void CConverterPage::OnCloseAllFiles()
{
    if (CProfileManager* manager = m_mainWnd ? m_mainWnd->ProfileManager() : nullptr)
        manager->DeleteMediaItems();
    UpdateSummary();
}

void CConverterPage::OnFileInformation() {}

void CConverterPage::OnStartStop()
{
    if (!m_mainWnd || !m_mainWnd->IsConverting())
        return;
    m_paused = false;
    m_mainWnd->StopRequest().exchange(1);
}

void CConverterPage::SelectFormat(int formatId)
{
    if (CProfileManager* manager = m_mainWnd ? m_mainWnd->ProfileManager() : nullptr)
        manager->SelectFormat(formatId);
    UpdateSummary();
}

void CConverterPage::OnDeviceChanged() { UpdateSummary(); }

void CConverterPage::EnableControls(bool enable)
{
    if (m_list)
        m_list->setEnabled(enable);
    if (m_infoPanel)
        m_infoPanel->setEnabled(enable);
    if (m_mainWnd) {
        m_mainWnd->EnablePageTabs(enable);
        m_mainWnd->UpdateEditorTab(enable);
    }
}

void CConverterPage::OnEditVideo() {}

void CConverterPage::UpdateSummary()
{
    CProfileManager* manager = m_mainWnd ? m_mainWnd->ProfileManager() : nullptr;
    if (m_list) {
        m_list->clear();
        if (manager) {
            for (const auto& item : manager->Items())
                m_list->addItem(item->GetOutputPath());
        }
    }
    if (m_mainWnd)
        m_mainWnd->UpdateEditorTab(true);
}

void CConverterPage::SetInfoPanelHidden(bool hidden)
{
    if (!m_infoPanel || m_infoPanel->isHidden() == hidden)
        return;
    m_infoPanel->setHidden(hidden);
    if (m_mainWnd)
        m_mainWnd->ResizeForInfoPanel(!hidden);
}

bool CConverterPage::IsInfoPanelHidden() const { return !m_infoPanel || m_infoPanel->isHidden(); }

int CConverterPage::InfoPanelHeight() const { return m_infoPanel ? m_infoPanel->minimumHeight() : 0; }
