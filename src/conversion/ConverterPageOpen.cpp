// Opening inputs on the converter page: the open dialogs, folders, DVD
// folders and the one road every input takes into the list.
#include "conversion/ConverterPage.h"

#include "conversion/MainWindow.h"
#include "conversion/MediaItem.h"
#include "conversion/MediaItemEntry.h"
#include "conversion/ReportViewEx.h"
#include "engine/OutputFiles.h"
#include "framework/FileFilters.h"
#include "framework/LargeFileDialog.h"
#include "framework/MessageBox.h"
#include "framework/ProductApp.h"
#include "platform/Drives.h"
#include "profiles/ProfileManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalBlocker>

#include <algorithm>

namespace {

void ShowOpenError(const QString& path, QWidget* parent)
{
    QString text = Text(23024);
    if (!path.isEmpty())
        text += QLatin1Char('\n') + path;
    ShowMessageBox(QString(), text, Text(kIdsError), kMbOk | kMbIconError, parent);
}

} // namespace

bool CConverterPage::ClosingDown() const { return m_mainWnd && m_mainWnd->IsClosingDown(); }

CConverterPage::COpeningScope::COpeningScope(CConverterPage& page)
    : m_page(page)
{
    if (m_page.m_openings++ == 0 && m_page.m_mainWnd)
        m_page.m_mainWnd->UpdateCommandBars();
}

CConverterPage::COpeningScope::~COpeningScope()
{
    if (--m_page.m_openings == 0 && m_page.m_mainWnd) {
        m_page.m_mainWnd->UpdateCommandBars();
        m_page.m_mainWnd->UpdateEditorTab(m_page.m_controlsEnabled);
    }
}

// The checks and messages come in the order the user meets them; each exit undoes what came before.
int CConverterPage::OpenFile(const QString& path)
{
    const COpeningScope opening(*this);
    auto item = std::make_unique<CMediaItem>(m_profileManager);
    item->AddProgressListener(&m_onFileOpen);
    m_onFileOpen.SetFileName(path);
    m_onFileOpen.SetPhase(COnFileOpen::kPhaseOpening);
    if (item->MediaFile())
        item->MediaFile()->SetProperty(QStringLiteral("UseProtected"), QVariant(static_cast<short>(-1)));
    const int opened = item->Open(false, path);
    m_onFileOpen.Reset();
    if (opened < 0)
        return opened;

    if (item->IsProtected()) {
        if (ShowMessageBox(QString(), Text(23033), Text(kIdsConfirmation), kMbYes | kMbNo | kMbIconWarning, this) !=
            IDYES)
            return 1;
    }

    if (!item->IsIndexed() &&
        ShowMessageBox(QString(), Text(23026), Text(kIdsConfirmation), kMbYes | kMbNo | kMbIconInformation, this) ==
            IDYES &&
        item->AsfIndexer())
        item = IndexedCopy(std::move(item), path);

    ListOpenedItem(std::move(item));
    m_windows->AddRecentFile(path);
    return opened;
}

// A Windows Media file without an index written again with one under a name
// the user picks; the copy takes the file's place in the list. Without a copy
// the file itself is listed.
std::unique_ptr<CMediaItem> CConverterPage::IndexedCopy(std::unique_ptr<CMediaItem> item, const QString& path)
{
    for (;;) {
        CLargeFileDialog dialog(false, QStringLiteral("*.wmv"), QString(), kOfnOverwritePrompt | kOfnPathMustExist,
                                Text(21432) + QStringLiteral("|*.wmv||"), nullptr);
        if (dialog.DoModal() != IDOK || dialog.GetPathNames().isEmpty())
            return item;
        const QString target = dialog.GetPathNames().last();
        // The source under another name (a link, a linked folder) is the source still.
        if (QFileInfo(target).absoluteFilePath().compare(QFileInfo(path).absoluteFilePath(), Qt::CaseInsensitive) ==
                0
            || IsSameFile(target, path)) {
            ShowMessageBox(QString(), Text(23013), Text(kIdsError), kMbOk | kMbIconError, this);
            continue;
        }
        m_onFileOpen.SetFileName(target);
        m_onFileOpen.SetPhase(COnFileOpen::kPhaseCreating);
        const bool wasThere = QFileInfo::exists(target);
        const HRESULT indexed = item->AsfIndexer()->Index(target);
        m_onFileOpen.Reset();
        if (FAILED(indexed)) {
            ShowMessageBox(QString(), Text(23014), Text(kIdsError), kMbOk | kMbIconError, this);
            // The copy is put in place only when whole: a file there is the user's own.
            if (!wasThere)
                QFile::remove(target);
            return item;
        }
        auto copy = std::make_unique<CMediaItem>(m_profileManager);
        copy->AddProgressListener(&m_onFileOpen);
        m_onFileOpen.SetPhase(COnFileOpen::kPhaseOpening);
        const int reopened = copy->Open(false, target);
        m_onFileOpen.Reset();
        if (reopened < 0) {
            ShowMessageBox(QString(), Text(23014), Text(kIdsError), kMbOk | kMbIconError, this);
            copy.reset();
            QFile::remove(target);
            return item;
        }
        return copy;
    }
}

// A row of the file list and an entry of the profile manager's; the first
// item of a list becomes the current one.
void CConverterPage::ListOpenedItem(std::unique_ptr<CMediaItem> item)
{
    const int before = ItemCount();
    CMediaItem* added = item.get();
    if (m_fileList) {
        m_fileList->AddItemRow(added);
        m_fileList->EnsureVisible(before);
    }
    if (m_profileManager)
        m_profileManager->AddItem(std::make_unique<CMediaItemEntry>(std::move(item)));

    if (before == 0 && m_profileManager) {
        if (ItemCount() > 0) {
            m_profileManager->SelectItem(0);
            const QSignalBlocker block(m_fileList);
            m_fileList->SelectRow(0);
            UpdateCurrentItem();
        }
        UpdateSummary();
    }
    if (m_fileList)
        m_fileList->viewport()->update();
    UpdateCurrentItem();
}

int CConverterPage::OpenFileList(const QStringList& paths)
{
    int listed = 0;
    for (const QString& path : paths) {
        if (ClosingDown())
            break;
        const int result = OpenFile(path);
        // 1: the user declined and has seen why.
        if (result < 0)
            ShowOpenError(path, this);
        else if (result != 1)
            ++listed;
    }
    return listed;
}

void CConverterPage::RunOpenDialog(bool replace)
{
    CLargeFileDialog dialog(true, QString(), QString(), kOfnOpenFlags, GetVideoFileFilter(), nullptr);
    if (dialog.DoModal() != IDOK)
        return;
    // The list is replaced once something new is in it: files that cannot be
    // opened leave the list as it was, with what the editor set on it, and
    // the preview where it was, paused or playing. Dropping the old items
    // closes the preview.
    std::vector<const IProfileManagerItem*> replaced;
    if (replace) {
        if (m_profileManager) {
            for (const auto& item : m_profileManager->Items())
                replaced.push_back(item.get());
        }
    }
    EnableControls(false);
    if (m_fileList)
        m_fileList->viewport()->update();
    {
        const COpeningScope opening(*this);
        OpenFileList(dialog.GetPathNames());
    }
    if (replace) {
        bool added = false;
        if (m_profileManager) {
            for (const auto& item : m_profileManager->Items())
                added = added || std::find(replaced.begin(), replaced.end(), item.get()) == replaced.end();
        }
        if (added)
            DropItems(replaced);
    }
    UpdateSummary();
    if (m_mainWnd)
        m_mainWnd->UpdateCommandBars();
    EnableControls(true);
}

void CConverterPage::DropItems(const std::vector<const IProfileManagerItem*>& gone)
{
    if (!m_profileManager || gone.empty())
        return;
    auto& items = m_profileManager->Items();
    // Nothing may point at an item while it goes.
    PreviewClose();
    m_profileManager->SelectItem(-1);
    for (int i = ItemCount() - 1; i >= 0; --i) {
        if (std::find(gone.begin(), gone.end(), items[size_t(i)].get()) == gone.end())
            continue;
        if (m_fileList)
            m_fileList->RemoveRow(i);
        m_profileManager->RemoveItem(i);
    }
    // A name chosen for the joined output belongs to the list it was chosen for.
    if (IProfileManagerItem* join = m_profileManager->GetJoinItem())
        join->SetOutputPath(QString());
    m_profileManager->RebuildJoinList();
    if (ItemCount() > 0) {
        m_profileManager->SelectItem(0);
        if (m_fileList) {
            const QSignalBlocker block(m_fileList);
            m_fileList->SelectRow(0);
        }
    }
    if (m_fileList)
        m_fileList->viewport()->update();
    UpdateCurrentItem();
}

void CConverterPage::ShowCurrentAgain()
{
    // A folder that held nothing to open leaves the preview closed on a file
    // that is still the current one.
    if (m_preview && m_preview->ShownIndex() < 0 && CurrentIndex() >= 0)
        UpdateCurrentItem();
}

void CConverterPage::OpenFiles() { RunOpenDialog(true); }

void CConverterPage::AddFiles() { RunOpenDialog(false); }

void CConverterPage::AddFolder(const QString& root)
{
    const COpeningScope opening(*this);
    std::vector<QString> visited;
    AddFolderWalk(root, visited);
}

void CConverterPage::AddFolderWalk(const QString& root, std::vector<QString>& visited)
{
    // A link back up the tree would walk forever: every real folder once.
    const QString real = QFileInfo(root).canonicalFilePath();
    if (real.isEmpty() || std::find(visited.begin(), visited.end(), real) != visited.end())
        return;
    visited.push_back(real);
    // A disc copy is one input, wherever in the tree it lies, and one that
    // cannot be opened is said to have failed.
    const QString dvd = DriveProbe::FindVideoTsIfo(root);
    if (!dvd.isEmpty()) {
        if (OpenFile(dvd) < 0)
            ShowOpenError(QString(), this);
        return;
    }
    const QDir dir(root);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (ClosingDown())
            return;
        if (entry.isDir()) {
            QString sub = entry.filePath();
            if (!sub.endsWith(QLatin1Char('/')))
                sub += QLatin1Char('/');
            AddFolderWalk(sub, visited);
        } else if (entry.isFile()) {
            // Sockets, pipes and devices are no media; a failure says nothing here.
            OpenFile(entry.filePath());
        }
    }
}

QString CConverterPage::BrowseFolder()
{
    return BrowseForFolder(this, Text(20501));
}

QString CConverterPage::ChosenFolder(QString folder) const
{
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

void CConverterPage::AddFolderDialog()
{
    const QString folder = BrowseFolder();
    if (folder.isEmpty())
        return;
    PreviewClose();
    EnableControls(false);
    AddFolder(ChosenFolder(folder));
    ShowCurrentAgain();
    UpdateSummary();
    if (m_mainWnd)
        m_mainWnd->UpdateCommandBars();
    EnableControls(true);
}

int CConverterPage::OpenDvdIn(const QString& folder)
{
    const QString dvd = DriveProbe::FindVideoTsIfo(folder);
    if (dvd.isEmpty())
        return 0;
    const int result = OpenFile(dvd);
    if (result < 0)
        ShowOpenError(QString(), nullptr);
    return result;
}

void CConverterPage::AddDvdFolder()
{
    const QString folder = BrowseFolder();
    if (folder.isEmpty())
        return;
    PreviewClose();
    EnableControls(false);
    OpenDvdIn(ChosenFolder(folder));
    ShowCurrentAgain();
    UpdateSummary();
    if (m_mainWnd)
        m_mainWnd->UpdateCommandBars();
    EnableControls(true);
}
