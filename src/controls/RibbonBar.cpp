/*
 * Builds a ribbon bar: a tab row over a stack of pages, one page per tab. The tab row holds the
 * system button, quick access buttons, tab buttons, right-side buttons and a minimise toggle. Each
 * page holds groups, and each group lays its controls out in columns of up to three small rows, or
 * one large control per column. Every control with a non-zero id is registered with the bar. Menu
 * buttons get helper objects that open menus without a nested loop and clear a stale hover mark
 * once a popup closes. While minimised, a tab click moves the page stack into a popup, and the
 * stack returns to the bar when that popup hides.
 */
#include "controls/RibbonBar.h"

#include "controls/RibbonControls.h"
#include "controls/RibbonGallery.h"

#include <QAction>
#include <QActionEvent>
#include <QCoreApplication>
#include <QHoverEvent>
#include <QPointer>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The fourth small control in a row of additions starts a new column.
constexpr int kSmallRowsPerColumn = 3;
constexpr int kLargeIcon = 32;
constexpr int kSmallIcon = 16;
// Every group's content area has this fixed height, so group captions line up across a page.
constexpr int kPageContentHeight = 70;

// Any other style value, including ones not listed here, shows the text under the icon.
Qt::ToolButtonStyle ToolButtonStyleOf(int style)
{
    switch (style) {
    case kButtonCaption: return Qt::ToolButtonTextOnly;
    case kButtonIcon: return Qt::ToolButtonIconOnly;
    case kButtonIconCaption: return Qt::ToolButtonTextBesideIcon;
    default: return Qt::ToolButtonTextUnderIcon;
    }
}

// A large button shows its caption on two lines, split at the blank
// nearest the middle, as a narrow column of big buttons needs.
class CRibbonLargeButton : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    // The caption is wrapped again after the base handling, which may copy the action's text back
    // onto the button, so a renamed action still shows on two lines.
    void actionEvent(QActionEvent* event) override
    {
        QToolButton::actionEvent(event);
        if (event->action() == defaultAction())
            setText(WrapCaption(defaultAction()->iconText()));
    }
};

QToolButton* MakeButton(QAction* action, int style, QWidget* parent)
{
    // Only large buttons get the wrapping subclass, and AddControl looks for that class to decide
    // that a width is only a minimum.
    auto* button = style == kButtonLarge ? new CRibbonLargeButton(parent) : new QToolButton(parent);
    button->setDefaultAction(action);
    button->setToolButtonStyle(ToolButtonStyleOf(style));
    button->setAutoRaise(true);
    // Ribbon buttons take no keyboard focus, so clicking them leaves the focus where it was.
    button->setFocusPolicy(Qt::NoFocus);
    const int icon = style == kButtonLarge ? kLargeIcon : kSmallIcon;
    button->setIconSize(QSize(icon, icon));
    button->setObjectName(style == kButtonLarge ? QStringLiteral("RibbonLargeButton")
                                                : QStringLiteral("RibbonSmallButton"));
    if (style == kButtonLarge) {
        // Large buttons stretch to the height of their column, and their caption is wrapped from
        // the action's icon text.
        button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        button->setText(WrapCaption(action->iconText()));
    }
    return button;
}

// Watches a popup and takes the under-the-mouse mark off its button once it
// has closed, after the button's own handling of the click has returned.
class CHoverRelease final : public QObject {
public:
    // The helper is parented to the popup, so it is deleted along with the popup.
    CHoverRelease(QWidget* button, QWidget* popup)
        : QObject(popup)
        , m_button(button)
    {
        popup->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The release is queued so that it runs after the button has finished handling the click.
        // The captured QPointer becomes null if the button is deleted in the meantime, and Release
        // then does nothing.
        if (event->type() == QEvent::Hide)
            QMetaObject::invokeMethod(this, [button = m_button] { Release(button); }, Qt::QueuedConnection);
        // The event is never consumed, so the popup hides as usual.
        return false;
    }

private:
    static void Release(QWidget* button)
    {
        // Nothing is done when the button is gone or is no longer marked as under the mouse.
        if (!button || !button->underMouse())
            return;
        // Were the pointer back on it, its next move there marks it again.
        button->setAttribute(Qt::WA_UnderMouse, false);
        // A Leave event, plus a HoverLeave for widgets that track hover, lets the style drop its
        // hover look. The point (-1, -1) lies outside any widget.
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(button, &leave);
        if (button->testAttribute(Qt::WA_Hover)) {
            const QPointF outside(-1, -1);
            QHoverEvent hoverLeave(QEvent::HoverLeave, outside, outside, outside);
            QCoreApplication::sendEvent(button, &hoverLeave);
        }
        button->update();
    }

    QPointer<QWidget> m_button;
};

// Opens a button's menu and returns to the window's loop at once. The tool
// button's own way runs the menu in a loop of its own until it closes, and a
// conversion, which works on the window's thread between its pumps, would
// stand still all the while: the Stop button's menu would hold up the run.
class CMenuOpener final : public QObject {
public:
    // The helper is parented to the button and watches both the button and the menu. When the menu
    // is about to hide, the pressed look set for instant popups is cleared.
    CMenuOpener(QToolButton* button, QMenu* menu)
        : QObject(button)
        , m_button(button)
        , m_menu(menu)
    {
        button->installEventFilter(this);
        menu->installEventFilter(this);
        connect(menu, &QMenu::aboutToHide, this, [this] {
            if (m_button)
                m_button->setDown(false);
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only presses and double-clicks matter here; every other event passes through.
        if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick)
            return false;
        const auto* press = static_cast<QMouseEvent*>(event);
        if (watched == m_menu) {
            // A press on the button closes the open menu and must not open it again.
            if (m_button && m_menu && QRect(m_button->mapToGlobal(QPoint()), m_button->size())
                                          .contains(press->globalPosition().toPoint()))
                m_menu->setAttribute(Qt::WA_NoMouseReplay);
            return false;
        }
        // Presses on other widgets, non-left presses, presses on a disabled button and presses on
        // a split button's main part all go to the button's normal handling.
        if (watched != m_button || !m_menu || press->button() != Qt::LeftButton || !m_button->isEnabled() ||
            !OnMenuPart(press->position().toPoint()))
            return false;
        // The pressed look is set only for instant popups; a split button keeps its normal look.
        if (m_button->popupMode() == QToolButton::InstantPopup)
            m_button->setDown(true);
        // popup(), unlike exec(), returns at once, opening the menu below the button's bottom-left
        // corner. Returning true stops QToolButton from starting its own menu loop.
        m_menu->popup(m_button->mapToGlobal(QPoint(0, m_button->height())));
        return true;
    }

private:
    bool OnMenuPart(const QPoint& at) const
    {
        // For every popup mode except split, the whole button counts as the menu part; a split
        // button counts only its arrow area.
        return m_button->popupMode() != QToolButton::MenuButtonPopup || SplitButtonMenuPart(m_button).contains(at);
    }

    QPointer<QToolButton> m_button;
    QPointer<QMenu> m_menu;
};

void AttachMenu(QToolButton* button, QMenu* menu, QToolButton::ToolButtonPopupMode mode)
{
    // setMenu is still called so the button draws its arrow and keeps its popup mode, while
    // CMenuOpener takes over the actual opening.
    button->setMenu(menu);
    button->setPopupMode(mode);
    new CMenuOpener(button, menu);
    ReleaseHoverWhenClosed(button, menu);
}

} // namespace

void ReleaseHoverWhenClosed(QWidget* button, QWidget* popup)
{
    // When either the button or the popup is null, nothing is installed.
    if (button && popup)
        new CHoverRelease(button, popup);
}

QRect SplitButtonMenuPart(QToolButton* button)
{
    // The style option describes the button as a split button with a menu, so the result is the
    // arrow area whatever the button's current mode is.
    QStyleOptionToolButton option;
    option.initFrom(button);
    option.features = QStyleOptionToolButton::MenuButtonPopup | QStyleOptionToolButton::HasMenu;
    option.subControls = QStyle::SC_ToolButton | QStyle::SC_ToolButtonMenu;
    return button->style()->subControlRect(QStyle::CC_ToolButton, &option, QStyle::SC_ToolButtonMenu, button);
}

QString WrapCaption(const QString& caption)
{
    // The blank nearest the middle index wins, and on a tie the earlier blank stays because only a
    // strictly closer one replaces it. Example: "Save As File" has 12 characters and middle 6; its
    // blanks at 4 and 7 lie 2 and 1 away, so the result is "Save As\nFile".
    const qsizetype middle = caption.size() / 2;
    qsizetype best = -1;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char(' ') && (best < 0 || qAbs(i - middle) < qAbs(best - middle)))
            best = i;
    }
    // A caption with no blank stays on one line.
    if (best < 0)
        return caption;
    QString wrapped = caption;
    wrapped[best] = QLatin1Char('\n');
    return wrapped;
}

// ---------------------------------------------------------------- group

CRibbonGroup::CRibbonGroup(CRibbonBar* bar, const QString& caption, QWidget* parent)
    : QFrame(parent)
    , m_bar(bar)
    , m_caption(new QLabel(caption, this))
    , m_columns(new QHBoxLayout)
{
    setObjectName(QStringLiteral("RibbonGroup"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 2, 3, 1);
    layout->setSpacing(1);
    m_columns->setContentsMargins(0, 0, 0, 0);
    m_columns->setSpacing(2);
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("RibbonGroupContent"));
    // A fixed content height keeps the caption label at the same height in every group, whatever
    // the group holds.
    content->setFixedHeight(kPageContentHeight);
    content->setLayout(m_columns);
    layout->addWidget(content);
    m_caption->setObjectName(QStringLiteral("RibbonGroupCaption"));
    m_caption->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_caption);
}

QString CRibbonGroup::Caption() const { return m_caption->text(); }

void CRibbonGroup::AlignEditLabels()
{
    // Edit boxes stacked in one column get one caption width, so their boxes line up.
    QList<CRibbonEdit*> edits;
    // Only the current column is scanned. The widest label hint becomes every edit's label width,
    // and this runs after each edit is added, so earlier edits widen when a later label is longer.
    int width = 0;
    for (int i = 0; i < m_column->count(); ++i) {
        if (auto* edit = qobject_cast<CRibbonEdit*>(m_column->itemAt(i)->widget())) {
            edits.append(edit);
            width = std::max(width, edit->Label()->sizeHint().width());
        }
    }
    for (CRibbonEdit* edit : edits)
        edit->SetLabelWidth(width);
}

// Starting a column resets the row count. m_column always points at the column that the next small
// control fills.
QVBoxLayout* CRibbonGroup::NewColumn()
{
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    m_columns->addLayout(column);
    m_column = column;
    m_rowsInColumn = 0;
    return column;
}

void CRibbonGroup::AddControl(int id, QWidget* control, bool large, CRibbonPlacement place)
{
    control->setParent(this);
    // A positive width is a minimum for large buttons, a preferred width for edit boxes and a
    // fixed width for every other control.
    if (place.width > 0) {
        // A big button's caption must stay readable in any font: its width is a floor.
        if (dynamic_cast<CRibbonLargeButton*>(control))
            control->setMinimumWidth(place.width);
        else if (auto* edit = qobject_cast<CRibbonEdit*>(control))
            edit->SetPreferredWidth(place.width);
        else
            control->setFixedWidth(place.width);
    }
    // A separator is drawn only when some column or separator already exists, so the first control
    // in a group gets none. The separator is stored under its control and follows that control's
    // visibility through eventFilter. Clearing m_column makes the next small control start a fresh
    // column after the separator.
    if (place.groupStart && m_columns->count() > 0) {
        auto* separator = new QFrame(this);
        separator->setObjectName(QStringLiteral("RibbonSeparator"));
        separator->setFrameShape(QFrame::VLine);
        separator->setFrameShadow(QFrame::Sunken);
        m_columns->addWidget(separator);
        m_separators.insert(control, separator);
        control->installEventFilter(this);
        m_column = nullptr;
    }
    // A large control gets a column of its own with stretch 1. Clearing m_column afterwards keeps
    // small controls out of that column.
    if (large) {
        NewColumn()->addWidget(control, 1);
        m_column = nullptr;
    } else {
        // A new small column gets a trailing stretch, and a leading one too when m_centered is
        // set, so its rows sit at the top or in the middle.
        if (!m_column || m_rowsInColumn >= kSmallRowsPerColumn) {
            NewColumn();
            if (m_centered)
                m_column->addStretch(1);
            m_column->addStretch(1);
        }
        // Rows go before the trailing stretch.
        m_column->insertWidget(m_column->count() - 1, control);
        ++m_rowsInColumn;
        // Adding an edit box realigns every edit box in the current column.
        if (qobject_cast<CRibbonEdit*>(control))
            AlignEditLabels();
    }
    // Id 0 means the control is not registered.
    if (id != 0)
        m_bar->RegisterControl(id, control);
}

bool CRibbonGroup::eventFilter(QObject* watched, QEvent* event)
{
    // ShowToParent and HideToParent fire when the control itself is shown or hidden. values()
    // returns every separator recorded for that control, so they all follow it.
    if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) {
        const bool visible = event->type() == QEvent::ShowToParent;
        for (QWidget* separator : m_separators.values(watched))
            separator->setVisible(visible);
    }
    return QFrame::eventFilter(watched, event);
}

QToolButton* CRibbonGroup::AddButton(QAction* action, int style, CRibbonPlacement place)
{
    QToolButton* button = MakeButton(action, style, this);
    // The command id comes from the action's data. A missing or non-numeric value gives 0, which
    // leaves the button unregistered.
    AddControl(action->data().toInt(), button, style == kButtonLarge, place);
    return button;
}

QToolButton* CRibbonGroup::AddSplitButton(QAction* action, QMenu* menu, int style, CRibbonPlacement place)
{
    QToolButton* button = MakeButton(action, style, this);
    // In split mode the main part runs the action and the arrow opens the menu, through
    // CMenuOpener.
    AttachMenu(button, menu, QToolButton::MenuButtonPopup);
    AddControl(action->data().toInt(), button, style == kButtonLarge, place);
    return button;
}

QToolButton* CRibbonGroup::AddPopup(QAction* action, QMenu* menu, int style, CRibbonPlacement place)
{
    QToolButton* button = MakeButton(action, style, this);
    // In instant mode any left press on the button opens the menu.
    AttachMenu(button, menu, QToolButton::InstantPopup);
    AddControl(action->data().toInt(), button, style == kButtonLarge, place);
    return button;
}

QLabel* CRibbonGroup::AddLabel(int id, const QString& text, CRibbonPlacement place)
{
    auto* label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("RibbonLabel%1").arg(id));
    // Plain text format shows captions exactly as written, even when they contain markup
    // characters.
    label->setTextFormat(Qt::PlainText);
    AddControl(id, label, false, place);
    return label;
}

QProgressBar* CRibbonGroup::AddProgressBar(int id, CRibbonPlacement place)
{
    auto* bar = new QProgressBar(this);
    bar->setObjectName(QStringLiteral("RibbonProgress%1").arg(id));
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    // A thin fixed height lets the bar share a column with small rows.
    bar->setFixedHeight(14);
    AddControl(id, bar, false, place);
    return bar;
}

CRibbonEdit* CRibbonGroup::AddEdit(int id, const QString& caption, CRibbonPlacement place)
{
    auto* edit = new CRibbonEdit(id, caption, this);
    AddControl(id, edit, false, place);
    return edit;
}

QCheckBox* CRibbonGroup::AddCheckBox(QAction* action, CRibbonPlacement place)
{
    auto* box = new QCheckBox(action->text(), this);
    box->setObjectName(QStringLiteral("RibbonCheckBox"));
    // The action is made checkable so that its checked state can drive the box.
    action->setCheckable(true);
    auto sync = [box, action] {
        box->setEnabled(action->isEnabled());
        box->setChecked(action->isChecked());
        box->setText(action->text());
        box->setToolTip(action->toolTip());
        box->setVisible(action->isVisible());
    };
    sync();
    connect(action, &QAction::changed, box, sync);
    // A click toggles the box and triggers the action, which toggles its own state. The changed
    // signal then runs sync, which sets the box from the action's state.
    connect(box, &QCheckBox::clicked, action, [action] { action->trigger(); });
    AddControl(action->data().toInt(), box, false, place);
    return box;
}

QComboBox* CRibbonGroup::AddComboBox(int id, CRibbonPlacement place)
{
    auto* box = new QComboBox(this);
    box->setObjectName(QStringLiteral("RibbonComboBox%1").arg(id));
    AddControl(id, box, false, place);
    return box;
}

CRibbonGallery* CRibbonGroup::AddGallery(int id, CRibbonGalleryItems* items, QSize size, CRibbonPlacement place)
{
    auto* gallery = new CRibbonGallery(items, CRibbonGallery::Mode::Inline, this);
    gallery->setFixedSize(size);
    // A gallery counts as large, so it takes a column of its own.
    AddControl(id, gallery, true, place);
    return gallery;
}

QToolButton* CRibbonGroup::AddHyperlink(QAction* action, CRibbonPlacement place)
{
    auto* link = new CRibbonHyperlink(action, this);
    AddControl(action->data().toInt(), link, false, place);
    return link;
}

QToolButton* CRibbonGroup::AddBitmapLink(QAction* action, const QPixmap& image, CRibbonPlacement place)
{
    auto* link = new QToolButton(this);
    link->setObjectName(QStringLiteral("RibbonBitmapLink"));
    link->setDefaultAction(action);
    link->setToolButtonStyle(Qt::ToolButtonIconOnly);
    link->setIcon(QIcon(image));
    // The icon size follows the image's device-independent size, so high-density images show at
    // their logical size.
    link->setIconSize(image.deviceIndependentSize().toSize());
    link->setAutoRaise(true);
    link->setCursor(Qt::PointingHandCursor);
    link->setFocusPolicy(Qt::NoFocus);
    // A bitmap link counts as large and gets a column of its own.
    AddControl(action->data().toInt(), link, true, place);
    return link;
}

// ---------------------------------------------------------------- tab

CRibbonTab::CRibbonTab(CRibbonBar* bar, const QString& caption, int pageId)
    : QObject(bar)
    , m_bar(bar)
    , m_caption(caption)
    , m_pageId(pageId)
    , m_button(new QToolButton(bar))
    , m_page(new QWidget)
    , m_groupLayout(new QHBoxLayout(m_page))
{
    // The tab button is parented to the bar, and AddTab puts it in the tab row. The page has no
    // parent until the bar's page stack adopts it.
    m_button->setObjectName(QStringLiteral("RibbonTabButton"));
    m_button->setText(caption);
    m_button->setCheckable(true);
    m_button->setAutoRaise(true);
    m_button->setFocusPolicy(Qt::NoFocus);
    m_page->setObjectName(QStringLiteral("RibbonPage"));
    m_groupLayout->setContentsMargins(2, 2, 2, 2);
    m_groupLayout->setSpacing(2);
    // The trailing stretch keeps groups packed to the left, because AddGroup inserts each group
    // before it.
    m_groupLayout->addStretch(1);
}

CRibbonGroup* CRibbonTab::AddGroup(const QString& caption)
{
    auto* group = new CRibbonGroup(m_bar, caption, m_page);
    m_groupLayout->insertWidget(m_groupLayout->count() - 1, group);
    m_groups.append(group);
    return group;
}

void CRibbonTab::SetVisible(bool visible)
{
    // Hiding a tab hides only its button; its page stays in the stack.
    m_visible = visible;
    m_button->setVisible(visible);
}

// The enabled state is kept on the tab button alone, and SelectTab reads it from there.
void CRibbonTab::SetEnabled(bool enabled) { m_button->setEnabled(enabled); }
bool CRibbonTab::IsEnabled() const { return m_button->isEnabled(); }

// ---------------------------------------------------------------- bar

CRibbonBar::CRibbonBar(QWidget* parent)
    : QWidget(parent)
    , m_systemButton(new QToolButton(this))
    , m_appMenu(new CRibbonAppMenu(this))
    , m_tabRow(new QWidget(this))
    , m_quickAccessLayout(new QHBoxLayout)
    , m_tabLayout(new QHBoxLayout)
    , m_rightLayout(new QHBoxLayout)
    , m_minimizeButton(new QToolButton(this))
    , m_mainLayout(new QVBoxLayout(this))
    , m_pages(new QStackedWidget(this))
{
    // WA_StyledBackground lets a style sheet paint this plain QWidget's background.
    setObjectName(QStringLiteral("RibbonBar"));
    setAttribute(Qt::WA_StyledBackground);
    m_mainLayout->setContentsMargins(0, 0, 0, 0);
    m_mainLayout->setSpacing(0);

    m_tabRow->setObjectName(QStringLiteral("RibbonTabRow"));
    m_tabRow->setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(m_tabRow);
    row->setContentsMargins(2, 2, 2, 0);
    row->setSpacing(2);
    m_systemButton->setObjectName(QStringLiteral("RibbonSystemButton"));
    m_systemButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_systemButton->setFocusPolicy(Qt::NoFocus);
    // The system button opens the application menu just below itself.
    connect(m_systemButton, &QToolButton::clicked, this,
            [this] { m_appMenu->Popup(m_systemButton->mapToGlobal(QPoint(0, m_systemButton->height()))); });
    ReleaseHoverWhenClosed(m_systemButton, m_appMenu);
    row->addWidget(m_systemButton);
    m_quickAccessLayout->setSpacing(0);
    row->addLayout(m_quickAccessLayout);
    row->addSpacing(8);
    m_tabLayout->setSpacing(1);
    row->addLayout(m_tabLayout);
    // The stretch pushes the right-side buttons and the minimise toggle to the far end of the row.
    row->addStretch(1);
    row->addLayout(m_rightLayout);
    m_minimizeButton->setObjectName(QStringLiteral("RibbonMinimizeButton"));
    m_minimizeButton->setAutoRaise(true);
    m_minimizeButton->setArrowType(Qt::UpArrow);
    m_minimizeButton->setFocusPolicy(Qt::NoFocus);
    connect(m_minimizeButton, &QToolButton::clicked, this, [this] { SetMinimized(!m_minimized); });
    row->addWidget(m_minimizeButton);
    m_mainLayout->addWidget(m_tabRow);

    m_pages->setObjectName(QStringLiteral("RibbonPages"));
    m_mainLayout->addWidget(m_pages);
    // A fixed vertical policy keeps the bar at its size hint, so it gets shorter when the pages
    // are hidden.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

CRibbonBar::~CRibbonBar()
{
    // Pages may sit in the drop-down while minimised: take them home first.
    TakeBackPages();
}

void CRibbonBar::SetSystemButton(const QString& caption, const QIcon& icon, const QString& toolTip)
{
    m_systemButton->setText(caption);
    m_systemButton->setIcon(icon);
    m_systemButton->setToolTip(toolTip);
}

QToolButton* CRibbonBar::AddQuickAccessButton(QAction* action, QMenu* menu)
{
    // Quick access buttons show only their icon and are registered under their action's id.
    auto* button = MakeButton(action, kButtonIcon, m_tabRow);
    button->setObjectName(QStringLiteral("RibbonQuickAccessButton"));
    if (menu)
        AttachMenu(button, menu, QToolButton::InstantPopup);
    m_quickAccessLayout->addWidget(button);
    m_quickAccess.append(button);
    RegisterControl(action->data().toInt(), button);
    return button;
}

QToolButton* CRibbonBar::AddTabRowButton(QAction* action, QMenu* menu, int style)
{
    auto* button = MakeButton(action, style, m_tabRow);
    button->setObjectName(QStringLiteral("RibbonTabRowButton"));
    if (menu)
        AttachMenu(button, menu, QToolButton::InstantPopup);
    m_rightLayout->addWidget(button);
    RegisterControl(action->data().toInt(), button);
    return button;
}

CRibbonTab* CRibbonBar::AddTab(const QString& caption, int pageId)
{
    auto* tab = new CRibbonTab(this, caption, pageId);
    m_tabs.append(tab);
    // The tab and its page are appended together, so a tab's index in m_tabs matches its page's
    // index in the stack.
    m_tabLayout->addWidget(tab->TabButton());
    m_pages->addWidget(tab->Page());
    // The bar filters each tab button to catch double-clicks, which toggle minimising.
    tab->TabButton()->installEventFilter(this);
    connect(tab->TabButton(), &QToolButton::clicked, this, [this, tab] { OnTabClicked(tab); });
    // While no tab is selected, adding a tab tries to select index 0, which emits the change
    // signals. Otherwise only the checked marks are refreshed.
    if (m_selected < 0)
        SelectTab(0);
    else
        SyncTabButtons();
    return tab;
}

// Returns the first tab whose caption matches exactly, or null when there is none.
CRibbonTab* CRibbonBar::FindTabByCaption(const QString& caption) const
{
    for (CRibbonTab* tab : m_tabs) {
        if (tab->Caption() == caption)
            return tab;
    }
    return nullptr;
}

bool CRibbonBar::SelectTab(int index)
{
    // QList::value returns null for an index out of range, so bad indexes fail like hidden tabs.
    CRibbonTab* tab = m_tabs.value(index);
    // Every path resyncs the buttons, because a tab button is checkable and a click has already
    // toggled it. The sync puts the check back on the tab that is actually selected.
    if (!tab || !tab->IsVisible() || !tab->IsEnabled()) {
        SyncTabButtons();
        return false;
    }
    // Reselecting the current tab succeeds without emitting anything.
    if (index == m_selected) {
        SyncTabButtons();
        return true;
    }
    bool refuse = false;
    // The veto is read right after the emit, so only listeners that run during the emit can refuse
    // the change.
    emit tabChanging(tab, &refuse);
    if (refuse) {
        SyncTabButtons();
        return false;
    }
    // The index, page and marks all change before tabChanged is emitted, so listeners see the new
    // state.
    m_selected = index;
    m_pages->setCurrentWidget(tab->Page());
    SyncTabButtons();
    emit tabChanged(tab);
    return true;
}

void CRibbonBar::OnTabClicked(CRibbonTab* tab)
{
    // Only a click the bar accepts opens the page popup, and only while the bar is minimised.
    const bool selected = SelectTab(tab);
    if (selected && m_minimized)
        ShowPagePopup();
}

void CRibbonBar::SyncTabButtons()
{
    // At most one tab button stays checked, and none when m_selected matches no tab.
    for (int i = 0; i < m_tabs.size(); ++i)
        m_tabs[i]->TabButton()->setChecked(i == m_selected);
}

void CRibbonBar::SetMinimized(bool minimized)
{
    // Setting the same state is a no-op and emits nothing.
    if (minimized == m_minimized)
        return;
    m_minimized = minimized;
    // Closing the popup hides it, and its Hide event already brings the pages back. The call that
    // follows covers the case where no popup was open; it does nothing if the pages are already in
    // the bar.
    if (m_pagePopup)
        m_pagePopup->close();
    TakeBackPages();
    // updateGeometry makes the fixed-height bar shrink or grow with the page stack.
    m_pages->setVisible(!minimized);
    m_minimizeButton->setArrowType(minimized ? Qt::DownArrow : Qt::UpArrow);
    updateGeometry();
    emit minimizedChanged(minimized);
}

void CRibbonBar::ShowPagePopup()
{
    // The popup is created on first use and reused after that. The filter watches it for Hide.
    if (!m_pagePopup) {
        m_pagePopup = new QFrame(this, Qt::Popup);
        m_pagePopup->setObjectName(QStringLiteral("RibbonPagePopup"));
        auto* layout = new QVBoxLayout(m_pagePopup);
        layout->setContentsMargins(0, 0, 0, 0);
        m_pagePopup->installEventFilter(this);
    }
    // Adding the stack to the popup's layout reparents it away from the bar's layout. show() is
    // needed because the stack was hidden while minimised.
    m_pagePopup->layout()->addWidget(m_pages);
    m_pages->show();
    // The popup matches the bar's width and the pages' preferred height, and sits just below the
    // tab row.
    m_pagePopup->resize(width(), m_pages->sizeHint().height());
    m_pagePopup->move(mapToGlobal(QPoint(0, m_tabRow->height())));
    m_pagePopup->show();
}

void CRibbonBar::TakeBackPages()
{
    // When the pages are already in the bar this returns at once, so repeated calls do no harm.
    if (m_pages->parentWidget() == this)
        return;
    m_pages->setParent(this);
    // Appending puts the stack back after the tab row, where the constructor placed it.
    m_mainLayout->addWidget(m_pages);
    // The stack stays hidden when the bar is still minimised.
    m_pages->setVisible(!m_minimized);
}

bool CRibbonBar::eventFilter(QObject* watched, QEvent* event)
{
    // Any way the popup hides, whether a click outside, a key or a close, brings the pages back
    // into the bar.
    if (watched == m_pagePopup && event->type() == QEvent::Hide) {
        TakeBackPages();
    } else if (event->type() == QEvent::MouseButtonDblClick) {
        for (CRibbonTab* tab : m_tabs) {
            if (tab->TabButton() == watched) {
                SetMinimized(!m_minimized);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CRibbonBar::RegisterControl(int id, QWidget* control)
{
    // Id zero is never stored.
    if (id != 0)
        m_controls.insert(id, control);
}
