/*
 * Builds the downloader page's widgets and wires them to the page's handlers. BuildControls lays
 * out one horizontal row: a left column with the download list, the information view beside the
 * preview, and the quality box under both, and a right column of queue buttons. The order matters:
 * BuildPreview creates m_info and m_videoWindow, which BuildControls and ConnectPlayer then use.
 * The context menu is built on its first request and kept for the page's life.
 */
#include "web/Downloader.h"

#include "web/DownloadHost.h"
#include "web/WebInfoBrowser.h"

#include "controls/ButtonIcon.h"
#include "controls/ListViewSel.h"
#include "controls/SliderEx2.h"
#include "controls/Volume.h"
#include "framework/MessageBox.h"
#include "framework/ProductApp.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

void CDownloader::BuildControls()
{
    // The top layout is installed on the page itself, with 4-pixel margins all round.
    auto* top = new QHBoxLayout(this);
    top->setContentsMargins(4, 4, 4, 4);
    auto* left = new QVBoxLayout;
    // Stretch 1 gives the left column all spare width, so the buttons column keeps its natural
    // width.
    top->addLayout(left, 1);
    BuildList(left);
    BuildPreview(left);
    BuildButtons(top);
    // Without settings the quality box starts unchecked and the host is not told the output
    // folder.
    CAppSettings* settings = AppSettings();
    m_quality = new QCheckBox(Text(41112), this);
    m_quality->setChecked(settings && settings->HDQuality != 0);
    connect(m_quality, &QCheckBox::clicked, this, [this] { OnHighQualityClicked(); });
    left->addWidget(m_quality);
    if (m_host && settings)
        m_host->ShowOutputFolder(settings->WebOutputFolder);
    // m_info exists only once BuildPreview has run, so Init must come after it.
    m_info->Init();
    ConnectPlayer();
}

void CDownloader::BuildList(QLayout* into)
{
    m_list = new CListViewSel(this);
    m_list->setObjectName(QStringLiteral("DownloadList"));
    // The queue itself is the list's model, so the list's rows and columns are the queue's.
    m_list->setModel(m_queue.get());
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->header()->setSectionsClickable(true);
    m_list->header()->setStretchLastSection(false);
    // One width in pixels per column, in column order.
    const int widths[kDownloadColumnCount] = {40, 300, 95, 95, 150};
    for (int column = 0; column < kDownloadColumnCount; ++column)
        m_list->setColumnWidth(column, widths[column]);
    // The page's eventFilter sees the list's events before the list does.
    m_list->installEventFilter(this);
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, &CDownloader::OnListItemChanged);
    connect(m_list->header(), &QHeaderView::sectionClicked, this, &CDownloader::OnColumnClick);
    connect(m_list, &QAbstractItemView::doubleClicked, this, &CDownloader::OnListDoubleClick);
    connect(m_list, &QWidget::customContextMenuRequested, this, &CDownloader::OnListRightClick);
    into->addWidget(m_list);
    // The caller passes a box layout, which the cast relies on; stretch 1 gives the list the spare
    // height of the left column.
    static_cast<QBoxLayout*>(into)->setStretchFactor(m_list, 1);
}

void CDownloader::BuildPreview(QLayout* into)
{
    auto* lower = new QHBoxLayout;
    static_cast<QBoxLayout*>(into)->addLayout(lower);
    m_info = new CWebInfoBrowser(this);
    m_info->setObjectName(QStringLiteral("TaskInformation"));
    // The information view keeps a fixed 260-pixel width, so resizing only changes the preview's
    // width.
    m_info->setFixedWidth(260);
    m_info->setMinimumHeight(220);
    lower->addWidget(m_info);
    auto* preview = new QGridLayout;
    // The preview grid takes the rest of the lower row's width.
    lower->addLayout(preview, 1);
    m_videoWindow = new QWidget(this);
    m_videoWindow->setObjectName(QStringLiteral("PreviewVideo"));
    // A black background fills the video area while nothing is drawn in it.
    m_videoWindow->setAutoFillBackground(true);
    QPalette palette = m_videoWindow->palette();
    palette.setColor(QPalette::Window, Qt::black);
    m_videoWindow->setPalette(palette);
    m_videoWindow->setMinimumSize(160, 120);
    // The video spans all five grid columns of row 0; row 1 holds play, stop, seek bar, time and
    // volume in that order.
    preview->addWidget(m_videoWindow, 0, 0, 1, 5);
    m_playButton = new QPushButton(this);
    m_stopButton = new QPushButton(this);
    SetButtonIcon(m_playButton, 0, 0, QStringLiteral("play.png"), true);
    SetButtonIcon(m_stopButton, 0, 0, QStringLiteral("stop.png"), true);
    connect(m_playButton, &QPushButton::clicked, this, [this] { Play(); });
    connect(m_stopButton, &QPushButton::clicked, this, [this] { StopPreview(); });
    preview->addWidget(m_playButton, 1, 0);
    preview->addWidget(m_stopButton, 1, 1);
    m_seekBar = new CSliderEx2(this);
    m_seekBar->setObjectName(QStringLiteral("PreviewSeekBar"));
    m_seekBar->SetThumbWidth(6);
    m_seekBar->SetThumbHeight(10);
    m_seekBar->SetTrackHeight(7);
    m_seekBar->ShowSelectionMarkers(false);
    m_seekBar->SetBlueStyle(true);
    preview->addWidget(m_seekBar, 1, 2);
    m_timeText = new QLabel(QStringLiteral("00:00/00:00"), this);
    m_timeText->setAlignment(Qt::AlignCenter);
    preview->addWidget(m_timeText, 1, 3);
    m_volume = new CVolume(this);
    // The volume control is set up according to whether the page has an audio output at this
    // point.
    m_volume->SetUpForPlayer(m_audioOutput != nullptr);
    m_volume->setMinimumWidth(80);
    preview->addWidget(m_volume, 1, 4);
    // Only the seek bar's column grows when the preview widens.
    preview->setColumnStretch(2, 1);
    connect(m_seekBar, &CSliderEx2::SliderChanged, this, &CDownloader::OnSliderChanged);
    connect(m_seekBar, &CSliderEx2::SliderTracking, this, &CDownloader::OnSliderTracking);
    connect(m_volume, &CVolume::SliderTracking, this, &CDownloader::OnSliderTracking);
    // Both of the volume control's signals go to OnSliderTracking.
    connect(m_volume, &CVolume::SliderChanged, this, &CDownloader::OnSliderTracking);
    // Runs once every preview control exists.
    ShowPreview();
}

void CDownloader::BuildButtons(QLayout* into)
{
    auto* buttons = new QVBoxLayout;
    static_cast<QBoxLayout*>(into)->addLayout(buttons);
    // Each entry: the command the button sends, its icon file and the text id of its tip.
    const struct {
        int command;
        const char* image;
        unsigned tip;
    } queueButtons[] = {
        {kCmdMoveUp, "signup.png", 21210},         {kCmdMoveDown, "signdown.png", 21211},
        {kCmdDeleteTask, "minus.png", 21214},      {kCmdStartDownloading, "download.png", 21212},
        {kCmdStopWaitDownloading, "pause_stop.png", 21213}, {kCmdConvertVideo, "reconvert.png", 21215},
    };
    for (const auto& entry : queueButtons) {
        auto* button = new QPushButton(this);
        // The object name carries the command id, for example "Command32850" for Move Up.
        button->setObjectName(QStringLiteral("Command%1").arg(entry.command));
        SetButtonIcon(button, 0, 0, QString::fromLatin1(entry.image), true);
        // The tip is the Information heading in bold, then the button's own text.
        button->setToolTip(QStringLiteral("<b>%1</b><br>%2").arg(Text(kIdsInformation), Text(entry.tip)));
        // The command is copied out so the click handler captures a plain value.
        const int command = entry.command;
        connect(button, &QPushButton::clicked, this, [this, command] { OnCommand(command); });
        // The page's eventFilter sees each queue button's events too.
        button->installEventFilter(this);
        m_queueButtons << button;
        buttons->addWidget(button);
    }
    // The stretch keeps the buttons packed at the top of the column.
    buttons->addStretch(1);
}

void CDownloader::ConnectPlayer()
{
    // With no player, only the audio output and volume are set up.
    if (IMediaPlayer* player = m_player.player.get()) {
        player->SetRenderMode(0);
        // Render mode 0 is tried first; a negative result from attaching the video window falls
        // back to mode 1 on the same window.
        if (player->SetVideoWindow(m_videoWindow) < 0) {
            player->SetRenderMode(1);
            player->SetVideoWindow(m_videoWindow);
        }
    }
    if (m_audioOutput)
        m_audioOutput->SetWindow(m_videoWindow);
    // The shared volume is applied once the audio output has its window.
    ApplySharedVolume();
}

QMenu* CDownloader::ContextMenu(int row)
{
    if (!m_contextMenu) {
        // One menu for the page's life: a command may open dialogs and run
        // their loops, so it runs queued, once the menu has finished with the
        // click that chose it, and never while the menu could be torn down.
        m_contextMenu = new QMenu(this);
        m_contextMenu->setObjectName(QStringLiteral("DownloadListMenu"));
        const struct {
            int command;
            unsigned text;
        } items[] = {
            {kCmdMoveUp, 41101},        {kCmdMoveDown, 41102},           {kCmdDeleteTask, 41103},
            {kCmdStartDownloading, 41104}, {kCmdStopWaitDownloading, 41105}, {kCmdPlay, 41106},
            {kCmdPause, 41107},         {kCmdStopPreview, 41108},        {kCmdConvertVideo, 41109},
            {kCmdExportAudio, 41110},   {kCmdInformation, 41111},
        };
        for (const auto& item : items) {
            QAction* action = m_contextMenu->addAction(Text(item.text));
            // Each action's data holds its command id.
            action->setData(item.command);
            const int command = item.command;
            connect(action, &QAction::triggered, this, [this, command] { OnCommand(command); }, Qt::QueuedConnection);
        }
    }
    // Done on every call: every action is enabled for a click on a row and disabled for row -1.
    for (QAction* action : m_contextMenu->actions())
        action->setEnabled(row >= 0);
    return m_contextMenu;
}
