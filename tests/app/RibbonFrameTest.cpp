/*
 * Builds CRibbonFrame into a bare QDialog, without the main window, and checks what it makes:
 * visible tabs and the start selection, each command's control and caption, tips, the Standard
 * toolbar, per-language widths, gallery clicks reaching commandTriggered, the update pass, tab
 * refusal and a saved minimised state. FrameFixture builds and shows the frame in SetUp, so each
 * TEST_F starts from a 1000x400 window with the default one-format ribbon. The plain TESTs make
 * their own CRibbonCommands and CRibbonBuilder and read the returned CRibbonParts directly. Update
 * rules are the test's own lambdas registered through SetUpdateRule.
 */
#include "support/QtPrinters.h"

#include "app/RibbonBuilder.h"
#include "app/RibbonFrame.h"
#include "controls/CommandIds.h"
#include "controls/RibbonBar.h"
#include "controls/RibbonCommands.h"
#include "controls/RibbonControls.h"
#include "controls/RibbonGallery.h"
#include "framework/ProductApp.h"
#include "support/CountingApp.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

struct FrameFixture : ::testing::Test {
    // Declared first, so it is constructed before the dialog and destroyed after it.
    CCountingApp app;
    QDialog window;
    // Initialised after window, which it needs; the window becomes its parent and deletes it.
    QVBoxLayout* layout = new QVBoxLayout(&window);
    CRibbonFrame* frame = nullptr;

    void Build()
    {
        frame = new CRibbonFrame(&window);
        frame->Build(layout);
        window.resize(1000, 400);
        window.show();
    }
    CRibbonParts& Parts() { return frame->Parts(); }
    CRibbonCommands& Commands() { return frame->Commands(); }
    void SetUp() override { Build(); }
};

// Captions of the tabs whose IsVisible is true, in tab index order, so comparing to a list checks
// both which tabs show and their order.
QStringList VisibleTabs(const CRibbonBar* ribbon)
{
    QStringList captions;
    for (int i = 0; i < ribbon->TabCount(); ++i) {
        if (ribbon->Tab(i)->IsVisible())
            captions << ribbon->Tab(i)->Caption();
    }
    return captions;
}

TEST_F(FrameFixture, WithOneFormatTheFormatsTabIsHiddenAndConversionIsSelected)
{
    CRibbonBar* ribbon = Parts().ribbon;
    EXPECT_EQ(VisibleTabs(ribbon), (QStringList{QStringLiteral("Files"), QStringLiteral("Editor"),
                                                QStringLiteral("Conversion"), QStringLiteral("Downloader"),
                                                QStringLiteral("Help")}));
    EXPECT_EQ(ribbon->SelectedTab(), Parts().tabs[CRibbonParts::kConversion]);
    // Expected PageId per CRibbonParts tab index; it needs exactly kTabCount entries, and the
    // streamed index names the tab that differs.
    const int pageIds[] = {1, 1, 1, 2, 1, -1, 3};
    for (int i = 0; i < CRibbonParts::kTabCount; ++i)
        EXPECT_EQ(Parts().tabs[static_cast<size_t>(i)]->PageId(), pageIds[i]) << i;
    // Device 2's format group is the one kept for the converter page.
    ASSERT_NE(Parts().formatGroups[2], nullptr);
    EXPECT_EQ(Parts().formatGroups[2]->Caption(), QStringLiteral("Select output video format"));
}

TEST_F(FrameFixture, EveryControlIsThereWithItsCaption)
{
    // Each id must both find a control on the ribbon and name an action whose text is the caption,
    // so a control without its command, or the reverse, fails.
    const struct {
        int id;
        const char* caption;
    } controls[] = {
        {25027, "Open files"},      {25028, "Add files"},         {25029, "Add folder"},
        {25031, "Add DVD"},         {25032, "Close files"},       {25033, "Close all files"},
        {25035, "File's information"}, {25036, "Convert files"},  {25037, "Start conversion"},
        {25038, "Stop conversion"}, {25039, "Continue conversion"}, {25109, "To PSP"},
        {25152, "For PSP"},         {25061, "Download Now!"},     {25063, "Browse..."},
        {25023, "Donate"},          {25022, "About"},             {25021, "Visit Orvo-Media Site"},
        {25019, "Technical Support"}, {25020, "Check for Updates"}, {133, "Style choosing"},
        {135, "Options"},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.id);
        EXPECT_NE(Parts().ribbon->FindControl(c.id), nullptr);
        EXPECT_EQ(Commands().Action(c.id)->text(), QString::fromUtf8(c.caption));
    }
    for (int id : {25040, 25060, 25062, 129})
        EXPECT_NE(Parts().ribbon->FindControl(id), nullptr) << id;
    EXPECT_EQ(Parts().conversionLabels[0]->text(), QStringLiteral("Files count: 00/00"));
    EXPECT_EQ(Parts().conversionLabels[1]->text(), QStringLiteral("Total duration: 00:00:00/00:00:00"));
    EXPECT_EQ(Parts().conversionLabels[2]->text(), QStringLiteral("File duration: 00:00:00/00:00:00"));
    EXPECT_EQ(Parts().conversionLabels[3]->text(), QStringLiteral("Current file: -"));
    EXPECT_FALSE(Parts().urlEdit->Edit()->placeholderText().isEmpty());
    EXPECT_TRUE(Parts().outputFolderEdit->Edit()->isReadOnly());
    EXPECT_EQ(Parts().urlEdit->LabelWidth(), Parts().outputFolderEdit->LabelWidth());
    EXPECT_GE(Parts().urlEdit->LabelWidth(), 100);
    EXPECT_EQ(Parts().systemButton->text(), QStringLiteral("&File"));
    // Tips: title, description and picture, after the ribbon's own delay.
    const QString tip = Commands().Action(25027)->toolTip();
    EXPECT_TRUE(tip.contains(QStringLiteral("<b>Open files</b>")));
    EXPECT_TRUE(tip.contains(QStringLiteral("<img src=\":/images/ribbon/open.svg\"")));
    EXPECT_TRUE(tip.contains(QStringLiteral("width=\"180\"")));
    // The wake-up delay is read from the application style, so the 900 holds for every tooltip,
    // not only the ribbon's.
    EXPECT_EQ(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 900);
    // Stop and Continue wait hidden until a run needs them.
    EXPECT_TRUE(Parts().conversionButtons[0]->isVisibleTo(Parts().ribbon));
    EXPECT_FALSE(Parts().conversionButtons[1]->isVisibleTo(Parts().ribbon));
    EXPECT_FALSE(Parts().conversionButtons[2]->isVisibleTo(Parts().ribbon));

    QToolBar* toolbar = Parts().toolbar;
    EXPECT_EQ(toolbar->objectName(), QStringLiteral("Standard"));
    QList<int> ids;
    // Each toolbar action carries its command id in data(); separators are skipped, so the list is
    // the buttons in order.
    for (QAction* action : toolbar->actions()) {
        if (!action->isSeparator())
            ids << action->data().toInt();
    }
    EXPECT_EQ(ids, (QList<int>{25027, 25028, 25029, 25031, 25032, 25033, 25035}));
    ASSERT_NE(Parts().toolbarAddDvd, nullptr);
    // The toolbar's Add DVD button must reuse the ribbon command's QAction, so enabling or
    // triggering one acts on both.
    EXPECT_EQ(Parts().toolbarAddDvd->defaultAction(), Commands().Action(25031));
}

// Builds the ribbon once per language id with fresh commands: only id 0 gets a 64-pixel floor on
// the first conversion button and a 220-wide first progress bar, ids 1 and 2 get no floor and 176,
// and the second bar is 400 in all three.
TEST(RibbonWidths, OnlyTheBuiltInLanguageFixesBigButtonsAndTheTotalBar)
{
    const struct {
        int langId;
        int startFloor;
        int totalBar;
    } cases[] = {{0, 64, 220}, {1, 0, 176}, {2, 0, 176}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.langId);
        QWidget window;
        CRibbonCommands commands;
        CRibbonBuilder builder(commands, c.langId);
        CRibbonParts parts = builder.BuildRibbon(&window);
        EXPECT_EQ(parts.conversionButtons[0]->minimumWidth(), c.startFloor);
        EXPECT_EQ(parts.progressBars[0]->width(), c.totalBar);
        EXPECT_EQ(parts.progressBars[1]->width(), 400);
        // Format buttons are 48 wide in every language.
        EXPECT_GE(parts.ribbon->FindControl(25109)->minimumWidth(), 48);
    }
}

// Two entries in formatDeviceFormats must make the Formats tab visible and add the 25108 control,
// 25100 plus format 8, unlike the default one-format case that hides it.
TEST(RibbonFormats, TwoFormatsShowTheFormatsTab)
{
    QWidget window;
    CRibbonCommands commands;
    CRibbonDeviceInfo devices;
    devices.formatDeviceFormats = {9, 8};
    CRibbonParts parts = CRibbonBuilder(commands, 0, devices).BuildRibbon(&window);
    EXPECT_TRUE(parts.tabs[CRibbonParts::kFormats]->IsVisible());
    EXPECT_NE(parts.ribbon->FindControl(25108), nullptr);
}

TEST_F(FrameFixture, GallerySelectionReachesTheDeviceChoice)
{
    QList<int> chosen;
    // Records only ids in the device command range, so other commands fired by the click do not
    // disturb the comparison.
    QObject::connect(&Commands(), &CRibbonCommands::commandTriggered, [&](int id) {
        if (id >= cmd::kDeviceFirst && id <= cmd::kDeviceLast)
            chosen << id;
    });
    CRibbonBar* ribbon = Parts().ribbon;
    Parts().tabs[CRibbonParts::kFormats]->SetVisible(true);
    ASSERT_TRUE(ribbon->SelectTab(Parts().tabs[CRibbonParts::kFormats]));
    CRibbonGallery* gallery = Parts().deviceGallery;
    EXPECT_EQ(gallery->size(), QSize(236, 60));
    ASSERT_EQ(Parts().galleryItems->Count(), 2);
    // Item 0 is a heading label, so the PSP entry is item 1 and both clicks aim at ItemRect(1).
    EXPECT_TRUE(Parts().galleryItems->Item(0).isLabel);
    const CGalleryItem& psp = Parts().galleryItems->Item(1);
    EXPECT_EQ(psp.caption, QStringLiteral("PSP"));
    EXPECT_EQ(psp.tooltip, QStringLiteral("For PSP"));
    EXPECT_TRUE(psp.description.contains(QLatin1Char('\n')));
    EXPECT_EQ(psp.image.size(), QSize(51, 36));

    QTest::mouseClick(gallery, Qt::LeftButton, {}, gallery->ItemRect(1).center());
    EXPECT_EQ(chosen, QList<int>{25152});

    // The drop-down reaches it the same way.
    gallery->ShowPopup();
    // The popup holds its own CRibbonGallery; clicking its item 1 must emit the same id as the
    // inline gallery, so the list grows to two equal entries.
    auto* inner = gallery->Popup()->findChild<CRibbonGallery*>();
    ASSERT_NE(inner, nullptr);
    QTest::mouseClick(inner, Qt::LeftButton, {}, inner->ItemRect(1).center());
    // Once the drop-down has closed.
    QApplication::processEvents();
    EXPECT_EQ(chosen, (QList<int>{25152, 25152}));
}

// The lambdas capture the locals by reference, so changing them and calling UpdateCommandBars
// again re-runs every rule on the new state.
TEST_F(FrameFixture, UpdatePassSetsTheProgramsControls)
{
    // The rules the main window applies, over a state a test can change.
    bool converting = false;
    bool hasItems = false;
    int activePage = 1;
    int format = 9;
    Commands().SetUpdateRule(25040, 25040, [&](CCommandState& s) { s.Enable(!converting); });
    Commands().SetUpdateRule(25100, 25116, [&](CCommandState& s) {
        s.Enable(!converting);
        // Checks the one button whose offset from 25100 equals format: with format 9 that is
        // 25109, with 8 it is 25108, so 25109 loses its check in the second pass.
        s.SetCheck(s.id - 25100 == format);
    });
    Commands().SetUpdateRule(25036, 25039, [&](CCommandState& s) { s.Enable(hasItems); });
    Commands().SetUpdateRule(25060, 25063, [&](CCommandState& s) { s.Enable(activePage == 3); });
    Commands().SetUpdateRule(25027, 25035, [&](CCommandState& s) {
        // Files commands need page 1 and no run; from 25032 on they also need items, so with none
        // 25027 is on while 25032 and 25033 are off.
        s.Enable(activePage == 1 && !converting && (s.id < 25032 || hasItems));
    });
    // First pass over not converting, no items, page 1 and format 9: the gallery is on and 25109
    // checked, while the item-bound and page-3 controls are off, on the toolbar as on the ribbon.
    frame->UpdateCommandBars();
    CRibbonBar* ribbon = Parts().ribbon;
    EXPECT_TRUE(Parts().deviceGallery->isEnabled());
    EXPECT_TRUE(static_cast<QToolButton*>(ribbon->FindControl(25109))->isChecked());
    EXPECT_FALSE(Parts().conversionButtons[0]->isEnabled());
    EXPECT_FALSE(Parts().urlEdit->isEnabled());
    EXPECT_FALSE(Parts().outputFolderEdit->isEnabled());
    EXPECT_FALSE(ribbon->FindControl(25061)->isEnabled());
    EXPECT_TRUE(ribbon->FindControl(25027)->isEnabled());
    EXPECT_FALSE(ribbon->FindControl(25032)->isEnabled());
    EXPECT_FALSE(Parts().toolbar->widgetForAction(Commands().Action(25033))->isEnabled());

    converting = true;
    hasItems = true;
    activePage = 3;
    format = 8;
    // Second pass over converting, items, page 3 and format 8 turns it around: format and device
    // controls off, item-bound and page-3 controls on, Files commands off because the page is 3.
    frame->UpdateCommandBars();
    EXPECT_FALSE(Parts().deviceGallery->isEnabled());
    EXPECT_FALSE(ribbon->FindControl(25109)->isEnabled());
    EXPECT_FALSE(static_cast<QToolButton*>(ribbon->FindControl(25109))->isChecked());
    EXPECT_TRUE(Parts().conversionButtons[1]->isEnabled());
    EXPECT_TRUE(Parts().urlEdit->isEnabled());
    EXPECT_TRUE(ribbon->FindControl(25063)->isEnabled());
    EXPECT_FALSE(ribbon->FindControl(25027)->isEnabled());
    EXPECT_FALSE(Parts().toolbar->widgetForAction(Commands().Action(25027))->isEnabled());
}

TEST_F(FrameFixture, EditorTabCanBeRefusedLikeTheMainWindowDoes)
{
    CRibbonBar* ribbon = Parts().ribbon;
    int editorsOpened = 0;
    // Sets *refuse for the editor page only; the counter proves the signal came once for the one
    // click.
    QObject::connect(ribbon, &CRibbonBar::tabChanging, [&](CRibbonTab* tab, bool* refuse) {
        if (tab->PageId() == kPageEditor) {
            ++editorsOpened;
            *refuse = true;
        }
    });
    QTest::mouseClick(Parts().tabs[CRibbonParts::kEditor]->TabButton(), Qt::LeftButton);
    EXPECT_EQ(editorsOpened, 1);
    // A refused change leaves the start selection, Conversion, in place.
    EXPECT_EQ(ribbon->SelectedTab(), Parts().tabs[CRibbonParts::kConversion]);
}

TEST(RibbonFrameMinimised, SavedMinimisedRibbonStartsMinimised)
{
    CCountingApp app;
    // Set before the frame is built, so Build must read it at creation; the window is never shown.
    app.Settings().MinimizedRibbon = 1;
    QDialog window;
    auto* layout = new QVBoxLayout(&window);
    auto* frame = new CRibbonFrame(&window);
    frame->Build(layout);
    EXPECT_TRUE(frame->Parts().ribbon->IsMinimized());
}

} // namespace
