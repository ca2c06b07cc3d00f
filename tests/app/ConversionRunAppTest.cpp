#include "MainDlgFixture.h"

#include "conversion/MediaItem.h"
#include "conversion/MediaItemEntry.h"
#include "conversion/OutputJob.h"

#include "support/FakeDiskSpace.h"
#include "support/FakeMediaPlayer.h"
#include "support/MediaFixtures.h"

namespace maindlg_test {
namespace {

// The main window with the program's own converter page.
class CRealPageMainDlg final : public CMainDlg {};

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

    window->ConverterPage()->OnStartStop();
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

} // namespace
} // namespace maindlg_test
