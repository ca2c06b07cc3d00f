#pragma once

// What a user gives the program, and nothing more: mouse clicks at the shown
// geometry of widgets, rows and menu entries, keys, and the answers of the
// dialogs that open while a click is being handled. Every click goes through
// the window system's path (press, release, the context menu event a right
// click makes), so menus and popups run their own event handling.

#include "support/WaitFor.h"

#include <QPoint>
#include <QString>

#include <functional>

class QAbstractButton;
class QAbstractItemView;
class QMenu;
class QModelIndex;
class QWidget;

namespace journey {

using ::WaitFor;
// Pumps events for ms.
void Pump(int ms);

// A left click at the widget's centre (or at pos, in its own coordinates).
// Fails the test when the widget is hidden or disabled, as a user could not
// click it.
bool Click(QWidget* widget, QPoint pos = QPoint(-1, -1));
bool DoubleClick(QWidget* widget, QPoint pos = QPoint(-1, -1));
// A right click: press and release, and the context menu event of the window system.
bool RightClick(QWidget* widget, QPoint pos = QPoint(-1, -1));
// A press at from, moves, and a release at to.
bool Drag(QWidget* widget, QPoint from, QPoint to);
// A press at from and the mouse moved on, button down, until the widget
// starts a drag; the drag loop of the window system (tests/support's
// CFakeDragLoop offscreen) carries it where the hand goes; then the button
// is let go.
bool StartDrag(QWidget* widget, QPoint from, QPoint way = QPoint(0, 1));
// A click on a check box's or radio button's box and text, where it takes
// the click; the centre of a wide one lies beyond its text.
bool ClickCheck(QAbstractButton* button);
void Key(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void Type(QWidget* widget, const QString& text);

// The row of a list or tree as the user sees it.
bool ClickRow(QAbstractItemView* view, const QModelIndex& index);
bool RightClickRow(QAbstractItemView* view, const QModelIndex& index);

// Clicks the entry of a shown menu whose text (without '&') is text;
// submenus are opened by clicking their entry, as a user does, and searched
// by "Parent > Child" paths.
bool ClickMenuEntry(QMenu* menu, const QString& path);

// The next top-level widget of the given kind that shows while `action`
// runs (a modal dialog, a popup menu) is handed to `handler`, which must
// close it. Returns false when none showed within ms.
bool WhileShown(const char* className, const std::function<void()>& action,
                const std::function<void(QWidget*)>& handler, int ms = 20000);
// The same for a modal dialog; one that the handler leaves open (a check
// failed half way) is closed with Esc, as a user gets out of it.
bool InDialog(const char* className, const std::function<void()>& action,
              const std::function<void(QWidget*)>& handler, int ms = 20000);
// The same for a popup menu: action opens it, handler picks an entry.
bool WithMenu(const std::function<void()>& action, const std::function<void(QMenu*)>& handler, int ms = 20000);

// The visible top-level widget of the class with the object name or title;
// null when none.
QWidget* FindWindow(const char* className, const QString& titleOrName = QString());

// Saves the widget's picture as <name>.png into $PALLENDO_JOURNEY_SHOTS when set.
void Shot(QWidget* widget, const QString& name);

} // namespace journey
