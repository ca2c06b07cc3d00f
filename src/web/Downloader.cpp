#include "web/Downloader.h"

#include "web/WebTask.h"

#include "conversion/MainWindow.h"
#include "controls/RibbonControls.h"
#include "controls/Volume.h"
#include "framework/ProductApp.h"

#include <QFileDialog>
#include <QListWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

FolderChooser& Chooser()
{
    static FolderChooser chooser;
    return chooser;
}

QString ChooseFolder(QWidget* parent, const QString& title, const QString& start)
{
    if (Chooser())
        return Chooser()(parent, title, start);
    return QFileDialog::getExistingDirectory(parent, title, start);
}

} // namespace

void SetFolderChooser(FolderChooser chooser) { Chooser() = std::move(chooser); }

CDownloader::CDownloader(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CDownloader"));
}

CDownloader::~CDownloader() { RemoveAllTasks(); }

void CDownloader::Create(IMainWindow* mainWindow)
{
    m_mainWnd = mainWindow;
    if (mainWindow && mainWindow->Window())
        setParent(mainWindow->Window());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("DownloadList"));
    layout->addWidget(m_list, 1);
    m_volume = new CVolume(this);
    layout->addWidget(m_volume);
    hide();
}

void CDownloader::Close()
{
    if (!m_list)
        return;
    for (int row = 0; row < m_list->count(); ++row) {
        CWebTask* task = TaskAt(row);
        if (task && (task->GetState() == kWebTaskDownloading || task->GetState() == kWebTaskWaiting))
            task->SetState(kWebTaskStopped);
    }
    RemoveAllTasks();
    m_audioOutput = nullptr;
}

void CDownloader::AddLinkFromRibbon()
{
    CRibbonEdit* edit = m_mainWnd ? m_mainWnd->UrlEdit() : nullptr;
    if (!edit)
        return;
    const QString text = edit->Text().trimmed();
    // Only web addresses are fetched; anything else stays in the box.
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return;
    auto* task = new CWebTask();
    task->SetVideoURL(url.toString());
    task->SetState(kWebTaskWaiting);
    AddTask(task);
    edit->SetText(QString());
}

void CDownloader::BrowseOutputFolder()
{
    CProductApp* app = CProductApp::Instance();
    if (!app)
        return;
    QString folder = ChooseFolder(window(), CProductApp::GetString(kIdsSelectOutputFolder), app->Settings().WebOutputFolder);
    if (folder.isEmpty())
        return;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    app->Settings().WebOutputFolder = folder;
    if (CRibbonEdit* edit = m_mainWnd ? m_mainWnd->OutputFolderEdit() : nullptr)
        edit->SetText(folder);
    app->SaveSettings();
}

int CDownloader::RowCount() const { return m_list ? m_list->count() : 0; }

CWebTask* CDownloader::TaskAt(int row) const
{
    if (!m_list || row < 0 || row >= m_list->count())
        return nullptr;
    return static_cast<CWebTask*>(m_list->item(row)->data(Qt::UserRole).value<void*>());
}

void CDownloader::AddTask(CWebTask* task)
{
    if (!task)
        return;
    if (!m_list) {
        task->Release();
        return;
    }
    auto* row = new QListWidgetItem(task->VideoURL(), m_list);
    row->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(task)));
}

void CDownloader::RemoveAllTasks()
{
    if (!m_list)
        return;
    for (int row = 0; row < m_list->count(); ++row)
        ReleaseRefCounted(TaskAt(row));
    m_list->clear();
}

void CDownloader::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_mainWnd)
        m_mainWnd->ClearPanes();
}

void CDownloader::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (m_mainWnd)
        m_mainWnd->ClearPanes();
}
