#include "controls/RibbonBar.h"

#include <algorithm>

#include <QAction>
#include <QBoxLayout>
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QToolButton>

namespace {

constexpr int kAppMenuIcon = 32;

} // namespace

CRibbonAppMenu::CRibbonAppMenu(QWidget* parent)
    : QFrame(parent, Qt::Popup)
    , m_commands(new QVBoxLayout)
    , m_recent(new QVBoxLayout)
    , m_bottom(new QHBoxLayout)
    , m_recentTitle(new QLabel(this))
{
    setObjectName(QStringLiteral("RibbonAppMenu"));
    setFrameShape(QFrame::Box);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* panes = new QHBoxLayout;
    m_commands->setSpacing(0);
    panes->addLayout(m_commands);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    panes->addWidget(line);
    m_recentTitle->setObjectName(QStringLiteral("RibbonRecentTitle"));
    QFont bold = m_recentTitle->font();
    bold.setBold(true);
    m_recentTitle->setFont(bold);
    m_recent->addWidget(m_recentTitle);
    m_recent->addStretch(1);
    m_recent->setSpacing(0);
    auto* recentHolder = new QWidget(this);
    recentHolder->setMinimumWidth(260);
    recentHolder->setLayout(m_recent);
    panes->addWidget(recentHolder, 1);
    layout->addLayout(panes, 1);
    m_bottom->addStretch(1);
    layout->addLayout(m_bottom);
}

namespace {

// Shows the action's state, under a caption of its own when given, and runs
// its command once the menu has closed and the click is handled: commands
// open dialogs and run their loops, which must not happen inside a popup
// that is still dealing with the click. The button carries the command id.
void BindButton(CRibbonAppMenu* menu, QToolButton* button, QAction* action, const QString& text)
{
    auto sync = [button, action, text] {
        button->setText(text.isEmpty() ? action->text() : text);
        button->setIcon(action->icon());
        button->setEnabled(action->isEnabled());
        button->setToolTip(action->toolTip());
    };
    sync();
    button->setProperty("commandId", action->data());
    QObject::connect(action, &QAction::changed, button, sync);
    QObject::connect(button, &QToolButton::clicked, menu, [menu, action = QPointer<QAction>(action)] {
        menu->close();
        QMetaObject::invokeMethod(
            menu, [action] { if (action && action->isEnabled()) action->trigger(); }, Qt::QueuedConnection);
    });
}

// Opens an entry's sub-menu beside the entry, as a menu's sub-menu opens: to
// its right, or to its left when the screen has no room there. A tool button
// on its own drops its menu below itself, over the entries that follow. The
// menu is placed as it shows, once it has its size.
class CAppMenuSubMenuPlace : public QObject {
public:
    CAppMenuSubMenuPlace(QToolButton* entry, QMenu* menu)
        : QObject(menu)
        , m_entry(entry)
    {
        menu->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && m_entry && m_entry->isVisible())
            if (auto* menu = qobject_cast<QMenu*>(watched))
                menu->move(BesideEntry(menu->size()));
        return false;
    }

private:
    QPoint BesideEntry(QSize size) const
    {
        const QRect entry(m_entry->mapToGlobal(QPoint(0, 0)), m_entry->size());
        QScreen* screen = m_entry->screen();
        const QRect room = screen ? screen->availableGeometry() : QRect(entry.topLeft(), size);
        int x = entry.right() + 1;
        if (x + size.width() - 1 > room.right() && entry.left() - size.width() >= room.left())
            x = entry.left() - size.width();
        const int y = std::max(room.top(), std::min(entry.top(), room.bottom() + 1 - size.height()));
        return {x, y};
    }

    QPointer<QToolButton> m_entry;
};

} // namespace

QToolButton* CRibbonAppMenu::AddAction(QAction* action, QMenu* subMenu, const QString& text)
{
    auto* button = new QToolButton(this);
    if (subMenu) {
        // A sub-menu button only opens its menu, and only while its command
        // may run: its rule is the entry's too.
        button->setText(text.isEmpty() ? action->text() : text);
        button->setIcon(action->icon());
        button->setProperty("commandId", action->data());
        button->setEnabled(action->isEnabled());
        QObject::connect(action, &QAction::changed, button, [button, action] { button->setEnabled(action->isEnabled()); });
    } else {
        BindButton(this, button, action, text);
    }
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIconSize(QSize(kAppMenuIcon, kAppMenuIcon));
    button->setAutoRaise(true);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setObjectName(QStringLiteral("RibbonAppMenuItem"));
    if (subMenu) {
        button->setMenu(subMenu);
        button->setPopupMode(QToolButton::InstantPopup);
        new CAppMenuSubMenuPlace(button, subMenu);
        ReleaseHoverWhenClosed(button, subMenu);
        // The sub-menu's command runs inside its own loop; the menu goes with it.
        connect(subMenu, &QMenu::triggered, this, &QWidget::close);
    }
    m_commands->addWidget(button);
    return button;
}

void CRibbonAppMenu::AddSeparator()
{
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    m_commands->addWidget(line);
}

QToolButton* CRibbonAppMenu::AddBottomAction(QAction* action, const QString& text, QMenu* menu)
{
    auto* button = new QToolButton(this);
    if (menu) {
        button->setText(text.isEmpty() ? action->text() : text);
        button->setIcon(action->icon());
        button->setProperty("commandId", action->data());
        QObject::connect(action, &QAction::changed, button, [button, action] { button->setEnabled(action->isEnabled()); });
        button->setMenu(menu);
        button->setPopupMode(QToolButton::InstantPopup);
        ReleaseHoverWhenClosed(button, menu);
        connect(menu, &QMenu::triggered, this, &QWidget::close);
    } else {
        BindButton(this, button, action, text);
    }
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setObjectName(QStringLiteral("RibbonAppMenuBottom"));
    m_bottom->addWidget(button);
    return button;
}

void CRibbonAppMenu::SetRecentTitle(const QString& title) { m_recentTitle->setText(title); }

void CRibbonAppMenu::SetRecentFiles(const QStringList& paths)
{
    qDeleteAll(m_recentButtons);
    m_recentButtons.clear();
    for (int i = 0; i < paths.size(); ++i) {
        auto* button = new QToolButton(this);
        // Numbered like the class library's list; an ampersand in a name is no mnemonic.
        QString name = QFileInfo(paths[i]).fileName();
        name.replace(QLatin1Char('&'), QStringLiteral("&&"));
        button->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(name));
        button->setToolTip(paths[i].toHtmlEscaped());
        button->setAutoRaise(true);
        button->setObjectName(QStringLiteral("RibbonRecentFile"));
        connect(button, &QToolButton::clicked, this, [this, i] {
            close();
            QMetaObject::invokeMethod(this, [this, i] { emit recentFileChosen(i); }, Qt::QueuedConnection);
        });
        button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        m_recent->insertWidget(m_recent->count() - 1, button, 0, Qt::AlignLeft);
        m_recentButtons.append(button);
    }
}

void CRibbonAppMenu::Popup(const QPoint& globalPos)
{
    emit aboutToShow();
    adjustSize();
    move(globalPos);
    show();
}

void CRibbonAppMenu::OrderEntries()
{
    QList<QWidget*> order;
    for (QBoxLayout* column : std::initializer_list<QBoxLayout*>{m_commands, m_recent, m_bottom})
        for (int i = 0; i < column->count(); ++i)
            if (auto* button = qobject_cast<QToolButton*>(column->itemAt(i)->widget()))
                order << button;
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void CRibbonAppMenu::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    OrderEntries();
    // The keys go to the menu, not to the entry that had the focus when it
    // last closed; no entry is marked until a key asks for one.
    setFocus(Qt::PopupFocusReason);
}

void CRibbonAppMenu::ActivateEntry(QToolButton* button)
{
    if (!button->isEnabled())
        return;
    if (button->menu())
        button->showMenu();
    else
        button->click();
}

void CRibbonAppMenu::keyPressEvent(QKeyEvent* event)
{
    auto* focused = qobject_cast<QToolButton*>(focusWidget());
    if (focused && !isAncestorOf(focused))
        focused = nullptr;
    switch (event->key()) {
    case Qt::Key_Down:
    case Qt::Key_Up:
        // The entries themselves move the focus on once one holds it.
        if (!focused)
            focusNextPrevChild(event->key() == Qt::Key_Down);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (focused)
            ActivateEntry(focused);
        return;
    case Qt::Key_Right:
        if (focused && focused->menu())
            ActivateEntry(focused);
        return;
    default:
        break;
    }
    if (!(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) && !event->text().isEmpty()) {
        // Without Alt, as a menu takes its underlined letters.
        const int typed = event->text().at(0).toUpper().unicode();
        for (QToolButton* button : findChildren<QToolButton*>()) {
            const QKeySequence mnemonic = QKeySequence::mnemonic(button->text());
            if (button->isVisible() && button->isEnabled() && !mnemonic.isEmpty() && mnemonic[0].key() == typed) {
                button->setFocus(Qt::ShortcutFocusReason);
                ActivateEntry(button);
                return;
            }
        }
    }
    QFrame::keyPressEvent(event);
}
