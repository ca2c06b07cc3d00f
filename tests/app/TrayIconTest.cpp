/*
 * Tests the tray controller against a fake tray icon: when minimising hides the window into the
 * tray, and when the icon is created and shown. It also covers how the option is switched and
 * saved, and how the window comes back under modal runs, nested dialogs and message boxes. The
 * fixture installs a factory that builds a CFakeTrayIcon, whose tray availability the test sets
 * beforehand. The factory hands the unique_ptr over and keeps a raw pointer for checks. Help, link
 * and updater tests at the end use fake folders, a fake URL opener and a replaceable process
 * starter.
 */
#include "support/FakeMessageBox.h"
#include "support/Fakes.h"

#include "app/HelpFile.h"
#include "app/RibbonBuilder.h"
#include "app/TrayIcon.h"
#include "framework/ProductApp.h"
#include "support/CountingApp.h"
#include "support/OwnProgramFolder.h"
#include "support/WaitFor.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QShortcut>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A tray that exists or not, as the desktop decides.
class CFakeTrayIcon final : public ITrayIcon {
public:
    // available stands for whether the desktop has a tray; it decides whether Create gets a
    // window.
    explicit CFakeTrayIcon(bool available) : m_available(available) {}
    // Counts every call and keeps the tooltip and menu it is given. It returns false when no tray
    // is available, so the controller sees a failed create.
    bool Create(const QString& toolTip, const QIcon&, QMenu* menu) override
    {
        ++m_creates;
        m_toolTip = toolTip;
        m_menu = menu;
        m_window = m_available;
        return m_window;
    }
    bool HasWindow() const override { return m_window; }
    // Needs both a created window and a desktop tray, so before Create it reports none.
    bool IsTrayAvailable() const override { return m_window && m_available; }
    // An icon whose create failed can never become shown.
    void Show() override { m_shown = m_window; }
    void Hide() override { m_shown = false; }
    bool IsShown() const override { return m_shown; }
    void SetToolTip(const QString& text) override { m_toolTip = text; }

    bool m_available;
    bool m_window = false;
    bool m_shown = false;
    int m_creates = 0;
    QString m_toolTip;
    QMenu* m_menu = nullptr;
};

struct TrayFixture : ::testing::Test {
    QTemporaryDir root;
    CFakeFolders folders{root.path()};
    // Built after the fake folders, so its log and settings land under root.
    CCountingApp app{QStringLiteral("Pallendo")};
    QDialog window;
    QMenu menu;
    // Read by the factory at each creation, so tests set it before Make.
    bool available = true;
    CFakeTrayIcon* icon = nullptr;
    std::unique_ptr<CTrayController> tray;

    // The factory hook is installed before the controller is constructed, since the controller
    // gets its icon through it. Passing false lets a test run the window as the program's main
    // dialog itself.
    void Make(bool show = true)
    {
        SetTrayIconFactory([this] {
            auto made = std::make_unique<CFakeTrayIcon>(available);
            icon = made.get();
            return made;
        });
        tray = std::make_unique<CTrayController>(&window, &menu);
        if (show)
            window.show();
    }
    void TearDown() override
    {
        // The controller is destroyed while the fake it was given still exists. Then the hook is
        // reset, so later tests get the default factory.
        tray.reset();
        SetTrayIconFactory({});
    }
    QString Log() const
    {
        // The log sits under LocalData of the fake folders and is named after the app; a missing
        // file reads as empty.
        QFile file(root.filePath(QStringLiteral("LocalData/Pallendo.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    void Minimise()
    {
        window.showMinimized();
        // The minimise is acted on from the event queue, so events are processed before any check.
        QApplication::processEvents();
    }
};

TEST_F(TrayFixture, WithTheOptionOffMinimiseStaysInTheTaskBar)
{
    Make();
    Minimise();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(tray->IsInTray());
    // icon is dereferenced here, so the controller has already got the fake from the factory; only
    // Create, the adding of the icon, is put off.
    EXPECT_EQ(icon->m_creates, 0) << "the icon is added only when first needed";
}

TEST_F(TrayFixture, SwitchingTheOptionOnAddsTheIconAndMinimiseHidesToIt)
{
    Make();
    // Turns the option on, saves once, and creates and shows the icon at once rather than at the
    // next minimise.
    tray->OnMinimizeToTrayOption();
    EXPECT_EQ(app.Settings().MinimizeToTray, 1);
    EXPECT_EQ(app.m_saves, 1);
    EXPECT_EQ(icon->m_creates, 1);
    EXPECT_TRUE(icon->IsShown());
    EXPECT_EQ(icon->m_toolTip, QStringLiteral("Orvo Pallendo"));
    EXPECT_EQ(icon->m_menu, &menu);
    // The log line records Create's result, 1 for success.
    EXPECT_TRUE(Log().contains(QStringLiteral("Creating TrayIcon: 1\n")));

    Minimise();
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(tray->IsInTray());

    // The icon's default action brings the window back.
    icon->onActivated();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMinimized());
    EXPECT_FALSE(tray->IsInTray());

    // Switching off hides the icon but keeps it. No second Create happens, and the save count
    // rises to 2.
    tray->OnMinimizeToTrayOption();
    EXPECT_EQ(app.Settings().MinimizeToTray, 0);
    EXPECT_FALSE(icon->IsShown());
    EXPECT_EQ(icon->m_creates, 1);
    EXPECT_EQ(app.m_saves, 2);
}

TEST_F(TrayFixture, WithoutADesktopTrayTheWindowIsNeverHidden)
{
    // The fake's Create will fail, so the controller logs 0 and must keep the window in view
    // whatever the setting says.
    available = false;
    app.Settings().MinimizeToTray = 1;
    Make();
    tray->StartUp();
    EXPECT_TRUE(Log().contains(QStringLiteral("Creating TrayIcon: 0\n")));
    Minimise();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(tray->IsInTray());
    // Even the explicit tray command leaves the window in view when there is no tray to come back
    // from.
    tray->OnTrayMinimizeRestore();
    QApplication::processEvents();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(tray->IsInTray());
}

// The window hides in the tray while the program's modal run goes on: only
// the window's own end ends the run, after a restore or straight from the tray.
TEST_F(TrayFixture, TheMainWindowsRunOutlivesItsStayInTheTray)
{
    app.Settings().MinimizeToTray = 1;
    Make(false);
    tray->StartUp();
    // RunMainDialog runs the window registered here. The guard unregisters it even if an assertion
    // ends the test early.
    app.SetMainWindowObject(&window);
    auto release = qScopeGuard([this] { app.SetMainWindowObject(nullptr); });
    for (bool endInTheTray : {false, true}) {
        SCOPED_TRACE(endInTheTray ? "ended in the tray" : "restored, then ended");
        // The end comes only after the run has had many turns to end on its own.
        int turns = 0;
        bool reachedTheEnd = false;
        // Requeues itself while the window is still shown, or until 20 turns pass with it hidden.
        // The ++turns runs only once hidden, thanks to the short circuit. A run that ended early
        // would leave reachedTheEnd false.
        std::function<void()> end = [&] {
            if (!window.isHidden() || ++turns < 20) {
                QTimer::singleShot(0, &window, end);
                return;
            }
            reachedTheEnd = true;
            if (!endInTheTray) {
                // In the first round the window is restored before it ends; in the second it ends
                // straight from the tray.
                icon->onActivated();
                EXPECT_TRUE(window.isVisible());
            }
            window.done(7);
        };
        // Queued before RunMainDialog, so it runs inside the modal loop: minimising sends the
        // window to the tray, then the end starts polling.
        QTimer::singleShot(0, &window, [&] {
            window.showMinimized();
            QTimer::singleShot(0, &window, end);
        });
        int result = 0;
        // The run returns 1 and hands back the code given to done, 7.
        EXPECT_EQ(app.RunMainDialog(result), 1);
        EXPECT_TRUE(reachedTheEnd) << "the run ended while the window was in the tray";
        EXPECT_EQ(result, 7);
        EXPECT_EQ(tray->IsInTray(), endInTheTray);
        // After the round that ended in the tray, the window is restored, so the test does not
        // finish with it hidden.
        if (tray->IsInTray())
            icon->onActivated();
    }
}

// The window run as the program's main window, hidden and shown again while
// dialogs stand over it, one opened from the other (whatever hid it: the
// tray, a tray that went, a later start): it still takes no click until the
// last of them is closed.
TEST_F(TrayFixture, TheWindowShownAgainTakesNoInputUntilItsDialogsAreClosed)
{
    Make(false);
    app.SetMainWindowObject(&window);
    auto release = qScopeGuard([this] { app.SetMainWindowObject(nullptr); });
    // Owned by the window through its parent and placed at a fixed spot, so click can aim at its
    // centre.
    auto* button = new QPushButton(QStringLiteral("Edit profile"), &window);
    button->setGeometry(10, 10, 100, 30);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    // Clicks through the window's QWindow rather than the button, so modal blocking applies as it
    // would to a real click.
    const auto click = [&] {
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, button->geometry().center());
        QApplication::processEvents();
    };
    int clicksUnderDialogs = -1;
    // Each singleShot fires inside the event loop of the exec that follows it. This nests three
    // modal dialogs: editor over the window, settings over the editor, and the warning over
    // settings.
    QTimer::singleShot(0, &window, [&] {
        QDialog editor(&window);
        QTimer::singleShot(0, &editor, [&] {
            QDialog settings(&editor);
            QTimer::singleShot(0, &settings, [&] {
                QMessageBox warning(QMessageBox::Warning, QString(), QStringLiteral("Some settings do not fit."),
                                    QMessageBox::Ok, &settings);
                QTimer::singleShot(0, &warning, [&] {
                    // Hides and reshows the window while all three are open; the click that
                    // follows must still be blocked.
                    window.hide();
                    QApplication::processEvents();
                    window.show();
                    QApplication::processEvents();
                    click();
                    clicksUnderDialogs = clicks;
                    // Accepting the warning unwinds the nested execs in turn, each then accepting
                    // the dialog below it.
                    warning.accept();
                });
                warning.exec();
                settings.accept();
            });
            settings.exec();
            editor.accept();
        });
        editor.exec();
        // Only after the editor's exec returns are all dialogs closed, so this click must count.
        click();
        window.done(0);
    });
    int result = 0;
    EXPECT_EQ(app.RunMainDialog(result), 1);
    EXPECT_EQ(clicksUnderDialogs, 0) << "the window took a click under its dialogs";
    EXPECT_EQ(clicks, 1) << "the window took no click once they were closed";
}

// Back from the tray the window is as it was: maximised or normal, whether it
// went by the title bar's minimise or by the tray menu.
TEST_F(TrayFixture, TheWindowComesBackAsItWentIntoTheTray)
{
    app.Settings().MinimizeToTray = 1;
    Make();
    tray->StartUp();
    for (bool maximised : {true, false}) {
        for (bool byMenu : {false, true}) {
            SCOPED_TRACE(std::string(maximised ? "maximised" : "normal") + (byMenu ? ", tray menu" : ", minimise"));
            // Each case starts maximised or normal, confirmed once events settle.
            if (maximised)
                window.showMaximized();
            else
                window.showNormal();
            QApplication::processEvents();
            ASSERT_EQ(window.isMaximized(), maximised);
            // Two ways in, the tray command or the title bar's minimise; both must end hidden in
            // the tray.
            if (byMenu)
                tray->OnTrayMinimizeRestore();
            else
                window.showMinimized();
            QApplication::processEvents();
            ASSERT_TRUE(tray->IsInTray());
            ASSERT_TRUE(window.isHidden());
            // The icon's action must bring the window back in its earlier state, not minimised.
            icon->onActivated();
            QApplication::processEvents();
            EXPECT_TRUE(window.isVisible());
            EXPECT_FALSE(window.isMinimized());
            EXPECT_EQ(window.isMaximized(), maximised);
        }
    }
}

TEST_F(TrayFixture, TrayMenuTogglesEvenWithTheOptionOff)
{
    Make();
    tray->OnMinimizeToTrayOption(); // adds the icon
    tray->OnMinimizeToTrayOption(); // option off again, icon hidden
    ASSERT_EQ(app.Settings().MinimizeToTray, 0);
    // With the option off, the command still hides the window and shows the icon, so the way back
    // exists.
    tray->OnTrayMinimizeRestore();
    QApplication::processEvents();
    EXPECT_TRUE(tray->IsInTray());
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(icon->IsShown()) << "the way back stays reachable";
    // A second call restores the window and hides the icon again, since the option is off.
    tray->OnTrayMinimizeRestore();
    EXPECT_FALSE(tray->IsInTray());
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(icon->IsShown());
}

// A message of the window in the tray, or of no window, brings the window
// back before it shows; one of another window in view leaves it in the tray.
TEST_F(TrayFixture, AMessageBringsTheWindowBackUnlessAnotherWindowInViewHoldsIt)
{
    app.Settings().MinimizeToTray = 1;
    Make();
    tray->StartUp();
    // A child of the window, so a box parented to it belongs to the main window.
    auto* page = new QLabel(&window);
    QDialog other;
    // A separate top-level window in view, for the case where the box belongs elsewhere.
    other.show();
    CFakeMessageBox boxes;
    bool shownWithTheMessage = false;
    // Records whether the main window was visible when the box is asked for, and answers OK
    // without showing a box.
    boxes.m_responder = [&](const MessageBoxRequest&) {
        shownWithTheMessage = window.isVisible();
        return MessageBoxAnswer{IDOK, false};
    };
    const struct {
        const char* owner;
        QWidget* parent;
        bool back;
    } cases[] = {{"a page of the window", page, true}, {"no window", nullptr, true}, {"another window", &other, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.owner);
        Minimise();
        ASSERT_TRUE(tray->IsInTray());
        ShowMessageBox(QString(), QStringLiteral("Conversion is completed!"), QString(), kMbOk, c.parent);
        EXPECT_EQ(shownWithTheMessage, c.back);
        EXPECT_EQ(tray->IsInTray(), !c.back);
        // Restores the window after the other-window case, so each case starts from a shown
        // window.
        if (tray->IsInTray())
            icon->onActivated();
        QApplication::processEvents();
    }
}

// A dialog open over the window (any modal one, not only a message box)
// keeps the minimised window in the task bar until it is answered, then the
// window goes into the tray; one that opens while the window is in the tray
// brings the window back, and the icon's action brings the window to it.
TEST_F(TrayFixture, ADialogOverTheWindowKeepsItWithinReach)
{
    app.Settings().MinimizeToTray = 1;
    Make();
    tray->StartUp();
    QDialog question(&window);
    // Shown without exec, so the test keeps control while the modal dialog is open.
    question.setModal(true);
    question.show();
    QApplication::processEvents();
    // With the question open, minimising keeps the window in the task bar instead of hiding it.
    Minimise();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(tray->IsInTray());
    // The icon's action must bring the window up to its question rather than hide it.
    icon->onActivated();
    QApplication::processEvents();
    EXPECT_FALSE(window.isMinimized()) << "the icon hid the window from its question";
    Minimise();
    // Once the question is answered, the window minimised meanwhile goes into the tray. The hiding
    // may come later, so WaitFor polls for up to 5000 ms.
    question.accept();
    QApplication::processEvents();
    EXPECT_TRUE(tray->IsInTray()) << "not into the tray once answered";
    EXPECT_TRUE(WaitFor([&] { return window.isHidden(); }, 5000));

    // Showing the dialog again while the window is in the tray brings the window back.
    question.show();
    QApplication::processEvents();
    EXPECT_FALSE(tray->IsInTray());
    EXPECT_TRUE(window.isVisible());
    question.accept();
}

TEST_F(TrayFixture, StartUpAddsAndShowsTheIconWhenTheSettingAsks)
{
    app.Settings().MinimizeToTray = 1;
    Make();
    tray->StartUp();
    EXPECT_EQ(icon->m_creates, 1);
    EXPECT_TRUE(icon->IsShown());
    // StartUp acts on the setting without saving it.
    EXPECT_EQ(app.m_saves, 0);
}

TEST(HelpFile, F1OpensTheHelpFileOnlyWhenItIsThere)
{
    QTemporaryDir root;
    CFakeFolders folders{root.path()};
    CFakeUrlOpener opener;
    CCountingApp app{QStringLiteral("Pallendo")};
    COwnProgramFolder program(app);
    // Before the help file is in the program folder, F1 handling opens nothing.
    EXPECT_FALSE(OpenHelpFile());
    EXPECT_TRUE(opener.m_opened.isEmpty());

    // Put places the named file in the program folder and returns its path.
    const QString help = program.Put(QStringLiteral("Tessaro.chm"));
    ASSERT_FALSE(help.isEmpty());
    QDialog window;
    InstallHelpKey(&window);
    // The shortcut is found by its object name and must use the platform's help key sequence.
    auto* key = window.findChild<QShortcut*>(QStringLiteral("HelpKey"));
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->key(), QKeySequence(QKeySequence::HelpContents));
    // Fires the shortcut as a keypress would; the fake opener records one local-file URL.
    emit key->activated();
    ASSERT_EQ(opener.m_opened.size(), 1);
    EXPECT_EQ(opener.m_opened[0], QUrl::fromLocalFile(help));
}

TEST(RibbonLinks, SiteLinkCarriesThePartnerEncoded)
{
    // With no partner, the bare site address comes back. A partner becomes a query value, with
    // blanks and '&' percent-encoded so the value cannot split the query.
    EXPECT_EQ(SiteLinkUrl(QString()).toString(), QStringLiteral("https://www.orvomedia.example/"));
    EXPECT_EQ(SiteLinkUrl(QStringLiteral("a b&c")).toString(QUrl::FullyEncoded),
              QStringLiteral("https://www.orvomedia.example/?Partner=a%20b%26c"));
}

TEST(RibbonLinks, UpdaterStartsOnlyWhenItIsThere)
{
    QTemporaryDir root;
    CFakeFolders folders{root.path()};
    CCountingApp app{QStringLiteral("Pallendo")};
    COwnProgramFolder program(app);
    QList<QPair<QString, QStringList>> started;
    // Replaces program starting with a recorder; the guard puts the default back when the test
    // ends.
    SetProcessStarter([&](const QString& program, const QStringList& arguments) {
        started.append({program, arguments});
        return true;
    });
    auto restore = qScopeGuard([] { SetProcessStarter({}); });
    // Without the updater in the program folder, CheckForUpdates reports false and starts nothing.
    EXPECT_FALSE(CheckForUpdates());
    EXPECT_TRUE(started.isEmpty());

    const QString updater = program.Put(QStringLiteral("Updater.exe"));
    ASSERT_FALSE(updater.isEmpty());
    EXPECT_TRUE(CheckForUpdates());
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started[0].first, updater);
    // The updater gets the single argument /autocheck.
    EXPECT_EQ(started[0].second, QStringList{QStringLiteral("/autocheck")});
}

TEST(RibbonLinks, TechnicalSupportWritesTheSupportLetter)
{
    CFakeUrlOpener opener;
    OpenSupportLetter();
    ASSERT_EQ(opener.m_opened.size(), 1);
    // Only the scheme is checked: the letter opens as a mailto address.
    EXPECT_EQ(opener.m_opened[0].scheme(), QStringLiteral("mailto"));
}

} // namespace
