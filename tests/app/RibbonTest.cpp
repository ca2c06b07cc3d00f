/*
 * Checks the ribbon and Standard toolbar that the full main dialog builds, reached through
 * MainDlgFixture's Open instead of a bare frame. It repeats the tab, caption, tip, toolbar, width
 * and format checks, and proves a device gallery click through the window's own handling: the
 * manager's device and the page's recorded calls. RibbonFixture opens the dialog in SetUp and
 * reads parts and commands from it; the plain TESTs build a ribbon alone with CRibbonBuilder.
 */
#include "support/QtPrinters.h"

#include "app/MainDlgFixture.h"
#include "app/RibbonBuilder.h"
#include "controls/CommandIds.h"
#include "controls/RibbonBar.h"
#include "controls/RibbonCommands.h"
#include "controls/RibbonControls.h"
#include "controls/RibbonGallery.h"
#include "framework/ProductApp.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QStyle>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace maindlg_test;

namespace {

// The ribbon and "Standard" toolbar of the main window as it builds them.
struct RibbonFixture : MainDlgFixture {
    // Opening in SetUp gives each TEST_F a built main dialog, whose dlg supplies the ribbon parts
    // and commands.
    void SetUp() override { Open(); }
    CRibbonParts& Parts() { return dlg->Parts(); }
    CRibbonCommands& Commands() { return dlg->Commands(); }
};

// Captions of tabs reporting IsVisible, kept in tab index order, so the comparison checks order as
// well as membership.
QStringList VisibleTabs(const CRibbonBar* ribbon)
{
    QStringList captions;
    for (int i = 0; i < ribbon->TabCount(); ++i) {
        if (ribbon->Tab(i)->IsVisible())
            captions << ribbon->Tab(i)->Caption();
    }
    return captions;
}

TEST_F(RibbonFixture, WithOneFormatTheFormatsTabIsHiddenAndConversionIsSelected)
{
    CRibbonBar* ribbon = Parts().ribbon;
    EXPECT_EQ(VisibleTabs(ribbon), (QStringList{QStringLiteral("Files"), QStringLiteral("Editor"),
                                                QStringLiteral("Conversion"), QStringLiteral("Downloader"),
                                                QStringLiteral("Help")}));
    // With one format the window starts on the Conversion tab rather than on Files, the first
    // visible one.
    EXPECT_EQ(ribbon->SelectedTab(), Parts().tabs[CRibbonParts::kConversion]);
    // Expected PageId per CRibbonParts index, kTabCount entries long; the streamed index names a
    // mismatch.
    const int pageIds[] = {1, 1, 1, 2, 1, -1, 3};
    for (int i = 0; i < CRibbonParts::kTabCount; ++i)
        EXPECT_EQ(Parts().tabs[static_cast<size_t>(i)]->PageId(), pageIds[i]) << i;
    // Device 2's format group is the one kept for the converter page.
    ASSERT_NE(Parts().formatGroups[2], nullptr);
    EXPECT_EQ(Parts().formatGroups[2]->Caption(), QStringLiteral("Select output video format"));
}

TEST_F(RibbonFixture, EveryControlIsThereWithItsCaption)
{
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
    // Every listed id needs both a ribbon control and an action with exactly that caption.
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
    EXPECT_EQ(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 900);
    // Stop and Continue wait hidden until a run needs them.
    EXPECT_TRUE(Parts().conversionButtons[0]->isVisibleTo(Parts().ribbon));
    EXPECT_FALSE(Parts().conversionButtons[1]->isVisibleTo(Parts().ribbon));
    EXPECT_FALSE(Parts().conversionButtons[2]->isVisibleTo(Parts().ribbon));

    QToolBar* toolbar = Parts().toolbar;
    EXPECT_EQ(toolbar->objectName(), QStringLiteral("Standard"));
    QList<int> ids;
    // Separators are skipped and each remaining action gives its command id through data(), in
    // toolbar order.
    for (QAction* action : toolbar->actions()) {
        if (!action->isSeparator())
            ids << action->data().toInt();
    }
    EXPECT_EQ(ids, (QList<int>{25027, 25028, 25029, 25031, 25032, 25033, 25035}));
    ASSERT_NE(Parts().toolbarAddDvd, nullptr);
    // The toolbar's Add DVD button shares the ribbon's 25031 action, so state set on the command
    // shows on both.
    EXPECT_EQ(Parts().toolbarAddDvd->defaultAction(), Commands().Action(25031));
}

// One build per language id: id 0 fixes the first conversion button at a 64 minimum and the first
// bar at 220; ids 1 and 2 leave the floor at 0 and the bar at 176; the second bar is 400
// throughout.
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

TEST(RibbonFormats, TwoFormatsShowTheFormatsTab)
{
    QWidget window;
    CRibbonCommands commands;
    CRibbonDeviceInfo devices;
    // Two formats in the device info are what makes the Formats tab show and adds control 25108.
    devices.formatDeviceFormats = {9, 8};
    CRibbonParts parts = CRibbonBuilder(commands, 0, devices).BuildRibbon(&window);
    EXPECT_TRUE(parts.tabs[CRibbonParts::kFormats]->IsVisible());
    EXPECT_NE(parts.ribbon->FindControl(25108), nullptr);
}

TEST_F(RibbonFixture, AClickInTheDeviceGalleryChoosesTheDevice)
{
    CRibbonBar* ribbon = Parts().ribbon;
    // Shown first, since one format leaves the Formats tab hidden.
    Parts().tabs[CRibbonParts::kFormats]->SetVisible(true);
    ASSERT_TRUE(ribbon->SelectTab(Parts().tabs[CRibbonParts::kFormats]));
    CRibbonGallery* gallery = Parts().deviceGallery;
    EXPECT_EQ(gallery->size(), QSize(236, 60));
    ASSERT_EQ(Parts().galleryItems->Count(), 2);
    EXPECT_TRUE(Parts().galleryItems->Item(0).isLabel);
    const CGalleryItem& psp = Parts().galleryItems->Item(1);
    EXPECT_EQ(psp.caption, QStringLiteral("PSP"));
    EXPECT_EQ(psp.tooltip, QStringLiteral("For PSP"));
    EXPECT_TRUE(psp.description.contains(QLatin1Char('\n')));
    EXPECT_EQ(psp.image.size(), QSize(51, 36));

    // The device changes under the window, so that each choice shows.
    const QStringList choice{QStringLiteral("OnDeviceChanged"), QStringLiteral("EnableControls 1")};
    // Resetting the device to -1 and clearing the page's calls makes the click cause a real change
    // and leaves only its calls to compare; item 1, after the label at item 0, is device 2.
    Manager().SetDevice(-1);
    Page().m_calls.clear();
    QTest::mouseClick(gallery, Qt::LeftButton, {}, gallery->ItemRect(1).center());
    EXPECT_EQ(Manager().GetDevice(), 2);
    EXPECT_EQ(Page().m_calls, choice);

    // The drop-down reaches it the same way.
    Manager().SetDevice(-1);
    Page().m_calls.clear();
    gallery->ShowPopup();
    auto* inner = gallery->Popup()->findChild<CRibbonGallery*>();
    ASSERT_NE(inner, nullptr);
    QTest::mouseClick(inner, Qt::LeftButton, {}, inner->ItemRect(1).center());
    // Once the drop-down has closed.
    QApplication::processEvents();
    EXPECT_EQ(Manager().GetDevice(), 2);
    EXPECT_EQ(Page().m_calls, choice);
}

} // namespace
