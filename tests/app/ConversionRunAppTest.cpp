#include "MainDlgFixture.h"

#include "conversion/MediaItem.h"
#include "conversion/MediaItemEntry.h"
#include "conversion/OutputJob.h"
#include "controls/RibbonBar.h"
#include "controls/RibbonControls.h"

#include "support/FakeDiskSpace.h"
#include "support/FakeMediaPlayer.h"
#include "support/MediaFixtures.h"

#include <QLabel>
#include <QProgressBar>
#include <QToolButton>

namespace maindlg_test {
namespace {

// The main window with the program's own converter page.
class CRealPageMainDlg final : public CMainDlg {};

QString SelectedTab(CMainDlg& window) { return window.Parts().ribbon->SelectedTab()->Caption(); }

using ConversionRunApp = MainDlgFixture;

TEST_F(ConversionRunApp, AFileOpenedOnThePageConvertsThroughItsOutputJob)
{
    CFakeDiskSpace disk;
    CFakePlayerFactory players;
    const QString clip = CMediaFixtures::Instance().Clip(QStringLiteral("clip.avi"));
    ASSERT_FALSE(clip.isEmpty());
    const QString source = root.filePath(QStringLiteral("party.avi"));
    ASSERT_TRUE(QFile::copy(clip, source));

    auto window = std::make_unique<CRealPageMainDlg>();
    window->show();
    QApplication::processEvents();
    ASSERT_EQ(window->OpenFile(source), 0);
    CProfileManager* manager = window->ProfileManager();
    ASSERT_EQ(manager->Items().size(), 1u);
    CMediaItem* item = MediaItemOf(manager->Items().front().get());
    ASSERT_TRUE(item && item->OutputJob());

    // The run shows itself on the Conversion tab, and puts back the tab it found.
    window->SelectRibbonTab(window->FindRibbonTab(QStringLiteral("Files")));
    QString tabAtTheEnd;
    boxes.m_responder = [&](const MessageBoxRequest&) {
        tabAtTheEnd = SelectedTab(*window);
        MessageBoxAnswer answer;
        answer.button = IDOK;
        return answer;
    };
    window->ConverterPage()->OnStartStop();
    EXPECT_EQ(tabAtTheEnd, QStringLiteral("Conversion"));
    EXPECT_EQ(SelectedTab(*window), QStringLiteral("Files"));
    const CRibbonParts& parts = window->Parts();
    EXPECT_EQ(parts.progressBars[0]->value(), 0);
    EXPECT_EQ(parts.progressBars[1]->value(), 0);
    EXPECT_FALSE(parts.conversionButtons[0]->isHidden());
    EXPECT_TRUE(parts.conversionButtons[1]->isHidden());
    EXPECT_EQ(parts.conversionLabels[0]->text(), QStringLiteral("Files count: 01/01"));
    EXPECT_EQ(parts.conversionLabels[3]->text(), QStringLiteral("Current file: ") + source);
    ASSERT_FALSE(boxes.m_shown.isEmpty());
    EXPECT_EQ(boxes.m_shown.last().content, QStringLiteral("Conversion is completed!"));
    const QString output = root.filePath(QStringLiteral("party_New.mp4"));
    EXPECT_GT(QFileInfo(output).size(), 1000);
    EXPECT_FALSE(window->IsConverting());
    // The run's frames went through a player.
    int shown = 0;
    for (const auto& player : players.m_made)
        shown += player->CountCalls(QStringLiteral("ShowSample"));
    EXPECT_GT(shown, 1);
    window.reset();
}

// The ribbon has a format group for the gallery's device only.
TEST_F(ConversionRunApp, TheFormatsTabOffersTheFormatsOfTheChosenDevice)
{
    CRealPageMainDlg window;
    window.show();
    QApplication::processEvents();
    CRibbonGroup* group = window.Parts().formatGroups[2];
    ASSERT_NE(group, nullptr);
    for (const int device : {7, 2}) {
        window.ProfileManager()->SetDevice(device);
        window.ConverterPage()->OnDeviceChanged();
        EXPECT_EQ(group->isHidden(), device != 2) << device;
    }
}

} // namespace
} // namespace maindlg_test
