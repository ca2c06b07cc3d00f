// What the main window makes of the user's profile files at start.
#include "app/MainDlgFixture.h"

#include <QDir>

using namespace maindlg_test;

namespace {

// Writes a profile file cut off mid-element into the test root's AppData, then opens the main
// window twice: the first start must warn once, the second must not.
TEST_F(MainDlgFixture, AnUnreadableProfileFileIsToldOnceTheWindowIsUp)
{
    const QString changed = root.filePath(QStringLiteral("AppData/PSP_MP4Profile.xml"));
    QDir().mkpath(QFileInfo(changed).absolutePath());
    QFile file(changed);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<PallendoProfiles version=\"1\"><Profile>");
    file.close();

    Open();
    // Collects the text of every message box the fixture recorded and keeps only the
    // unreadable-profiles warning, so other boxes shown at start do not count.
    const auto told = [this] {
        QStringList texts;
        for (const MessageBoxRequest& box : boxes.m_shown)
            texts << box.content;
        return texts.filter(QStringLiteral("profiles could not be read"));
    };
    ASSERT_EQ(told().size(), 1);
    EXPECT_TRUE(told().front().contains(QStringLiteral("PSP_MP4Profile.damaged-")));
    // The shipped profiles stand in for the user's.
    EXPECT_GT(Manager().GetProfileCount(), 1);

    // Destroys the first window and forgets its boxes before the second Open, so told() sees only
    // what the restart shows while the root and its files stay.
    dlg.reset();
    boxes.m_shown.clear();
    Open();
    EXPECT_TRUE(told().isEmpty());
}

TEST_F(MainDlgFixture, TheProfileManagerListsTheMachinesWindowsMediaAndRealMediaCodecs)
{
    Open();
    EXPECT_FALSE(Manager().WindowsMediaVideoCodecs().empty());
    EXPECT_FALSE(Manager().WindowsMediaAudioCodecs().empty());
    EXPECT_FALSE(Manager().RealMediaVideoCodecs().empty());
    EXPECT_FALSE(Manager().RealMediaAudioCodecs().empty());
    const QString log = LogText();
    EXPECT_TRUE(log.contains(QStringLiteral("create wm file: done")));
    EXPECT_TRUE(log.contains(QStringLiteral("create rm file: done")));
    EXPECT_FALSE(log.contains(QStringLiteral("media file: fail")));
}

} // namespace
