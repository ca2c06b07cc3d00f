/*
 * A dialog for editing the clips of a conversion before output. It builds the window (edit
 * buttons, timeline, video area with seek slider and transport, side tabs for cut zones and
 * markers, status panes), hooks up a media player's events, and sends every button click, shortcut
 * and keypad zoom key through OnCommand by numeric id. On first show, OnInitDialog adds zoom
 * buttons to the marker track, picks the output job from the profile manager, attaches the player
 * to the video widget, and calls LoadTimeline. LoadTimeline fills the timeline with one clip per
 * edited item, plus the job's markers and delete zones. MakeButton sets each button's object name
 * to its id, so Button and ToolTipFor find controls by that id.
 */
#include "editor/VideoEditor.h"

#include "controls/ButtonIcon.h"
#include "controls/DisplayWatch.h"
#include "controls/ResourceImage.h"
#include "controls/SliderEx2.h"
#include "controls/Volume.h"
#include "conversion/MediaItem.h"
#include "conversion/MediaItemEntry.h"
#include "conversion/OutputJob.h"
#include "editor/EditorPages.h"
#include "editor/MarkerTrack.h"
#include "framework/AppSettings.h"
#include "framework/LogFile.h"
#include "framework/ProductApp.h"
#include "profiles/ProfileManager.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHelpEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Maps a control id to the id of its tip text; a control not listed here gets no tip from
// ToolTipFor.
struct ToolTipRow {
    int id;
    unsigned textId;
};
constexpr ToolTipRow kToolTips[] = {
    {1023, 21164}, {1030, 21165}, {1031, 21166}, {1032, 21167}, {1033, 21168}, {1034, 21169},
    {1041, 21170}, {1040, 21171}, {1136, 21186}, {1288, 21187}, {1289, 21189}, {1290, 21190},
    {1263, 21180}, {1264, 21181}, {1154, 21183}, {1037, 21185}, {1137, 21184},
};

} // namespace


CVideoEditor::CVideoEditor(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CVideoEditor"));
    setWindowTitle(Text(40500));
    m_timeLine = new CTimeLine(this);
    m_seekTimer = new QTimer(this);
    m_seekTimer->setSingleShot(true);
    // The timer fires once, 250 ms after it is started, and its timeout is handled as the deferred
    // seek.
    m_seekTimer->setInterval(250);
    connect(m_seekTimer, &QTimer::timeout, this, [this] { OnTimer(kTimerDeferredSeek); });

    m_connection.player = CreateMediaPlayer();
    // Creating the player can fail. In that case no events are connected, m_audio stays empty and
    // Player() is checked at each later use.
    if (m_connection.player) {
        AdvisePlayerEvents(m_connection, this);
        AddPlayerEventCallback(m_connection, kDispIdPlayerTick, &CVideoEditor::OnPlayerTick);
        AddPlayerEventCallback(m_connection, kDispIdPlayerStateChanged, &CVideoEditor::OnPlayerStateChanged);
        AddPlayerEventCallback(m_connection, kDispIdPlayerEndOfMedia, &CVideoEditor::OnPlayerEnded);
        m_audio = m_connection.player->GetAudioOutput();
    }
    // This has to follow the m_audio assignment, because BuildTransport sets the volume control up
    // for the player only when an audio output was obtained.
    BuildWindow();
    InstallKeys();
    // The filter on the timeline lets eventFilter take over its tooltip events.
    m_timeLine->installEventFilter(this);
    setWindowIcon(QIcon(QStringLiteral(":/images/ribbon/program.svg")));
    WatchDisplayChanges(this, [this] {
        if (IMediaPlayer* player = Player())
            player->OnDisplayChange();
    });
}

// Teardown runs in order: the audio output is released, the video window is detached and events
// are unadvised while the player still exists, and only then is the player released.
CVideoEditor::~CVideoEditor()
{
    m_audio.reset();
    if (m_connection.player)
        m_connection.player->SetVideoWindow(nullptr);
    UnadvisePlayerEvents(m_connection);
    m_connection.player.reset();
}

QPushButton* CVideoEditor::MakeButton(int id, const QString& text, const QString& image)
{
    auto* button = new QPushButton(text, this);
    button->setObjectName(QString::number(id));
    // With autoDefault off, Enter does not press whichever button has focus in the dialog.
    button->setAutoDefault(false);
    // The fallback icons are used only for a caption-less button whose own picture could not be
    // set.
    if (!image.isEmpty() && !SetButtonIcon(button, 0, 0, image, false) && text.isEmpty()) {
        // Without our own picture the desktop style's media symbols stand in.
        static const std::pair<const char*, QStyle::StandardPixmap> kStandIns[] = {
            {"tohome.png", QStyle::SP_MediaSkipBackward},  {"prevsec.png", QStyle::SP_MediaSeekBackward},
            {"prevframe.png", QStyle::SP_ArrowLeft},       {"nextframe.png", QStyle::SP_ArrowRight},
            {"nextsec.png", QStyle::SP_MediaSeekForward},  {"toend.png", QStyle::SP_MediaSkipForward},
            {"pause.png", QStyle::SP_MediaPause},          {"play.png", QStyle::SP_MediaPlay},
            {"mute1.png", QStyle::SP_MediaVolume},         {"export_image.png", QStyle::SP_DialogSaveButton},
        };
        for (const auto& [name, standard] : kStandIns)
            if (image == QLatin1String(name))
                button->setIcon(style()->standardIcon(standard));
        // When no standard icon matched either, the button shows the part of the image name before
        // the first dot as its caption.
        if (button->icon().isNull())
            button->setText(image.section(QLatin1Char('.'), 0, 0));
    }
    const QString tip = ToolTipFor(id);
    if (!tip.isEmpty())
        button->setToolTip(tip);
    // A click goes through OnCommand with the button's id, the same path the shortcuts take.
    connect(button, &QPushButton::clicked, this, [this, id] { OnCommand(id); });
    return button;
}

void CVideoEditor::BuildWindow()
{
    auto* root = new QVBoxLayout(this);
    root->addLayout(BuildEditButtons());
    // The end-trim button starts disabled.
    Button(1290)->setEnabled(false);

    m_timeLine->setObjectName(QStringLiteral("1035"));
    // The timeline is at least 180 pixels high and never shorter than its fixed tracks need.
    m_timeLine->setMinimumHeight(std::max(180, m_timeLine->FixedTracksHeight()));
    root->addWidget(m_timeLine);

    auto* lower = new QHBoxLayout;
    lower->addLayout(BuildVideoColumn(), 1);
    lower->addLayout(BuildSideColumn());
    // A stretch factor of 1 gives any extra height to the video and side row rather than to the
    // timeline.
    root->addLayout(lower, 1);

    root->addWidget(BuildStatusBar());
    // With no bottom margin, the status bar sits on the window's edge.
    root->setContentsMargins(10, 10, 10, 0);
    resize(880, 660);
}

QHBoxLayout* CVideoEditor::BuildEditButtons()
{
    auto* row = new QHBoxLayout;
    row->addWidget(MakeButton(1136, Text(40501), QStringLiteral("flag.png")));
    row->addWidget(MakeButton(1288, Text(40502), QStringLiteral("delete_flag.png")));
    row->addWidget(MakeButton(1263, Text(40503), QStringLiteral("cut.png")));
    row->addWidget(MakeButton(1264, Text(40504), QStringLiteral("restore.png")));
    row->addWidget(MakeButton(1289, Text(40505), QStringLiteral("start_trim.png")));
    row->addWidget(MakeButton(1290, Text(40506), QStringLiteral("end_trim.png")));
    // The stretch keeps the six edit buttons on the left and the two export buttons on the right.
    row->addStretch(1);
    row->addWidget(MakeButton(1137, Text(40507), QStringLiteral("export_images.png")));
    row->addWidget(MakeButton(1154, Text(40508), QStringLiteral("export_audio.png")));
    // Eight captions in a row: with the skins' wide padding the editor would
    // outgrow a screen 1024 pixels wide, so these keep a narrow one.
    for (int i = 0; i < row->count(); ++i)
        if (QWidget* button = row->itemAt(i)->widget())
            button->setStyleSheet(QStringLiteral("QPushButton { padding-left: 4px; padding-right: 4px; }"));
    row->setSpacing(4);
    return row;
}

QVBoxLayout* CVideoEditor::BuildVideoColumn()
{
    auto* column = new QVBoxLayout;
    m_videoWindow = new QWidget(this);
    m_videoWindow->setObjectName(QStringLiteral("1044"));
    m_videoWindow->setMinimumSize(452, 260);
    m_videoWindow->setAutoFillBackground(true);
    QPalette black = m_videoWindow->palette();
    black.setColor(QPalette::Window, Qt::black);
    m_videoWindow->setPalette(black);
    // With a stretch factor of 1, the video area takes any extra height in the column.
    column->addWidget(m_videoWindow, 1);

    m_seekSlider = new CSliderEx2(this);
    m_seekSlider->setObjectName(QStringLiteral("1287"));
    m_seekSlider->setMinimumHeight(16);
    m_seekSlider->SetThumbWidth(6);
    m_seekSlider->SetThumbHeight(10);
    m_seekSlider->SetTrackHeight(7);
    m_seekSlider->ShowSelectionMarkers(false);
    // This range holds only until OnInitDialog sets it from the duration.
    m_seekSlider->SetRange(0, 1000);
    m_seekSlider->SetSelection(0, 0);
    m_seekSlider->SetRestrictToSelection(false);
    m_seekSlider->SetBlueStyle(true);
    m_seekSlider->SetFillToPosition(true);
    // A finished slider change and a drag in progress go to separate handlers.
    connect(m_seekSlider, &CSliderBase::SliderChanged, this, [this] { OnSliderChanged(); });
    connect(m_seekSlider, &CSliderBase::SliderTracking, this, [this] { OnSliderTracking(); });
    column->addWidget(m_seekSlider);
    column->addLayout(BuildTransport());
    return column;
}

QHBoxLayout* CVideoEditor::BuildTransport()
{
    auto* transport = new QHBoxLayout;
    transport->addWidget(MakeButton(1023, QString(), QStringLiteral("play.png")));
    transport->addSpacing(8);
    transport->addWidget(MakeButton(1041, QString(), QStringLiteral("tohome.png")));
    transport->addWidget(MakeButton(1034, QString(), QStringLiteral("prevsec.png")));
    transport->addWidget(MakeButton(1032, QString(), QStringLiteral("prevframe.png")));
    transport->addWidget(MakeButton(1031, QString(), QStringLiteral("nextframe.png")));
    transport->addWidget(MakeButton(1033, QString(), QStringLiteral("nextsec.png")));
    transport->addWidget(MakeButton(1040, QString(), QStringLiteral("toend.png")));
    QPushButton* pause = MakeButton(1030, QString(), QStringLiteral("pause.png"));
    // The pause button is created hidden while the play button is shown.
    pause->hide();
    transport->addWidget(pause);
    transport->addStretch(1);
    transport->addWidget(MakeButton(1037, QString(), QStringLiteral("export_image.png")));
    transport->addWidget(MakeButton(1036, QString(), QStringLiteral("mute1.png")));

    m_volume = new CVolume(this);
    m_volume->setObjectName(QStringLiteral("1291"));
    m_volume->setFixedSize(48, 22);
    m_volume->SetUpForPlayer(m_audio != nullptr);
    // The volume reacts the same way while dragging and after release.
    connect(m_volume, &CSliderBase::SliderChanged, this, [this] { OnVolumeChanged(); });
    connect(m_volume, &CSliderBase::SliderTracking, this, [this] { OnVolumeChanged(); });
    transport->addWidget(m_volume);
    return transport;
}

QVBoxLayout* CVideoEditor::BuildSideColumn()
{
    auto* column = new QVBoxLayout;
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("1298"));
    m_delZones = new CDelZonesManager(this, m_tabs);
    m_markers = new CMarkersManager(this, m_tabs);
    // One text holds both tab captions, one per line. QStringList::value returns an empty string
    // for a missing line, so a short translation gives an empty tab title instead of an
    // out-of-range access.
    const QStringList captions = Text(40509).split(QLatin1Char('\n'));
    m_tabs->addTab(m_delZones, captions.value(0));
    m_tabs->addTab(m_markers, captions.value(1));
    // Wide enough for the longest button caption of the pages (translations differ).
    m_tabs->setFixedWidth(std::max(190, m_tabs->minimumSizeHint().width()));
    column->addWidget(m_tabs, 1);
    // The apply button is the only one with a bold caption.
    QPushButton* apply = MakeButton(1150, Text(40510), QStringLiteral("apply.png"));
    QFont bold = apply->font();
    bold.setBold(true);
    apply->setFont(bold);
    column->addWidget(apply);
    return column;
}

QStatusBar* CVideoEditor::BuildStatusBar()
{
    m_statusBar = new QStatusBar(this);
    m_statusBar->setSizeGripEnabled(true);
    // Pane 0 is a normal widget that stretches on the left. Panes 1 to 3 are permanent widgets on
    // the right, with the minimum widths from this table.
    const int widths[4] = {0, 170, 170, 180};
    for (int i = 0; i < 4; ++i) {
        m_panes[i] = new QLabel(m_statusBar);
        if (i == 0) {
            m_statusBar->addWidget(m_panes[i], 1);
        } else {
            m_panes[i]->setMinimumWidth(widths[i]);
            m_statusBar->addPermanentWidget(m_panes[i]);
        }
    }
    return m_statusBar;
}

void CVideoEditor::InstallKeys()
{
    const struct {
        QKeySequence key;
        int command;
    } keys[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_G), kCmdCutRegion},
        {QKeySequence(Qt::Key_Delete), kCmdCutRegion},
        {QKeySequence(Qt::Key_Right), kCmdFrameForward},
        {QKeySequence(Qt::CTRL | Qt::Key_Right), kCmdSecondForward},
        {QKeySequence(Qt::CTRL | Qt::Key_P), kCmdTogglePlay},
        {QKeySequence(Qt::Key_Left), kCmdFrameBack},
        {QKeySequence(Qt::CTRL | Qt::Key_Left), kCmdSecondBack},
        {QKeySequence(Qt::CTRL | Qt::Key_S), kCmdRemoveAllZones},
        {QKeySequence(Qt::CTRL | Qt::Key_E), kCmdRestoreRegion},
        {QKeySequence(Qt::CTRL | Qt::Key_F12), kCmdScreenshot},
        {QKeySequence(Qt::SHIFT | Qt::Key_Right), kCmdEndFrameLater},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Right), kCmdEndSecondLater},
        {QKeySequence(Qt::SHIFT | Qt::Key_Left), kCmdStartFrameEarlier},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Left), kCmdStartSecondEarlier},
        {QKeySequence(Qt::SHIFT | Qt::Key_Home), kCmdStartToZero},
        {QKeySequence(Qt::SHIFT | Qt::Key_End), kCmdEndToEnd},
        {QKeySequence(Qt::Key_Home), kCmdGoToStart},
        {QKeySequence(Qt::Key_End), kCmdGoToEnd},
    };
    for (const auto& entry : keys) {
        auto* shortcut = new QShortcut(entry.key, this);
        // WindowShortcut makes each key work anywhere inside the editor window, not only in the
        // widget that has focus.
        shortcut->setContext(Qt::WindowShortcut);
        const int command = entry.command;
        connect(shortcut, &QShortcut::activated, this, [this, command] { OnCommand(command); });
    }
    // The keypad's + and - are read from the key presses themselves: X11's
    // keyboard layer leaves the keypad out of the keys it offers shortcuts,
    // so a keypad shortcut never fires there. Read before any control of the
    // window sees the key, as a shortcut would be.
    QCoreApplication::instance()->installEventFilter(this);
}

// This returns a zoom command only for a key press aimed at a widget in this window whose
// modifiers are exactly the keypad flag, so Ctrl with keypad + gives 0. Any other event also gives
// 0, which eventFilter reads as "not a zoom key".
int CVideoEditor::KeypadZoomCommand(QObject* receiver, const QEvent* event) const
{
    if (event->type() != QEvent::KeyPress || !receiver->isWidgetType() ||
        static_cast<QWidget*>(receiver)->window() != this)
        return 0;
    const auto* key = static_cast<const QKeyEvent*>(event);
    if (key->modifiers() != Qt::KeypadModifier)
        return 0;
    return key->key() == Qt::Key_Plus ? kCmdZoomIn : key->key() == Qt::Key_Minus ? kCmdZoomOut : 0;
}

// The lookup goes by object name, so it returns null for an id that has no button.
QPushButton* CVideoEditor::Button(int id) const { return findChild<QPushButton*>(QString::number(id)); }

// A pane index outside 0 to 3 gives an empty string.
QString CVideoEditor::PaneText(int pane) const { return pane >= 0 && pane < 4 ? m_panes[pane]->text() : QString(); }

bool CVideoEditor::IsPlaying() const { return m_connection.player && m_connection.player->GetState() == kPlayerPlaying; }

QString CVideoEditor::ToolTipFor(int id) const
{
    unsigned textId = 0;
    // 1035 is the timeline's object name. Its tip depends on which marker-track button is hot: 0
    // to 2 pick one of three texts, and -1 or any other value gives no tip.
    if (id == 1035) {
        const int hot = m_timeLine ? m_timeLine->MarkerTrack().GetHotButton() : -1;
        const unsigned byButton[3] = {21161, 21160, 21162};
        if (hot < 0 || hot > 2)
            return {};
        textId = byButton[hot];
    } else {
        for (const ToolTipRow& row : kToolTips)
            if (row.id == id)
                textId = row.textId;
    }
    if (!textId)
        return {};
    // The tip is rich text with a bold title over the body. Both parts are HTML-escaped, so markup
    // characters in a translation show literally.
    return QStringLiteral("<b>%1</b><br>%2").arg(Text(20001).toHtmlEscaped(), Text(textId).toHtmlEscaped());
}

// The application-wide filter passes every object's events through here. Keypad zoom keys in this
// window and the timeline's tooltip events are consumed by returning true; everything else goes on
// to QDialog.
bool CVideoEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (const int command = KeypadZoomCommand(watched, event)) {
        OnCommand(command);
        return true;
    }
    if (watched == m_timeLine && event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        ShowTimeLineTip(help->pos(), help->globalPos());
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void CVideoEditor::ShowTimeLineTip(QPoint point, QPoint globalPoint)
{
    CMarkerTrack& track = m_timeLine->MarkerTrack();
    const int hot = track.GetHotButton();
    // A tip shows only while the pointer is over the marker track; anywhere else the current tip
    // is hidden.
    const QString tip = m_timeLine->TrackAtPoint(point.x(), point.y()) == track.Id() ? ToolTipFor(1035) : QString();
    if (tip.isEmpty()) {
        QToolTip::hideText();
        return;
    }
    // The tip goes as soon as the pointer leaves the button.
    QToolTip::showText(globalPoint, tip, m_timeLine, track.GetButtonRect(hot).ToQRect());
}

// In separate-files mode only the current item is edited; otherwise every item in the list is, as
// one joined output. Entries with no media item are dropped, and the result is empty without a
// profile manager.
std::vector<CMediaItem*> CVideoEditor::EditedItems() const
{
    std::vector<CMediaItem*> items;
    if (!m_profileManager)
        return items;
    const auto& list = m_profileManager->Items();
    if (m_profileManager->GetSeparateFiles()) {
        const int index = m_profileManager->GetCurrentIndex();
        if (index >= 0 && index < static_cast<int>(list.size()))
            items.push_back(MediaItemOf(list[static_cast<size_t>(index)].get()));
    } else {
        for (const auto& entry : list)
            items.push_back(MediaItemOf(entry.get()));
    }
    items.erase(std::remove(items.begin(), items.end(), nullptr), items.end());
    return items;
}

void CVideoEditor::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Setup runs on the first show only; OnInitDialog also guards itself with m_initialised.
    if (!m_initialised)
        OnInitDialog();
}

bool CVideoEditor::OnInitDialog()
{
    if (m_initialised)
        return true;
    m_initialised = true;
    static const char* const kZoomImages[3] = {"lplus.png", "lminus.png", "100zoom.png"};
    // AddButton writes each zoom button's id through these pointers into m_zoomIn, m_zoomOut and
    // m_zoomReset.
    int* const ids[3] = {&m_zoomIn, &m_zoomOut, &m_zoomReset};
    for (int i = 0; i < 3; ++i) {
        auto button = std::make_unique<CTimeLineButton>();
        button->SetImage(LoadResourceImage(QString::fromLatin1(kZoomImages[i])).toImage());
        m_timeLine->MarkerTrack().AddButton(std::move(button), ids[i]);
    }
    // The tips of the controls are set up with the controls; the lines of the
    // log say so in the order support is used to.
    AppLog("Initializing Editor CommandBars: %i\n", 1);
    AppLog("Init main editor ToolTip context: start\n");
    AppLog("Init main editor ToolTip context: done\n");
    CMarkerTrack& marks = m_timeLine->MarkerTrack();
    marks.SetMarkerImages(LoadResourceImage(QStringLiteral("SMALL_FLAG.PNG")).toImage(),
                          LoadResourceImage(QStringLiteral("SMALL_FLAGSEL.PNG")).toImage());
    marks.SetCutMarkImages(LoadResourceImage(QStringLiteral("DELETE_ZONE.PNG")).toImage(),
                           LoadResourceImage(QStringLiteral("DELETE_ZONESEL.PNG")).toImage());

    // The job comes from the current item in separate-files mode, and from the join item
    // otherwise.
    if (m_profileManager) {
        if (m_profileManager->GetSeparateFiles()) {
            const auto& list = m_profileManager->Items();
            const int index = m_profileManager->GetCurrentIndex();
            if (index >= 0 && index < static_cast<int>(list.size()))
                if (CMediaItem* item = MediaItemOf(list[static_cast<size_t>(index)].get()))
                    m_job = item->OutputJob();
        } else if (CMediaItem* join = MediaItemOf(m_profileManager->GetJoinItem())) {
            m_job = join->OutputJob();
        }
    }
    if (IMediaPlayer* player = Player()) {
        player->SetRenderMode(0);
        // Render mode 0 is tried first. If attaching the video window fails, mode 1 is set and the
        // window is attached again without checking the result.
        if (FAILED(player->SetVideoWindow(m_videoWindow))) {
            player->SetRenderMode(1);
            player->SetVideoWindow(m_videoWindow);
        }
    }
    if (m_job)
        m_job->Rebuild(true, true, true, nullptr, -1);
    LoadTimeline();
    SetPositionPane(0.0);
    UpdateSelectionPanes();
    if (m_job && m_job->TaskReader())
        m_duration = m_job->TaskReader()->GetVideoDuration();
    // The slider's range is the duration times 0.01, so a duration of 90000 gives 0 to 900.
    m_seekSlider->SetRange(0, static_cast<int>(m_duration * 0.01));
    m_seekSlider->SetPos(0);
    if (CAppSettings* settings = AppSettings()) {
        settings->Mute = settings->Mute ? 0 : 1;
        m_volume->SetPos(settings->Volume);
    }
    OnMute();
    // Playback starts only when the player, the job and its task all exist.
    if (IMediaPlayer* player = Player(); player && m_job && m_job->Task()) {
        player->SetSource(m_job->Task());
        player->Run(-1);
    }
    return true;
}

void CVideoEditor::LoadTimeline()
{
    // Each edited item gets one clip. Its length comes from the selected video track and is then
    // replaced by the job's clip length when a job exists.
    const std::vector<CMediaItem*> items = EditedItems();
    for (CMediaItem* item : items) {
        const auto& tracks = item->VideoTracks();
        const int selected = item->SelectedVideoStream();
        auto clip = std::make_unique<CTimeLineClip>();
        if (selected >= 0 && selected < static_cast<int>(tracks.size()))
            clip->SetDuration(tracks[static_cast<size_t>(selected)]->m_duration * 0.001);
        // A file on its own lasts in its output as long as its sound when that
        // outlasts the picture: the timeline shows all that will be written.
        if (m_job)
            clip->SetDuration(m_job->ClipLength(item) * 0.001);
        clip->SetName(QFileInfo(item->SourcePath()).fileName());
        int id = -1;
        m_timeLine->AddClip(std::move(clip), &id);
        // The item keeps its clip id so the second pass can find the clip again with FindClip.
        item->SetClipId(id);
    }

    // The output frame rate comes from the first video stream of the task's profile and stays 0
    // when there is none.
    m_outputFrameRate = 0.0;
    const std::shared_ptr<IConversionTask> task = m_job ? m_job->Task() : nullptr;
    if (const std::shared_ptr<IProfile> profile = task ? task->GetProfile() : nullptr) {
        const auto video = std::dynamic_pointer_cast<IVideoFormat>(profile->GetVideoStream(0));
        if (video) {
            m_outputFrameRate = video->GetFrameRate();
            if (Player())
                Player()->SetVideoFormat(video);
        }
        const auto audio = std::dynamic_pointer_cast<IAudioFormat>(profile->GetAudioStream(0));
        if (audio && Player())
            Player()->SetAudioFormat(audio);
    }

    double stepRate = 0.0;
    for (CMediaItem* item : items) {
        const auto& tracks = item->VideoTracks();
        const int selected = item->SelectedVideoStream();
        if (selected < 0 || selected >= static_cast<int>(tracks.size()))
            continue;
        CVideoTrackInfo& track = *tracks[static_cast<size_t>(selected)];
        // The frame count is the output rate times the track's duration times 0.001, truncated; 25
        // at a duration of 4000 gives 100.
        track.m_frameCount = static_cast<std::int32_t>(m_outputFrameRate * track.m_duration * 0.001);
        // The step rate is the highest source frame rate among the edited items.
        stepRate = std::max(stepRate, track.m_frameRate);
        CTimeLineClip* clip = m_timeLine->FindClip(item->ClipId());
        if (clip && !clip->HasThumbnail()) {
            if (const std::shared_ptr<IVideoFrame> preview = track.PreviewFrame())
                clip->SetThumbnail(
                    CTimeLineClip::ThumbnailFromFrame(preview.get(), track.m_previewWidth, track.m_previewHeight));
        }
    }
    // The rate is capped at 50, so sources at 60 and 30 give 50. When every source is below 2, the
    // output rate is used, and 25 only when that is below 2 too.
    stepRate = std::min(stepRate, 50.0);
    if (stepRate < 2.0)
        stepRate = m_outputFrameRate;
    if (stepRate < 2.0)
        stepRate = 25.0; // no picture rate anywhere: a step still has to move
    m_stepRate = stepRate;
    m_timeLine->SetOwner(this, m_stepRate * 2.0);

    if (m_job) {
        // Markers and zone ends are stored by the job in source time, scaled by 0.001; each zone
        // end is mapped to edited time on its own.
        for (const double t : m_job->SourceMarkers())
            m_timeLine->AddMarker(t * 0.001);
        for (const COutputJob::TimeRange& zone : m_job->Zones()) {
            const double a = m_timeLine->SourceToEdited(zone.start * 0.001);
            const double b = m_timeLine->SourceToEdited(zone.end * 0.001);
            m_timeLine->AddDeleteZone(a, b);
        }
    }
    // The view starts at zoom 0 with an empty selection, and the zone list is refreshed to show
    // the zones just added.
    m_zoomStep = 0;
    m_timeLine->SetZoom(static_cast<int>(m_timeLine->GetMaxZoom(-1) * 0.0));
    m_timeLine->SetSelection(0.0, 0.0);
    m_delZones->RefreshList();
}

void CVideoEditor::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // The queued call runs the player's resize handling after this resize event has been handled.
    QMetaObject::invokeMethod(
        this, [this] { if (IMediaPlayer* player = Player()) player->OnSize(); }, Qt::QueuedConnection);
}

void CVideoEditor::moveEvent(QMoveEvent* event)
{
    QDialog::moveEvent(event);
    if (IMediaPlayer* player = Player())
        player->OnMove();
}

// One dispatcher serves both button ids and the kCmd constants. The frame and second step buttons
// do nothing during playback, while their keyboard commands and the go-to-start and go-to-end
// buttons are not gated. Unknown ids are ignored.
void CVideoEditor::OnCommand(int id)
{
    switch (id) {
    case 1023: OnPlayPause(); break;
    case 1030: OnPause(); break;
    case 1031: if (!IsPlaying()) OnMoveCommand(kCmdFrameForward); break;
    case 1032: if (!IsPlaying()) OnMoveCommand(kCmdFrameBack); break;
    case 1033: if (!IsPlaying()) OnMoveCommand(kCmdSecondForward); break;
    case 1034: if (!IsPlaying()) OnMoveCommand(kCmdSecondBack); break;
    case 1041: OnMoveCommand(kCmdGoToStart); break;
    case 1040: OnMoveCommand(kCmdGoToEnd); break;
    // The cut shortcut and the cut button reach the same zone manager call; restore works the same
    // way on the next lines.
    case kCmdCutRegion:
    case 1263: RunZoneCommand(&CDelZonesManager::OnAddZone); break;
    case kCmdRestoreRegion:
    case 1264: RunZoneCommand(&CDelZonesManager::OnRemoveZone); break;
    case kCmdRemoveAllZones: RunZoneCommand(&CDelZonesManager::OnRemoveAllZones); break;
    case kCmdTogglePlay: OnTogglePlay(); break;
    case kCmdFrameForward:
    case kCmdFrameBack:
    case kCmdSecondForward:
    case kCmdSecondBack:
    case kCmdGoToStart:
    case kCmdGoToEnd: OnMoveCommand(id); break;
    case kCmdEndFrameLater:
    case kCmdStartFrameEarlier:
    case kCmdEndSecondLater:
    case kCmdStartSecondEarlier:
    case kCmdStartToZero:
    case kCmdEndToEnd: OnExtendSelection(id); break;
    case kCmdZoomIn:
    case kCmdZoomOut: OnZoomKey(id); break;
    case kCmdScreenshot:
    case 1037: TakeScreenshot(); break;
    case 1289: OnStartSelection(); break;
    case 1290: OnEndSelection(); break;
    case 1136: RunMarkerCommand(&CMarkersManager::OnAddMarker); break;
    case 1288: RunMarkerCommand(&CMarkersManager::OnDeleteMarker); break;
    case 1036: OnMute(); break;
    case 1137: OnExportImage(); break;
    case 1154: OnExportAudio(); break;
    case 1150: OnApply(); break;
    default: break;
    }
}
