// Long file: the page's controls and their handlers; opening and running live in ConverterPageOpen/Run.cpp.
#include "conversion/ConverterPage.h"

#include "conversion/OutputName.h"

#include "conversion/InfoPanel.h"
#include "conversion/MainWindow.h"
#include "conversion/MediaItem.h"
#include "conversion/MediaItemEntry.h"
#include "conversion/ReportViewEx.h"
#include "conversion/RunFrameView.h"
#include "conversion/TrackMarkup.h"
#include "controls/ButtonIcon.h"
#include "controls/ResourceImage.h"
#include "framework/DialogUnits.h"
#include "framework/FileFilters.h"
#include "framework/Formatting.h"
#include "framework/LargeFileDialog.h"
#include "framework/LogFile.h"
#include "framework/MessageBox.h"
#include "framework/MessagePump.h"
#include "framework/ProductApp.h"
#include "profiles/Catalogue.h"
#include "profiles/ProfileManager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kFormatWmvId = 5;
const int kSplitSizesMb[CConverterPage::kSplitSizeCount] = {4,   8,   12,  16,  24,  32,   64,   96,   128,  160,
                                                             192, 224, 256, 512, 640, 690, 1024, 1350, 2040, 4096};

bool MainWindowReady()
{
    CProductApp* app = CProductApp::Instance();
    return app && app->IsMainWindowReady();
}

QString Padded(int value) { return IntToStringPadded(value, 2); }

} // namespace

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

// ---- layout ----

// Long: every control of the page made in tab order, with its id and text, as one list.
void CConverterPage::OnInitDialog()
{
    if (m_initialised)
        return;
    m_initialised = true;

    const auto make = [this](auto* widget, int id) {
        widget->setParent(this);
        widget->setObjectName(QString::number(id));
        return widget;
    };
    m_sourceLabel = make(new QLabel(Text(21401)), 1173);
    m_sourceLabel->hide();
    m_sourceCaption = m_sourceLabel->text();

    m_infoButton = make(new QPushButton, 1136);
    const QStringList texts = Text(21413).split(QLatin1Char('\n'));
    m_showText = texts.value(0);
    m_hideText = texts.value(1, m_showText);
    SetButtonIcon(m_infoButton, 10, 10, QStringLiteral("minus.png"), false);

    m_fileList = new CReportViewEx;
    m_fileList->SetOwnerPage(this);
    m_fileList->Create(this, QRect(), 1311);

    m_moveUp = make(new QToolButton, 1007);
    m_moveDown = make(new QToolButton, 1014);
    m_addButton = make(new QToolButton, 1003);
    m_closeButton = make(new QToolButton, 1002);
    SetButtonIcon(m_moveUp, 16, 16, QStringLiteral("signup.png"), false);
    SetButtonIcon(m_moveDown, 16, 16, QStringLiteral("signdown.png"), false);
    SetButtonIcon(m_addButton, 16, 16, QStringLiteral("plus.png"), false);
    SetButtonIcon(m_closeButton, 16, 16, QStringLiteral("minus.png"), false);
    m_previewFrame = make(new QFrame, 1312);
    m_previewFrame->hide();

    m_outputLabel = make(new QLabel(Text(21402)), 1214);
    m_outputEdit = make(new QLineEdit, 1021);
    m_outputEdit->setReadOnly(true);
    m_changeName = make(new QPushButton(Text(21403)), 1018);
    m_profileLabel = make(new QLabel(Text(21404)), 1215);
    m_category = make(new QComboBox, 1142);
    m_profile = make(new QComboBox, 1004);
    m_editProfile = make(new QPushButton(Text(21405)), 1006);
    m_trackLabel = make(new QLabel(Text(21400)), 1184);
    m_videoTrack = make(new QComboBox, 1047);
    m_audioTrack = make(new QComboBox, 1140);

    m_options = make(new QGroupBox(Text(21406)), 1174);
    m_joinBox = make(new QCheckBox(Text(21409)), 1034);
    m_splitLabel = make(new QLabel(Text(21410)), 1295);
    m_byMarkers = make(new QCheckBox(Text(21411)), 1170);
    m_bySize = make(new QCheckBox(Text(21412)), 1296);
    m_splitSize = make(new QComboBox, 1176);
    m_previewBox = make(new QCheckBox(Text(21407)), 1035);
    m_shutdownBox = make(new QCheckBox(Text(21408)), 1045);
    m_infoPanel = make(new QFrame, 1303);
    m_infoPanel->setFrameShape(QFrame::StyledPanel);
    m_infoPanel->setObjectName(QStringLiteral("InfoPanel"));

    for (int n : kSplitSizesMb)
        m_splitSize->addItem(QString::number(n) + QLatin1Char(' ') + Text(20032), n * 1024);
    m_splitSize->setCurrentIndex(kSplitSizeDefault);

    // The preview lays out controls of its own: it is made first, so that its
    // place is made big enough for them.
    m_preview = m_windows->MakePreview(*this, m_previewFrame);
    PlaceControls();
    m_info = new CInfoPanel;
    m_info->Create(this, m_infoPanel);
    m_infoButton->raise();

    m_previewBox->setChecked(true);
    m_shutdownBox->setChecked(false);
    m_joinBox->setChecked(false);
    m_byMarkers->setChecked(false);
    m_bySize->setChecked(false);
    m_splitSize->setEnabled(false);
    m_previewBox->hide();
    m_shutdownBox->hide();

    connect(m_moveUp, &QToolButton::clicked, this, &CConverterPage::OnMoveUp);
    connect(m_moveDown, &QToolButton::clicked, this, &CConverterPage::OnMoveDown);
    connect(m_addButton, &QToolButton::clicked, this, &CConverterPage::AddFiles);
    connect(m_closeButton, &QToolButton::clicked, this, &CConverterPage::CloseFile);
    connect(m_editProfile, &QPushButton::clicked, this, &CConverterPage::OnEditProfile);
    connect(m_infoButton, &QPushButton::clicked, this, &CConverterPage::OnShowInformation);
    connect(m_joinBox, &QCheckBox::clicked, this, &CConverterPage::OnJoinFiles);
    connect(m_bySize, &QCheckBox::clicked, this, &CConverterPage::OnSplitBySize);
    connect(m_shutdownBox, &QCheckBox::clicked, this, &CConverterPage::OnShutdownWhenDone);
    connect(m_changeName, &QPushButton::clicked, this, &CConverterPage::OnChangeName);
    m_profile->installEventFilter(this);
    connect(m_category, &QComboBox::activated, this, [this] { OnSelChangeCategory(); });
    connect(m_profile, &QComboBox::activated, this, [this] { OnSelChangeProfile(); });
    connect(m_videoTrack, &QComboBox::activated, this, &CConverterPage::OnSelChangeVideoTrack);
    connect(m_audioTrack, &QComboBox::activated, this, &CConverterPage::OnSelChangeAudioTrack);

    OnDeviceChanged();

    AddAnchor(m_fileList, 0, 0, 1, 1);
    for (QWidget* w : {static_cast<QWidget*>(m_moveUp), static_cast<QWidget*>(m_moveDown),
                       static_cast<QWidget*>(m_closeButton), static_cast<QWidget*>(m_addButton)})
        AddAnchor(w, 1, 0, 1, 0);
    AddAnchor(m_outputLabel, 0, 1, 0, 1);
    AddAnchor(m_outputEdit, 0, 1, 1, 1);
    AddAnchor(m_profileLabel, 0, 1, 0, 1);
    AddAnchor(m_category, 0, 1, 0, 1);
    AddAnchor(m_profile, 0, 1, 1, 1);
    AddAnchor(m_changeName, 1, 1, 1, 1);
    AddAnchor(m_editProfile, 1, 1, 1, 1);
    AddAnchor(m_options, 0, 1, 1, 1);
    for (QWidget* w : {static_cast<QWidget*>(m_joinBox), static_cast<QWidget*>(m_splitLabel),
                       static_cast<QWidget*>(m_byMarkers), static_cast<QWidget*>(m_bySize),
                       static_cast<QWidget*>(m_splitSize), static_cast<QWidget*>(m_previewBox),
                       static_cast<QWidget*>(m_shutdownBox), static_cast<QWidget*>(m_trackLabel),
                       static_cast<QWidget*>(m_videoTrack), static_cast<QWidget*>(m_audioTrack)})
        AddAnchor(w, 0, 1, 0, 1);
    AddAnchor(m_infoButton, 1, 1, 1, 1);
    AddAnchor(m_infoPanel, 0, 1, 1, 1);
    AddAnchor(m_previewFrame, 1, 0, 1, 1);
    if (m_preview && m_preview->Widget())
        AddAnchor(m_preview->Widget(), 1, 0, 1, 1);
    // The anchors only ever grow the controls from their placed size, so no
    // two can come to overlap.
    setMinimumSize(m_designSize);
}

// Long: the page's geometry, control by control, in one place so the layout reads from top to bottom.
void CConverterPage::PlaceControls()
{
    // Room from the font: labels, buttons and rows as wide and high as their
    // texts need, fixed sizes in dialog units.
    ensurePolished();
    const QFont& pageFont = font();
    const auto units = [&pageFont](int x, int y) { return DialogUnitsToPixels(QSize(x, y), pageFont); };
    const auto hintWidth = [](QWidget* w) { return w->sizeHint().width(); };
    const int margin = 8;
    const int gap = 6;
    const int row = std::max({24, m_outputEdit->sizeHint().height(), m_category->sizeHint().height(),
                              m_changeName->sizeHint().height(), m_joinBox->sizeHint().height(),
                              m_splitSize->sizeHint().height()});
    m_infoButton->setText(m_showText);
    int buttonWidth = std::max({156, hintWidth(m_changeName), hintWidth(m_editProfile), hintWidth(m_infoButton)});
    m_infoButton->setText(m_hideText);
    buttonWidth = std::max(buttonWidth, hintWidth(m_infoButton));
    const int labelWidth = std::max({90, hintWidth(m_outputLabel), hintWidth(m_profileLabel)});
    const int tool = std::max({28, m_moveUp->sizeHint().width(), m_moveUp->sizeHint().height()});
    // Never smaller than the preview's own controls need, or they overlap and
    // its picture shows under the buttons.
    const QSize previewMinimum =
        m_preview && m_preview->Widget() ? m_preview->Widget()->minimumSizeHint().expandedTo(QSize(0, 0)) : QSize(0, 0);
    const int previewWidth = std::max(units(168, 0).width(), previewMinimum.width());
    const int comboWidth = std::max(units(100, 0).width(), 120);
    const int wideMinimum = std::max(units(100, 0).width(), 150);
    const int splitWidth = std::max(110, hintWidth(m_splitSize));
    const int trackLabelWidth = hintWidth(m_trackLabel);
    m_infoPanelHeight = units(0, kInfoPanelUnits).height();

    // The options in one row inside their frame; during a run "Preview" and
    // "Shut down PC when done" take the place of the join and split options.
    const int inset = margin + gap;
    const int joinRight = inset + hintWidth(m_joinBox);
    const int splitX = std::max(joinRight, inset + hintWidth(m_previewBox)) + 2 * gap;
    const int markersX = splitX + hintWidth(m_splitLabel) + gap;
    const int bySizeX = markersX + hintWidth(m_byMarkers) + gap;
    const int sizeComboX = bySizeX + hintWidth(m_bySize) + gap;
    const int optionsWidth = std::max(sizeComboX + splitWidth, splitX + hintWidth(m_shutdownBox)) + gap + margin;

    // Wide enough for every row at its smallest.
    const int topRowWidth = 2 * margin + 200 + gap + tool + gap + previewWidth;
    const int outputRowWidth = 2 * margin + labelWidth + gap + wideMinimum + gap + buttonWidth;
    const int profileRowWidth = 2 * margin + labelWidth + gap + comboWidth + gap + wideMinimum + gap + buttonWidth;
    const int trackRowWidth = 2 * margin + trackLabelWidth + gap + comboWidth + gap + wideMinimum + gap + buttonWidth;
    const int width =
        std::max({720, topRowWidth, outputRowWidth, profileRowWidth, trackRowWidth, optionsWidth});
    const int right = width - margin;
    const int buttonX = right - buttonWidth;
    const int fieldRight = buttonX - gap;

    // The list and its buttons, with the preview beside them as high as the
    // list: at least five rows of the list in view.
    const int toolColumn = 4 * tool + 2 * 4 + 12;
    const int top = std::max({m_fileList->HeightForRows(kListRowsShown), toolColumn, previewMinimum.height()});
    const int previewX = right - previewWidth;
    const int toolX = previewX - gap - tool;
    m_fileList->setGeometry(margin, margin, toolX - gap - margin, top);
    m_moveUp->setGeometry(toolX, margin, tool, tool);
    m_moveDown->setGeometry(toolX, margin + tool + 4, tool, tool);
    m_addButton->setGeometry(toolX, margin + 2 * tool + 16, tool, tool);
    m_closeButton->setGeometry(toolX, margin + 3 * tool + 20, tool, tool);
    m_previewFrame->setGeometry(previewX, margin, previewWidth, top);
    if (m_preview && m_preview->Widget())
        m_preview->Widget()->setGeometry(m_previewFrame->geometry());
    m_sourceLabel->setGeometry(margin, margin, labelWidth, row);

    int y = margin + top + 2 * gap;
    const int fieldX = margin + labelWidth + gap;
    m_outputLabel->setGeometry(margin, y, labelWidth, row);
    m_outputEdit->setGeometry(fieldX, y, fieldRight - fieldX, row);
    m_changeName->setGeometry(buttonX, y, buttonWidth, row);
    y += row + gap;
    m_profileLabel->setGeometry(margin, y, labelWidth, row);
    m_category->setGeometry(fieldX, y, comboWidth, row);
    m_profile->setGeometry(fieldX + comboWidth + gap, y, fieldRight - fieldX - comboWidth - gap, row);
    m_editProfile->setGeometry(buttonX, y, buttonWidth, row);
    y += row + gap;
    const int trackX = margin + trackLabelWidth + gap;
    m_trackLabel->setGeometry(margin, y, trackLabelWidth, row);
    m_videoTrack->setGeometry(trackX, y, comboWidth, row);
    m_audioTrack->setGeometry(trackX + comboWidth + gap, y, fieldRight - trackX - comboWidth - gap, row);
    y += row + gap;

    const QMargins frame = m_options->contentsMargins();
    const int optionsY = y + std::max(frame.top(), fontMetrics().height()) + 2;
    const int optionsHeight = optionsY - y + row + std::max(frame.bottom(), gap);
    m_options->setGeometry(margin, y, right - margin, optionsHeight);
    m_joinBox->setGeometry(inset, optionsY, hintWidth(m_joinBox), row);
    m_splitLabel->setGeometry(splitX, optionsY, hintWidth(m_splitLabel), row);
    m_byMarkers->setGeometry(markersX, optionsY, hintWidth(m_byMarkers), row);
    m_bySize->setGeometry(bySizeX, optionsY, hintWidth(m_bySize), row);
    m_splitSize->setGeometry(sizeComboX, optionsY, splitWidth, row);
    m_previewBox->setGeometry(inset, optionsY, hintWidth(m_previewBox), row);
    m_shutdownBox->setGeometry(splitX, optionsY, hintWidth(m_shutdownBox), row);
    y += optionsHeight + gap;

    m_infoButton->setGeometry(buttonX, y, buttonWidth, row);
    y += row + gap;
    m_infoPanel->setGeometry(margin, y, right - margin, m_infoPanelHeight);
    m_designSize = QSize(width, y + m_infoPanelHeight + margin);
    resize(m_designSize);
}

void CConverterPage::AddAnchor(QWidget* widget, double left, double top, double right, double bottom)
{
    if (widget)
        m_anchors.push_back({widget, widget->geometry(), left, top, right, bottom});
}

void CConverterPage::ApplyAnchors()
{
    QSize reference = m_designSize;
    if (IsInfoPanelHidden())
        reference.rheight() -= m_infoPanelHeight;
    const int dx = width() - reference.width();
    const int dy = height() - reference.height();
    for (const Anchor& a : m_anchors) {
        const QPoint topLeft(a.original.left() + static_cast<int>(a.left * dx),
                             a.original.top() + static_cast<int>(a.top * dy));
        const QPoint bottomRight(a.original.right() + static_cast<int>(a.right * dx),
                                 a.original.bottom() + static_cast<int>(a.bottom * dy));
        a.widget->setGeometry(QRect(topLeft, bottomRight));
    }
}

void CConverterPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    ApplyAnchors();
    if (!m_layoutPosted) {
        m_layoutPosted = true;
        QMetaObject::invokeMethod(this, [this] { OnUpdateLayout(); }, Qt::QueuedConnection);
    }
}

// The run's video window follows the page; nothing to do outside a run.
void CConverterPage::OnUpdateLayout() { m_layoutPosted = false; }

QWidget* CConverterPage::Control(int id) const
{
    if (id == 1311)
        return m_fileList;
    return findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

bool CConverterPage::IsConverting() const { return m_mainWnd && m_mainWnd->IsConverting(); }

int CConverterPage::TrackChoice(bool title, int fallback) const
{
    const QComboBox* combo = title ? m_videoTrack : m_audioTrack;
    return combo ? combo->currentIndex() : fallback;
}

void CConverterPage::ShowTrackChoice(bool title, int index)
{
    if (QComboBox* combo = title ? m_videoTrack : m_audioTrack) {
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

int CConverterPage::CurrentIndex() const { return m_profileManager ? m_profileManager->GetCurrentIndex() : -1; }

int CConverterPage::ItemCount() const
{
    return m_profileManager ? static_cast<int>(m_profileManager->Items().size()) : 0;
}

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
    if (m_run->AskUser([this] { return m_windows->RunSwitchOff(*this); }) != IDOK)
        m_shutdownBox->setChecked(false);
}

void CConverterPage::SelectItem(int index, bool selectRow)
{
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
        const QString name = m_profileManager->GetOutputFileName(COutputName::kCurrent);
        m_profileManager->SetOutputPath(COutputName::kCurrent, name);
        m_outputEdit->setText(m_profileManager->GetOutputFileName(COutputName::kCurrent));
    } else {
        m_outputEdit->setText(Text(21020));
    }
    PreviewClose();
    if (m_preview)
        m_preview->OpenItem(CurrentIndex());
    m_profileManager->UpdateJobs(false);
    if (m_preview)
        m_preview->ApplyOutputProfile();
    if (m_info) {
        m_info->ShowInputInfo();
        m_info->ShowOutputInfo();
    }
}

void CConverterPage::UpdateSummary()
{
    if (!m_mainWnd)
        return;
    m_mainWnd->UpdateEditorTab(true);
    qint64 total = 0;
    for (int i = 0; i < ItemCount(); ++i) {
        CMediaItem* item = ItemAt(i);
        // An item without video counts nothing towards the total.
        if (item && !item->VideoTracks().empty())
            total += static_cast<qint64>(item->VideoTracks().front()->m_duration);
    }
    const auto fd = [](qint64 ms) { return FormatDuration(ms, false, true); };
    QString lines[4];
    const int count = ItemCount();
    const int current = CurrentIndex();
    CMediaItem* item = ItemAt(current);
    if (current < 0 || current >= count) {
        lines[0] = Text(21015) + QStringLiteral(": 00/") + Padded(count);
        lines[1] = Text(21016) + QStringLiteral(": 00:00:00/") + fd(total);
        lines[2] = Text(21017) + QStringLiteral(": 00:00:00/00:00:00");
        lines[3] = Text(21018) + QStringLiteral(": -");
    } else {
        const qint64 d =
            item && !item->VideoTracks().empty() ? static_cast<qint64>(item->VideoTracks().front()->m_duration) : 0;
        const QString source = item ? item->SourcePath() : m_profileManager->Items()[size_t(current)]->GetOutputPath();
        lines[0] = Text(21015) + QStringLiteral(": ") + Padded(current + 1) + QLatin1Char('/') + Padded(count);
        lines[1] = Text(21016) + QStringLiteral(": ") + fd(d) + QLatin1Char('/') + fd(total);
        lines[2] = Text(21017) + QStringLiteral(": ") + fd(d) + QLatin1Char('/') + fd(d);
        lines[3] = Text(21018) + QStringLiteral(": ") + ElidePath(source, kCurrentFileChars);
    }
    for (int i = 0; i < IMainWindow::kRunLineCount; ++i)
        m_mainWnd->SetRunLine(static_cast<IMainWindow::RunLine>(i), lines[i]);
}

void CConverterPage::EnableControls(bool enable)
{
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
    const bool dvd = m_profileManager && m_profileManager->GetFormat() == kFormatDvd;
    if (dvd) {
        m_byMarkers->setChecked(false);
        m_bySize->setChecked(false);
        m_bySize->setEnabled(false);
        m_splitSize->setEnabled(false);
    } else {
        m_bySize->setEnabled(enable);
        m_splitSize->setEnabled(enable && m_bySize->isChecked());
    }
    if (m_mainWnd) {
        m_mainWnd->EnablePageTabs(enable);
        m_mainWnd->UpdateEditorTab(enable);
    }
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
    const QSignalBlocker blockCategory(m_category);
    const QSignalBlocker blockProfile(m_profile);
    m_category->clear();
    m_profile->clear();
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
    if (!profile) {
        m_profileTooltip.clear();
        m_profile->setToolTip(QString());
        return;
    }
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
    FillProfileCombos();
}

// ---- formats and devices ----

void CConverterPage::SelectFormat(int formatId)
{
    if (!m_profileManager)
        return;
    int chosen = formatId;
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
    SetInfoPanelHidden(showInfo != 0);
    showInfo = showInfo ? 0 : 1;
    app->SaveSettings();
}

// ---- list commands ----

void CConverterPage::CloseFile()
{
    if (m_closeGuard || !m_profileManager)
        return;
    m_closeGuard = true;
    const int a = CurrentIndex();
    if (a >= 0 && a < ItemCount()) {
        if (m_preview && m_preview->ShownIndex() == a)
            m_preview->Close();
        m_fileList->RemoveRow(a);
        auto& items = m_profileManager->Items();
        // Nothing may point at the item while it goes.
        m_profileManager->SelectItem(-1);
        items.erase(items.begin() + a);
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
    const int result = m_windows->RunVideoEditor(*this);
    CProductApp* app = CProductApp::Instance();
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
    m_windows->RunAudioExport(*this, m_profileManager->GetOutputFileName(COutputName::kCurrentOwn), item->OutputJob());
    UpdateCurrentItem();
}

void CConverterPage::OnFileInformation()
{
    CMediaItem* item = ItemAt(CurrentIndex());
    if (item)
        m_windows->RunFileInformation(*this, item);
}

// ---- showing and hiding ----

void CConverterPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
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
    m_mainWnd->ClearPanes();
    PreviewClose();
    UpdateCurrentItem();
}
