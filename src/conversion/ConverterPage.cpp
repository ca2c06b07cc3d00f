// The converter page's commands and refreshes; its controls are made in
// ConverterPageLayout.cpp, its inputs opened in ConverterPageOpen.cpp and its
// runs shown in ConverterPageRun.cpp.
#include "conversion/ConverterPage.h"

#include "conversion/InfoPanel.h"
#include "conversion/MainWindow.h"
#include "conversion/MediaItem.h"
#include "conversion/MediaItemEntry.h"
#include "conversion/OutputJob.h"
#include "conversion/OutputName.h"
#include "conversion/ReportViewEx.h"
#include "conversion/RunFrameView.h"
#include "conversion/TrackMarkup.h"
#include "controls/ButtonIcon.h"
#include "framework/Formatting.h"
#include "framework/LogFile.h"
#include "framework/MessageBox.h"
#include "framework/ProductApp.h"
#include "profiles/Catalogue.h"
#include "profiles/ProfileManager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>
#include <unordered_map>

namespace {

// The format id for which SelectFormat first checks that Windows Media video codecs are installed.
constexpr int kFormatWmvId = 5;

// False when there is no application instance yet.
bool MainWindowReady()
{
    CProductApp* app = CProductApp::Instance();
    return app && app->IsMainWindowReady();
}

// Two-digit counters such as those in the summary, where an empty list shows 00.
QString Padded(int value) { return IntToStringPadded(value, 2); }

} // namespace

// A null windows object is replaced by the default CConverterPageWindows. The run controller
// reports back to this page through its IRunView.
CConverterPage::CConverterPage(std::unique_ptr<IConverterPageWindows> windows, QWidget* parent)
    : QWidget(parent), m_windows(windows ? std::move(windows) : std::make_unique<CConverterPageWindows>()),
      m_run(std::make_unique<CRunController>(static_cast<IRunView&>(*this)))
{
    setObjectName(QStringLiteral("CConverterPage"));
    AppLog("Init main tessaro ToolTip context: start\n");
    AppLog("Init main tessaro ToolTip context: done\n");
}

CConverterPage::~CConverterPage()
{
    // The list's rows point at items the profile manager may delete first.
    if (m_fileList)
        m_fileList->SetOwnerPage(nullptr);
}

// Wires the main window's program state, profile manager and parent before OnInitDialog builds the
// page. A null main window leaves these null, and the page's handlers check for that.
void CConverterPage::Create(IMainWindow* mainWindow)
{
    m_mainWnd = mainWindow;
    m_run->SetProgramState(mainWindow ? &mainWindow->ProgramState() : nullptr);
    m_profileManager = mainWindow ? mainWindow->ProfileManager() : nullptr;
    if (mainWindow && mainWindow->Window())
        setParent(mainWindow->Window());
    m_onFileOpen.SetParentWindow(mainWindow ? mainWindow->Window() : nullptr);
    OnInitDialog();
}

bool CConverterPage::IsConverting() const { return m_mainWnd && m_mainWnd->IsConverting(); }

// fallback is returned only when the combo has not been made.
int CConverterPage::TrackChoice(bool title, int fallback) const
{
    const QComboBox* combo = title ? m_videoTrack : m_audioTrack;
    return combo ? combo->currentIndex() : fallback;
}

void CConverterPage::ShowTrackChoice(bool title, int index)
{
    if (QComboBox* combo = title ? m_videoTrack : m_audioTrack) {
        // Blocking signals keeps a shown choice from coming back as a user's choice through
        // TrackChosen.
        const QSignalBlocker block(combo);
        combo->setCurrentIndex(index);
    }
}

void CConverterPage::TrackChosen(bool title, int index)
{
    if (title)
        OnSelChangeVideoTrack(index);
    else
        OnSelChangeAudioTrack(index);
}

// Enter and Escape stay with the main window.
void CConverterPage::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- commands ----

void CConverterPage::OnPageCommand(int id)
{
    // Ids not listed here are ignored.
    switch (id) {
    case kIdStartStop: OnStartStop(); break;
    case 32780: AddFiles(); break;
    case 32781: AddDvdFolder(); break;
    case 32782: CloseFile(); break;
    case 32783: OnCloseAllFiles(); break;
    case 32784: OnPlay(); break;
    case 32785: OnPause(); break;
    case 32786: OnStop(); break;
    case 32789: OnExportAudio(); break;
    case 32790: OnFileInformation(); break;
    case 33115: OnEditVideo(); break;
    default: break;
    }
}

// -1 means no item is current, and also no profile manager.
int CConverterPage::CurrentIndex() const { return m_profileManager ? m_profileManager->GetCurrentIndex() : -1; }

int CConverterPage::ItemCount() const
{
    return m_profileManager ? static_cast<int>(m_profileManager->Items().size()) : 0;
}

// MediaItemOf can still give null for an index in range, which is why callers check the result.
CMediaItem* CConverterPage::ItemAt(int index) const
{
    if (index < 0 || index >= ItemCount())
        return nullptr;
    return MediaItemOf(m_profileManager->Items()[static_cast<size_t>(index)].get());
}

void CConverterPage::PreviewClose()
{
    if (m_preview)
        m_preview->Close();
}

void CConverterPage::PreviewPlayPause()
{
    if (m_preview)
        m_preview->OnPlayPause();
}

void CConverterPage::OnStartStop()
{
    if (!m_mainWnd)
        return;
    // The same command starts a run when none is going and stops the current one otherwise.
    if (!m_mainWnd->IsConverting()) {
        StartConversion();
        return;
    }
    m_run->Stop();
}

void CConverterPage::OnShutdownWhenDone()
{
    if (!m_shutdownBox->isChecked())
        return;
    // Anything but IDOK from the switch-off dialog clears the box, so the choice is not kept.
    if (m_run->AskUser([this] { return m_windows->RunSwitchOff(*this); }) != IDOK)
        m_shutdownBox->setChecked(false);
}

void CConverterPage::SelectItem(int index, bool selectRow)
{
    // An index out of range changes no selection, but the summary is still refreshed.
    if (m_profileManager && index >= 0 && index < ItemCount()) {
        m_profileManager->SelectItem(index);
        if (selectRow && m_fileList) {
            const QSignalBlocker block(m_fileList);
            m_fileList->SelectRow(index);
        }
        UpdateCurrentItem();
    }
    UpdateSummary();
}

void CConverterPage::UpdateCurrentItem()
{
    if (!m_profileManager)
        return;
    if (ItemCount() > 0) {
        // The name is stored back as the item's output path and then read again, so the edit shows
        // the stored form.
        const QString name = m_profileManager->GetOutputFileName(COutputName::kCurrent);
        m_profileManager->SetOutputPath(COutputName::kCurrent, name);
        m_outputEdit->setText(m_profileManager->GetOutputFileName(COutputName::kCurrent));
    } else {
        m_outputEdit->setText(Text(21020));
    }
    // The preview is closed, then reopened on the current item. Jobs are rebuilt before the
    // profile is applied to the preview and the panel shows its figures.
    PreviewClose();
    if (m_preview)
        m_preview->OpenItem(CurrentIndex());
    m_profileManager->UpdateJobs();
    if (m_preview)
        m_preview->ApplyOutputProfile();
    if (m_info) {
        m_info->ShowInputInfo();
        m_info->ShowOutputInfo();
    }
    // The ribbon's lines tell the lengths the panel tells; during a run they are the run's.
    if (!IsConverting())
        UpdateSummary();
}

void CConverterPage::UpdateSummary()
{
    if (!m_mainWnd)
        return;
    m_mainWnd->UpdateEditorTab(true);
    // There is one length per item, so lengths[current] is valid once current is in range.
    const std::vector<qint64> lengths = SummaryLengths();
    qint64 total = 0;
    for (const qint64 length : lengths)
        total += length;
    const auto fd = [](qint64 ms) { return FormatDuration(ms, false, true); };
    QString lines[4];
    const int count = ItemCount();
    const int current = CurrentIndex();
    CMediaItem* item = ItemAt(current);
    // With no current item, the counter and current file show zero, while the total length still
    // covers the whole list.
    if (current < 0 || current >= count) {
        lines[0] = Text(21015) + QStringLiteral(": 00/") + Padded(count);
        lines[1] = Text(21016) + QStringLiteral(": 00:00:00/") + fd(total);
        lines[2] = Text(21017) + QStringLiteral(": 00:00:00/00:00:00");
        lines[3] = Text(21018) + QStringLiteral(": -");
    } else {
        const qint64 d = lengths[static_cast<size_t>(current)];
        const QString source = item ? item->SourcePath() : m_profileManager->Items()[size_t(current)]->GetOutputPath();
        // For the third item of twelve, the counter reads 03/12.
        lines[0] = Text(21015) + QStringLiteral(": ") + Padded(current + 1) + QLatin1Char('/') + Padded(count);
        lines[1] = Text(21016) + QStringLiteral(": ") + fd(d) + QLatin1Char('/') + fd(total);
        lines[2] = Text(21017) + QStringLiteral(": ") + fd(d) + QLatin1Char('/') + fd(d);
        lines[3] = Text(21018) + QStringLiteral(": ") + ElidePath(source, kCurrentFileChars);
    }
    for (int i = 0; i < IMainWindow::kRunLineCount; ++i)
        m_mainWnd->SetRunLine(static_cast<IMainWindow::RunLine>(i), lines[i]);
}

// How long each item of the list lasts in the output it goes into, as the
// information panel tells it: its picture less what the editor cut of it from
// that output. An item without a picture counts nothing.
std::vector<qint64> CConverterPage::SummaryLengths() const
{
    // What a job keeps of each of its sources.
    const auto keptIn = [](const COutputJob* job, std::unordered_map<const CMediaItem*, double>& kept) {
        // KeptLengths runs parallel to Sources. emplace keeps the first length if a source appears
        // twice.
        const std::vector<double> lengths = job ? job->KeptLengths() : std::vector<double>();
        for (std::size_t i = 0; i < lengths.size(); ++i)
            kept.emplace(job->Sources()[i], lengths[i]);
    };
    // In joined mode, one job holds every item and its map is built once. Otherwise each item is
    // looked up in its own job. An item the job does not list falls back to its first video
    // track's full m_duration.
    CMediaItem* joinItem = JoinedMode() ? JoinItem() : nullptr;
    std::unordered_map<const CMediaItem*, double> kept;
    if (joinItem)
        keptIn(joinItem->OutputJob(), kept);
    std::vector<qint64> lengths;
    for (int i = 0; i < ItemCount(); ++i) {
        CMediaItem* item = ItemAt(i);
        if (!item || item->VideoTracks().empty()) {
            lengths.push_back(0);
            continue;
        }
        if (!joinItem) {
            kept.clear();
            keptIn(item->OutputJob(), kept);
        }
        const auto it = kept.find(item);
        lengths.push_back(static_cast<qint64>(it != kept.end() ? it->second : item->VideoTracks().front()->m_duration));
    }
    return lengths;
}

void CConverterPage::EnableControls(bool enable)
{
    // The state is recorded even before the controls exist. Only the widget changes wait for
    // m_initialised.
    const bool wasEnabled = m_controlsEnabled;
    m_controlsEnabled = enable;
    if (!m_initialised)
        return;
    // Greying the control that holds the focus sends the focus elsewhere; it comes back with the controls.
    if (!enable && wasEnabled && isAncestorOf(window()->focusWidget()))
        m_focusBeforeDisable = window()->focusWidget();
    for (QWidget* w : {static_cast<QWidget*>(m_videoTrack), static_cast<QWidget*>(m_audioTrack),
                       static_cast<QWidget*>(m_fileList), static_cast<QWidget*>(m_outputEdit),
                       static_cast<QWidget*>(m_category), static_cast<QWidget*>(m_profile),
                       static_cast<QWidget*>(m_changeName), static_cast<QWidget*>(m_moveUp),
                       static_cast<QWidget*>(m_moveDown), static_cast<QWidget*>(m_addButton),
                       static_cast<QWidget*>(m_closeButton), static_cast<QWidget*>(m_editProfile),
                       static_cast<QWidget*>(m_infoPanel), static_cast<QWidget*>(m_joinBox)})
        w->setEnabled(enable);
    if (m_preview && m_preview->Widget())
        m_preview->Widget()->setEnabled(enable);
    // The DVD format turns both split options off and keeps the size choice greyed out whatever
    // enable asks.
    const bool dvd = m_profileManager && m_profileManager->GetFormat() == kFormatDvd;
    if (dvd) {
        m_byMarkers->setChecked(false);
        m_bySize->setChecked(false);
        m_bySize->setEnabled(false);
        m_splitSize->setEnabled(false);
    } else {
        m_bySize->setEnabled(enable);
        // The size list follows its check box, as in OnSplitBySize.
        m_splitSize->setEnabled(enable && m_bySize->isChecked());
    }
    if (m_mainWnd) {
        m_mainWnd->EnablePageTabs(enable);
        m_mainWnd->UpdateEditorTab(enable);
    }
    // The saved focus is used once and then forgotten, and only if that control can take it again.
    if (enable && m_focusBeforeDisable) {
        if (m_focusBeforeDisable->isEnabled() && m_focusBeforeDisable->isVisible())
            m_focusBeforeDisable->setFocus(Qt::OtherFocusReason);
        m_focusBeforeDisable = nullptr;
    }
}

// ---- profiles ----

void CConverterPage::FillProfileCombos()
{
    if (!m_initialised)
        return;
    // Signals are blocked so that refilling does not run OnSelChangeCategory or
    // OnSelChangeProfile.
    const QSignalBlocker blockCategory(m_category);
    const QSignalBlocker blockProfile(m_profile);
    m_category->clear();
    m_profile->clear();
    // Entry 0 stands for all profiles. Each group entry carries the index of its first profile,
    // which OnSelChangeCategory selects.
    m_category->addItem(Text(21013), 0);
    m_category->setCurrentIndex(0);
    if (!m_profileManager)
        return;
    const int current = m_profileManager->GetProfileIndex();
    const int count = m_profileManager->GetProfileCount();
    const auto currentProfile = m_profileManager->GetProfile(current);
    const QString currentGroup = currentProfile ? currentProfile->GetGroup() : QString();
    for (int i = 0; i < count; ++i) {
        const auto profile = m_profileManager->GetProfile(i);
        if (!profile)
            continue;
        const QString group = profile->GetGroup();
        if (!HasGroupEntry(group)) {
            m_category->addItem(group, i);
            if (currentProfile && group == currentGroup && !m_allProfiles)
                m_category->setCurrentIndex(m_category->count() - 1);
        }
        // With all profiles shown, each entry is named group/name. Otherwise only the current
        // profile's group is listed, by name alone.
        if (m_allProfiles || (currentProfile && group == currentGroup)) {
            m_profile->addItem(m_allProfiles ? group + QLatin1Char('/') + profile->GetName() : profile->GetName(), i);
            if (i == current) {
                m_profile->setCurrentIndex(m_profile->count() - 1);
                BuildProfileTooltip(i);
            }
        }
    }
}

bool CConverterPage::HasGroupEntry(const QString& group) const
{
    // Entry 0 is the all-profiles choice, not a group, even for a group of the same name.
    for (int i = 1; i < m_category->count(); ++i) {
        if (m_category->itemText(i) == group)
            return true;
    }
    return false;
}

void CConverterPage::OnSelChangeCategory()
{
    // Choosing a group switches to its first profile, unless the profile that GetProfile(-1) gives
    // is already in that group.
    m_allProfiles = m_category->currentIndex() == 0;
    if (!m_allProfiles && m_profileManager) {
        const auto profile = m_profileManager->GetProfile(-1);
        if (!profile || profile->GetGroup() != m_category->currentText())
            m_profileManager->SetProfileIndex(m_category->currentData().toInt());
    }
    FillProfileCombos();
    UpdateCurrentItem();
}

void CConverterPage::OnSelChangeProfile()
{
    // currentIndex is -1 while the combo is empty.
    if (!m_profileManager || m_profile->currentIndex() < 0)
        return;
    // Each entry carries its profile's own index, so a group whose profiles
    // are scattered in the collection still picks the right one.
    const int index = m_profile->currentData().toInt();
    if (index < 0 || index >= m_profileManager->GetProfileCount())
        return;
    m_profileManager->SetProfileIndex(index);
    UpdateCurrentItem();
    BuildProfileTooltip(index);
}

void CConverterPage::BuildProfileTooltip(int profileIndex)
{
    const auto profile = m_profileManager ? m_profileManager->GetProfile(profileIndex) : nullptr;
    // Without a profile the tooltip is cleared, so ProfileComboToolTip then gives nothing.
    if (!profile) {
        m_profileTooltip.clear();
        m_profile->setToolTip(QString());
        return;
    }
    // Group, name and description are HTML-escaped, since the tooltip is shown as rich text.
    m_profileTooltip = QStringLiteral("<p style='margin-left:5px; margin-top:0px; margin-bottom:0px;'><b>") +
                       profile->GetGroup().toHtmlEscaped() + QStringLiteral(": ") +
                       profile->GetName().toHtmlEscaped() +
                       QStringLiteral("</b></p><p style='margin-left:15px; margin-top:2px; margin-bottom:7px;'>") +
                       profile->GetDescription().toHtmlEscaped() + QStringLiteral("</p>");
}

QString CConverterPage::ProfileComboToolTip() const
{
    if (!m_profileManager || m_profileTooltip.isEmpty())
        return QString();
    // Under the profile, the information panel's input against output as it
    // stands now: it changes with every file, row and profile.
    return QString::fromLatin1(TooltipFrameHeader) + m_profileTooltip + (m_info ? m_info->MarkupGrid() : QString()) +
           QString::fromLatin1(TooltipFrameFooter);
}

bool CConverterPage::eventFilter(QObject* watched, QEvent* event)
{
    // The tooltip is built when it is asked for, so it shows the panel as it is at that moment. An
    // empty one hides any tip still showing, and the event is taken either way.
    if (watched == m_profile && event->type() == QEvent::ToolTip) {
        const QString tip = ProfileComboToolTip();
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), tip, m_profile);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CConverterPage::OnEditProfile()
{
    m_windows->RunProfilesEditor(*this);
    // The editor may change the profiles, so the combos are filled again.
    FillProfileCombos();
}

// ---- formats and devices ----

void CConverterPage::SelectFormat(int formatId)
{
    if (!m_profileManager)
        return;
    int chosen = formatId;
    // Windows Media video without codecs runs the installer first. The previous format is kept
    // unless the codecs are found after an IDOK from it.
    if (formatId == kFormatWmvId && m_profileManager->WindowsMediaVideoCodecs().empty()) {
        const int previous = m_profileManager->GetFormat();
        chosen = previous;
        const int result = m_windows->RunCodecInstaller(*this);
        if (result == IDOK) {
            m_profileManager->EnumWindowsMediaCodecs();
            if (!m_profileManager->WindowsMediaVideoCodecs().empty()) {
                ShowMessageBox(QString(), Text(23016), Text(kIdsInformation), kMbOk | kMbIconInformation, this);
                chosen = formatId;
            } else {
                // The codecs need a restart of the system; we never restart it ourselves.
                ShowMessageBox(QString(), Text(23015), Text(kIdsInformation), kMbYes | kMbNo | kMbIconInformation,
                               this);
            }
        }
    }
    m_profileManager->SelectFormat(chosen);
    UpdateCurrentItem();
    FillProfileCombos();
    EnableControls(true);
}

void CConverterPage::OnDeviceChanged()
{
    if (m_mainWnd && m_profileManager)
        m_mainWnd->ShowDeviceFormats(m_profileManager->GetDevice());
    UpdateCurrentItem();
    FillProfileCombos();
}

// ---- options ----

void CConverterPage::OnJoinFiles()
{
    if (!m_profileManager)
        return;
    // The manager stores the opposite of the box: 0 when the files are joined. Selecting the
    // current item again rebuilds it for the new mode.
    const int separate = m_joinBox->isChecked() ? 0 : 1;
    if (separate != m_profileManager->GetSeparateFiles()) {
        m_profileManager->SetSeparateFiles(separate);
        m_profileManager->SelectItem(CurrentIndex());
        UpdateCurrentItem();
    }
}

void CConverterPage::OnSplitBySize() { m_splitSize->setEnabled(m_bySize->isChecked()); }

int CConverterPage::SplitSizeKb() const { return m_splitSize ? m_splitSize->currentData().toInt() : 0; }

// The track combos belong to the information panel, which refills them.
void CConverterPage::OnSelChangeVideoTrack(int)
{
    if (m_info)
        m_info->OnSelChangeTitle();
}

void CConverterPage::OnSelChangeAudioTrack(int index)
{
    CMediaItem* item = ItemAt(CurrentIndex());
    if (!item || index < 0 || index >= static_cast<int>(item->AudioTracks().size()))
        return;
    if (m_audioTrack->currentIndex() != index) {
        const QSignalBlocker block(m_audioTrack);
        m_audioTrack->setCurrentIndex(index);
    }
    if (m_info)
        m_info->OnSelChangeAudioTrack();
}

// ---- information panel ----

void CConverterPage::SetInfoPanelHidden(bool hidden)
{
    // Nothing changes when the panel is already in the asked state, so the minimum height is never
    // moved twice. With h = 120, a minimum of 400 becomes 280 when hidden.
    if (!m_infoPanel || m_infoPanel->isHidden() == hidden)
        return;
    m_infoPanel->setHidden(hidden);
    const int h = m_infoPanelHeight;
    setMinimumHeight(std::max(0, minimumHeight() + (hidden ? -h : h)));
    m_infoButton->setText(hidden ? m_showText : m_hideText);
    SetButtonIcon(m_infoButton, 10, 10, hidden ? QStringLiteral("plus.png") : QStringLiteral("minus.png"), true);
    ApplyAnchors();
    if (m_mainWnd)
        m_mainWnd->ResizeForInfoPanel(!hidden);
}

bool CConverterPage::IsInfoPanelHidden() const { return !m_infoPanel || m_infoPanel->isHidden(); }

int CConverterPage::InfoPanelHeight() const { return m_infoPanel ? m_infoPanelHeight : 0; }

void CConverterPage::OnShowInformation()
{
    CProductApp* app = CProductApp::Instance();
    if (!app)
        return;
    int& showInfo = app->Settings().ShowInfo;
    // A ShowInfo that is not zero means the panel is showing now, so it is hidden and the setting
    // flipped and saved.
    SetInfoPanelHidden(showInfo != 0);
    showInfo = showInfo ? 0 : 1;
    app->SaveSettings();
}

// ---- list commands ----

void CConverterPage::CloseFile()
{
    // m_closeGuard stops a second close from starting while the rows and items are still changing.
    if (m_closeGuard || !m_profileManager)
        return;
    m_closeGuard = true;
    const int a = CurrentIndex();
    if (a >= 0 && a < ItemCount()) {
        if (m_preview && m_preview->ShownIndex() == a)
            m_preview->Close();
        m_fileList->RemoveRow(a);
        // Nothing may point at the item while it goes.
        m_profileManager->SelectItem(-1);
        m_profileManager->RemoveItem(a);
        // Closing the last of three items selects the new last, index 1. Closing the only item
        // gives -1.
        const int next = a < ItemCount() ? a : a - 1;
        m_profileManager->RebuildJoinList();
        m_profileManager->SelectItem(next);
        if (next >= 0) {
            const QSignalBlocker block(m_fileList);
            m_fileList->SelectRow(next);
            UpdateCurrentItem();
        }
        UpdateSummary();
        if (ItemCount() == 0)
            m_profileManager->SelectItem(-1);
        m_fileList->viewport()->update();
        UpdateCurrentItem();
    }
    UpdateSummary();
    if (m_mainWnd)
        m_mainWnd->UpdateCommandBars();
    m_closeGuard = false;
}

void CConverterPage::OnCloseAllFiles()
{
    PreviewClose();
    if (m_profileManager) {
        m_profileManager->DeleteMediaItems();
        m_profileManager->RebuildJoinList();
    }
    if (m_fileList)
        m_fileList->RemoveAllRows();
    if (m_profileManager)
        m_profileManager->SelectItem(-1);
    UpdateCurrentItem();
    UpdateSummary();
    if (m_mainWnd)
        m_mainWnd->UpdateCommandBars();
}

void CConverterPage::OnMoveUp()
{
    const int a = CurrentIndex();
    if (!m_profileManager || !(a > 0 && a < ItemCount()))
        return;
    // The list row and the manager's items are swapped together, so row and item indexes stay
    // equal. The join list follows the new order.
    m_fileList->MoveRow(a, a - 1);
    auto& items = m_profileManager->Items();
    std::swap(items[static_cast<size_t>(a - 1)], items[static_cast<size_t>(a)]);
    m_profileManager->RebuildJoinList();
    m_profileManager->SelectItem(a - 1);
    {
        const QSignalBlocker block(m_fileList);
        m_fileList->SelectRow(a - 1);
    }
    m_fileList->EnsureVisible(a - 1);
    UpdateCurrentItem();
    UpdateSummary();
}

void CConverterPage::OnMoveDown()
{
    const int a = CurrentIndex();
    // The last item cannot move down, and an empty list makes the bound -1.
    if (!m_profileManager || !(a >= 0 && a < ItemCount() - 1))
        return;
    m_fileList->MoveRow(a, a + 1);
    auto& items = m_profileManager->Items();
    std::swap(items[static_cast<size_t>(a)], items[static_cast<size_t>(a + 1)]);
    m_profileManager->RebuildJoinList();
    m_profileManager->SelectItem(a + 1);
    {
        const QSignalBlocker block(m_fileList);
        m_fileList->SelectRow(a + 1);
    }
    m_fileList->EnsureVisible(a + 1);
    UpdateCurrentItem();
    UpdateSummary();
}

void CConverterPage::OnPlay()
{
    PreviewClose();
    // A selected row wins over the manager's current item.
    int index = m_fileList ? m_fileList->GetSelectedIndex() : -1;
    if (index < 0)
        index = CurrentIndex();
    if (index >= 0 && index < ItemCount()) {
        m_profileManager->SelectItem(index);
        const QSignalBlocker block(m_fileList);
        m_fileList->SelectRow(index);
        UpdateCurrentItem();
    }
    UpdateSummary();
    PreviewPlayPause();
}

void CConverterPage::OnPause()
{
    if (m_preview)
        m_preview->Pause();
}

void CConverterPage::OnStop()
{
    if (m_preview)
        m_preview->OnStop();
}

// ---- editors and dialogs ----

void CConverterPage::OnEditVideo()
{
    for (int i = 0; i < ItemCount(); ++i) {
        CMediaItem* item = ItemAt(i);
        // Every item must be indexed before the editor opens, not only the ones it will edit.
        if (item && !item->IsIndexed()) {
            ShowMessageBox(QString(), Text(23031), Text(kIdsWarning), kMbOk | kMbIconError, this);
            return;
        }
    }
    UpdateCurrentItem();
    if (ItemCount() == 0)
        return;
    // The editor reads the selected video track of every item it edits: without one there is
    // nothing to show or cut, so it is not opened.
    const bool joined = JoinedMode();
    // Joined mode edits every item; otherwise only the current one is checked.
    for (int i = joined ? 0 : CurrentIndex(); i < (joined ? ItemCount() : CurrentIndex() + 1); ++i) {
        CMediaItem* item = ItemAt(i);
        if (!item)
            continue;
        const int selected = item->SelectedVideoStream();
        if (selected < 0 || selected >= static_cast<int>(item->VideoTracks().size())) {
            ShowMessageBox(QString(), Text(40550), Text(kIdsWarning), kMbOk | kMbIconError, this);
            return;
        }
    }
    int result = IDCANCEL;
    {
        // The hold lasts exactly as long as the editor is open.
        const CProfileManager::CItemsHold hold = m_profileManager->HoldItems();
        result = m_windows->RunVideoEditor(*this);
    }
    CProductApp* app = CProductApp::Instance();
    // The warning shows only after IDOK, and ticking its check box turns it off for good in the
    // saved settings.
    if (result == IDOK && app && app->Settings().ShowApplyWarning) {
        MessageBoxRequest request;
        request.title = Text(kIdsWarning);
        request.content = Text(23060);
        request.verificationText = Text(20507);
        request.flags = kMbOk | kMbIconWarning;
        request.parent = this;
        if (ShowTaskDialog(request).verificationChecked) {
            app->Settings().ShowApplyWarning = 0;
            app->SaveSettings();
        }
    }
    if (app) {
        // Mute and volume are read again after the editor closes and passed to both the preview
        // and the downloader.
        const bool muted = app->Settings().Mute != 0;
        const int volume = app->Settings().Volume;
        if (m_preview)
            m_preview->SetVolume(muted ? 0 : volume);
        m_windows->ApplyDownloaderVolume(muted ? 0 : volume, muted);
    }
    if (m_mainWnd)
        m_mainWnd->UpdateCommandBars();
    UpdateCurrentItem();
}

void CConverterPage::OnExportAudio()
{
    CMediaItem* item = ItemAt(CurrentIndex());
    if (!item)
        return;
    UpdateCurrentItem();
    {
        const CProfileManager::CItemsHold hold = m_profileManager->HoldItems();
        // The export is given the current item's kCurrentOwn output name and its own job.
        m_windows->RunAudioExport(*this, m_profileManager->GetOutputFileName(COutputName::kCurrentOwn),
                                  item->OutputJob());
    }
    UpdateCurrentItem();
}

void CConverterPage::OnFileInformation()
{
    CMediaItem* item = ItemAt(CurrentIndex());
    if (!item)
        return;
    const CProfileManager::CItemsHold hold = m_profileManager->HoldItems();
    m_windows->RunFileInformation(*this, item);
}

// ---- showing and hiding ----

void CConverterPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Shows the window system sends, such as restoring, are ignored. Only the page's own shows set
    // the volume and focus.
    if (event->spontaneous() || !m_mainWnd || !MainWindowReady())
        return;
    if (CProductApp* app = CProductApp::Instance()) {
        if (m_preview)
            m_preview->SetVolume(app->Settings().Mute ? 0 : app->Settings().Volume);
    }
    setFocus();
}

void CConverterPage::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A window hidden in the tray hides its page too, while the page goes on working.
    if (event->spontaneous() || !isHidden() || !m_mainWnd || !m_initialised || !MainWindowReady())
        return;
    // Panes and preview close only when the page itself has been hidden, not when a tray-hidden
    // window hides it.
    m_mainWnd->ClearPanes();
    PreviewClose();
    UpdateCurrentItem();
}
