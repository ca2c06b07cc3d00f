/*
 * Tests the ribbon widgets. It covers tab selection with a veto signal, minimising and the
 * drop-down page, commands defined by numeric id with ranged update rules, tips and caption
 * wrapping, the edit boxes' caption column, the application menu's recent files, the gallery
 * inline and in its drop-down, separators, and menus that do not block. Several tests expect a
 * click whose handler may open dialogs to emit its signal only after the menu or popup has closed,
 * on a later pass of the event loop. Those tests read a spy before and after
 * QApplication::processEvents. Controls built from a defined command's action are later found and
 * updated by that id.
 */
#include "support/QtPrinters.h"

#include "controls/RibbonBar.h"
#include "controls/RibbonCommands.h"
#include "controls/RibbonControls.h"
#include "controls/RibbonGallery.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <QToolTip>

#include <gtest/gtest.h>

namespace {

// Three tabs with page ids 1, 2 and 3, the middle one refused like an editor tab.
struct TabsFixture : ::testing::Test {
    // Members are set up in order, so the bar exists before the tabs are added. The first tab
    // added, files, is the one selected to begin with.
    CRibbonBar bar;
    CRibbonTab* files = bar.AddTab(QStringLiteral("Files"), 1);
    CRibbonTab* editor = bar.AddTab(QStringLiteral("Editor"), 2);
    CRibbonTab* downloader = bar.AddTab(QStringLiteral("Downloader"), 3);
    // The page ids offered to tabChanging, in order, so the tests can tell whether the veto was
    // asked at all.
    QList<int> asked;

    TabsFixture()
    {
        // Setting *refuse cancels the change; only page id 2 is refused.
        QObject::connect(&bar, &CRibbonBar::tabChanging, [this](CRibbonTab* tab, bool* refuse) {
            asked.append(tab->PageId());
            if (tab->PageId() == 2)
                *refuse = true;
        });
        // Shown, so that the mouse clicks below reach the tab buttons.
        bar.resize(600, 130);
        bar.show();
    }
};

TEST_F(TabsFixture, RefusedTabChangeKeepsTheSelectedTab)
{
    QSignalSpy changed(&bar, &CRibbonBar::tabChanged);
    // A refused click asks the veto once and then undoes everything: the selection, both buttons'
    // checked states, the page, and no tabChanged signal.
    QTest::mouseClick(editor->TabButton(), Qt::LeftButton);
    EXPECT_EQ(asked, QList<int>{2});
    EXPECT_EQ(bar.SelectedTab(), files);
    EXPECT_TRUE(files->TabButton()->isChecked());
    EXPECT_FALSE(editor->TabButton()->isChecked());
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(bar.Pages()->currentWidget(), files->Page());

    // An allowed tab changes the selection, the page and emits tabChanged once, with the new tab.
    QTest::mouseClick(downloader->TabButton(), Qt::LeftButton);
    EXPECT_EQ(bar.SelectedTab(), downloader);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<CRibbonTab*>(), downloader);
    EXPECT_EQ(bar.Pages()->currentWidget(), downloader->Page());
}

TEST_F(TabsFixture, HiddenAndDisabledTabsAreNeverSelected)
{
    downloader->SetVisible(false);
    EXPECT_FALSE(bar.SelectTab(downloader));
    downloader->SetVisible(true);
    downloader->SetEnabled(false);
    EXPECT_FALSE(bar.SelectTab(downloader));
    EXPECT_EQ(bar.SelectedTab(), files);
    // Neither was even offered to the veto.
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(TabsFixture, MinimiseLeavesTheTabRowAndRestores)
{
    // Taken before minimising, so that the restore can be checked against it.
    const int fullHeight = bar.sizeHint().height();
    QSignalSpy minimized(&bar, &CRibbonBar::minimizedChanged);
    bar.SetMinimized(true);
    EXPECT_TRUE(bar.IsMinimized());
    EXPECT_FALSE(bar.Pages()->isVisible());
    EXPECT_LT(bar.sizeHint().height(), fullHeight);

    // A tab click while minimised drops its page down; closing it takes the page home.
    QTest::mouseClick(downloader->TabButton(), Qt::LeftButton);
    // The page stack is reparented into the popup while it shows.
    ASSERT_NE(bar.PagePopup(), nullptr);
    EXPECT_TRUE(bar.PagePopup()->isVisible());
    EXPECT_EQ(bar.Pages()->parentWidget(), bar.PagePopup());
    EXPECT_EQ(bar.Pages()->currentWidget(), downloader->Page());
    // Closing puts the page stack back into the bar, hidden again.
    bar.PagePopup()->close();
    EXPECT_EQ(bar.Pages()->parentWidget(), &bar);
    EXPECT_FALSE(bar.Pages()->isVisible());

    // A double click on a tab restores.
    QTest::mouseDClick(files->TabButton(), Qt::LeftButton);
    EXPECT_FALSE(bar.IsMinimized());
    EXPECT_TRUE(bar.Pages()->isVisible());
    EXPECT_EQ(bar.sizeHint().height(), fullHeight);
    // One signal for minimising and one for restoring; the popup in between emits none.
    EXPECT_EQ(minimized.count(), 2);
}

TEST(RibbonCommands, UpdatePassSetsTheStatesOfEveryControlOfACommand)
{
    CRibbonBar bar;
    CRibbonCommands commands;
    QAction* open = commands.Define(25027, QStringLiteral("Open files"), QStringLiteral("Open them"));
    QAction* format = commands.Define(25109, QStringLiteral("To PSP"));
    QAction* stop = commands.Define(25038, QStringLiteral("Stop conversion"));
    CRibbonGroup* group = bar.AddTab(QStringLiteral("Files"), 1)->AddGroup(QStringLiteral("Files managing"));
    // One action can back several controls, and FindControls returns each of them for the id.
    QToolButton* large = group->AddButton(open);
    QToolButton* small = group->AddButton(open, kButtonIconCaption, {true, 0});
    QToolButton* formatButton = group->AddButton(format, kButtonLarge, {false, 48});
    QMenu menu;
    QToolButton* split = group->AddSplitButton(stop, &menu);
    QCheckBox* box = group->AddCheckBox(commands.Define(33111, QStringLiteral("Minimize to tray")));
    EXPECT_EQ(bar.FindControls(25027).size(), 2);

    bool idle = false;
    int currentFormat = 9;
    // Rule ranges include both ends: this one covers 25027 through 25035.
    commands.SetUpdateRule(25027, 25035, [&](CCommandState& s) { s.Enable(idle); });
    // Each id's offset from 25100 is compared with currentFormat. With 9, 25109 is checked; after
    // it becomes 3, only 25103 would be.
    commands.SetUpdateRule(25100, 25116, [&](CCommandState& s) { s.SetCheck(s.id - 25100 == currentFormat); });
    commands.SetUpdateRule(25036, 25039, [](CCommandState& s) { s.Enable(true); });
    commands.SetUpdateRule(33111, 33111, [](CCommandState& s) { s.SetCheck(true); });
    // Update runs the rules and sets the states of all controls of each command.
    commands.Update();
    EXPECT_FALSE(large->isEnabled());
    EXPECT_FALSE(small->isEnabled());
    EXPECT_TRUE(formatButton->isChecked());
    EXPECT_TRUE(split->isEnabled());
    EXPECT_TRUE(box->isChecked());
    // Execute returns false for a disabled command.
    EXPECT_FALSE(commands.Execute(25027)) << "a disabled command does not run";

    idle = true;
    currentFormat = 3;
    // A later rule over the same ids wins.
    commands.SetUpdateRule(25038, 25038, [](CCommandState& s) { s.Enable(false); });
    commands.Update();
    EXPECT_TRUE(large->isEnabled());
    EXPECT_FALSE(formatButton->isChecked());
    EXPECT_FALSE(split->isEnabled());

    QSignalSpy triggered(&commands, &CRibbonCommands::commandTriggered);
    // Shown, so that the mouse click reaches the button and emits commandTriggered with the
    // command's id.
    bar.show();
    QTest::mouseClick(large, Qt::LeftButton);
    ASSERT_EQ(triggered.count(), 1);
    EXPECT_EQ(triggered.at(0).at(0).toInt(), 25027);
}

TEST(RibbonCommands, MenuAliasShowsAndRunsItsCommand)
{
    CRibbonCommands commands;
    QAction* pause = commands.Define(33113, QStringLiteral("Pause conversion"));
    QMenu menu;
    // The alias keeps its own text, but its enabled state follows the command's action, and
    // triggering it emits the command's id.
    QAction* alias = commands.MenuAlias(33113, QStringLiteral("Continue conversion"), &menu);
    EXPECT_EQ(alias->text(), QStringLiteral("Continue conversion"));
    pause->setEnabled(false);
    EXPECT_FALSE(alias->isEnabled());
    pause->setEnabled(true);
    QSignalSpy triggered(&commands, &CRibbonCommands::commandTriggered);
    alias->trigger();
    ASSERT_EQ(triggered.count(), 1);
    EXPECT_EQ(triggered.at(0).at(0).toInt(), 33113);
}

TEST(RibbonCommands, CommandTextSplitsIntoDescriptionAndCaption)
{
    // The text before the line feed is the description and the text after it is the caption. With
    // no line feed, all of it is the caption.
    const CCommandText both = SplitCommandText(QStringLiteral("Add files to the list\nAdd files"));
    EXPECT_EQ(both.description, QStringLiteral("Add files to the list"));
    EXPECT_EQ(both.caption, QStringLiteral("Add files"));
    const CCommandText plain = SplitCommandText(QStringLiteral("Options"));
    EXPECT_TRUE(plain.description.isEmpty());
    EXPECT_EQ(plain.caption, QStringLiteral("Options"));
    // Tips are markup: a caption's own markup characters stay text.
    EXPECT_TRUE(RibbonToolTip(QStringLiteral("<b>"), QStringLiteral("a\nb")).contains(QStringLiteral("&lt;b&gt;")));
    EXPECT_TRUE(RibbonToolTip(QStringLiteral("t"), QStringLiteral("a\nb")).contains(QStringLiteral("a<br>b")));
}

namespace {

// The width of the tip as it shows, or 0 when none shows.
int ShownToolTipWidth(QWidget& owner, const QString& tip)
{
    // Hides any earlier tip and lets that take effect, so the search below cannot find a stale
    // one.
    QToolTip::hideText();
    QApplication::processEvents();
    QToolTip::showText(owner.mapToGlobal(QPoint(5, 5)), tip, &owner);
    QApplication::processEvents();
    // The tip is found among the top-level widgets by the class name of Qt's tip label.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->inherits("QTipLabel") && top->isVisible())
            return top->width();
    return 0;
}

} // namespace

// Tips are at most 180 pixels wide: a long description wraps there, a
// short tip is no wider than its text.
TEST(RibbonToolTipWidth, AShortTipIsAsNarrowAsItsTextALongOneWraps)
{
    QWidget owner;
    owner.resize(300, 200);
    owner.show();
    QApplication::processEvents();
    const QString image = QStringLiteral(":/images/ribbon/program.svg");
    // The third argument 180 and an image path are given only for the tip with a picture.
    const int shortTip = ShownToolTipWidth(owner, RibbonToolTip(QStringLiteral("About"), QStringLiteral("Version")));
    const int shortWithImage =
        ShownToolTipWidth(owner, RibbonToolTip(QStringLiteral("About"), QStringLiteral("Version"), 180, image));
    const int longTip = ShownToolTipWidth(
        owner, RibbonToolTip(QStringLiteral("Close all files"),
                             QStringLiteral("Close every file of the list and clear the preview and the information panel")));
    // A short tip stays well under 120 pixels and a picture widens it but keeps it under 160. A
    // long description wraps to between 170 and 200 pixels.
    ASSERT_GT(shortTip, 0);
    EXPECT_LT(shortTip, 120);
    EXPECT_GT(shortWithImage, shortTip);
    EXPECT_LT(shortWithImage, 160);
    EXPECT_GE(longTip, 170);
    EXPECT_LE(longTip, 200);
    QToolTip::hideText();
}

TEST(RibbonCaption, BigButtonsSplitTheirCaptionNearTheMiddle)
{
    // Expected breaks: two words split at their space, "Close all files" breaks after "Close", and
    // a single word stays on one line.
    EXPECT_EQ(WrapCaption(QStringLiteral("Open files")), QStringLiteral("Open\nfiles"));
    EXPECT_EQ(WrapCaption(QStringLiteral("Close all files")), QStringLiteral("Close\nall files"));
    EXPECT_EQ(WrapCaption(QStringLiteral("Donate")), QStringLiteral("Donate"));
}

TEST(RibbonEdit, CaptionColumnIsAtLeastTheMinimumAndLinesUp)
{
    CRibbonBar bar;
    CRibbonGroup* group = bar.AddTab(QStringLiteral("Downloader"), 3)->AddGroup(QStringLiteral("Video downloader"));
    CRibbonEdit* url = group->AddEdit(25060, QStringLiteral("URL: "), {false, 650});
    // The caption column starts at 100 pixels. Asking for less leaves it there and returns false;
    // a real change returns true.
    EXPECT_EQ(url->LabelWidth(), 100);
    EXPECT_FALSE(url->SetLabelWidth(40)) << "still 100: nothing changed";
    EXPECT_EQ(url->LabelWidth(), 100);
    EXPECT_TRUE(url->SetLabelWidth(130));
    EXPECT_EQ(url->LabelWidth(), 130);
    // A second box in the same group with a longer caption widens the shared caption column to at
    // least that caption's width.
    CRibbonEdit* folder = group->AddEdit(25062, QStringLiteral("A much longer output directory: "), {false, 650});
    // Boxes stacked in one column share the wider caption column.
    EXPECT_EQ(url->LabelWidth(), folder->LabelWidth());
    EXPECT_GE(folder->LabelWidth(), folder->Label()->sizeHint().width());
    // The layout's 650 sets the box's own width.
    EXPECT_EQ(url->width(), 650);
}

TEST(RibbonAppMenu, RecentFilesAreNumberedAndChosenByIndex)
{
    CRibbonAppMenu menu;
    menu.SetRecentFiles({QStringLiteral("/clips/a&b.avi"), QStringLiteral("/clips/party.mpg")});
    ASSERT_EQ(menu.RecentButtons().size(), 2);
    // Buttons are numbered with an & mnemonic from 1 and show only the file name. The & inside a
    // name is doubled so that it shows as text.
    EXPECT_EQ(menu.RecentButtons()[0]->text(), QStringLiteral("&1 a&&b.avi"));
    EXPECT_EQ(menu.RecentButtons()[1]->text(), QStringLiteral("&2 party.mpg"));
    QSignalSpy chosen(&menu, &CRibbonAppMenu::recentFileChosen);
    menu.Popup(QPoint(0, 0));
    QTest::mouseClick(menu.RecentButtons()[1], Qt::LeftButton);
    // The choice opens the file, which may ask things: only once the menu is closed.
    EXPECT_FALSE(menu.isVisible());
    EXPECT_EQ(chosen.count(), 0);
    QApplication::processEvents();
    ASSERT_EQ(chosen.count(), 1);
    // The index is zero-based: the second button reports 1.
    EXPECT_EQ(chosen.at(0).at(0).toInt(), 1);
    menu.SetRecentFiles({});
    EXPECT_TRUE(menu.RecentButtons().isEmpty());
}

struct GalleryTextCase {
    const char* text;
    const char* description;
    const char* tooltip;
    const char* caption;
};
// Line feeds split the text into description, tooltip and caption, and "<n>" is a line break
// inside the description. A single text serves as both description and tooltip with no caption.
// Two lines give a description and a tooltip with no caption.
const GalleryTextCase kGalleryTextCases[] = {
    {"Sony handheld<n>MP4 video\nFor PSP\nPSP", "Sony handheld\nMP4 video", "For PSP", "PSP"},
    {"Just one text", "Just one text", "Just one text", ""},
    {"Desc\nTip", "Desc", "Tip", ""},
};

TEST(RibbonGallery, ItemTextSplitsAtLineFeeds)
{
    for (const auto& c : kGalleryTextCases) {
        SCOPED_TRACE(c.text);
        const CGalleryItemText t = ParseGalleryItemText(QString::fromUtf8(c.text));
        EXPECT_EQ(t.description, QString::fromUtf8(c.description));
        EXPECT_EQ(t.tooltip, QString::fromUtf8(c.tooltip));
        EXPECT_EQ(t.caption, QString::fromUtf8(c.caption));
    }
}

struct GalleryFixture : ::testing::Test {
    // Cells are 72×56. The label takes index 0, so the devices are indices 1 to 5, and index i
    // maps to id 25149 + i.
    CRibbonGalleryItems items{QSize(72, 56)};
    // Declared after items, so the item list exists when the gallery is built from it.
    CRibbonGallery gallery{&items, CRibbonGallery::Mode::Inline};

    GalleryFixture()
    {
        items.AddLabel(QStringLiteral("Media players and devices"));
        for (int device = 0; device < 5; ++device) {
            CGalleryItem item;
            item.id = 25150 + device;
            item.caption = QStringLiteral("Device %1").arg(device);
            QPixmap image(51, 36);
            image.fill(Qt::darkBlue);
            item.image = image;
            items.AddItem(item);
        }
        gallery.SetShowLabels(false);
        // 236 pixels wide fits three 72-pixel cells per row, so devices 1 to 3 form the first row
        // and 4 and 5 the second. 60 pixels high shows one row.
        gallery.setFixedSize(236, 60);
        gallery.show();
    }
};

TEST_F(GalleryFixture, ClickReportsTheItemsCommand)
{
    QSignalSpy clicked(&gallery, &CRibbonGallery::itemClicked);
    const QRect second = gallery.ItemRect(2);
    ASSERT_FALSE(second.isEmpty());
    // The centre of index 2 is the second device, id 25151, which also becomes the selected index.
    QTest::mouseClick(&gallery, Qt::LeftButton, {}, second.center());
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(0).toInt(), 25151);
    EXPECT_EQ(gallery.SelectedIndex(), 2);

    // A disabled gallery takes no clicks.
    gallery.setEnabled(false);
    QTest::mouseClick(&gallery, Qt::LeftButton, {}, second.center());
    EXPECT_EQ(clicked.count(), 1);
}

TEST_F(GalleryFixture, InlineShowsOneRowWithoutLabelsAndScrollsToAnItem)
{
    EXPECT_TRUE(gallery.ItemRect(0).isEmpty()) << "the label is not shown inline";
    EXPECT_FALSE(gallery.ItemRect(1).isEmpty());
    // The second row starts with index 4, so index 5 is out of view until EnsureVisible scrolls to
    // row 1, which hides the first row's index 1.
    EXPECT_TRUE(gallery.ItemRect(5).isEmpty()) << "the second row is out of view";
    gallery.EnsureVisible(5);
    EXPECT_FALSE(gallery.ItemRect(5).isEmpty());
    EXPECT_TRUE(gallery.ItemRect(1).isEmpty());
    EXPECT_EQ(gallery.FirstVisibleRow(), 1);
}

TEST_F(GalleryFixture, DropDownShowsTheSameItemsAndPassesTheClickOn)
{
    QSignalSpy clicked(&gallery, &CRibbonGallery::itemClicked);
    gallery.SetPopupSize(QSize(236, 336));
    gallery.ShowPopup();
    ASSERT_NE(gallery.Popup(), nullptr);
    EXPECT_EQ(gallery.Popup()->size(), QSize(236, 336));
    // The drop-down holds its own CRibbonGallery over the same items, with the label and every row
    // shown.
    auto* inner = gallery.Popup()->findChild<CRibbonGallery*>();
    ASSERT_NE(inner, nullptr);
    EXPECT_FALSE(inner->ItemRect(0).isEmpty()) << "the drop-down shows the label";
    EXPECT_FALSE(inner->ItemRect(5).isEmpty()) << "and every device";
    // The command may open dialogs: it comes once the popup is closed and
    // done with the click, not from inside the click.
    bool popupShownAtCommand = true;
    // Records whether the popup was still showing when the signal arrived.
    QObject::connect(&gallery, &CRibbonGallery::itemClicked, &gallery,
                     [&] { popupShownAtCommand = gallery.Popup() && gallery.Popup()->isVisible(); });
    // Index 4 is the fourth device, id 25153. No signal arrives during the click; after one pass
    // it has arrived, with the popup already hidden.
    QTest::mouseClick(inner, Qt::LeftButton, {}, inner->ItemRect(4).center());
    EXPECT_EQ(clicked.count(), 0);
    QApplication::processEvents();
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(0).toInt(), 25153);
    EXPECT_FALSE(popupShownAtCommand);
    // One more pass is needed before the closed popup is gone and Popup returns null.
    QApplication::processEvents();
    EXPECT_EQ(gallery.Popup(), nullptr);
}

TEST(RibbonGroup, SeparatorFollowsItsControl)
{
    CRibbonBar bar;
    CRibbonCommands commands;
    CRibbonGroup* group = bar.AddTab(QStringLiteral("Conversion"), 1)->AddGroup(QStringLiteral("Video conversion"));
    group->AddButton(commands.Define(25037, QStringLiteral("Start conversion")));
    QToolButton* stop = group->AddButton(commands.Define(25038, QStringLiteral("Stop conversion")), kButtonLarge, {true, 64});
    bar.show();
    // Only the stop button is added with true in its layout, and exactly one separator appears.
    // Its visibility follows that button's.
    auto separators = group->findChildren<QFrame*>(QStringLiteral("RibbonSeparator"));
    ASSERT_EQ(separators.size(), 1);
    EXPECT_TRUE(separators[0]->isVisible());
    stop->hide();
    EXPECT_FALSE(separators[0]->isVisible());
    stop->show();
    EXPECT_TRUE(separators[0]->isVisible());
    // The 64 in its layout becomes the button's minimum width.
    EXPECT_GE(stop->minimumWidth(), 64);
}

// A button's menu opens without a loop of its own: work that runs on the
// window's thread between its pumps (a conversion) goes on while it is open.
TEST(RibbonMenus, OpenWithoutHoldingUpTheWindowsThread)
{
    CRibbonBar bar;
    CRibbonCommands commands;
    CRibbonGroup* group = bar.AddTab(QStringLiteral("Conversion"), 1)->AddGroup(QStringLiteral("Video conversion"));
    QMenu splitMenu;
    splitMenu.addAction(QStringLiteral("Pause conversion"));
    QToolButton* split = group->AddSplitButton(commands.Define(25038, QStringLiteral("Stop conversion")), &splitMenu);
    QMenu popupMenu;
    popupMenu.addAction(QStringLiteral("Blue"));
    QToolButton* popup = group->AddPopup(commands.Define(25160, QStringLiteral("Style")), &popupMenu, kButtonLarge);
    bar.resize(600, 130);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));

    // A point on the split button's arrow part, where a click opens the menu.
    const QPoint arrow = SplitButtonMenuPart(split).center();

    struct Case { QToolButton* button; QMenu* menu; QPoint at; };
    for (const Case& c : {Case{split, &splitMenu, arrow}, Case{popup, &popupMenu, popup->rect().center()}}) {
        SCOPED_TRACE(c.button->text().toStdString());
        // Were the click to wait for the menu, this closes it so that the test ends.
        bool returned = false;
        bool heldUp = false;
        // Parented to the menu as context, and fires only if the click has not returned while the
        // menu is open.
        QTimer::singleShot(1000, c.menu, [&] {
            if (!returned && c.menu->isVisible()) {
                heldUp = true;
                c.menu->close();
            }
        });
        // A click that ran its own loop would return only after the timer closed the menu, leaving
        // heldUp set.
        QTest::mouseClick(c.button, Qt::LeftButton, {}, c.at);
        returned = true;
        EXPECT_FALSE(heldUp);
        EXPECT_TRUE(c.menu->isVisible());
        c.menu->close();
        // Waits past the timer, so that it fires while returned and heldUp, which it reads by
        // reference, still exist.
        QTest::qWait(1100);
    }

    QSignalSpy triggered(&commands, &CRibbonCommands::commandTriggered);
    // The left quarter of the split button is its own part, not the arrow: the click runs the
    // command and opens no menu.
    QTest::mouseClick(split, Qt::LeftButton, {}, QPoint(split->width() / 4, split->height() / 2));
    EXPECT_EQ(triggered.count(), 1) << "the button's own part still runs its command";
    EXPECT_FALSE(splitMenu.isVisible());
}

} // namespace
