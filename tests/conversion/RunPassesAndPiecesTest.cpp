// Runs started from the page that encode twice or write their output in
// pieces: what the user sees of them and what they leave on disk.
#include "RunFixture.h"

#include <QDir>
#include <QFileInfo>

namespace run_test {
namespace {

const QString kCompleted = QStringLiteral("Conversion is completed!");
const QString kFailed = QStringLiteral("Error during conversion. Conversion isn't completed!");

class RunPassesAndPieces : public RunFixture {
protected:
    // The first profile codes MPEG-4; this makes it encode in two passes.
    void TwoPasses(int bitrate)
    {
        auto video = std::dynamic_pointer_cast<IXviDEncoderSettings>(m_manager->GetProfile(0)->GetVideoStream(0));
        ASSERT_NE(video, nullptr);
        video->SetPassMode(1);
        video->SetBitrate(bitrate);
        m_manager->SetProfileIndex(0);
    }
    QStringList Statistics() const
    {
        return QDir(m_app.UserDataFolder()).entryList({QStringLiteral("pass_*")}, QDir::Files);
    }
    // The run's percentage as the window title shows it.
    int TitlePercent() const { return m_main.m_window.windowTitle().section(QLatin1Char('%'), 0, 0).toInt(); }
    QStringList Outputs(const QString& stem) const
    {
        return QDir(m_dir.path()).entryList({stem + QStringLiteral("*.mp4")}, QDir::Files, QDir::Name);
    }
};

// An output folder removed since it was chosen: the run fails, names the
// file it could not make, and writes nothing anywhere else.
TEST_F(RunPassesAndPieces, AnOutputFolderThatIsGoneFailsTheRun)
{
    Open("clip.avi");
    const QString folder = m_dir.filePath(QStringLiteral("gone"));
    ASSERT_TRUE(QDir().mkpath(folder));
    m_manager->SetOutputPath(0, folder + QStringLiteral("/out.mp4"));
    ASSERT_TRUE(QDir(folder).removeRecursively());
    m_page->OnStartStop();
    EXPECT_EQ(Boxes(), QStringList{kFailed + QStringLiteral("\n\ncannot create ") +
                                   QDir::toNativeSeparators(folder + QStringLiteral("/out.mp4")) +
                                   QStringLiteral(": No such file or directory")});
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_FALSE(m_main.IsConverting());
}

// A joined file that has no picture to read (files without one are not
// opened; this one has lost its track): the run is refused before it
// starts, and the message names the file.
TEST_F(RunPassesAndPieces, AJoinedFileWithoutAPictureIsNamedInTheRefusal)
{
    Open("clip.avi");
    const QString second = Open("clip.mp4", QStringLiteral("second.mp4"));
    Control<QCheckBox>(1034)->click();
    ASSERT_EQ(m_manager->GetSeparateFiles(), 0);
    MediaItemOf(m_manager->Items()[1].get())->VideoTracks().clear();
    const QString out = OutputOf(0);
    m_page->OnStartStop();
    EXPECT_EQ(Boxes(), QStringList{kFailed + QStringLiteral("\n\n") + QDir::toNativeSeparators(second) +
                                   QStringLiteral(" has no picture: only files with a picture can be joined.")});
    EXPECT_FALSE(QFileInfo::exists(out));
    EXPECT_FALSE(m_main.IsConverting());
}

} // namespace
} // namespace run_test
