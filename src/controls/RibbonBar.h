#pragma once

#include <QFrame>
#include <QList>
#include <QMultiHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class CRibbonBar;
class CRibbonEdit;
class CRibbonGallery;
class CRibbonGalleryItems;
class QAction;
class QBoxLayout;
class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QMenu;
class QProgressBar;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

// How a button shows itself.
enum RibbonButtonStyle : int {
    kButtonCaption = 1,      // caption only
    kButtonIcon = 2,         // icon only
    kButtonIconCaption = 3,  // icon and caption beside it
    kButtonLarge = 4,        // large icon with the caption below
};

// A large button's caption on two lines, split at the blank nearest the middle.
QString WrapCaption(const QString& caption);

// The button that opens the popup (a menu or the application menu) lets go
// of its highlight when the popup closes: the popup took the mouse away
// from it without the window system telling it.
void ReleaseHoverWhenClosed(QWidget* button, QWidget* popup);

// The arrow part of a split button, where its menu opens (in the button's coordinates).
QRect SplitButtonMenuPart(QToolButton* button);

// Where a control goes in its group and how wide it is; width 0 is automatic.
struct CRibbonPlacement {
    bool groupStart = false;
    int width = 0;
};

// A captioned group of controls on a tab. Large controls take a column each;
// small ones stack three to a column; a group start puts a separator before
// its control, shown and hidden with it.
class CRibbonGroup : public QFrame {
    Q_OBJECT
public:
    CRibbonGroup(CRibbonBar* bar, const QString& caption, QWidget* parent);

    QString Caption() const;
    // Controls centred vertically in their column instead of from the top.
    void SetControlsCentered(bool centered) { m_centered = centered; }

    QToolButton* AddButton(QAction* action, int style = kButtonLarge, CRibbonPlacement place = {});
    // A button whose arrow opens the menu; the button itself runs the action.
    QToolButton* AddSplitButton(QAction* action, QMenu* menu, int style = kButtonLarge, CRibbonPlacement place = {});
    // A button that only opens its menu.
    QToolButton* AddPopup(QAction* action, QMenu* menu, int style = kButtonLarge, CRibbonPlacement place = {});
    QLabel* AddLabel(int id, const QString& text, CRibbonPlacement place = {});
    QProgressBar* AddProgressBar(int id, CRibbonPlacement place = {});
    CRibbonEdit* AddEdit(int id, const QString& caption, CRibbonPlacement place = {});
    QCheckBox* AddCheckBox(QAction* action, CRibbonPlacement place = {});
    QComboBox* AddComboBox(int id, CRibbonPlacement place = {});
    CRibbonGallery* AddGallery(int id, CRibbonGalleryItems* items, QSize size, CRibbonPlacement place = {});
    QToolButton* AddHyperlink(QAction* action, CRibbonPlacement place = {});
    QToolButton* AddBitmapLink(QAction* action, const QPixmap& image, CRibbonPlacement place = {});
    // Any widget: large takes a whole column.
    void AddControl(int id, QWidget* control, bool large, CRibbonPlacement place);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QVBoxLayout* NewColumn();
    void AlignEditLabels();

    CRibbonBar* m_bar;
    QLabel* m_caption;
    QHBoxLayout* m_columns;
    QVBoxLayout* m_column = nullptr;
    int m_rowsInColumn = 0;
    bool m_centered = false;
    QMultiHash<QObject*, QWidget*> m_separators;
};

// One tab of the ribbon with the page id it carries.
class CRibbonTab : public QObject {
    Q_OBJECT
public:
    CRibbonTab(CRibbonBar* bar, const QString& caption, int pageId);

    QString Caption() const { return m_caption; }
    int PageId() const { return m_pageId; }
    CRibbonGroup* AddGroup(const QString& caption);
    QList<CRibbonGroup*> Groups() const { return m_groups; }

    void SetVisible(bool visible);
    bool IsVisible() const { return m_visible; }
    void SetEnabled(bool enabled);
    bool IsEnabled() const;

    QToolButton* TabButton() const { return m_button; }
    QWidget* Page() const { return m_page; }

private:
    CRibbonBar* m_bar;
    QString m_caption;
    int m_pageId;
    bool m_visible = true;
    QToolButton* m_button;
    QWidget* m_page;
    QHBoxLayout* m_groupLayout;
    QList<CRibbonGroup*> m_groups;
};

// The application button's menu: commands on the left, the recent files on
// the right, and the bottom buttons.
class CRibbonAppMenu : public QFrame {
    Q_OBJECT
public:
    explicit CRibbonAppMenu(QWidget* parent = nullptr);

    // A text of its own replaces the action's caption on this menu.
    QToolButton* AddAction(QAction* action, QMenu* subMenu = nullptr, const QString& text = {});
    void AddSeparator();
    // With a menu the button opens it, and a choice in it closes this menu too.
    QToolButton* AddBottomAction(QAction* action, const QString& text = {}, QMenu* menu = nullptr);
    void SetRecentTitle(const QString& title);
    void SetRecentFiles(const QStringList& paths);
    QList<QToolButton*> RecentButtons() const { return m_recentButtons; }

    void Popup(const QPoint& globalPos);

signals:
    void aboutToShow();
    void recentFileChosen(int index);

protected:
    void showEvent(QShowEvent* event) override;
    // Down and Up walk its entries, Enter runs the one in focus, a letter runs
    // the entry it underlines, as in any menu.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ActivateEntry(QToolButton* button);
    // The keys walk the entries as they show: the commands, the recent
    // files, then the bottom buttons, whenever each was made.
    void OrderEntries();

    QVBoxLayout* m_commands;
    QVBoxLayout* m_recent;
    QHBoxLayout* m_bottom;
    QLabel* m_recentTitle;
    QList<QToolButton*> m_recentButtons;
};

// The ribbon: application button, quick-access bar, tabs with their pages,
// controls at the right end of the tab row, and minimising to the tab row.
class CRibbonBar : public QWidget {
    Q_OBJECT
public:
    explicit CRibbonBar(QWidget* parent = nullptr);
    ~CRibbonBar() override;

    // Application button.
    QToolButton* SystemButton() const { return m_systemButton; }
    CRibbonAppMenu* AppMenu() const { return m_appMenu; }
    void SetSystemButton(const QString& caption, const QIcon& icon, const QString& toolTip);

    QToolButton* AddQuickAccessButton(QAction* action, QMenu* menu = nullptr);
    QList<QToolButton*> QuickAccessButtons() const { return m_quickAccess; }
    QToolButton* AddTabRowButton(QAction* action, QMenu* menu = nullptr, int style = kButtonCaption);

    CRibbonTab* AddTab(const QString& caption, int pageId);
    int TabCount() const { return static_cast<int>(m_tabs.size()); }
    CRibbonTab* Tab(int index) const { return m_tabs.value(index); }
    CRibbonTab* FindTabByCaption(const QString& caption) const;
    int IndexOf(const CRibbonTab* tab) const { return static_cast<int>(m_tabs.indexOf(const_cast<CRibbonTab*>(tab))); }
    CRibbonTab* SelectedTab() const { return m_tabs.value(m_selected); }
    int SelectedIndex() const { return m_selected; }
    // Asks tabChanging first; false when the change was refused or the tab
    // is hidden or disabled.
    bool SelectTab(int index);
    bool SelectTab(CRibbonTab* tab) { return SelectTab(IndexOf(tab)); }

    // Minimised, only the tab row shows; a tab click drops its page down.
    void SetMinimized(bool minimized);
    bool IsMinimized() const { return m_minimized; }
    QWidget* PagePopup() const { return m_pagePopup; }

    // Controls by command id; a command may have several.
    void RegisterControl(int id, QWidget* control);
    QWidget* FindControl(int id) const { return m_controls.value(id); }
    QList<QWidget*> FindControls(int id) const { return m_controls.values(id); }

    QStackedWidget* Pages() const { return m_pages; }

signals:
    // Set *refuse to keep the current tab.
    void tabChanging(CRibbonTab* tab, bool* refuse);
    void tabChanged(CRibbonTab* tab);
    void minimizedChanged(bool minimized);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnTabClicked(CRibbonTab* tab);
    void SyncTabButtons();
    void ShowPagePopup();
    void TakeBackPages();

    QToolButton* m_systemButton;
    CRibbonAppMenu* m_appMenu;
    QWidget* m_tabRow;
    QHBoxLayout* m_quickAccessLayout;
    QHBoxLayout* m_tabLayout;
    QHBoxLayout* m_rightLayout;
    QToolButton* m_minimizeButton;
    QVBoxLayout* m_mainLayout;
    QStackedWidget* m_pages;
    QPointer<QFrame> m_pagePopup;
    QList<CRibbonTab*> m_tabs;
    QList<QToolButton*> m_quickAccess;
    QMultiHash<int, QWidget*> m_controls;
    int m_selected = -1;
    bool m_minimized = false;
};
