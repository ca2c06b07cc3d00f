// The conversion run of the converter page: the page is the view of the run
// controller while the whole list converts on the user-interface thread.

#include "conversion/ConverterPage.h"

#include "conversion/MainWindow.h"
#include "conversion/MediaItem.h"
#include "conversion/MediaItemEntry.h"
#include "conversion/OutputJob.h"
#include "conversion/OutputName.h"
#include "conversion/ReportViewEx.h"
#include "conversion/RunFrameView.h"
#include "conversion/ShutdownConfirmation.h"
#include "engine/ConversionInterfaces.h"
#include "framework/BuildConfig.h"
#include "framework/Formatting.h"
#include "framework/LargeFileDialog.h"
#include "framework/MessageBox.h"
#include "framework/MessagePump.h"
#include "framework/ProductApp.h"
#include "platform/Folders.h"
#include "profiles/Catalogue.h"
#include "profiles/ProfileManager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <cmath>

namespace {

// The title built into the program, shown when no source name is known.
QString ProductTitle() { return QStringLiteral(PALLENDO_PRODUCT_TITLE); }
// Milliseconds are truncated to whole ones before formatting.
QString Fd(double ms) { return FormatDuration(static_cast<qint64>(ms), false, true); }

QString FileNameOf(const QString& path) { return QFileInfo(path).fileName(); }

// A percentage of a part of a whole, 0 when the whole is unknown.
double Percent(double part, double whole)
{
    // Zero, negative or NaN wholes and non-finite parts give 0, so no caller divides by an unknown
    // duration.
    if (!(whole > 0.0) || !std::isfinite(part))
        return 0.0;
    // The 0.05 lifts values just under a whole number past it before the int casts: 49.96 of 100
    // gives 50.01, read as 50; anything over the whole is held at 100.
    return std::min(part / whole * 100.0 + 0.05, 100.0);
}

} // namespace

// A separate-files setting of 0 means the list converts to one joined output.
bool CConverterPage::JoinedMode() const { return m_profileManager && m_profileManager->GetSeparateFiles() == 0; }

CMediaItem* CConverterPage::JoinItem() const
{
    return m_profileManager ? MediaItemOf(m_profileManager->GetJoinItem()) : nullptr;
}

std::vector<CMediaItem*> CConverterPage::Items() const
{
    std::vector<CMediaItem*> items;
    for (int i = 0; i < ItemCount(); ++i)
        items.push_back(ItemAt(i));
    return items;
}

// Every row holding the item changes; nothing happens without an item or a list.
void CConverterPage::SetRowMark(CMediaItem* item, bool marked)
{
    if (!item || !m_fileList)
        return;
    for (int i = 0; i < ItemCount(); ++i) {
        if (ItemAt(i) == item)
            m_fileList->SetBoldText(i, marked);
    }
}

void CConverterPage::RedrawList()
{
    if (m_fileList)
        m_fileList->viewport()->update();
}

// ---- start and end ----

void CConverterPage::StartConversion()
{
    // Nothing starts without the main window or the manager, or while a run is already going.
    if (!m_mainWnd || !m_profileManager || m_mainWnd->IsConverting())
        return;
    // An empty list first offers the open dialog; if it stays empty there is nothing to run.
    if (ItemCount() == 0) {
        OpenFiles();
        if (ItemCount() == 0)
            return;
    }
    QWidget* window = m_mainWnd->Window();
    // The window's title shows progress during the run; EndOfRun puts this back.
    m_runTitleBackup = window ? window->windowTitle() : QString();
    PreviewClose();
    m_mainWnd->ShowRunTab();

    // When the controller will not begin, the page returns with its controls still enabled.
    if (!m_run->Begin())
        return;
    EnableControls(false);
    m_mainWnd->UpdateCommandBars();
    ShowRunOptions(true);
    ShowRunStart();

    // With no source marked yet, the first joined segment always moves the mark.
    m_lastSource = -1;
    m_runName.clear();
    // The join item is given only in joined mode; otherwise the items are planned one by one.
    m_run->Plan().PlanList(Items(), JoinedMode() ? JoinItem() : nullptr, ChosenOptions());
    // Convert returns only when the whole list has run, and its result goes straight to EndOfRun.
    EndOfRun(m_run->Convert());
}

RunOptions CConverterPage::ChosenOptions() const
{
    RunOptions options;
    options.byMarkers = m_byMarkers->isChecked();
    options.bySize = m_bySize->isChecked();
    options.splitKb = SplitSizeKb();
    return options;
}

// During a run "Preview" and "Shut down PC when done" take the row of the join and split options.
void CConverterPage::ShowRunOptions(bool running)
{
    // The two sets share positions, placed by PlaceOptions, so only one set shows.
    for (QWidget* w : {static_cast<QWidget*>(m_splitLabel), static_cast<QWidget*>(m_joinBox),
                       static_cast<QWidget*>(m_byMarkers), static_cast<QWidget*>(m_bySize),
                       static_cast<QWidget*>(m_splitSize)})
        w->setVisible(!running);
    m_previewBox->setVisible(running);
    m_shutdownBox->setVisible(running);
}

// The run's own picture in place of the preview, its status, its buttons, and no row selected.
void CConverterPage::ShowRunStart()
{
    // The preview widget gives way to the frame, into which the run's frame view draws.
    if (m_preview && m_preview->Widget())
        m_preview->Widget()->hide();
    m_previewFrame->show();
    // The frame view is made once and reused by every later run.
    if (!m_frameView)
        m_frameView = m_windows->MakeRunFrameView(*this);
    if (m_frameView) {
        m_frameView->SetVideoWindow(m_previewFrame);
        // No format and no sample clear what the last run left in the frame.
        m_frameView->SetVideoFormat(nullptr);
        m_frameView->ShowSample(nullptr);
    }

    // Pane 0 gets the run's status text and panes 1 to 3 are emptied until progress fills them.
    m_mainWnd->SetPaneText(0, Text(23037));
    for (int pane = 1; pane < 4; ++pane)
        m_mainWnd->SetPaneText(pane, QString());
    m_mainWnd->ShowRunButtons(false, true, false);

    if (m_fileList) {
        // Signals are blocked so clearing the selection does not reach the list's selection
        // handlers.
        const QSignalBlocker block(m_fileList);
        m_fileList->clearSelection();
        m_fileList->setCurrentItem(nullptr);
        m_fileList->EnsureVisible(CurrentIndex());
    }
}

void CConverterPage::EndOfRun(HRESULT result)
{
    // The end keeps a fixed order: progress cleared, the result reported while the run is still
    // on, row marks and selection restored, preview and options brought back, and only then the
    // run finished and the controls enabled.
    m_mainWnd->SetTrayToolTip(ProductTitle());
    m_mainWnd->SetRunProgress(0, 0);
    // The run stays the program's until its end has been shown.
    ShowRunResult(result);

    for (int i = 0; i < ItemCount(); ++i) {
        if (m_fileList)
            m_fileList->SetBoldText(i, false);
    }
    RedrawList();

    m_outputEdit->setText(m_profileManager->GetOutputFileName(COutputName::kCurrent));
    m_mainWnd->ShowRunButtons(true, false, false);
    // The current row is selected with signals blocked, and UpdateCurrentItem is called below in
    // their place, unless the main window is closing.
    if (m_fileList && CurrentIndex() >= 0) {
        const QSignalBlocker block(m_fileList);
        m_fileList->SelectRow(CurrentIndex());
        m_fileList->EnsureVisible(CurrentIndex());
    }
    if (!m_mainWnd->IsClosingDown())
        UpdateCurrentItem();

    m_mainWnd->ClearPanes();
    if (m_frameView) {
        m_frameView->ShowSample(nullptr);
        m_frameView->SetVideoFormat(nullptr);
        m_frameView->SetVideoWindow(nullptr);
    }
    if (m_preview && m_preview->Widget())
        m_preview->Widget()->show();
    m_previewFrame->hide();
    ShowRunOptions(false);
    // Shutting down applies to one run only; the next one starts unchecked.
    m_shutdownBox->setChecked(false);

    if (QWidget* window = m_mainWnd->Window())
        window->setWindowTitle(m_runTitleBackup);
    m_run->Finish(result);
    EnableControls(true);
    // The labels still hold the run's last source and times: show the current item again.
    if (!m_mainWnd->IsClosingDown())
        UpdateSummary();
    m_mainWnd->UpdateCommandBars();
    m_mainWnd->PutBackTabBeforeRun();
}

void CConverterPage::ShowRunResult(HRESULT result)
{
    // Errors come first: a first error or a failed result gives the error message, with the run's
    // own error text below it when there is one.
    if (m_run->FirstError() != 0 || FAILED(result)) {
        // The message says why when the run could tell.
        QString text = Text(23030);
        const QString& why = m_run->ErrorText();
        if (!why.isEmpty())
            text += QStringLiteral("\n\n") + why;
        ShowMessageBox(QString(), text, Text(20004), kMbOk | kMbIconError, this);
    } else if (m_run->State() == RunState::Stopping) {
        for (int i = 0; i < ItemCount(); ++i) {
            CMediaItem* item = ItemAt(i);
            if (item && item->IsOnCdDrive() && !QFileInfo::exists(item->SourcePath())) {
                ShowMessageBox(QString(), Text(23050), Text(20004), kMbOk | kMbIconError, this);
                break;
            }
        }
    } else {
        // A run that ended well may start the power action before the success message is shown.
        if (m_shutdownBox->isChecked())
            RunPowerAction();
        ShowMessageBox(QString(), Text(23029), Text(20001), kMbOk | kMbIconInformation, this);
    }
}

void CConverterPage::SetPaused(bool paused)
{
    if (paused)
        m_run->Pause();
    else
        m_run->Resume();
}

// ---- the run's view ----

int CConverterPage::RunMessage(int textId, int titleId, unsigned flags)
{
    // Text and title are looked up by their ids; the message box's answer goes back to the run.
    return ShowMessageBox(QString(), Text(textId), Text(titleId), flags, this);
}

void CConverterPage::PumpRunMessages()
{
    PumpMessages();
}

void CConverterPage::OnRunSegmentStarted(const CVideoStreamFormat* picture)
{
    // The picture format is passed on only when given and when a frame view exists.
    if (picture && m_frameView)
        m_frameView->SetVideoFormat(picture);
    // In joined mode the row mark follows segments through CurrentRunItem instead.
    if (m_run->Plan().IsJoined())
        return;
    CMediaItem* item = m_run->Plan().ItemOf(m_run->CurrentTaskId());
    if (!item)
        return;
    SetRowMark(item, true);
    RedrawList();
    if (m_fileList)
        m_fileList->EnsureVisible(item->RunIndex());
    // The source's file name goes into the window title at the next progress update.
    m_runName = FileNameOf(item->SourcePath());
}

void CConverterPage::OnRunItemFinished()
{
    if (m_run->Plan().IsJoined())
        return;
    CMediaItem* item = m_run->Plan().ItemOf(m_run->CurrentTaskId());
    if (!item)
        return;
    SetRowMark(item, false);
    RedrawList();
}

bool CConverterPage::WritesDvd() const { return m_profileManager && m_profileManager->GetFormat() == kFormatDvd; }

// Finishing a DVD output shows its progress in the opening dialog.
void CConverterPage::OnRunFileClosing(const QString& name)
{
    if (!WritesDvd())
        return;
    m_onFileOpen.SetPhase(COnFileOpen::kPhaseFinalizing);
    m_onFileOpen.Reset();
    m_onFileOpen.SetFileName(name);
}

void CConverterPage::ShowClosingProgress(int percent, short* cancel)
{
    // Progress and the cancel flag reach the open dialog only for DVD output.
    if (WritesDvd())
        m_onFileOpen.OnProgress(percent, cancel);
}

void CConverterPage::OnRunFileClosed()
{
    if (WritesDvd())
        m_onFileOpen.Reset();
}

// The item the run works on, with the frame rate of its output and the name
// the window's title shows; the mark in the list follows a joined output
// from file to file.
CMediaItem* CConverterPage::CurrentRunItem(double* frameRate, QString* name)
{
    *frameRate = 25.0;
    *name = ProductTitle();
    const CRunPlan& plan = m_run->Plan();
    CMediaItem* item = nullptr;
    COutputJob* outputJob = nullptr;
    if (!plan.IsJoined()) {
        item = plan.ItemOf(m_run->CurrentTaskId());
        // With no item the defaults stay: 25 frames a second and the product title.
        if (!item)
            return nullptr;
        outputJob = item->OutputJob();
    } else {
        CMediaItem* joinItem = JoinItem();
        const std::int32_t segment = plan.JoinedSegment();
        // Segment -1 means no joined source yet.
        if (!joinItem || segment == -1)
            return nullptr;
        item = plan.ItemOf(segment);
        // The mark moves only when the segment changes, not on every progress update.
        if (segment != m_lastSource)
            MarkJoinedSource(item, segment);
        outputJob = joinItem->OutputJob();
    }
    *name = m_runName;
    // The frame rate comes from the output's selected video track, used only when the index is in
    // range and the rate positive.
    if (outputJob && outputJob->OutputItem()) {
        CMediaItem* output = outputJob->OutputItem();
        const int video = output->SelectedVideoStream();
        if (video >= 0 && video < static_cast<int>(output->VideoTracks().size()) &&
            output->VideoTracks()[static_cast<size_t>(video)]->m_frameRate > 0.0)
            *frameRate = output->VideoTracks()[static_cast<size_t>(video)]->m_frameRate;
    }
    return item;
}

void CConverterPage::MarkJoinedSource(CMediaItem* item, std::int32_t segment)
{
    // The previous segment's row is unmarked before the new one is marked, so one source is bold
    // at a time.
    SetRowMark(m_run->Plan().ItemOf(m_lastSource), false);
    SetRowMark(item, true);
    if (item && m_fileList)
        m_fileList->EnsureVisible(item->RunIndex());
    if (item)
        m_runName = FileNameOf(item->SourcePath());
    m_lastSource = segment;
    RedrawList();
}

void CConverterPage::ShowRunProgress(double itemPos, double totalDone, double itemDuration, double totalDuration,
                                     std::int64_t elapsed)
{
    if (!m_mainWnd)
        return;
    double frameRate = 25.0;
    QString name;
    CMediaItem* item = CurrentRunItem(&frameRate, &name);

    // p is the whole list's progress and f the current item's, both from 0 to 100.
    const double p = Percent(totalDone, totalDuration);
    const double f = Percent(itemPos, itemDuration);

    using Line = IMainWindow::RunLine;
    // Row numbers count from one: RunIndex 2 reads as the third item.
    if (item)
        m_mainWnd->SetRunLine(Line::FilesCount, Text(21015) + QStringLiteral(": ") +
                                                    IntToStringPadded(item->RunIndex() + 1, 2) + QLatin1Char('/') +
                                                    IntToStringPadded(ItemCount(), 2));
    m_mainWnd->SetRunLine(Line::TotalDuration,
                          Text(21016) + QStringLiteral(": ") + Fd(totalDone) + QLatin1Char('/') + Fd(totalDuration));
    m_mainWnd->SetRunLine(Line::FileDuration,
                          Text(21017) + QStringLiteral(": ") + Fd(itemPos) + QLatin1Char('/') + Fd(itemDuration));
    if (item)
        m_mainWnd->SetRunLine(Line::CurrentFile,
                              Text(21018) + QStringLiteral(": ") + ElidePath(item->SourcePath(), kCurrentFileChars));
    // Both bars take the truncated percentages.
    m_mainWnd->SetRunProgress(static_cast<int>(p), static_cast<int>(f));

    // elapsed is in seconds while Fd takes milliseconds, hence the factor 1000.
    m_mainWnd->SetPaneText(2, Text(21011) + QStringLiteral(": ") + Fd(static_cast<double>(elapsed) * 1000.0) +
                                  QStringLiteral(" (") + IntToString(static_cast<int>(p)) + QStringLiteral("%)"));
    if (QWidget* window = m_mainWnd->Window())
        window->setWindowTitle(IntToString(static_cast<int>(p)) + QStringLiteral("% ") + name);
    // The remaining time scales the elapsed time by the share left: at 25 percent after 60
    // seconds, (100 - 25) / 25 * 60 = 180 seconds; none is shown in the first 30 seconds.
    if (p > 0.0 && elapsed > 30)
        m_mainWnd->SetPaneText(3, Text(21012) + QStringLiteral(": ") +
                                      Fd((100.0 - p) / p * static_cast<double>(elapsed) * 1000.0));
    // Media milliseconds done over elapsed milliseconds, times the frame rate, gives frames per
    // second: 120000 ms done in 60 s at 25 fps gives 50.
    if (elapsed > 0)
        m_mainWnd->SetPaneText(1, Text(21010) + QStringLiteral(": ") +
                                      DoubleToString(frameRate * totalDone / (static_cast<double>(elapsed) * 1000.0),
                                                     3, true) +
                                      QLatin1Char(' ') + Text(20036));
    // The tray shows the current item's percentage with two decimals.
    m_mainWnd->SetTrayToolTip(DoubleToString(f, 2, true) + QStringLiteral("% - ") + name);
}

void CConverterPage::ShowRunPicture(const std::shared_ptr<IMediaSample>& sample)
{
    // Unchecking the preview box during a run stops only the drawing, not the run.
    if (m_previewBox->isChecked() && m_frameView)
        m_frameView->ShowSample(sample);
}

// ---- output names ----

bool CConverterPage::OutputExists(int formatId, const QString& path)
{
    return COutputName::Exists(formatId, path);
}

// The user chooses another place for a proposed name: the save dialog, or
// for a folder output the folder dialog. Empty when the dialog was cancelled.
QString CConverterPage::AskOutputName(const QString& proposed)
{
    const int formatId = m_profileManager->GetFormat();
    // The dialog starts at the folder and file of the proposed name.
    const COutputName::DialogStart start = COutputName::ForDialog(proposed, formatId);
    // Folder formats choose a folder and turn it into an output name; the others use a save dialog
    // with the format's extension and filter.
    if (COutputName::IsFolder(formatId)) {
        const QString chosen = BrowseOutputFolder(start.folder);
        return chosen.isEmpty() ? QString() : COutputName::FromFolder(chosen);
    }
    const FormatRow& format = FormatAt(formatId);
    CLargeFileDialog dialog(false, QStringLiteral("*") + QString::fromLatin1(format.extension), start.file,
                            kOfnSaveFlags, QString::fromLatin1(format.filter), nullptr);
    dialog.SetInitialFolder(start.folder);
    if (dialog.DoModal() != IDOK)
        return QString();
    return dialog.GetPathName();
}

QString CConverterPage::AskForName(int index, bool& accepted)
{
    const QString chosen = AskOutputName(m_profileManager->GetOutputFileName(index));
    // Cancelling leaves accepted false and returns an empty name.
    accepted = !chosen.isEmpty();
    return chosen;
}

int CConverterPage::OutputFormat()
{
    return m_profileManager ? m_profileManager->GetFormat() : 0;
}

QString CConverterPage::OutputBase(int index)
{
    return m_profileManager ? m_profileManager->GetOutputFileName(index) : QString();
}

void CConverterPage::SetOutputPath(int index, const QString& path)
{
    if (m_profileManager)
        m_profileManager->SetOutputPath(index, path);
}

void CConverterPage::ShowOutputName(const QString& path)
{
    m_outputEdit->setText(path);
}

QString CConverterPage::BrowseOutputFolder(const QString& start)
{
    return BrowseForFolder(this, Text(20502), start);
}

void CConverterPage::OnChangeName()
{
    if (!m_profileManager)
        return;
    const bool items = ItemCount() > 0;
    // An empty list proposes the format's name for an empty list.
    const QString proposed = items ? m_profileManager->GetOutputFileName(COutputName::kCurrent)
                                   : COutputName::EmptyListName(m_profileManager->GetFormat());
    const QString chosen = AskOutputName(proposed);
    if (chosen.isEmpty())
        return;
    // The edit changes only when the list has items, but the manager stores the path either way.
    if (items)
        m_outputEdit->setText(chosen);
    m_profileManager->SetOutputPath(COutputName::kCurrent, chosen);
}

// ---- power action ----

void CConverterPage::RunPowerAction()
{
    const int answer = m_windows->RunShutdownConfirmation(*this);
    // Only OK goes on.
    if (answer != IDOK)
        return;
    CProductApp* app = CProductApp::Instance();
    // The action uses the program's settings, and nothing happens without an app instance.
    if (app)
        CarryOutPowerAction(app->Settings());
}
