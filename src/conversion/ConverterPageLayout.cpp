// The converter page's controls: made in tab order, placed from the font's
// measures, connected to their handlers, and anchored so they follow the page.
#include "conversion/ConverterPage.h"

#include "conversion/InfoPanel.h"
#include "conversion/ReportViewEx.h"
#include "controls/ButtonIcon.h"
#include "framework/DialogUnits.h"
#include "framework/ProductApp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>

namespace {

// The split sizes on offer, in megabytes and in list order, so kSplitSizeDefault indexes this
// table; OnInitDialog stores each one as kilobytes, so 4 becomes 4096.
const int kSplitSizesMb[CConverterPage::kSplitSizeCount] = {4,   8,   12,  16,  24,  32,   64,   96,   128,  160,
                                                             192, 224, 256, 512, 640, 690, 1024, 1350, 2040, 4096};

// The width the widget asks for with its text at the moment of the call, which is why Measure sets
// the info button's caption before each reading.
int HintWidth(QWidget* widget) { return widget->sizeHint().width(); }

} // namespace

// Room from the font: labels, buttons and rows as wide and high as their texts
// need, fixed sizes in dialog units; the page as wide as its widest row.
struct CConverterPage::Metrics {
    int margin = 8;
    int gap = 6;
    // Only a floor: Measure raises it to the tallest field control's hint.
    int row = 24;
    // One width for every button on the right, so their left edges line up at ButtonX.
    int buttonWidth = 0;
    int labelWidth = 0;
    int trackLabelWidth = 0;
    int tool = 0;
    // The preview widget's minimum size hint, or zero without a preview widget; it bounds both the
    // preview's width and the list row's height.
    QSize previewMinimum;
    int previewWidth = 0;
    int comboWidth = 0;
    int splitWidth = 0;
    // The options in one row inside their frame.
    int inset = 0;
    // These x positions are page coordinates: the options are children of the page, not of the
    // group box drawn around them.
    int splitX = 0;
    int markersX = 0;
    int bySizeX = 0;
    int sizeComboX = 0;
    int width = 0;

    // Right edge of the content, one margin in from the page's width; everything right-aligned is
    // measured back from here.
    int Right() const { return width - margin; }
    int ButtonX() const { return Right() - buttonWidth; }
    int FieldRight() const { return ButtonX() - gap; }
};

// Each step relies on the one before: the preview exists before measuring, controls are placed
// before anchors record their geometry, and the minimum size comes from the placed layout.
void CConverterPage::OnInitDialog()
{
    // A second call would make every control twice, so it returns at once.
    if (m_initialised)
        return;
    m_initialised = true;
    MakeControls();
    // Each entry shows its size with the unit text and carries the size in kilobytes as data: 16
    // shows as 16 and holds 16384.
    for (int n : kSplitSizesMb)
        m_splitSize->addItem(QString::number(n) + QLatin1Char(' ') + Text(20032), n * 1024);
    m_splitSize->setCurrentIndex(kSplitSizeDefault);

    // The preview lays out controls of its own: it is made first, so that its
    // place is made big enough for them.
    m_preview = m_windows->MakePreview(*this, m_previewFrame);
    PlaceControls();
    m_info = new CInfoPanel;
    // The panel is built inside the placeholder frame placed just before.
    m_info->Create(this, m_infoPanel);
    // The info button was made before the panel, and raising it stacks it above siblings made
    // later.
    m_infoButton->raise();

    m_previewBox->setChecked(true);
    m_shutdownBox->setChecked(false);
    m_joinBox->setChecked(false);
    m_byMarkers->setChecked(false);
    m_bySize->setChecked(false);
    m_splitSize->setEnabled(false);
    // These two show only during a run, in the places of the join and split options.
    m_previewBox->hide();
    m_shutdownBox->hide();

    ConnectControls();
    OnDeviceChanged();
    // AddAnchor records each control's current geometry, so this must follow PlaceControls;
    // anchoring earlier would grow controls from unplaced rectangles.
    AnchorControls();
    // The anchors only ever grow the controls from their placed size, so no
    // two can come to overlap.
    setMinimumSize(m_designSize);
}

// Every control of the page in tab order, with its id and text.
void CConverterPage::MakeControls()
{
    // Each control gets the page as parent and its id as object name; Control finds controls by
    // that name, and creation order gives the default tab order.
    const auto make = [this](auto* widget, int id) {
        widget->setParent(this);
        widget->setObjectName(QString::number(id));
        return widget;
    };
    m_sourceLabel = make(new QLabel(Text(21401)), 1173);
    m_sourceLabel->hide();
    m_sourceCaption = m_sourceLabel->text();

    m_infoButton = make(new QPushButton, 1136);
    // One text holds both captions of the info button, one per line; with no second line the hide
    // caption falls back to the show caption.
    const QStringList texts = Text(21413).split(QLatin1Char('\n'));
    m_showText = texts.value(0);
    m_hideText = texts.value(1, m_showText);
    SetButtonIcon(m_infoButton, 10, 10, QStringLiteral("minus.png"), false);

    // The list is made by its own Create with its id and an empty rectangle, not through make, so
    // Control returns it directly for 1311.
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
    // This replaces the id that make gave as object name, so Control finds this frame under this
    // name and not under 1303.
    m_infoPanel->setObjectName(QStringLiteral("InfoPanel"));
}

void CConverterPage::ConnectControls()
{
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
    // Events of the profile combo pass first through this page's eventFilter.
    m_profile->installEventFilter(this);
    // The lambdas call their handlers without the activated index.
    connect(m_category, &QComboBox::activated, this, [this] { OnSelChangeCategory(); });
    connect(m_profile, &QComboBox::activated, this, [this] { OnSelChangeProfile(); });
    connect(m_videoTrack, &QComboBox::activated, this, &CConverterPage::OnSelChangeVideoTrack);
    connect(m_audioTrack, &QComboBox::activated, this, &CConverterPage::OnSelChangeAudioTrack);
}

// Each anchor gives the share of the page's growth added to the left, top, right and bottom edges.
// With the page 100 wider and 40 taller, 0,0,1,1 grows the list by 100 by 40, 1,0,1,0 moves the
// tool buttons 100 right at fixed size, 0,1,0,1 moves a control 40 down at fixed size, and 1,1,1,1
// moves the buttons right and down.
void CConverterPage::AnchorControls()
{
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
    // The preview widget follows its frame, when one was made.
    if (m_preview && m_preview->Widget())
        AddAnchor(m_preview->Widget(), 1, 0, 1, 1);
}

CConverterPage::Metrics CConverterPage::Measure()
{
    // Polishing first gives the font and style the page will show, so size hints and dialog units
    // match what is drawn.
    ensurePolished();
    const QFont& pageFont = font();
    const auto units = [&pageFont](int x, int y) { return DialogUnitsToPixels(QSize(x, y), pageFont); };
    Metrics m;
    // The tallest field control decides one height for all rows, at least 24.
    m.row = std::max({24, m_outputEdit->sizeHint().height(), m_category->sizeHint().height(),
                      m_changeName->sizeHint().height(), m_joinBox->sizeHint().height(),
                      m_splitSize->sizeHint().height()});
    // The info button is measured with both captions, so toggling it never needs a wider button;
    // it keeps the hide caption afterwards.
    m_infoButton->setText(m_showText);
    m.buttonWidth = std::max({156, HintWidth(m_changeName), HintWidth(m_editProfile), HintWidth(m_infoButton)});
    m_infoButton->setText(m_hideText);
    m.buttonWidth = std::max(m.buttonWidth, HintWidth(m_infoButton));
    m.labelWidth = std::max({90, HintWidth(m_outputLabel), HintWidth(m_profileLabel)});
    m.trackLabelWidth = HintWidth(m_trackLabel);
    // Square and at least 28, whichever of the tool button's hinted sides is larger.
    m.tool = std::max({28, m_moveUp->sizeHint().width(), m_moveUp->sizeHint().height()});
    // Never smaller than the preview's own controls need, or they overlap and
    // its picture shows under the buttons.
    m.previewMinimum =
        m_preview && m_preview->Widget() ? m_preview->Widget()->minimumSizeHint().expandedTo(QSize(0, 0)) : QSize(0, 0);
    m.previewWidth = std::max(units(168, 0).width(), m.previewMinimum.width());
    m.comboWidth = std::max(units(100, 0).width(), 120);
    m.splitWidth = std::max(110, HintWidth(m_splitSize));
    // Kept on the page rather than in Metrics, since ApplyAnchors uses it on every resize.
    m_infoPanelHeight = units(0, kInfoPanelUnits).height();

    // During a run "Preview" and "Shut down PC when done" take the place of the join and split options.
    m.inset = m.margin + m.gap;
    const int joinRight = m.inset + HintWidth(m_joinBox);
    // The preview box takes the join box's place during a run, so the split options start after
    // the wider of the two, plus two gaps: inset 14 with hints 80 and 90 gives max(94, 104) + 12 =
    // 116.
    m.splitX = std::max(joinRight, m.inset + HintWidth(m_previewBox)) + 2 * m.gap;
    // Each option starts one gap after the hinted width of the one before.
    m.markersX = m.splitX + HintWidth(m_splitLabel) + m.gap;
    m.bySizeX = m.markersX + HintWidth(m_byMarkers) + m.gap;
    m.sizeComboX = m.bySizeX + HintWidth(m_bySize) + m.gap;
    // The shutdown box sits at splitX during a run, so the frame is as wide as the longer of the
    // two rows, plus a gap and the right margin.
    const int optionsWidth =
        std::max(m.sizeComboX + m.splitWidth, m.splitX + HintWidth(m_shutdownBox)) + m.gap + m.margin;

    // Wide enough for every row at its smallest.
    const int wideMinimum = std::max(units(100, 0).width(), 150);
    // A field row's room after its label: a minimum field and the button column, each after a gap.
    const int fields = m.gap + wideMinimum + m.gap + m.buttonWidth;
    // The list row needs 200 pixels for the list, then the tool column and the preview, with
    // margins and gaps.
    const int topRowWidth = 2 * m.margin + 200 + m.gap + m.tool + m.gap + m.previewWidth;
    const int outputRowWidth = 2 * m.margin + m.labelWidth + fields;
    const int profileRowWidth = 2 * m.margin + m.labelWidth + m.gap + m.comboWidth + fields;
    const int trackRowWidth = 2 * m.margin + m.trackLabelWidth + m.gap + m.comboWidth + fields;
    m.width = std::max({720, topRowWidth, outputRowWidth, profileRowWidth, trackRowWidth, optionsWidth});
    return m;
}

void CConverterPage::PlaceControls()
{
    const Metrics m = Measure();
    // Each Place step returns the y where the next row starts, so the rows stack in this order.
    int y = PlaceListRow(m);
    y = PlaceFieldRows(m, y);
    y = PlaceOptions(m, y);
    m_infoButton->setGeometry(m.ButtonX(), y, m.buttonWidth, m.row);
    y += m.row + m.gap;
    m_infoPanel->setGeometry(m.margin, y, m.Right() - m.margin, m_infoPanelHeight);
    // The reference size that ApplyAnchors measures the page's growth from.
    m_designSize = QSize(m.width, y + m_infoPanelHeight + m.margin);
    resize(m_designSize);
}

// The list and its buttons, with the preview beside them as high as the
// list: at least five rows of the list in view. Where the next row starts.
int CConverterPage::PlaceListRow(const Metrics& m)
{
    const int tool = m.tool;
    // The column's height is the bottom of its last button: add sits 12 below move-down and the
    // others 4 apart, so the last top is 3 * tool + 20 and the column 4 * tool + 20, 132 with tool
    // 28.
    const int toolColumn = 4 * tool + 2 * 4 + 12;
    // The row is as high as the tallest of five visible list rows, the tool column and the
    // preview's minimum.
    const int top = std::max({m_fileList->HeightForRows(kListRowsShown), toolColumn, m.previewMinimum.height()});
    // Places run from the right edge leftward and the list takes what is left: with width 720,
    // margin 8, preview 300, gap 6 and tool 28, previewX is 412, toolX 378 and the list 364 wide.
    const int previewX = m.Right() - m.previewWidth;
    const int toolX = previewX - m.gap - tool;
    m_fileList->setGeometry(m.margin, m.margin, toolX - m.gap - m.margin, top);
    m_moveUp->setGeometry(toolX, m.margin, tool, tool);
    m_moveDown->setGeometry(toolX, m.margin + tool + 4, tool, tool);
    m_addButton->setGeometry(toolX, m.margin + 2 * tool + 16, tool, tool);
    m_closeButton->setGeometry(toolX, m.margin + 3 * tool + 20, tool, tool);
    m_previewFrame->setGeometry(previewX, m.margin, m.previewWidth, top);
    if (m_preview && m_preview->Widget())
        m_preview->Widget()->setGeometry(m_previewFrame->geometry());
    // At the list's top-left corner, one row high; it was made hidden.
    m_sourceLabel->setGeometry(m.margin, m.margin, m.labelWidth, m.row);
    return m.margin + top + 2 * m.gap;
}

// The output name, the profile and the tracks, each a label, fields and a button.
int CConverterPage::PlaceFieldRows(const Metrics& m, int y)
{
    const int fieldX = m.margin + m.labelWidth + m.gap;
    const int fieldRight = m.FieldRight();
    m_outputLabel->setGeometry(m.margin, y, m.labelWidth, m.row);
    m_outputEdit->setGeometry(fieldX, y, fieldRight - fieldX, m.row);
    m_changeName->setGeometry(m.ButtonX(), y, m.buttonWidth, m.row);
    y += m.row + m.gap;
    m_profileLabel->setGeometry(m.margin, y, m.labelWidth, m.row);
    m_category->setGeometry(fieldX, y, m.comboWidth, m.row);
    m_profile->setGeometry(fieldX + m.comboWidth + m.gap, y, fieldRight - fieldX - m.comboWidth - m.gap, m.row);
    m_editProfile->setGeometry(m.ButtonX(), y, m.buttonWidth, m.row);
    y += m.row + m.gap;
    // The track row measures from its own label, so its combos line up with the rows above only
    // when the labels are equally wide.
    const int trackX = m.margin + m.trackLabelWidth + m.gap;
    m_trackLabel->setGeometry(m.margin, y, m.trackLabelWidth, m.row);
    m_videoTrack->setGeometry(trackX, y, m.comboWidth, m.row);
    m_audioTrack->setGeometry(trackX + m.comboWidth + m.gap, y, fieldRight - trackX - m.comboWidth - m.gap, m.row);
    return y + m.row + m.gap;
}

int CConverterPage::PlaceOptions(const Metrics& m, int y)
{
    const QMargins frame = m_options->contentsMargins();
    // The first row inside the frame sits below its title, by the larger of the top margin and the
    // font height, plus 2.
    const int optionsY = y + std::max(frame.top(), fontMetrics().height()) + 2;
    // The frame spans the title, one row and at least a gap below: from y 300 with top margin 20,
    // font height 16, row 24 and bottom margin 8, optionsY is 322 and the height 22 + 24 + 8 = 54.
    const int optionsHeight = optionsY - y + m.row + std::max(frame.bottom(), m.gap);
    m_options->setGeometry(m.margin, y, m.Right() - m.margin, optionsHeight);
    m_joinBox->setGeometry(m.inset, optionsY, HintWidth(m_joinBox), m.row);
    m_splitLabel->setGeometry(m.splitX, optionsY, HintWidth(m_splitLabel), m.row);
    m_byMarkers->setGeometry(m.markersX, optionsY, HintWidth(m_byMarkers), m.row);
    m_bySize->setGeometry(m.bySizeX, optionsY, HintWidth(m_bySize), m.row);
    m_splitSize->setGeometry(m.sizeComboX, optionsY, m.splitWidth, m.row);
    // Placed over the join box and split label; ShowRunOptions shows only one pair at a time.
    m_previewBox->setGeometry(m.inset, optionsY, HintWidth(m_previewBox), m.row);
    m_shutdownBox->setGeometry(m.splitX, optionsY, HintWidth(m_shutdownBox), m.row);
    return y + optionsHeight + m.gap;
}

void CConverterPage::AddAnchor(QWidget* widget, double left, double top, double right, double bottom)
{
    // A null widget is skipped; the geometry now is the original that every later resize works
    // from.
    if (widget)
        m_anchors.push_back({widget, widget->geometry(), left, top, right, bottom});
}

void CConverterPage::ApplyAnchors()
{
    // While the info panel is hidden its height counts as growth, so controls anchored at the
    // bottom move down into its room: with design height 600, panel 80 and the page 600 high, dy
    // is 80.
    QSize reference = m_designSize;
    if (IsInfoPanelHidden())
        reference.rheight() -= m_infoPanelHeight;
    const int dx = width() - reference.width();
    const int dy = height() - reference.height();
    for (const Anchor& a : m_anchors) {
        // The shares here are 0 or 1, so the cast loses nothing; right() and bottom() are
        // inclusive, matching the QRect built from two corners.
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
    // Many resizes before the event loop turns post one OnUpdateLayout, which clears the flag when
    // it runs.
    if (!m_layoutPosted) {
        m_layoutPosted = true;
        QMetaObject::invokeMethod(this, [this] { OnUpdateLayout(); }, Qt::QueuedConnection);
    }
}

// The run's video window follows the page; nothing to do outside a run.
void CConverterPage::OnUpdateLayout() { m_layoutPosted = false; }

QWidget* CConverterPage::Control(int id) const
{
    // The list was not made through make, so its id is matched here; other ids are searched by
    // object name among direct children only.
    if (id == 1311)
        return m_fileList;
    return findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly);
}
