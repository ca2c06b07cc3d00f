/*
 * Turns test steps into the input a user gives. Each pointer helper checks that the widget is
 * shown and enabled, maps its point into the native window through global coordinates, and sends
 * QTest mouse events to that window, so the input goes the window system's way rather than
 * straight to the widget. Keys and typed text go to the widget's top-level window the same way.
 * The menu and dialog helpers watch the top-level widgets for one that newly shows while an action
 * runs, and hand it to a callback, so a test can answer a modal dialog whose exec still blocks the
 * action. Failures are recorded with ADD_FAILURE and a false return, so a journey goes on and
 * reports each step it could not make.
 */
#include "journeys/UserInput.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QPointer>
#include <QRadioButton>
#include <QSet>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

namespace journey {
namespace {

// The widget's native window and the point in it; null when the widget is
// not on screen as a user would need it.
QWindow* WindowAt(QWidget* widget, QPoint& pos)
{
    // A hidden or disabled widget fails here rather than later in QTest, so the failure names the
    // widget a user could not reach.
    if (!widget || !widget->isVisible()) {
        ADD_FAILURE() << "not shown: " << (widget ? widget->metaObject()->className() : "null");
        return nullptr;
    }
    if (!widget->isEnabled()) {
        ADD_FAILURE() << "disabled: " << widget->metaObject()->className() << " "
                      << widget->objectName().toStdString();
        return nullptr;
    }
    // (-1, -1) is the default of the public helpers and stands for the widget's centre.
    if (pos == QPoint(-1, -1))
        pos = widget->rect().center();
    QWidget* top = widget->window();
    QWindow* window = top->windowHandle();
    if (!window) {
        ADD_FAILURE() << "no window for " << widget->metaObject()->className();
        return nullptr;
    }
    // QTest's window functions take window coordinates, and going through global ones covers a
    // child at any depth: a button at (10, 20) in its top level, clicked at (5, 5), lands at (15,
    // 25).
    pos = window->mapFromGlobal(widget->mapToGlobal(pos));
    return window;
}

// Menu text as ClickMenuEntry compares it: the mnemonic '&' is removed and the shortcut after a
// tab is cut off, so "&Open", a tab and "Ctrl+O" read as "Open".
QString Plain(QString text)
{
    text.remove(QLatin1Char('&'));
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    return tab >= 0 ? text.left(tab) : text;
}

// A snapshot of the top levels already up, so that WhileShown takes only a widget that shows after
// it started.
QSet<QWidget*> VisibleTopLevels()
{
    QSet<QWidget*> shown;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible())
            shown.insert(widget);
    return shown;
}

} // namespace

void Pump(int ms)
{
    // The condition never holds, so the wait lasts its whole ms.
    WaitFor([] { return false; }, ms);
}

bool Click(QWidget* widget, QPoint pos)
{
    QPointer<QWidget> guard(widget);
    QWindow* window = WindowAt(widget, pos);
    if (!window)
        return false;
    // The move comes first so the widget gets hover and enter events, as a real pointer reaches
    // the spot before it presses.
    QTest::mouseMove(window, pos);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, pos);
    return true;
}

bool DoubleClick(QWidget* widget, QPoint pos)
{
    QWindow* window = WindowAt(widget, pos);
    if (!window)
        return false;
    QTest::mouseMove(window, pos);
    QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, pos);
    return true;
}

bool RightClick(QWidget* widget, QPoint pos)
{
    QWindow* window = WindowAt(widget, pos);
    if (!window)
        return false;
    QTest::mouseMove(window, pos);
    // The window system's own order: the context menu comes with the press,
    // and the button is let go while the menu is up. Let go only after the
    // press returned, the button would still be down in whatever the menu's
    // entry opened, and that window would take no clicks.
    QPointer<QWindow> target(window);
    // Captured by reference: the timer lambda sets it from inside whatever event loop the press
    // starts, and the wait below reads it.
    bool released = false;
    // A zero timer runs at the next pass of any event loop, which is the menu's own loop when the
    // press opens one with exec; otherwise it runs in the wait below.
    QTimer::singleShot(0, [&] {
        // The press may have closed or deleted the window by then; the QPointer turns null and the
        // release is skipped.
        if (target)
            QTest::mouseRelease(target, Qt::RightButton, Qt::NoModifier, pos);
        released = true;
    });
    QTest::mousePress(window, Qt::RightButton, Qt::NoModifier, pos);
    return WaitFor([&] { return released; }, 5000);
}

bool Drag(QWidget* widget, QPoint from, QPoint to)
{
    // WindowAt rewrites its point in place, so a copy keeps from in widget coordinates.
    QPoint start = from;
    QWindow* window = WindowAt(widget, start);
    if (!window)
        return false;
    // offset turns widget coordinates into window coordinates for the steps below; with (5, 5)
    // landing at (15, 25) it is (10, 20).
    const QPoint offset = start - from;
    QTest::mouseMove(window, start);
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, start);
    constexpr int kSteps = 8;
    for (int i = 1; i <= kSteps; ++i) {
        // Eight even steps, e.g. from (0, 0) to (80, 0) by 10 each, so widgets that track motion
        // see a gradual drag.
        const QPoint step = from + (to - from) * i / kSteps + offset;
        QTest::mouseMove(window, step);
    }
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, to + offset);
    return true;
}

bool StartDrag(QWidget* widget, QPoint from, QPoint way)
{
    QPoint start = from;
    QWindow* window = WindowAt(widget, start);
    if (!window)
        return false;
    QTest::mouseMove(window, start);
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, start);
    // Past the start distance of a drag, a little at a time, the way given.
    const int step = QApplication::startDragDistance() / 2 + 1;
    for (int i = 1; i <= 3; ++i)
        QTest::mouseMove(window, start + way * step * i);
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, start + way * step * 3);
    return true;
}

bool ClickCheck(QAbstractButton* button)
{
    if (!button)
        return false;
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    // The style's click rect covers the indicator and its label; a radio button has its own
    // sub-element for it.
    const QStyle::SubElement element =
        qobject_cast<QRadioButton*>(button) ? QStyle::SE_RadioButtonClickRect : QStyle::SE_CheckBoxClickRect;
    const QRect area = button->style()->subElementRect(element, &option, button);
    // An empty rect falls back to the widget's centre.
    return Click(button, area.isEmpty() ? QPoint(-1, -1) : area.center());
}

void Key(QWidget* widget, int key, Qt::KeyboardModifiers modifiers)
{
    // Keys go to the top-level window, and Qt routes them on to the focus widget there, not
    // necessarily to widget itself.
    QWindow* window = widget && widget->window() ? widget->window()->windowHandle() : nullptr;
    if (!window) {
        ADD_FAILURE() << "no window for keys";
        return;
    }
    // The text the keyboard gives with the key; keys of no character (media
    // keys, Pause, the arrows) give none.
    QString text;
    // Key_Space to Key_AsciiTilde are the printable ASCII codes, and Qt's letter keys are the
    // upper-case codes, so Key_A without Shift types "a" and with Shift "A".
    if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde)
        text = (modifiers & Qt::ShiftModifier) ? QString(QChar(key)) : QString(QChar(key)).toLower();
    QTest::sendKeyEvent(QTest::Click, window, static_cast<Qt::Key>(key), text, modifiers);
}

void Type(QWidget* widget, const QString& text)
{
    QWindow* window = widget && widget->window() ? widget->window()->windowHandle() : nullptr;
    if (!window) {
        ADD_FAILURE() << "no window for keys";
        return;
    }
    for (const QChar c : text) {
        // Key_unknown with the character as text lets any character, beyond ASCII too, be typed
        // without a key code.
        QTest::sendKeyEvent(QTest::Press, window, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, window, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    // One pass of events, so the text is in place when Type returns.
    QCoreApplication::processEvents();
}

bool ClickRow(QAbstractItemView* view, const QModelIndex& index)
{
    if (!view || !index.isValid())
        return false;
    // visualRect is in viewport coordinates and points at the row only after it has been scrolled
    // into view, so the click goes to the viewport.
    view->scrollTo(index);
    return Click(view->viewport(), view->visualRect(index).center());
}

bool RightClickRow(QAbstractItemView* view, const QModelIndex& index)
{
    if (!view || !index.isValid())
        return false;
    view->scrollTo(index);
    return RightClick(view->viewport(), view->visualRect(index).center());
}

bool ClickMenuEntry(QMenu* menu, const QString& path)
{
    // "File > Export > PDF" gives three levels; each one but the last opens a submenu.
    const QStringList parts = path.split(QStringLiteral(" > "));
    QMenu* current = menu;
    for (int i = 0; i < parts.size(); ++i) {
        // Each level waits up to 5 s to show, since a submenu opens only once the click on its
        // entry has been handled.
        if (!current || !WaitFor([&] { return current->isVisible(); }, 5000)) {
            ADD_FAILURE() << "menu not shown for " << path.toStdString();
            return false;
        }
        QAction* found = nullptr;
        // When two visible entries have the same text, the later one is taken.
        for (QAction* action : current->actions())
            if (!action->isSeparator() && action->isVisible() && Plain(action->text()) == parts[i])
                found = action;
        if (!found) {
            QStringList texts;
            for (QAction* action : current->actions())
                texts << Plain(action->text());
            ADD_FAILURE() << "no entry \"" << parts[i].toStdString() << "\" in: " << texts.join(", ").toStdString();
            return false;
        }
        const QPoint pos = current->actionGeometry(found).center();
        if (i + 1 < parts.size()) {
            QMenu* sub = found->menu();
            // Hover first, as a user does, then the click that opens the submenu; an entry without
            // a submenu leaves current null, and the next level fails.
            QTest::mouseMove(current->windowHandle(), current->windowHandle()->mapFromGlobal(current->mapToGlobal(pos)));
            Click(current, pos);
            current = sub;
            continue;
        }
        // Only the last entry is checked for being enabled; a disabled parent shows up as its
        // submenu not showing.
        if (!found->isEnabled()) {
            ADD_FAILURE() << "entry disabled: " << path.toStdString();
            return false;
        }
        return Click(current, pos);
    }
    return false;
}

bool WhileShown(const char* className, const std::function<void()>& action,
                const std::function<void(QWidget*)>& handler, int ms)
{
    const QSet<QWidget*> before = VisibleTopLevels();
    bool handled = false;
    // A 20 ms poll catches the widget even while action blocks in a modal exec, because the timer
    // fires in that nested loop.
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (!widget->isVisible() || before.contains(widget) || !widget->inherits(className))
                continue;
            // Stopped before the handler runs, so a handler that pumps events does not have the
            // poll find the same widget again.
            poll.stop();
            // Pump may let the widget be deleted; the QPointer then keeps the handler from
            // running, though the widget still counts as handled.
            QPointer<QWidget> shown(widget);
            // Let it finish showing, as a user's eye would.
            Pump(50);
            if (shown)
                handler(shown);
            handled = true;
            return;
        }
    });
    poll.start();
    action();
    // When action returned with the widget already handled, there is nothing to wait for;
    // otherwise a widget that shows later is waited for up to ms.
    if (!handled)
        WaitFor([&] { return handled; }, ms);
    // Stops the poll on timeout, so it cannot fire during later steps of the test.
    poll.stop();
    if (!handled)
        ADD_FAILURE() << "no " << className << " showed";
    return handled;
}

bool InDialog(const char* className, const std::function<void()>& action,
              const std::function<void(QWidget*)>& handler, int ms)
{
    return WhileShown(
        className, action,
        [&](QWidget* shown) {
            // Guarded because closing the dialog in the handler may delete it.
            QPointer<QWidget> dialog(shown);
            handler(shown);
            if (dialog && dialog->isVisible()) {
                ADD_FAILURE() << className << " left open";
                // Esc goes to the dialog's window, where a dialog takes it as reject.
                Key(dialog, Qt::Key_Escape);
            }
        },
        ms);
}

bool WithMenu(const std::function<void()>& action, const std::function<void(QMenu*)>& handler, int ms)
{
    return WhileShown(
        "QMenu", action, [&](QWidget* widget) { handler(static_cast<QMenu*>(widget)); }, ms);
}

QWidget* FindWindow(const char* className, const QString& titleOrName)
{
    // The first match in topLevelWidgets order wins; an empty titleOrName matches any visible
    // widget of the class.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible() || !widget->inherits(className))
            continue;
        if (titleOrName.isEmpty() || widget->windowTitle() == titleOrName || widget->objectName() == titleOrName)
            return widget;
    }
    return nullptr;
}

void Shot(QWidget* widget, const QString& name)
{
    const QString folder = qEnvironmentVariable("PALLENDO_JOURNEY_SHOTS");
    // When the variable is unset or the widget is null, nothing is saved, so ordinary runs make no
    // pictures.
    if (folder.isEmpty() || !widget)
        return;
    QDir().mkpath(folder);
    widget->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace journey
