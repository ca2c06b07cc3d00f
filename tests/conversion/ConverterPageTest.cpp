/*
 * Tests the converter page through the page fixture: the controls and their layout, the profile
 * combos, the list commands, and the ways of opening files, from broken, unindexed and protected
 * files to disc folders, disc images and disc copies. Each test drives the page by mouse clicks,
 * OnCommand numbers or public methods, with dialog and message box answers queued beforehand. It
 * then checks the rows, the manager's items and current index, and what the fakes recorded.
 * CProtectedDisc is what the engine hands out as its media file while a test's component override
 * is installed.
 */
#include "ConverterPageFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "controls/FileDropHandler.h"
#include "controls/RibbonBar.h"
#include "conversion/OutputJob.h"
#include "engine/CodecMap.h"
#include "engine/ComponentFactory.h"
#include "support/FileSizeLimit.h"
#include "support/Screenshots.h"

#include <sys/stat.h>

using namespace page_test;

namespace {

// A copy-protected disc as the engine reports it.
class CProtectedDisc final : public IMediaFile, public IMediaInput {
public:
    HRESULT Open(const QString&) override { return S_OK; }
    HRESULT Close() override { return S_OK; }
    std::int32_t GetContainerType() override { return 112; }
    std::shared_ptr<IMediaTags> GetTags() override { return nullptr; }
    // One video stream and no audio stream; asking for an audio format fails.
    std::int32_t GetVideoStreamCount() override { return 1; }
    std::int32_t GetAudioStreamCount() override { return 0; }
    HRESULT SelectVideoStream(std::int32_t) override { return S_OK; }
    HRESULT SelectAudioStream(std::int32_t) override { return S_OK; }
    double GetVideoDuration() override { return 1000.0; }
    double GetAudioDuration() override { return 0.0; }
    HRESULT GetVideoFormat(CVideoStreamFormat& format) override
    {
        // Only the width and height are filled in: 720 by 480.
        format.width = 720;
        format.height = 480;
        return S_OK;
    }
    HRESULT GetAudioFormat(CAudioStreamFormat&) override { return E_FAIL; }
    // The disc cannot seek, yet Seek still reports success.
    bool IsSeekable() override { return false; }
    HRESULT Seek(double) override { return S_OK; }
    HRESULT GetCurrentFrame(std::shared_ptr<IVideoFrame>& frame) override
    {
        // The frame is cleared and S_FALSE returned, so the disc gives no picture.
        frame.reset();
        return S_FALSE;
    }
    HRESULT SetOutputFate(OutputFate) override { return E_NOTIMPL; }
    HRESULT SetProperty(const QString& name, const QVariant& value) override
    {
        // Each property is logged as "name=value" with the value read as an int, which lets a test
        // look for "UseProtected=-1".
        m_set << name + QLatin1Char('=') + QString::number(value.toInt());
        return S_OK;
    }
    HRESULT GetProperty(const QString& name, QVariant& value) override
    {
        // Only "Protected" has a value, short -1; every other name gets an empty QVariant, with
        // S_OK all the same.
        value = name == QLatin1String("Protected") ? QVariant(short(-1)) : QVariant();
        return S_OK;
    }
    std::shared_ptr<IComponent> GetExtension() override { return nullptr; }
    QString GetPath() override { return {}; }
    HRESULT CreateReader(std::shared_ptr<IMediaReader>&) override { return E_NOTIMPL; }

    QStringList m_set;
};

} // namespace

using ConverterPageTest = PageFixture;

TEST_F(ConverterPageTest, StartsWithItsOptionsAndSplitSizes)
{
    auto* sizes = Control<QComboBox>(1176);
    ASSERT_NE(sizes, nullptr);
    // Twenty sizes, from 4 Mb to 4096 Mb.
    ASSERT_EQ(sizes->count(), 20);
    EXPECT_EQ(sizes->itemText(0), QStringLiteral("4 Mb"));
    EXPECT_EQ(sizes->itemText(19), QStringLiteral("4096 Mb"));
    EXPECT_EQ(sizes->currentText(), QStringLiteral("690 Mb"));
    // The default of 690 Mb in kilobytes: 690 × 1024 = 706560.
    EXPECT_EQ(m_page->SplitSizeKb(), 706560);
    EXPECT_FALSE(sizes->isEnabled());
    EXPECT_TRUE(Control<QCheckBox>(1035)->isChecked());
    EXPECT_TRUE(Control<QCheckBox>(1035)->isHidden());
    EXPECT_TRUE(Control<QCheckBox>(1045)->isHidden());
    // The hidden box 1035 still keeps its place on the row of 1034.
    EXPECT_EQ(Control<QCheckBox>(1035)->y(), Control<QCheckBox>(1034)->y());
    EXPECT_EQ(Control<QLineEdit>(1021)->text(),
              QStringLiteral("Enter output file name (to make changes press \"Change name...\")"));
    EXPECT_EQ(List().headerItem()->text(0), QStringLiteral("Source files"));

    // Ticking "By size:" enables the size list, exactly while it is ticked.
    QTest::mouseClick(Control<QCheckBox>(1296), Qt::LeftButton);
    EXPECT_TRUE(sizes->isEnabled());
    QTest::mouseClick(Control<QCheckBox>(1296), Qt::LeftButton);
    EXPECT_FALSE(sizes->isEnabled());
}

TEST_F(ConverterPageTest, ControlsFollowTheirAnchorsWhenResized)
{
    m_page->show();
    const QRect list = List().geometry();
    const QRect up = Control<QWidget>(1007)->geometry();
    const QRect edit = Control<QWidget>(1021)->geometry();
    const QRect change = Control<QWidget>(1018)->geometry();
    const QRect category = Control<QWidget>(1142)->geometry();
    // The page grows by 100 across and 50 down, from 720×550 to 820×600. The list stretches both
    // ways, 1007 moves right, 1021 moves down and widens, 1018 moves right and down, and 1142 only
    // moves down.
    m_page->resize(820, 600);
    EXPECT_EQ(List().geometry(), list.adjusted(0, 0, 100, 50));
    EXPECT_EQ(Control<QWidget>(1007)->geometry(), up.translated(100, 0));
    EXPECT_EQ(Control<QWidget>(1021)->geometry(), edit.adjusted(0, 50, 100, 50));
    EXPECT_EQ(Control<QWidget>(1018)->geometry(), change.translated(100, 50));
    EXPECT_EQ(Control<QWidget>(1142)->geometry(), category.translated(0, 50));
}

TEST_F(ConverterPageTest, DvdOutputUnticksAndDisablesTheSplitOptions)
{
    QTest::mouseClick(Control<QCheckBox>(1296), Qt::LeftButton);
    Control<QCheckBox>(1170)->setChecked(true);
    m_manager->SetDevice(7);
    // Choosing this format with device 7 must untick and disable "By size:" and untick 1170, but
    // leave 1170 enabled.
    m_page->SelectFormat(1);
    EXPECT_FALSE(Control<QCheckBox>(1296)->isChecked());
    EXPECT_FALSE(Control<QCheckBox>(1296)->isEnabled());
    EXPECT_FALSE(Control<QCheckBox>(1170)->isChecked());
    EXPECT_TRUE(Control<QCheckBox>(1170)->isEnabled());
    EXPECT_FALSE(Control<QComboBox>(1176)->isEnabled());
    // Enabling the controls again must not bring back "By size:" while this format is chosen.
    m_page->EnableControls(true);
    EXPECT_FALSE(Control<QCheckBox>(1296)->isEnabled());

    // Another format of the device gives the split options back.
    m_page->SelectFormat(9);
    EXPECT_TRUE(Control<QCheckBox>(1296)->isEnabled());
    QTest::mouseClick(Control<QCheckBox>(1296), Qt::LeftButton);
    EXPECT_TRUE(Control<QComboBox>(1176)->isEnabled());

    // Disabling the controls disables the list as well, and through EnablePageTabs the main
    // window's tabs.
    m_page->EnableControls(false);
    EXPECT_FALSE(List().isEnabled());
    EXPECT_FALSE(m_main.m_tabsEnabled);
}

TEST_F(ConverterPageTest, ProfileEntriesCarryTheirOwnIndex)
{
    // The collection: A1 Normal, A2 Normal, B1 High, A3 Normal, C1 Low.
    auto* category = Control<QComboBox>(1142);
    auto* profile = Control<QComboBox>(1004);
    m_page->FillProfileCombos();
    ASSERT_EQ(category->count(), 4);
    EXPECT_EQ(category->itemText(0), QStringLiteral("All profiles"));
    // Four entries means "All profiles" plus the three groups. Normal, the group of the first
    // profile, is current, so the profile combo lists A1, A2 and A3.
    EXPECT_EQ(category->currentText(), QStringLiteral("Normal"));
    ASSERT_EQ(profile->count(), 3);
    EXPECT_EQ(profile->itemText(2), QStringLiteral("A3"));

    // A3 lies after a profile of another group; it is still the one chosen.
    profile->setCurrentIndex(2);
    m_page->OnSelChangeProfile();
    // Entry 2 of the Normal list is A3, which is profile 3 in the collection, not 2, because B1
    // lies between. Each entry has to keep its own collection index.
    EXPECT_EQ(m_manager->GetProfileIndex(), 3);
    EXPECT_TRUE(m_page->ProfileComboToolTip().contains(QStringLiteral("Normal: A3")));
    EXPECT_TRUE(m_page->ProfileComboToolTip().contains(QStringLiteral("A3 description")));

    // Another group makes its first profile current.
    category->setCurrentIndex(category->findText(QStringLiteral("Low")));
    m_page->OnSelChangeCategory();
    // Low holds only C1, collection index 4, and it becomes current.
    EXPECT_EQ(m_manager->GetProfileIndex(), 4);
    EXPECT_EQ(profile->count(), 1);

    category->setCurrentIndex(0);
    m_page->OnSelChangeCategory();
    ASSERT_EQ(profile->count(), 5);
    // With all profiles listed, each entry has its group in front, and place and collection index
    // are the same: entry 2 is High/B1, profile 2.
    EXPECT_EQ(profile->itemText(2), QStringLiteral("High/B1"));
    EXPECT_EQ(category->currentIndex(), 0);
    profile->setCurrentIndex(2);
    m_page->OnSelChangeProfile();
    EXPECT_EQ(m_manager->GetProfileIndex(), 2);

    // The profiles editor is opened through the fake windows' hook and logged in m_opened.
    QTest::mouseClick(Control<QPushButton>(1006), Qt::LeftButton);
    EXPECT_EQ(m_opened, QStringList{"ProfilesEditor"});
}

TEST_F(ConverterPageTest, AGroupNamedLikeTheAllProfilesEntryIsListedOnce)
{
    // A1, A2 and A3 are in a group named as the all-profiles choice.
    for (int i : {0, 1, 3})
        m_manager->GetProfile(i)->SetGroup(QStringLiteral("All profiles"));
    auto* category = Control<QComboBox>(1142);
    auto* profile = Control<QComboBox>(1004);
    m_page->FillProfileCombos();
    // Still four entries: the all-profiles choice at 0, and at 1 the group of the same text, which
    // is current as the first profile's group.
    ASSERT_EQ(category->count(), 4);
    EXPECT_EQ(category->itemText(0), QStringLiteral("All profiles"));
    EXPECT_EQ(category->itemText(1), QStringLiteral("All profiles"));
    EXPECT_EQ(category->currentIndex(), 1);
    EXPECT_EQ(profile->count(), 3);

    category->setCurrentIndex(0);
    // Picking entry 0 must list all five profiles, not the group with the same text, and must not
    // add another category.
    m_page->OnSelChangeCategory();
    EXPECT_EQ(category->count(), 4);
    EXPECT_EQ(profile->count(), 5);
}

TEST_F(ConverterPageTest, InformationButtonTogglesThePanel)
{
    auto* button = Control<QPushButton>(1136);
    EXPECT_EQ(button->text(), QStringLiteral("Hide information"));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(m_page->IsInfoPanelHidden());
    EXPECT_EQ(button->text(), QStringLiteral("Show information"));
    // Each click writes ShowInfo and saves the settings, so after one click m_saved is 1.
    EXPECT_EQ(m_app.Settings().ShowInfo, 0);
    EXPECT_EQ(m_app.m_saved, 1);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(m_page->IsInfoPanelHidden());
    EXPECT_EQ(m_app.Settings().ShowInfo, 1);
    // The window is told to resize for the panel hidden, then shown.
    EXPECT_EQ(m_main.m_resized, (QList<bool>{false, true}));
}

TEST_F(ConverterPageTest, ListCommandsMoveCloseAndPlay)
{
    // Three clips are queued for the dialog that button 1003 opens.
    m_dialogs.Choose({Clip("clip.avi"), Clip("clip.mp4"), Clip("clip.mkv")});
    QTest::mouseClick(Control<QWidget>(1003), Qt::LeftButton);
    ASSERT_EQ(Rows(), 3);
    const QString avi = Clip("clip.avi");
    // Move up on the first item does nothing; move down swaps rows and items.
    QTest::mouseClick(Control<QWidget>(1007), Qt::LeftButton);
    EXPECT_EQ(Item(0)->SourcePath(), avi);
    // Moving row 0 down swaps it with row 1 in the list and among the manager's items, and the
    // current index follows it to 1.
    QTest::mouseClick(Control<QWidget>(1014), Qt::LeftButton);
    EXPECT_EQ(Item(1)->SourcePath(), avi);
    EXPECT_EQ(List().topLevelItem(1)->text(0), avi);
    EXPECT_EQ(m_manager->GetCurrentIndex(), 1);
    EXPECT_EQ(List().GetSelectedIndex(), 1);
    m_page->SelectItem(2, true);
    // Moving the last row down leaves it where it is, at index 2.
    QTest::mouseClick(Control<QWidget>(1014), Qt::LeftButton);
    EXPECT_EQ(m_manager->GetCurrentIndex(), 2);

    m_preview.clear();
    // 32784 closes the preview first and ends with play/pause; 32785 and 32786 end with Pause and
    // Stop.
    m_page->OnCommand(32784);
    EXPECT_EQ(m_preview.first(), QStringLiteral("Close"));
    EXPECT_EQ(m_preview.last(), QStringLiteral("PlayPause"));
    m_page->OnCommand(32785);
    m_page->OnCommand(32786);
    EXPECT_EQ(m_preview.mid(m_preview.size() - 2), (QStringList{"Pause", "Stop"}));

    m_page->OnCommand(32790);
    // File information is opened for the current item, now at index 2.
    EXPECT_EQ(m_opened, QStringList{QStringLiteral("FileInfo ") + Item(2)->SourcePath()});

    // Closing the last item makes the one before it current.
    QTest::mouseClick(Control<QWidget>(1002), Qt::LeftButton);
    EXPECT_EQ(Rows(), 2);
    EXPECT_EQ(m_manager->GetCurrentIndex(), 1);
    m_page->OnCommand(32783);
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(m_manager->GetCurrentIndex(), -1);
    // The counter shows current+1 over count with two digits, so an empty list shows 00/00.
    EXPECT_EQ(m_main.m_lines[0], QStringLiteral("Files count: 00/00"));
    EXPECT_EQ(m_main.m_lines[3], QStringLiteral("Current file: -"));
    EXPECT_TRUE(Control<QLineEdit>(1021)->text().startsWith(QStringLiteral("Enter output file name")));
    // Commands that need an item do nothing now.
    m_opened.clear();
    // With no items, the file information and sound export commands open nothing.
    m_page->OnCommand(32790);
    m_page->OnCommand(32789);
    EXPECT_TRUE(m_opened.isEmpty());
}

// While a window works on a listed file (the video editor, its sound export,
// its information), the commands that take files out of the list do so at
// once, whatever way reaches them, but the file the window works on lives on
// until the window closes.
TEST_F(ConverterPageTest, AFileAWindowWorksOnOutlivesItsPlaceInTheList)
{
    // Each command runs while one of the windows is open, with the source paths expected in the
    // list afterwards.
    const struct {
        const char* what;
        std::function<void(CConverterPage&)> command;
        QStringList listed; // after the command
    } commands[] = {
        {"Close all files", [](CConverterPage& page) { page.OnCommand(32783); }, {}},
        {"Close file", [](CConverterPage& page) { page.OnCommand(32782); }, {}},
        {"Open files",
         [this](CConverterPage& page) {
             m_dialogs.Choose({Clip("clip.mp4")});
             page.OpenFiles();
         },
         {Clip("clip.mp4")}},
    };
    const struct {
        const char* what;
        int command;
    } windows[] = {{"video editor", 33115}, {"sound export", 32789}, {"file information", 32790}};
    for (const auto& window : windows) {
        for (const auto& c : commands) {
            SCOPED_TRACE(std::string(window.what) + ", " + c.what);
            // Each pass starts again from a list holding only clip.avi.
            m_page->OnCommand(32783);
            m_dialogs.Choose({Clip("clip.avi")});
            m_page->AddFiles();
            ASSERT_EQ(Rows(), 1);
            CMediaItem* item = Item(0);
            QString seen;
            // The command runs while the window's hook is still on the stack. Reading the path
            // through the item pointer taken before it checks that the item is still alive.
            const auto underTheWindow = [&] {
                c.command(*m_page);
                // What the window then reads is still there.
                seen = item->SourcePath();
            };
            m_windows->runVideoEditor = [&](CConverterPage&) {
                underTheWindow();
                // Cancelling the editor keeps the apply warning from appearing, so no message box
                // is expected.
                return IDCANCEL;
            };
            m_windows->runAudioExport = [&](CConverterPage&, const QString&, COutputJob*) { underTheWindow(); };
            m_windows->runFileInformation = [&](CConverterPage&, CMediaItem*) { underTheWindow(); };
            m_page->OnCommand(window.command);
            EXPECT_EQ(seen, Clip("clip.avi"));
            QStringList listed;
            for (int i = 0; i < Rows(); ++i)
                listed << Item(i)->SourcePath();
            // The close commands leave the list empty, and opening files replaces it with the one
            // new file.
            EXPECT_EQ(listed, c.listed);
            EXPECT_TRUE(m_boxes.m_shown.isEmpty());
        }
    }
    // The hooks capture this test's locals by reference; clearing them stops the page from keeping
    // them after the test ends.
    m_windows->runVideoEditor = nullptr;
    m_windows->runAudioExport = nullptr;
    m_windows->runFileInformation = nullptr;
}

TEST_F(ConverterPageTest, OpenFilesReplacesTheListAndReportsRefusedFiles)
{
    InstallOutputJobServices();
    struct ServicesGone {
        // Clears the services when the test ends, even if an ASSERT leaves early.
        ~ServicesGone() { SetMediaItemServices({}); }
    } servicesGone;
    m_dialogs.Choose({Clip("clip.avi"), Clip("clip.mkv")});
    m_page->AddFiles();
    ASSERT_EQ(Rows(), 2);
    m_page->SelectItem(1, true);
    CMediaItem* kept = Item(1);
    // These edits on the current item must survive an open that fails.
    kept->OutputJob()->CutRegions().push_back({1000.0, 2000.0});
    kept->OutputJob()->EditedMarkers().push_back(1500.0);
    const QString keptName = Control<QLineEdit>(1021)->text();
    const QString broken = CMediaFixtures::Instance().WriteFile(QStringLiteral("page-broken.mp4"), "garbage bytes");

    // Nothing opens: the list stays as it was, edits and current file with
    // it, and the preview is left where it was, never closed and reopened.
    m_dialogs.Choose({broken});
    m_preview.clear();
    m_page->OpenFiles();
    EXPECT_EQ(m_preview, QStringList());
    ASSERT_EQ(Rows(), 2);
    EXPECT_EQ(Item(1), kept);
    EXPECT_EQ(kept->OutputJob()->CutRegions().size(), 1u);
    EXPECT_EQ(kept->OutputJob()->EditedMarkers(), std::vector<double>{1500.0});
    EXPECT_EQ(m_manager->GetCurrentIndex(), 1);
    EXPECT_EQ(Control<QLineEdit>(1021)->text(), keptName);
    // Current index 1 of 2 items shows as 02/02.
    EXPECT_EQ(m_main.m_lines[0], QStringLiteral("Files count: 02/02"));
    ASSERT_EQ(m_boxes.m_shown.size(), 1);
    EXPECT_EQ(m_boxes.m_shown[0].content, QStringLiteral("Error during opening file!\n") + broken);
    m_boxes.m_shown.clear();

    // The broken file is in the middle. It is reported, and the two copies of clip.mp4 on either
    // side of it are listed.
    m_dialogs.Choose({Clip("clip.mp4"), broken, Clip("clip.mp4")});
    m_page->OpenFiles();
    const FileDialogRequest& request = m_dialogs.m_shown.last();
    EXPECT_TRUE(request.open);
    EXPECT_EQ(request.flags, 0x1A00u);
    // The same file twice is listed twice; the first list is gone and the
    // first new file is the current one.
    ASSERT_EQ(Rows(), 2);
    EXPECT_EQ(Item(0)->SourcePath(), Clip("clip.mp4"));
    EXPECT_EQ(Item(1)->SourcePath(), Clip("clip.mp4"));
    EXPECT_EQ(m_manager->GetCurrentIndex(), 0);
    EXPECT_EQ(List().currentIndex().row(), 0);
    EXPECT_EQ(m_preview.last(), QStringLiteral("Open 0"));
    EXPECT_TRUE(Control<QLineEdit>(1021)->text().contains(QStringLiteral("clip_New")))
        << Control<QLineEdit>(1021)->text().toStdString();
    // The first of two items is current: 01/02.
    EXPECT_EQ(m_main.m_lines[0], QStringLiteral("Files count: 01/02"));
    ASSERT_EQ(m_boxes.m_shown.size(), 1);
    EXPECT_EQ(m_boxes.m_shown[0].content, QStringLiteral("Error during opening file!\n") + broken);
    EXPECT_EQ(m_boxes.m_shown[0].flags, 0x201u);
    EXPECT_TRUE(m_main.m_tabsEnabled);

    // A cancelled dialog changes nothing.
    m_page->OpenFiles();
    EXPECT_EQ(Rows(), 2);
}

TEST_F(ConverterPageTest, UnindexedFileIsAskedAboutAndCanBeIndexed)
{
    const QString wmv = CMediaFixtures::Instance().UnindexedWmv();
    ASSERT_FALSE(wmv.isEmpty());
    // No: listed without an index, and the video editor refuses to open.
    m_boxes.Answer(IDNO);
    // Answering No lists the file without an index, after one question box.
    EXPECT_GE(m_page->OpenFile(wmv), 0);
    ASSERT_EQ(Rows(), 1);
    ASSERT_EQ(m_boxes.m_shown.size(), 1);
    EXPECT_TRUE(m_boxes.m_shown[0].content.startsWith(QStringLiteral("The chosen file is not indexed")));
    EXPECT_EQ(m_boxes.m_shown[0].flags, 0x306u);
    if (Item(0)->IsIndexed())
        GTEST_SKIP() << "the engine indexes this clip itself";
    m_dialogs.Choose({Clip("clip.avi")});
    m_page->AddFiles();
    // The file without an index need not be the current one.
    m_page->SelectItem(1, true);
    m_page->OnEditVideo();
    EXPECT_TRUE(m_boxes.m_shown.last().content.startsWith(QStringLiteral("Effects are disabled.")));
    EXPECT_TRUE(m_opened.isEmpty());

    // Yes: the source itself is refused as the target, then a copy is written and listed.
    if (!Item(0)->AsfIndexer())
        GTEST_SKIP() << "no indexer for this clip";
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("indexed.wmv"));
    m_boxes.m_shown.clear();
    m_boxes.Answer(IDYES);
    // Two answers are queued: the source's own path, which must be refused, then the new path.
    m_dialogs.Choose({wmv});
    m_dialogs.Choose({copy});
    EXPECT_GE(m_page->OpenFile(wmv), 0);
    ASSERT_GE(m_boxes.m_shown.size(), 2);
    EXPECT_EQ(m_boxes.m_shown[1].content, QStringLiteral("File can't be overwrite."));
    EXPECT_EQ(m_dialogs.m_shown.last().defaultExtension, QStringLiteral("wmv"));
    // The unindexed file, the avi, and the indexed copy.
    ASSERT_EQ(Rows(), 3);
    EXPECT_EQ(Item(2)->SourcePath(), copy);
    EXPECT_TRUE(Item(2)->IsIndexed());
}

// Indexing that fails says so, leaves no copy and lists the file as it is.
TEST_F(ConverterPageTest, AFailedIndexingSaysSoAndKeepsTheFile)
{
    const QString wmv = CMediaFixtures::Instance().UnindexedWmv();
    ASSERT_FALSE(wmv.isEmpty());
    QTemporaryDir dir;
    // The folder "gone" is never created, so writing the copy there fails.
    const QString copy = dir.filePath(QStringLiteral("gone/indexed.wmv"));
    m_boxes.Answer(IDYES);
    m_dialogs.Choose({copy});
    EXPECT_GE(m_page->OpenFile(wmv), 0);
    ASSERT_EQ(Rows(), 1);
    if (Item(0)->IsIndexed())
        GTEST_SKIP() << "the engine indexes this clip itself";
    // Two boxes: the question, then the failure.
    ASSERT_EQ(m_boxes.m_shown.size(), 2);
    EXPECT_EQ(m_boxes.m_shown[1].content, QStringLiteral("File can't be indexed."));
    EXPECT_EQ(m_boxes.m_shown[1].flags, 0x201u);
    EXPECT_EQ(Item(0)->SourcePath(), wmv);
    EXPECT_FALSE(QFileInfo::exists(copy));
}

bool IndexedAlready(const QString& path)
{
    // A standalone item with no manager, used only to ask whether the engine indexes the file
    // itself.
    CMediaItem item(nullptr);
    return item.Open(false, path) >= 0 && item.IsIndexed();
}

// Indexing that runs out of room halfway leaves no half-written copy, and a
// file that was there under the chosen name stays as it was.
TEST_F(ConverterPageTest, AnIndexingThatFailsHalfwayLeavesNoCopyAndKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString wmv = dir.filePath(QStringLiteral("source.wmv"));
    ASSERT_TRUE(QFile::copy(CMediaFixtures::Instance().UnindexedWmv(), wmv));
    // The source is over 100 KiB, so the 40 KiB limit stops the copy partway.
    ASSERT_GT(QFileInfo(wmv).size(), 100 * 1024);
    if (IndexedAlready(wmv))
        GTEST_SKIP() << "the engine indexes this clip itself";
    const QString copy = dir.filePath(QStringLiteral("indexed.wmv"));
    // The second pass puts the user's own bytes under the target name first, and they must stay
    // unchanged.
    for (const bool oldFile : {false, true}) {
        SCOPED_TRACE(oldFile ? "a file was there" : "a new name");
        if (oldFile) {
            QFile old(copy);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("the user's own file");
        }
        m_boxes.m_shown.clear();
        m_boxes.Answer(IDYES);
        m_dialogs.Choose({copy});
        {
            // The limit lasts only for this block, so the checks below and the next pass run
            // without it.
            CFileSizeLimit full(40 * 1024);
            EXPECT_GE(m_page->OpenFile(wmv), 0);
        }
        ASSERT_EQ(m_boxes.m_shown.size(), 2);
        EXPECT_EQ(m_boxes.m_shown[1].content, QStringLiteral("File can't be indexed."));
        EXPECT_EQ(Item(Rows() - 1)->SourcePath(), wmv);
        QStringList expected{QStringLiteral("source.wmv")};
        if (oldFile)
            expected.prepend(QStringLiteral("indexed.wmv"));
        // Hidden files are listed too, so a leftover partial copy would show up. "indexed.wmv"
        // sorts before "source.wmv", hence prepend.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
        if (oldFile) {
            QFile old(copy);
            ASSERT_TRUE(old.open(QIODevice::ReadOnly));
            EXPECT_EQ(old.readAll(), QByteArray("the user's own file"));
        }
    }
}

// The source reached through a link is still the source: chosen as the
// indexed copy, by its own name or through a linked folder, it is refused and
// stays whole.
TEST_F(ConverterPageTest, TheSourceThroughALinkIsRefusedAsItsIndexedCopy)
{
    QTemporaryDir dir;
    const QDir root(dir.path());
    const QString real = root.filePath(QStringLiteral("real.wmv"));
    ASSERT_TRUE(QFile::copy(CMediaFixtures::Instance().UnindexedWmv(), real));
    // The source's bytes before any attempt, to compare after each case.
    const QByteArray bytes = [&] {
        QFile file(real);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    if (IndexedAlready(real))
        GTEST_SKIP() << "the engine indexes this clip itself";
    const QString link = root.filePath(QStringLiteral("link.wmv"));
    ASSERT_TRUE(QFile::link(real, link));
    const QString folder = root.filePath(QStringLiteral("folder"));
    // A link to the whole temporary folder, so real.wmv can be reached by a second path.
    ASSERT_TRUE(QFile::link(dir.path(), folder));
    const struct {
        QString opened;
        QString chosen;
    } cases[] = {{link, real}, {real, link}, {real, folder + QStringLiteral("/real.wmv")}};
    for (const auto& [opened, chosen] : cases) {
        SCOPED_TRACE(QFileInfo(opened).fileName().toStdString() + " as " + chosen.toStdString());
        m_boxes.m_shown.clear();
        m_boxes.Answer(IDYES);
        m_dialogs.Choose({chosen});
        EXPECT_GE(m_page->OpenFile(opened), 0);
        ASSERT_EQ(m_boxes.m_shown.size(), 2);
        EXPECT_EQ(m_boxes.m_shown[1].content, QStringLiteral("File can't be overwrite."));
        EXPECT_EQ(Item(Rows() - 1)->SourcePath(), opened);
        QFile file(real);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), bytes);
        // The link must still be a link, not replaced by a written file.
        EXPECT_TRUE(QFileInfo(link).isSymLink());
    }
}

TEST_F(ConverterPageTest, FolderWalkSkipsLinksLoopsAndSpecialFiles)
{
    QTemporaryDir dir;
    const QDir root(dir.path());
    root.mkpath(QStringLiteral("sub/deeper"));
    ASSERT_TRUE(QFile::copy(Clip("clip.avi"), root.filePath(QStringLiteral("a.avi"))));
    ASSERT_TRUE(QFile::copy(Clip("clip.mp4"), root.filePath(QStringLiteral("sub/deeper/b.mp4"))));
    QFile notes(root.filePath(QStringLiteral("sub/notes.txt")));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not media");
    notes.close();
    // A link back to the top and a named pipe, which would block a reader.
    ASSERT_TRUE(QFile::link(dir.path(), root.filePath(QStringLiteral("sub/loop"))));
    ASSERT_EQ(mkfifo(root.filePath(QStringLiteral("pipe.avi")).toLocal8Bit().constData(), 0600), 0);

    m_page->AddFolder(dir.path() + QLatin1Char('/'));
    // Only the two clips are listed, with no error box: the text file, the pipe and the loop are
    // skipped. The top file comes before the deeper one.
    ASSERT_EQ(Rows(), 2);
    EXPECT_EQ(Item(0)->SourcePath(), root.filePath(QStringLiteral("a.avi")));
    EXPECT_TRUE(Item(1)->SourcePath().endsWith(QStringLiteral("sub/deeper/b.mp4")));
    EXPECT_TRUE(m_boxes.m_shown.isEmpty());

    // The folder dialog: a cancelled browse does nothing.
    m_page->AddFolderDialog();
    ASSERT_EQ(m_dialogs.m_shown.size(), 1);
    EXPECT_TRUE(m_dialogs.m_shown[0].chooseFolder);
    EXPECT_EQ(m_dialogs.m_shown[0].title, QStringLiteral("Select directory"));
    EXPECT_EQ(Rows(), 2);
    m_dialogs.Choose({root.filePath(QStringLiteral("sub/deeper"))});
    m_page->AddFolderDialog();
    // Choosing sub/deeper adds b.mp4 again, so there are three rows.
    EXPECT_EQ(Rows(), 3);
}

// Ending the program while a folder tree, a long list of files or a drop is
// being opened stops after the file in hand, instead of opening the rest
// behind a window that is already going.
TEST_F(ConverterPageTest, ClosingTheProgramStopsTheOpeningOfTheRest)
{
    QTemporaryDir dir;
    const QDir root(dir.path());
    root.mkpath(QStringLiteral("sub"));
    QStringList clips;
    for (const char* name : {"a.avi", "b.mp4", "sub/c.avi"}) {
        clips << root.filePath(QString::fromLatin1(name));
        ASSERT_TRUE(QFile::copy(Clip(QString::fromLatin1(name).endsWith(QLatin1String(".avi")) ? "clip.avi" : "clip.mp4"),
                                clips.last()));
    }
    // The window reports closing as soon as one row exists, so each way must stop after its first
    // file.
    m_main.m_closing = [this] { return Rows() >= 1; };
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"folder", [&] { m_page->AddFolder(dir.path() + QLatin1Char('/')); }},
        {"open files", [&] {
             m_dialogs.Choose(clips);
             m_page->AddFiles();
         }},
        {"drop", [&] {
             CDropInfo info;
             info.m_paths = clips;
             Qt::DropAction effect = Qt::IgnoreAction;
             List().OnDrop(&info, 0, &effect);
             // Lets queued work from the drop run before the rows are counted.
             QCoreApplication::processEvents();
         }},
    };
    for (const auto& [way, open] : ways) {
        SCOPED_TRACE(way);
        // Each way starts from an empty list.
        m_page->OnCloseAllFiles();
        open();
        EXPECT_EQ(Rows(), 1);
        EXPECT_TRUE(m_boxes.m_shown.isEmpty());
    }
}

TEST_F(ConverterPageTest, DvdFolderOpensAsOneInput)
{
    const QString dvd = CMediaFixtures::Instance().DvdFolder();
    if (dvd.isEmpty())
        GTEST_SKIP() << CMediaFixtures::Instance().LastError().toStdString();
    m_page->AddFolder(dvd + QLatin1Char('/'));
    ASSERT_EQ(Rows(), 1);
    // The disc is listed once, by its VIDEO_TS.IFO, not file by file.
    EXPECT_TRUE(Item(0)->SourcePath().endsWith(QStringLiteral("VIDEO_TS/VIDEO_TS.IFO")));
    m_dialogs.Choose({dvd});
    // 32781 with the same folder chosen adds the disc a second time.
    m_page->OnCommand(32781);
    EXPECT_EQ(Rows(), 2);
    // A folder without a DVD structure, or without anything to open, opens
    // nothing and says nothing; the preview shows the current file again.
    QTemporaryDir empty;
    for (const bool dvdDialog : {true, false}) {
        SCOPED_TRACE(dvdDialog ? "Add DVD" : "Add folder");
        m_preview.clear();
        m_dialogs.Choose({empty.path()});
        if (dvdDialog)
            m_page->AddDvdFolder();
        else
            m_page->AddFolderDialog();
        EXPECT_EQ(Rows(), 2);
        EXPECT_TRUE(m_boxes.m_shown.isEmpty());
        // The preview is closed twice, then reopens row 0, the current item.
        EXPECT_EQ(m_preview, (QStringList{QStringLiteral("Close"), QStringLiteral("Close"), QStringLiteral("Open 0")}));
    }
}

// An image of a DVD-Video disc opens as the disc, with its title sets and
// their sound languages, not as one stream of all their bytes.
TEST_F(ConverterPageTest, ADiscImageOpensAsTheDisc)
{
    const QString image = CMediaFixtures::Instance().DvdImage();
    ASSERT_FALSE(image.isEmpty()) << CMediaFixtures::Instance().LastError().toStdString();
    m_dialogs.Choose({image});
    m_page->AddFiles();
    ASSERT_EQ(Rows(), 1);
    EXPECT_TRUE(m_boxes.m_shown.isEmpty());
    // The image opens with the disc container and two titles, and the title combo 1047 shows both.
    EXPECT_EQ(Item(0)->ContainerId(), kContainerDvd);
    EXPECT_EQ(Item(0)->TitleCount(), 2);
    auto* titles = qobject_cast<QComboBox*>(m_page->Control(1047));
    ASSERT_NE(titles, nullptr);
    EXPECT_EQ(titles->count(), 2);
}

// A copy of a disc with lower-case names, as copies made on Linux often are,
// opens as one disc from the DVD folder dialog, a folder walk and a drop.
TEST_F(ConverterPageTest, ADvdCopyWithLowerCaseNamesOpensAsOneInput)
{
    const QString dvd = CMediaFixtures::Instance().DvdFolder();
    if (dvd.isEmpty())
        GTEST_SKIP() << CMediaFixtures::Instance().LastError().toStdString();
    QTemporaryDir temp;
    const QString copy = temp.filePath(QStringLiteral("films/my_film"));
    // Only the folder and file names are lowered, e.g. VIDEO_TS.IFO becomes video_ts.ifo.
    ASSERT_TRUE(QDir().mkpath(copy + QStringLiteral("/video_ts")));
    const QDir source(dvd + QStringLiteral("/VIDEO_TS"));
    for (const QString& name : source.entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(source.filePath(name), copy + QStringLiteral("/video_ts/") + name.toLower()));
    const QString start = copy + QStringLiteral("/video_ts/video_ts.ifo");

    m_dialogs.Choose({copy});
    m_page->AddDvdFolder();
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(Item(0)->SourcePath(), start);
    // A folder walk from films/, above the disc copy.
    m_page->AddFolder(temp.filePath(QStringLiteral("films/")));
    ASSERT_EQ(Rows(), 2);
    EXPECT_EQ(Item(1)->SourcePath(), start);
    // A drop of the disc copy's folder.
    m_page->FileList()->OnDropFiles({copy});
    ASSERT_EQ(Rows(), 3);
    EXPECT_EQ(Item(2)->SourcePath(), start);
    EXPECT_TRUE(m_boxes.m_shown.isEmpty());
}

TEST_F(ConverterPageTest, ProgressWindowShowsItselfAndPassesCancelOn)
{
    COnFileOpen& progress = m_page->ProgressDialog();
    progress.SetFileName(QStringLiteral("/clips/long.mp4"));
    progress.SetPhase(COnFileOpen::kPhaseCreating);
    // Starts non-zero to show that OnProgress writes 0.
    short cancel = 5;
    progress.OnProgress(40, &cancel);
    EXPECT_EQ(cancel, 0);
    EXPECT_TRUE(progress.isVisible());
    EXPECT_EQ(progress.windowTitle(), QStringLiteral("Creating in progress. Please wait..."));
    EXPECT_EQ(progress.Position(), 40);
    EXPECT_EQ(progress.FileText(), QStringLiteral("/clips/long.mp4"));

    // A click alone does not hide the window; the next OnProgress call passes the cancel on as -1
    // and hides it.
    QTest::mouseClick(progress.CancelButton(), Qt::LeftButton);
    EXPECT_TRUE(progress.isVisible());
    progress.OnProgress(50, &cancel);
    EXPECT_EQ(cancel, -1);
    EXPECT_FALSE(progress.isVisible());
    // Once passed on, the cancel no longer counts as pending.
    EXPECT_FALSE(progress.IsCancelled());

    // 100 hides it without a cancel.
    progress.OnProgress(10, &cancel);
    // Reaching 100 hides the window with a cancel of 0.
    progress.OnProgress(100, &cancel);
    EXPECT_EQ(cancel, 0);
    EXPECT_FALSE(progress.isVisible());
}

TEST_F(ConverterPageTest, ScreenshotWithThreeFiles)
{
    m_dialogs.Choose({Clip("clip.avi"), Clip("twoaudio.mkv"), Clip("wide.mp4")});
    m_page->AddFiles();
    ASSERT_EQ(Rows(), 3);
    List().topLevelItem(1)->setExpanded(true);
    m_page->show();
    // Lets layout and painting finish before the page is grabbed.
    QApplication::processEvents();
    EXPECT_TRUE(m_page->grab().save(ScreenshotPath(QStringLiteral("converter-page.png"))));
}

TEST_F(ConverterPageTest, EditVideoWarnsOnceAboutAppliedChanges)
{
    // An empty list opens no editor.
    m_page->OnCommand(33115);
    EXPECT_TRUE(m_opened.isEmpty());
    m_dialogs.Choose({Clip("clip.avi")});
    m_page->AddFiles();

    m_editorResult = IDCANCEL;
    m_page->OnCommand(33115);
    EXPECT_EQ(m_opened, QStringList{"VideoEditor"});
    EXPECT_TRUE(m_boxes.m_shown.isEmpty());

    // OK shows the warning; ticking its box turns it off for good.
    m_editorResult = IDOK;
    // The second argument ticks the box's "don't show again" option.
    m_boxes.Answer(IDOK, true);
    m_page->OnCommand(33115);
    ASSERT_EQ(m_boxes.m_shown.size(), 1);
    EXPECT_EQ(m_boxes.m_shown[0].content,
              QStringLiteral("All changes will be applied to the resulting file after the conversion."));
    EXPECT_EQ(m_boxes.m_shown[0].verificationText, QStringLiteral("Don't show this message again"));
    // The tick turns the setting off and saves it once.
    EXPECT_EQ(m_app.Settings().ShowApplyWarning, 0);
    EXPECT_EQ(m_app.m_saved, 1);
    m_page->OnCommand(33115);
    EXPECT_EQ(m_boxes.m_shown.size(), 1);
    // The editor opened three times, and the warning showed only once.
    EXPECT_EQ(m_opened.size(), 3);
}

TEST_F(ConverterPageTest, ProtectedDiscIsOpenedOnlyWhenTheUserAgrees)
{
    auto disc = std::make_shared<CProtectedDisc>();
    SetComponentOverride([disc](ComponentClass cls, bool& handled) -> std::shared_ptr<void> {
        // Only media file components are replaced; the override leaves other classes unhandled.
        handled = cls == ComponentClass::MediaFile;
        return std::static_pointer_cast<IMediaFile>(disc);
    });
    const QString path = QStringLiteral("/media/dvd/VIDEO_TS/VIDEO_TS.IFO");
    m_boxes.Answer(IDNO);
    // Declining gives 1 and lists nothing on the page or in the manager.
    EXPECT_EQ(m_page->OpenFile(path), 1);
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(m_manager->Items().size(), 0u);
    ASSERT_EQ(m_boxes.m_shown.size(), 1);
    EXPECT_TRUE(m_boxes.m_shown[0].content.startsWith(QStringLiteral("DVD content is protected.")));
    EXPECT_EQ(m_boxes.m_shown[0].flags, 0x106u);
    // The disc is told to use protected content before the user is asked.
    EXPECT_TRUE(disc->m_set.contains(QStringLiteral("UseProtected=-1")));

    m_boxes.Answer(IDYES);
    EXPECT_EQ(m_page->OpenFile(path), 0);
    // The override is removed at once, so later openings in the fixture use the engine again.
    SetComponentOverride(nullptr);
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(m_manager->GetCurrentIndex(), 0);
}

TEST_F(ConverterPageTest, CancelDuringOpeningLeavesTheFileOut)
{
    const QString clip = Clip("long.mp4");
    // The cancel arrives while the progress window pumps messages.
    bool shown = false;
    // The queued call runs only once events are pumped, which happens inside the progress window
    // during AddFiles. It records that the window was showing, then clicks Cancel.
    QMetaObject::invokeMethod(
        m_page.get(),
        [this, &shown] {
            shown = m_page->ProgressDialog().isVisible();
            QTest::mouseClick(m_page->ProgressDialog().CancelButton(), Qt::LeftButton);
        },
        Qt::QueuedConnection);
    m_dialogs.Choose({clip});
    m_page->AddFiles();
    EXPECT_TRUE(shown);
    EXPECT_FALSE(m_page->ProgressDialog().isVisible());
    EXPECT_EQ(Rows(), 0);
    ASSERT_EQ(m_boxes.m_shown.size(), 1);
    // A cancelled opening is reported as an opening error with the path.
    EXPECT_EQ(m_boxes.m_shown[0].content, QStringLiteral("Error during opening file!\n") + clip);

    // The next opening starts afresh.
    m_dialogs.Choose({clip});
    m_page->AddFiles();
    // The earlier cancel does not carry over to this opening.
    EXPECT_EQ(Rows(), 1);
}

TEST_F(ConverterPageTest, EditVideoIsRefusedWithoutASelectedVideoTrack)
{
    m_dialogs.Choose({Clip("clip.avi"), Clip("clip.mp4")});
    m_page->AddFiles();
    ASSERT_EQ(Rows(), 2);
    m_page->OnEditVideo();
    EXPECT_EQ(m_opened, QStringList{QStringLiteral("VideoEditor")});

    // The current item loses its video track: the editor is not opened for it, nor for a join
    // that includes it, and a message says why.
    const int current = m_manager->GetCurrentIndex();
    ASSERT_GE(current, 0);
    m_opened.clear();
    m_boxes.m_shown.clear();
    // Clearing the tracks leaves the current item with no selected video track.
    Item(current)->VideoTracks().clear();
    for (const bool separate : {true, false}) {
        // The editor is refused both for separate files and for a join that includes this item.
        m_manager->SetSeparateFiles(separate ? 1 : 0);
        m_page->OnEditVideo();
        EXPECT_TRUE(m_opened.isEmpty()) << separate;
        ASSERT_FALSE(m_boxes.m_shown.isEmpty());
        EXPECT_EQ(m_boxes.m_shown.last().content,
                  QStringLiteral("The video can not be edited: the file has no selected video track."));
    }
}

TEST_F(ConverterPageTest, WindowsMediaWithoutItsCodecsAsksTheInstallerFirst)
{
    m_manager->SetDevice(6); // WMV and MP4
    m_manager->SetFormatIndex(1);
    const int before = m_manager->GetFormat();
    // Format 5 must differ from the current one, or the checks below could not tell a change from
    // none.
    ASSERT_NE(before, 5);
    int runs = 0;
    int answer = IDCANCEL;
    // Counts how many times the installer runs and answers with whatever answer holds at that
    // moment.
    m_windows->runCodecInstaller = [&](CConverterPage&) {
        ++runs;
        return answer;
    };
    // Cancelled: the format stays, nothing said.
    m_page->SelectFormat(5);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(m_manager->GetFormat(), before);
    EXPECT_TRUE(m_boxes.m_shown.isEmpty());
    // Done, but still no codec: a restart is said to be needed and the format stays.
    answer = IDOK;
    m_page->SelectFormat(5);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(m_manager->GetFormat(), before);
    ASSERT_EQ(m_boxes.m_shown.size(), 1);
    EXPECT_EQ(m_boxes.m_shown[0].content,
              QStringLiteral("Windows Media codecs are installed. Need to restart the Windows. Continue?"));
    EXPECT_EQ(m_boxes.m_shown[0].flags, 0x306u);
}

TEST_F(ConverterPageTest, AChangedDeviceHasTheWindowOfferItsFormats)
{
    m_main.m_formatsShown.clear();
    for (const int device : {7, 2}) {
        m_manager->SetDevice(device);
        // Each device change is passed on to the window's formats list, in order.
        m_page->OnDeviceChanged();
    }
    EXPECT_EQ(m_main.m_formatsShown, (QList<int>{7, 2}));
}

// Hidden behind the downloader, the page leaves the status bar to it and
// stops its preview; before the window is up, hiding changes nothing.
TEST_F(ConverterPageTest, HidingThePageClearsTheStatusBarAndStopsThePreview)
{
    m_dialogs.Choose({Clip("clip.avi")});
    m_page->AddFiles();
    ASSERT_EQ(Rows(), 1);
    m_page->show();
    m_main.m_panes[1] = QStringLiteral("Avg. speed: 50 fps");
    m_preview.clear();
    // Before the main window is ready, hiding leaves pane 1 and the preview untouched.
    m_page->hide();
    EXPECT_EQ(m_main.m_panes[1], QStringLiteral("Avg. speed: 50 fps"));
    EXPECT_TRUE(m_preview.isEmpty());

    m_app.SetMainWindowReady(true);
    m_page->show();
    // Once ready, hiding clears all four panes and closes the preview.
    m_page->hide();
    for (const QString& pane : m_main.m_panes)
        EXPECT_TRUE(pane.isEmpty());
    ASSERT_FALSE(m_preview.isEmpty());
    EXPECT_EQ(m_preview.first(), QStringLiteral("Close"));
    m_app.SetMainWindowReady(false);
}

TEST_F(ConverterPageTest, EveryOpenedFileGoesToTheRecentList)
{
    QStringList recent;
    m_windows->addRecentFile = [&](const QString& path) { recent << path; };
    const QString broken = CMediaFixtures::Instance().WriteFile(QStringLiteral("recent-broken.avi"), "not a clip");
    m_dialogs.Choose({Clip("clip.avi"), broken, Clip("clip.mkv")});
    m_page->AddFiles();
    // Only the two files that opened are added, in the order they opened.
    EXPECT_EQ(recent, (QStringList{Clip("clip.avi"), Clip("clip.mkv")}));
}

// A disc folder that cannot be opened is reported without a path, by each
// command that opens one, and nothing is listed.
TEST_F(ConverterPageTest, ABrokenDiscFolderSaysSoAndListsNothing)
{
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("VIDEO_TS")));
    QFile ifo(root.filePath(QStringLiteral("VIDEO_TS/VIDEO_TS.IFO")));
    ASSERT_TRUE(ifo.open(QIODevice::WriteOnly));
    ifo.write("not a disc");
    ifo.close();
    // 0 means a folder walk; 32781 opens the folder chosen in the dialog. Each must report the
    // failure once, with no path after the message.
    for (const int command : {0, 32781}) {
        SCOPED_TRACE(command);
        m_boxes.m_shown.clear();
        if (command == 0) {
            m_page->AddFolder(root.path() + QLatin1Char('/'));
        } else {
            m_dialogs.Choose({root.path()});
            m_page->OnCommand(command);
        }
        EXPECT_EQ(Rows(), 0);
        ASSERT_EQ(m_boxes.m_shown.size(), 1);
        EXPECT_EQ(m_boxes.m_shown[0].content, QStringLiteral("Error during opening file!"));
        EXPECT_EQ(m_boxes.m_shown[0].title, QStringLiteral("Error"));
        EXPECT_EQ(m_boxes.m_shown[0].flags, 0x201u);
    }
    // The tabs are enabled again after the failed opening.
    EXPECT_TRUE(m_main.m_tabsEnabled);
}

// A folder walk meets a disc copy in a subfolder: a good one is one input, a
// broken one is said to have failed, and the files beside them still open.
TEST_F(ConverterPageTest, AFolderWalkOpensOrReportsEachDiscCopyInIt)
{
    QTemporaryDir root;
    const QDir top(root.path());
    ASSERT_TRUE(top.mkpath(QStringLiteral("broken/VIDEO_TS")));
    QFile ifo(top.filePath(QStringLiteral("broken/VIDEO_TS/VIDEO_TS.IFO")));
    ASSERT_TRUE(ifo.open(QIODevice::WriteOnly));
    ifo.write("not a disc");
    ifo.close();
    ASSERT_TRUE(QFile::copy(Clip("clip.avi"), top.filePath(QStringLiteral("clip.avi"))));
    const QString dvd = CMediaFixtures::Instance().DvdFolder();
    if (!dvd.isEmpty()) {
        // The working disc, when there is one, is reached through a link named "movie".
        ASSERT_TRUE(QFile::link(dvd, top.filePath(QStringLiteral("movie"))));
    }

    m_page->AddFolder(root.path() + QLatin1Char('/'));
    ASSERT_EQ(m_boxes.m_shown.size(), 1);
    EXPECT_EQ(m_boxes.m_shown[0].content, QStringLiteral("Error during opening file!"));
    // The plain clip, plus the linked disc when the fixture has one; the broken copy adds nothing.
    ASSERT_EQ(Rows(), dvd.isEmpty() ? 1 : 2);
    EXPECT_EQ(Item(0)->SourcePath(), top.filePath(QStringLiteral("clip.avi")));
    if (!dvd.isEmpty()) {
        EXPECT_TRUE(Item(1)->SourcePath().endsWith(QStringLiteral("VIDEO_TS.IFO"))) << Item(1)->SourcePath().toStdString();
    }
}
