/*
 * Checks the converter page's file list from the outside. The formatters and markup builders are
 * tested first, on their own. Then a PageFixture page gets files through the fixture's file
 * dialog, key presses, mouse clicks, context menu hooks and drops. Each test queues the chosen
 * paths with m_dialogs.Choose before AddFiles or Insert opens them, then reads back the tree rows,
 * the item data roles, the manager's current index and the main window's status lines. The static
 * shell-icon and menu hooks are swapped in, and the previous hook is put back at the end of the
 * test. Drops open their files only after the event loop runs, so those tests call processEvents
 * before counting rows.
 */
#include "ConverterPageFixture.h"

#include "conversion/TrackMarkup.h"
#include "controls/FileDropHandler.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QMenu>
#include <QTest>

using namespace page_test;

namespace {

// One FormatChannels case: the channel count, the channel mask passed with it, and the exact text
// expected, which also labels the trace.
struct ChannelCase {
    int channels;
    std::int64_t mask;
    const char* expected;
};

} // namespace

TEST(TrackFormatters, ValuesAndTheirBlanks)
{
    // Zero and negative bit rates both give the dash used for an unknown value.
    EXPECT_EQ(FormatBitrate(0), QStringLiteral("-"));
    EXPECT_EQ(FormatBitrate(-5), QStringLiteral("-"));
    // Bits per second are divided down and truncated, not rounded: 128999 gives 128 kbps, not 129.
    EXPECT_EQ(FormatBitrate(128999), QStringLiteral("128 kbps"));
    EXPECT_EQ(FormatFrequency(0), QStringLiteral("-"));
    EXPECT_EQ(FormatFrequency(44100), QStringLiteral("44100 Hz"));
    // A zero in either part of the ratio gives a dash, and so does a ratio given as the frame's
    // own 640x360 size; 16:9 on a 720x576 frame is shown as is.
    EXPECT_EQ(FormatAspect(0, 9, 640, 360), QStringLiteral("-"));
    EXPECT_EQ(FormatAspect(16, 0, 640, 360), QStringLiteral("-"));
    EXPECT_EQ(FormatAspect(640, 360, 640, 360), QStringLiteral("-"));
    EXPECT_EQ(FormatAspect(16, 9, 720, 576), QStringLiteral("16:9"));
    // The mask picks the layout name where one matches, and two different masks both give 5.1; six
    // channels with no mask fall back to a plain count.
    const ChannelCase cases[] = {
        {0, 0, "-"},     {1, 0, "Mono"},          {2, 0, "Stereo"},  {6, 0x3F, "5.1"},          {6, 0x60F, "5.1"},
        {6, 0, "6 Channels"}, {8, 0xFF, "7.1 (Wide)"}, {4, 0x33, "Quad"}, {10, 0x6000063F, "7.1+Downmix"},
    };
    for (const ChannelCase& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(FormatChannels(c.channels, c.mask), QString::fromLatin1(c.expected));
    }
}

TEST(TrackMarkupText, FileNamesAreEscapedAndNeverReplacedAgain)
{
    // A name that looks like markup and like a placeholder stays a name.
    const QString tip = FileTooltipBlock(QStringLiteral("/clips/<b>%codec & more.avi"));
    // Angle brackets and the ampersand come out escaped, and %codec stays as literal text instead
    // of being taken for a placeholder.
    EXPECT_TRUE(tip.contains(QStringLiteral("&lt;b&gt;%codec &amp; more.avi"))) << tip.toStdString();

    CAudioTrackInfo audio;
    audio.m_codecName = QStringLiteral("%language");
    audio.m_displayName = QStringLiteral("<i>English</i>");
    audio.m_channels = 6;
    audio.m_channelMask = 0x3F;
    audio.m_sampleRate = 48000;
    // The track index is zero-based, so index 1 is titled Audio Track 2.
    const QString block = AudioTrackBlock(audio, 1);
    EXPECT_TRUE(block.contains(QStringLiteral("Audio Track 2:")));
    // A codec name that reads like a placeholder is put in once and kept as it is, in bold.
    EXPECT_TRUE(block.contains(QStringLiteral("<b>%language</b>")));
    EXPECT_TRUE(block.contains(QStringLiteral("&lt;i&gt;English&lt;/i&gt;")));
    EXPECT_TRUE(block.contains(QStringLiteral("Frequency:")));
    EXPECT_TRUE(block.contains(QStringLiteral("48000 Hz")));
    EXPECT_TRUE(block.contains(QStringLiteral("5.1")));
    // No %frequncy text may be left over in the block.
    EXPECT_FALSE(block.contains(QStringLiteral("%frequncy")));
}

using FileListTest = PageFixture;

TEST_F(FileListTest, FileRowsCarryTrackRowsIconsAndTooltips)
{
    // Three clips: clip.avi with one video and one audio track, twoaudio.mkv with two audio
    // tracks, and silent.mp4 with a single track, as the child counts below require.
    m_dialogs.Choose({Clip("clip.avi"), Clip("twoaudio.mkv"), Clip("silent.mp4")});
    m_page->AddFiles();
    ASSERT_EQ(Rows(), 3);
    QTreeWidgetItem* avi = List().topLevelItem(0);
    EXPECT_EQ(avi->text(0), Clip("clip.avi"));
    ASSERT_EQ(avi->childCount(), 2);
    EXPECT_EQ(avi->child(0)->text(0), QStringLiteral("Video Track"));
    EXPECT_EQ(avi->child(1)->text(0), QStringLiteral("Audio Track"));
    // Each track row keeps its markup under kRoleMarkup; the video block holds the size, the frame
    // rate and the duration.
    const QString video = avi->child(0)->data(0, CReportViewEx::kRoleMarkup).toString();
    EXPECT_TRUE(video.contains(QStringLiteral("176x144 pixels"))) << video.toStdString();
    EXPECT_TRUE(video.contains(QStringLiteral("25 fps")));
    EXPECT_TRUE(video.contains(QStringLiteral("00:00:02")));
    EXPECT_EQ(avi->child(0)->data(0, CReportViewEx::kRoleIconId).toInt(), 0);
    // The file row's own tooltip lists every track, numbered from 1.
    EXPECT_TRUE(avi->toolTip(0).contains(QStringLiteral("Video Track 1:")));
    EXPECT_TRUE(avi->toolTip(0).contains(QStringLiteral("Audio Track 1:")));
    // Files are added folded, and the page's item points back to its row through ReportRecord.
    EXPECT_FALSE(avi->isExpanded());
    EXPECT_EQ(Item(0)->ReportRecord(), avi);

    // Two audio tracks: only the selected one carries the check mark.
    QTreeWidgetItem* mkv = List().topLevelItem(1);
    ASSERT_EQ(mkv->childCount(), 3);
    // In the two-track file the selected first audio row has icon id 0 and the other audio row has
    // 1.
    EXPECT_EQ(mkv->child(1)->data(0, CReportViewEx::kRoleIconId).toInt(), 0);
    EXPECT_EQ(mkv->child(2)->data(0, CReportViewEx::kRoleIconId).toInt(), 1);
    EXPECT_EQ(List().topLevelItem(2)->childCount(), 1);

    // One icon per distinct extension, asked once.
    EXPECT_EQ(List().ExtensionList(), (QStringList{".avi", ".mkv", ".mp4"}));
    EXPECT_EQ(avi->data(0, CReportViewEx::kRoleIconId).toInt(), 4);
    EXPECT_EQ(m_manager->GetCurrentIndex(), 0);
    // The status line shows the current file counting from one, against the file count, both
    // padded to two digits: current index 0 of 3 files gives 01/03.
    EXPECT_EQ(m_main.m_lines[0], QStringLiteral("Files count: 01/03"));
}

TEST_F(FileListTest, ExtensionIconsAreCachedByExactText)
{
    // The hook counts shell lookups and returns an empty icon for .bad, which the list reports as
    // -1.
    int asked = 0;
    auto previous = CReportViewEx::SetShellIconHook([&](const QString& ext) {
        ++asked;
        return ext == QStringLiteral(".bad") ? QIcon() : QIcon(QPixmap(16, 16));
    });
    // A path with no extension still gets a cache entry and an index.
    EXPECT_EQ(List().GetExtensionIcon(QStringLiteral("/clips/noext")), 3);
    // A dot only in a folder name gives an empty extension, which has its own entry.
    EXPECT_EQ(List().GetExtensionIcon(QStringLiteral("/clips.d/noext")), 4);
    // Cache keys are the exact text, so .AVI and .avi get separate entries, 5 and 6, and d.avi
    // reuses 6.
    EXPECT_EQ(List().GetExtensionIcon(QStringLiteral("/a/b.AVI")), 5);
    EXPECT_EQ(List().GetExtensionIcon(QStringLiteral("/a/c.avi")), 6);
    EXPECT_EQ(List().GetExtensionIcon(QStringLiteral("/a/d.avi")), 6);
    // No icon: nothing is cached and the next file asks again.
    EXPECT_EQ(List().GetExtensionIcon(QStringLiteral("/a/e.bad")), -1);
    EXPECT_EQ(List().GetExtensionIcon(QStringLiteral("/a/f.bad")), -1);
    EXPECT_EQ(asked, 5);
    // Putting the previous hook back keeps this test's counting lambda, which captures a local,
    // out of later tests.
    CReportViewEx::SetShellIconHook(previous);
}

TEST_F(FileListTest, KeysMoveTheCurrentItemCloseAndAdd)
{
    // Insert works on an empty list; Delete there does nothing.
    List().setFocus();
    // The list has focus so the QTest key clicks reach it; m_shown staying empty means Delete
    // brought up no dialog.
    QTest::keyClick(&List(), Qt::Key_Delete);
    EXPECT_EQ(m_dialogs.m_shown.size(), 0);
    m_dialogs.Choose({Clip("clip.avi"), Clip("clip.mp4")});
    // Insert opens the queued clips and makes the first one current.
    QTest::keyClick(&List(), Qt::Key_Insert);
    ASSERT_EQ(Rows(), 2);
    EXPECT_EQ(m_manager->GetCurrentIndex(), 0);
    // Opening greys the page for a while; the keys still reach the list afterwards.
    EXPECT_EQ(List().window()->focusWidget(), &List());

    // Down moves both the list selection and the manager's current file, and the status line
    // follows with 02/02.
    QTest::keyClick(&List(), Qt::Key_Down);
    EXPECT_EQ(List().GetSelectedIndex(), 1);
    EXPECT_EQ(m_manager->GetCurrentIndex(), 1);
    EXPECT_EQ(m_main.m_lines[0], QStringLiteral("Files count: 02/02"));
    // Down on the last file row changes nothing.
    QTest::keyClick(&List(), Qt::Key_Down);
    EXPECT_EQ(m_manager->GetCurrentIndex(), 1);

    // Delete closes the current file, clip.mp4, and the current index falls back to the remaining
    // row.
    QTest::keyClick(&List(), Qt::Key_Delete);
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(m_manager->GetCurrentIndex(), 0);
    EXPECT_EQ(Item(0)->SourcePath(), Clip("clip.avi"));
}

TEST_F(FileListTest, ContextMenuOffersOnlyAddingOnAnEmptyList)
{
    QStringList enabled;
    // The hook stands in for showing the menu: it records the texts of enabled, non-separator
    // actions and returns the action whose data is 32782 as the chosen one.
    auto previous = CReportViewEx::SetMenuHook([&](QMenu& menu, const QPoint&) -> QAction* {
        enabled.clear();
        QAction* close = nullptr;
        for (QAction* action : menu.actions()) {
            if (!action->isSeparator() && action->isEnabled())
                enabled << action->text();
            if (action->data().toInt() == 32782)
                close = action;
        }
        return close;
    });
    // One event is built and sent twice; its point is in viewport coordinates, with the matching
    // global point.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), List().mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(List().viewport(), &event);
    EXPECT_EQ(enabled, (QStringList{"Add files", "Add DVD"}));

    m_dialogs.Choose({Clip("clip.avi"), Clip("clip.mp4")});
    m_page->AddFiles();
    // Right-click on the second row makes it current, then "Close file" closes it.
    const QRect second = List().visualItemRect(List().topLevelItem(1));
    // A left click makes the second row current before the menu opens.
    QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(m_manager->GetCurrentIndex(), 1);
    QApplication::sendEvent(List().viewport(), &event);
    // With files present, ten actions are enabled, and the returned action closes the current
    // file, clip.mp4, leaving clip.avi.
    EXPECT_EQ(enabled.size(), 10);
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(Item(0)->SourcePath(), Clip("clip.avi"));
    CReportViewEx::SetMenuHook(previous);
}

TEST_F(FileListTest, DoubleClicksPlayFilesAndSwitchAudioTracks)
{
    m_dialogs.Choose({Clip("clip.avi"), Clip("twoaudio.mkv")});
    m_page->AddFiles();
    ASSERT_EQ(Rows(), 2);
    m_preview.clear();
    const QRect second = List().visualItemRect(List().topLevelItem(1));
    // The first click of a double click selects the row.
    QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, second.center());
    m_preview.clear();
    // A double click on a file row makes that file current and sends PlayPause to the preview,
    // which was cleared just before so only this double click's calls are checked.
    QTest::mouseDClick(List().viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(m_manager->GetCurrentIndex(), 1);
    EXPECT_TRUE(m_preview.contains(QStringLiteral("PlayPause")));

    QTreeWidgetItem* mkv = List().topLevelItem(1);
    mkv->setExpanded(true);
    // The video row and the selected audio row change nothing.
    for (int child : {0, 1}) {
        List().setCurrentItem(mkv->child(child));
        List().OnDoubleClick(mkv->child(child));
        EXPECT_EQ(Item(1)->SelectedAudioStream(), 0);
    }
    // setCurrentItem selects the track row; the asserts check that its file is current and the row
    // is selected before OnDoubleClick is called.
    List().setCurrentItem(mkv->child(2));
    ASSERT_EQ(m_manager->GetCurrentIndex(), 1);
    ASSERT_EQ(List().selectedItems().value(0), mkv->child(2));
    // Only the unselected second audio row changes the selected stream, from 0 to 1.
    List().OnDoubleClick(mkv->child(2));
    EXPECT_EQ(Item(1)->SelectedAudioStream(), 1);
}

// A double click on an audio track row of a file that is not the current one
// makes that file current and switches its sound, as on the current file; it
// does not play the file.
TEST_F(FileListTest, DoubleClickingATrackRowOfAnotherFileSwitchesItsSound)
{
    m_dialogs.Choose({Clip("clip.avi"), Clip("twoaudio.mkv")});
    m_page->AddFiles();
    ASSERT_EQ(Rows(), 2);
    ASSERT_EQ(m_manager->GetCurrentIndex(), 0);
    QTreeWidgetItem* mkv = List().topLevelItem(1);
    mkv->setExpanded(true);
    QTreeWidgetItem* secondSound = mkv->child(2);
    // The row is scrolled into view so that the click's point lies on it.
    List().scrollToItem(secondSound);
    const QPoint at = List().visualItemRect(secondSound).center();
    m_preview.clear();
    // A single click on a track row of another file makes that file current and keeps the track
    // row selected.
    QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(m_manager->GetCurrentIndex(), 1);
    EXPECT_EQ(List().selectedItems().value(0), secondSound) << "the click left the track row";
    QTest::mouseDClick(List().viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(Item(1)->SelectedAudioStream(), 1);
    // Unlike a double click on a file row, this one sends no PlayPause.
    EXPECT_FALSE(m_preview.contains(QStringLiteral("PlayPause")));
}

TEST_F(FileListTest, ColumnWidthIsStoredOnlyWhileAFileRowIsOpen)
{
    m_dialogs.Choose({Clip("clip.avi")});
    m_page->AddFiles();
    // With the file row folded, width changes are not stored; m_saved counts saves of the
    // settings.
    List().setColumnWidth(0, 300);
    EXPECT_EQ(m_app.m_saved, 0);
    // Opening the row applies the stored width, and that change is not saved either.
    List().topLevelItem(0)->setExpanded(true);
    EXPECT_EQ(List().columnWidth(0), m_app.Settings().ColumnWidth);
    EXPECT_EQ(m_app.m_saved, 0);
    // Once the row is open, a width change is stored and saved once.
    List().setColumnWidth(0, 300);
    EXPECT_EQ(m_app.Settings().ColumnWidth, 300);
    EXPECT_EQ(m_app.m_saved, 1);
    // Narrower than 10 pixels is stored as 10.
    List().OnColumnWidthChanged(300, 5);
    EXPECT_EQ(m_app.Settings().ColumnWidth, 10);
    EXPECT_EQ(m_app.m_saved, 2);
    List().topLevelItem(0)->setExpanded(false);
}

// The wide column of an open file row goes with the last open row: closing
// it, or every file, gives the column back to the list's width, without a
// sideways scroll bar under an empty list.
TEST_F(FileListTest, ClosingTheOpenFileRowGivesTheColumnBackToTheListsWidth)
{
    // The same clip twice gives two rows, so one can be closed while the other stays.
    m_dialogs.Choose({Clip("clip.avi"), Clip("clip.avi")});
    m_page->AddFiles();
    ASSERT_EQ(List().topLevelItemCount(), 2);
    List().topLevelItem(0)->setExpanded(true);
    // An open file row turns off stretching of the last section, so its column can grow past the
    // list's width.
    ASSERT_FALSE(List().header()->stretchLastSection());
    // Layout runs through the event loop, so the scroll bar range is read only after
    // processEvents.
    QCoreApplication::processEvents();
    ASSERT_GT(List().horizontalScrollBar()->maximum(), 0) << "the open row's tables are wider than the list";
    // SelectItem makes row 0 current, so CloseFile closes the open row.
    m_page->SelectItem(0, true);
    m_page->CloseFile();
    ASSERT_EQ(List().topLevelItemCount(), 1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(List().header()->stretchLastSection());
    EXPECT_EQ(List().horizontalScrollBar()->maximum(), 0);

    List().topLevelItem(0)->setExpanded(true);
    ASSERT_FALSE(List().header()->stretchLastSection());
    // Closing all files also brings stretching back, with no rows left.
    m_page->OnCloseAllFiles();
    EXPECT_EQ(List().topLevelItemCount(), 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(List().header()->stretchLastSection());
    EXPECT_EQ(List().horizontalScrollBar()->maximum(), 0);

    // Folding the row by hand does the same.
    m_dialogs.Choose({Clip("clip.avi")});
    m_page->AddFiles();
    List().topLevelItem(0)->setExpanded(true);
    List().topLevelItem(0)->setExpanded(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(List().horizontalScrollBar()->maximum(), 0);
}

TEST_F(FileListTest, DropsOpenFilesAndDvdFoldersAndReportFailures)
{
    // The temporary folder holds a file that exists but is not media, and a plain folder with no
    // VIDEO_TS inside.
    QTemporaryDir dir;
    const QString broken = dir.filePath(QStringLiteral("broken.avi"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a clip at all");
    file.close();
    QDir(dir.path()).mkpath(QStringLiteral("plain"));

    CDropInfo info;
    // Five paths: two good clips, a missing file, the broken file and the plain folder. Only the
    // broken file is reported; the missing file and the plain folder give no box.
    info.m_paths = {Clip("clip.avi"), dir.filePath(QStringLiteral("gone.avi")), broken, dir.filePath("plain"),
                    Clip("clip.mp4")};
    Qt::DropAction effect = Qt::IgnoreAction;
    List().OnDrop(&info, 0, &effect);
    // The drop itself ends at once; the files open after it.
    EXPECT_EQ(effect, Qt::CopyAction);
    EXPECT_EQ(Rows(), 0);
    EXPECT_TRUE(m_boxes.m_shown.empty());
    // Running the event loop opens the queued paths.
    QCoreApplication::processEvents();
    EXPECT_EQ(Rows(), 2);
    ASSERT_EQ(m_boxes.m_shown.size(), 1);
    EXPECT_EQ(m_boxes.m_shown[0].content, QStringLiteral("Error during opening file!\n") + broken);
    EXPECT_EQ(m_boxes.m_shown[0].title, QStringLiteral("Error"));
    EXPECT_TRUE(m_main.m_tabsEnabled);

    const QString dvd = CMediaFixtures::Instance().DvdFolder();
    // Without the DVD fixture the rest is skipped, after the checks above have already run.
    if (dvd.isEmpty())
        GTEST_SKIP() << "no DVD fixture: " << CMediaFixtures::Instance().LastError().toStdString();
    // Both the DVD folder and its VIDEO_TS folder open as VIDEO_TS.IFO, which adds two rows.
    info.m_paths = {dvd, dvd + QStringLiteral("/VIDEO_TS")};
    List().OnDrop(&info, 0, &effect);
    QCoreApplication::processEvents();
    ASSERT_EQ(Rows(), 4);
    EXPECT_TRUE(Item(2)->SourcePath().endsWith(QStringLiteral("VIDEO_TS/VIDEO_TS.IFO")));
    EXPECT_TRUE(Item(3)->SourcePath().endsWith(QStringLiteral("VIDEO_TS/VIDEO_TS.IFO")));
}

// Deep folders give long paths: a file some 3,000 characters down opens like
// any other, and a path longer than the system takes (4,096 bytes) is said
// to have failed rather than left out without a word.
TEST_F(FileListTest, DroppedPathsAsLongAsTheSystemTakesOpen)
{
    QTemporaryDir dir;
    QString deep = dir.path();
    // Segments of 200 d's are added until the path reaches 3,000 characters, each adding 201 with
    // its slash.
    while (deep.size() < 3000)
        deep += QLatin1Char('/') + QString(200, QLatin1Char('d'));
    ASSERT_TRUE(QDir().mkpath(deep));
    const QString clip = deep + QStringLiteral("/clip.avi");
    ASSERT_TRUE(QFile::copy(Clip("clip.avi"), clip));
    QString tooLong = deep;
    // The length is counted in encoded bytes, as the system sees the path; ASCII letters take one
    // byte each.
    while (QFile::encodeName(tooLong).size() < 4096)
        tooLong += QLatin1Char('/') + QString(200, QLatin1Char('e'));
    tooLong += QStringLiteral("/clip.avi");

    CDropInfo info;
    info.m_paths = {clip, tooLong};
    Qt::DropAction effect = Qt::IgnoreAction;
    List().OnDrop(&info, 0, &effect);
    QCoreApplication::processEvents();
    // Only the reachable copy opens, and the too-long path gets the same error box as a broken
    // file.
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(Item(0)->SourcePath(), clip);
    ASSERT_EQ(m_boxes.m_shown.size(), 1);
    EXPECT_EQ(m_boxes.m_shown[0].content, QStringLiteral("Error during opening file!\n") + tooLong);
    EXPECT_TRUE(m_main.m_tabsEnabled);
}
