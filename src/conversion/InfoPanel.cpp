/*
 * A panel of two three-column lists, video and audio, whose rows name an item's properties. One
 * column holds the current item's input values and another the working item's output values, and
 * the middle column is hidden. ShowInputInfo and ShowOutputInfo fill their column through Fill.
 * Fill also keeps the 12 values in m_inputCells or m_outputCells, so that MarkupGrid can render
 * the same grid as tooltip HTML. ShowInputInfo also refills the page's title and audio-track
 * combos. Their changes go through OnSelChangeTitle and OnSelChangeAudioTrack, which change the
 * item, refresh its rows in the file list and redraw the panel. Double clicks anywhere in either
 * list open the profile editor.
 */
#include "conversion/InfoPanel.h"

#include "conversion/ConverterPage.h"
#include "conversion/MediaItem.h"
#include "conversion/MediaItemEntry.h"
#include "conversion/OutputJob.h"
#include "conversion/ReportViewEx.h"
#include "conversion/TrackMarkup.h"
#include "framework/Formatting.h"
#include "framework/MessageBox.h"
#include "framework/ProductApp.h"
#include "profiles/ProfileManager.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QTreeWidget>

#include <algorithm>

namespace {


// Video rows are cells 0 to 6 and audio rows cells 7 to 11 of each 12-value array, in the order
// ItemValues fills them.
const int kVideoTexts[CInfoPanel::kVideoRows] = {20043, 20044, 20045, 20042, 20046, 20040, 20041};
const int kAudioTexts[CInfoPanel::kAudioRows] = {20047, 20048, 20042, 20040, 20041};
constexpr int kMinPropertyWidth = 80;

// The caption list gives the video and audio headings at 0 and 1 and the two value columns'
// headers at 2 and 3; a missing entry gives an empty header.
QTreeWidget* MakeList(QWidget* parent, const QString& name, const QString& caption, const QStringList& captions,
                      const int* texts, int rows)
{
    auto* list = new QTreeWidget(parent);
    list->setObjectName(name);
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setColumnCount(3);
    list->setHeaderLabels({caption, captions.value(2), captions.value(3)});
    list->header()->setStretchLastSection(false);
    list->setColumnWidth(0, 140);
    list->setColumnWidth(1, 0);
    list->setColumnHidden(1, true);
    list->setColumnWidth(2, 220);
    for (int r = 0; r < rows; ++r)
        list->addTopLevelItem(new QTreeWidgetItem(QStringList{Text(texts[r]), QStringLiteral("-"), QStringLiteral("-")}));
    return list;
}

} // namespace

CInfoPanel::CInfoPanel(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("142")); }

void CInfoPanel::Create(CConverterPage* page, QWidget* frame)
{
    m_page = page;
    m_profileManager = page ? page->ProfileManager() : nullptr;
    m_captions = Text(23120).split(QLatin1Char('\n'));
    m_videoList = MakeList(this, QStringLiteral("1085"), m_captions.value(0), m_captions, kVideoTexts, kVideoRows);
    m_audioList = MakeList(this, QStringLiteral("1088"), m_captions.value(1), m_captions, kAudioTexts, kAudioRows);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_videoList, 1);
    layout->addWidget(m_audioList, 1);
    // The tooltip grid shows dashes before either column is filled.
    m_inputCells.fill(QStringLiteral("-"));
    m_outputCells.fill(QStringLiteral("-"));
    connect(m_videoList, &QTreeWidget::itemDoubleClicked, this, &CInfoPanel::OnListDblClick);
    connect(m_audioList, &QTreeWidget::itemDoubleClicked, this, &CInfoPanel::OnListDblClick);
    // The space below the rows is the list too: a double click there opens the editor as well.
    m_videoList->viewport()->installEventFilter(this);
    m_audioList->viewport()->installEventFilter(this);
    // Given a frame, the panel moves into it and fills it edge to edge.
    if (frame) {
        setParent(frame);
        auto* frameLayout = new QHBoxLayout(frame);
        frameLayout->setContentsMargins(0, 0, 0, 0);
        frameLayout->addWidget(this);
    }
    show();
}

void CInfoPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!m_videoList || !m_audioList)
        return;
    // A narrow panel would give a negative width.
    const int width = std::max(kMinPropertyWidth, event->size().width() / 2 - 240);
    m_videoList->setColumnWidth(0, width);
    m_audioList->setColumnWidth(0, width);
}

std::array<QString, 12> CInfoPanel::ItemValues(CMediaItem* item)
{
    std::array<QString, 12> v;
    v.fill(QStringLiteral("-"));
    // Without an item every cell stays "-"; a selected stream index out of range leaves that
    // stream's cells as "-" too.
    if (!item)
        return v;
    const auto& videos = item->VideoTracks();
    const int video = item->SelectedVideoStream();
    if (video >= 0 && video < static_cast<int>(videos.size())) {
        const CVideoTrackInfo& t = *videos[static_cast<size_t>(video)];
        v[0] = IntToString(t.m_width) + QLatin1Char(' ') + Text(20038);
        v[1] = IntToString(t.m_height) + QLatin1Char(' ') + Text(20038);
        v[2] = DoubleToString(t.m_frameRate, 3, true) + QLatin1Char(' ') + Text(20036);
        v[3] = FormatBitrate(t.m_bitrate);
        v[4] = FormatAspect(t.m_aspectX, t.m_aspectY, t.m_width, t.m_height);
        v[5] = t.m_codecName;
        v[6] = FormatDuration(static_cast<qint64>(t.m_duration), true, true);
    }
    const auto& audios = item->AudioTracks();
    const int audio = item->SelectedAudioStream();
    if (audio >= 0 && audio < static_cast<int>(audios.size())) {
        const CAudioTrackInfo& t = *audios[static_cast<size_t>(audio)];
        v[7] = FormatFrequency(t.m_sampleRate);
        v[8] = FormatChannels(t.m_channels, t.m_channelMask);
        v[9] = FormatBitrate(t.m_bitrate);
        v[10] = t.m_codecName;
        v[11] = FormatDuration(static_cast<qint64>(t.m_duration), true, true);
    }
    return v;
}

void CInfoPanel::Fill(int column, CMediaItem* item, std::array<QString, 12>& cells)
{
    // The cells are stored before the rows are written, so the tooltip grid and the lists always
    // show the same values; Create must have run, since the rows come from it.
    cells = ItemValues(item);
    for (int r = 0; r < kVideoRows; ++r)
        m_videoList->topLevelItem(r)->setText(column, cells[static_cast<size_t>(r)]);
    for (int r = 0; r < kAudioRows; ++r)
        m_audioList->topLevelItem(r)->setText(column, cells[static_cast<size_t>(kVideoRows + r)]);
}

void CInfoPanel::ShowInputInfo()
{
    if (!m_page || !m_videoList)
        return;
    QComboBox* titles = qobject_cast<QComboBox*>(m_page->Control(1047));
    QComboBox* tracks = m_page->AudioTrackCombo();
    // Clearing and refilling would otherwise fire the combos' change signals for selections the
    // user never made.
    const QSignalBlocker blockTitles(titles);
    const QSignalBlocker blockTracks(tracks);
    if (titles)
        titles->clear();
    if (tracks)
        tracks->clear();
    // Without a current item the column shows dashes and both combos stay empty.
    CMediaItem* item = m_profileManager ? MediaItemOf(m_profileManager->GetCurrentItem()) : nullptr;
    Fill(kInputColumn, item, m_inputCells);
    if (!item)
        return;
    if (titles) {
        for (int n = 1; n <= item->TitleCount(); ++n)
            titles->addItem(Text(20055) + QLatin1Char(' ') + IntToString(n));
        titles->setCurrentIndex(item->CurrentTitle());
    }
    if (tracks) {
        for (const auto& track : item->AudioTracks())
            tracks->addItem(track->m_displayName);
        tracks->setCurrentIndex(item->SelectedAudioStream());
    }
}

void CInfoPanel::ShowOutputInfo()
{
    if (!m_videoList)
        return;
    CMediaItem* working = m_profileManager ? MediaItemOf(m_profileManager->GetWorkingItem()) : nullptr;
    // The output values are those of the working item's job output; with no job the column resets
    // to dashes.
    CMediaItem* output = working && working->OutputJob() ? working->OutputJob()->OutputItem() : nullptr;
    Fill(kOutputColumn, output, m_outputCells);
}

QString CInfoPanel::MarkupTable() const
{
    return QString::fromLatin1(TooltipFrameHeader) + MarkupGrid() + QString::fromLatin1(TooltipFrameFooter);
}

QString CInfoPanel::MarkupGrid() const
{
    QString html = QStringLiteral("<table cellspacing='2'>");
    // Each cell is HTML-escaped, so item text such as codec names can't break the table.
    const auto row = [&html](const QString& label, const QString& in, const QString& out, bool bold) {
        const QString open = bold ? QStringLiteral("<td style='padding-left:10px'><b>") : QStringLiteral("<td style='padding-left:10px'>");
        const QString close = bold ? QStringLiteral("</b></td>") : QStringLiteral("</td>");
        html += QStringLiteral("<tr>") + open + label.toHtmlEscaped() + close + open + in.toHtmlEscaped() + close +
                open + out.toHtmlEscaped() + close + QStringLiteral("</tr>");
    };
    row(m_captions.value(0), m_captions.value(2), m_captions.value(3), true);
    for (int r = 0; r < kVideoRows; ++r)
        row(Text(kVideoTexts[r]), m_inputCells[static_cast<size_t>(r)], m_outputCells[static_cast<size_t>(r)], false);
    // The audio heading row has empty input and output cells.
    row(m_captions.value(1), QString(), QString(), true);
    for (int r = 0; r < kAudioRows; ++r)
        row(Text(kAudioTexts[r]), m_inputCells[static_cast<size_t>(kVideoRows + r)],
            m_outputCells[static_cast<size_t>(kVideoRows + r)], false);
    return html + QStringLiteral("</table>");
}

bool CInfoPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        for (QTreeWidget* list : {m_videoList, m_audioList}) {
            if (!list || watched != list->viewport())
                continue;
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // On a row the list's own signal answers.
            if (mouse->button() == Qt::LeftButton && !list->itemAt(mouse->position().toPoint()))
                OnListDblClick();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CInfoPanel::OnListDblClick()
{
    if (m_page)
        m_page->OnEditProfile();
}

void CInfoPanel::OnSelChangeTitle()
{
    CMediaItem* item = m_profileManager ? MediaItemOf(m_profileManager->GetCurrentItem()) : nullptr;
    auto* titles = m_page ? qobject_cast<QComboBox*>(m_page->Control(1047)) : nullptr;
    if (!item || !titles)
        return;
    // The preview reads this item's file: it stops before the title set changes under it.
    m_page->PreviewClose();
    COnFileOpen& progress = m_page->ProgressDialog();
    progress.SetFileName(item->SourcePath());
    progress.SetPhase(COnFileOpen::kPhaseOpening);
    const int wanted = titles->currentIndex();
    const int before = item->CurrentTitle();
    // A nonzero result means the title wasn't taken; the item may still be on its earlier title.
    const int result = item->SelectTitle(wanted);
    // Another title has tracks of its own, and so have the item's rows.
    if (item->CurrentTitle() != before || result != 0) {
        if (CReportViewEx* list = m_page->FileList())
            list->RefreshTrackRows(item);
    }
    ShowInputInfo();
    // Another title lasts as long as it does: the ribbon's durations follow with the page.
    m_page->UpdateCurrentItem();
    progress.Reset();
    if (result != 0) {
        // The title that stays is in the box again; the user learns why.
        const QString why = Text(result == CMediaItem::kTitleTracksUnreadable ? 23041 : 23040);
        ShowMessageBox(QString(),
                       Text(23039).arg(IntToString(wanted + 1), why, IntToString(item->CurrentTitle() + 1)),
                       Text(kIdsWarning), kMbOk | kMbIconWarning, m_page);
    }
}

void CInfoPanel::OnSelChangeAudioTrack()
{
    CMediaItem* item = m_profileManager ? MediaItemOf(m_profileManager->GetCurrentItem()) : nullptr;
    QComboBox* tracks = m_page ? m_page->AudioTrackCombo() : nullptr;
    if (!item || !tracks)
        return;
    const int sel = tracks->currentIndex();
    // A selection out of range, such as -1 from an empty combo, changes nothing.
    if (sel < 0 || sel >= static_cast<int>(item->AudioTracks().size()))
        return;
    item->SetSelectedAudioStream(sel);
    if (item->MediaFile()) {
        m_page->PreviewClose(); // it reads this file; reopened below
        item->MediaFile()->SelectAudioStream(sel);
    }
    CReportViewEx* list = m_page->FileList();
    for (int j = 0; j < static_cast<int>(item->AudioTracks().size()); ++j) {
        auto* row = static_cast<QTreeWidgetItem*>(item->AudioTracks()[static_cast<size_t>(j)]->m_rowItem);
        if (!row || !list)
            continue;
        // Icon 0 marks the selected track's row and 1 every other, so exactly one row looks
        // chosen.
        const int id = j == sel ? 0 : 1;
        row->setData(0, CReportViewEx::kRoleIconId, id);
        row->setIcon(0, list->ImageIcon(id));
    }
    // The icons change through item data, so the view is repainted to show them at once.
    if (list)
        list->viewport()->update();
    ShowInputInfo();
    // The page updates its current item after the stream change, as it does after a title change.
    m_page->UpdateCurrentItem();
}
