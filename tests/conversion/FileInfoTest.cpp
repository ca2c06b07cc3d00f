/*
 * Checks how CFileInfo words sizes, the plain-text report it builds and the dialog that shows it.
 * The report tests build track lists by hand and compare every line. The dialog and DVD tests open
 * fixture media through CMediaItem, and a fixture that cannot be found stops the test with its
 * last error. Each test constructs CFileInfoApp first, before any item or widget. Two tests also
 * save screenshots of the dialog.
 */
#include "conversion/FileInfo.h"

#include "conversion/MediaItem.h"
#include "engine/MediaInterfaces.h"
#include "framework/ProductApp.h"

#include "support/MediaFixtures.h"
#include "support/Screenshots.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <map>
#include <vector>

#include <gtest/gtest.h>

namespace {

class CFileInfoApp final : public CProductApp {
public:
    CFileInfoApp() : CProductApp(QString(), QStringLiteral("Pallendo"), QString()) {}
};

// Tags with a title and an album only; year and track default to 0 and can be set per test.
class CTags final : public IMediaTags {
public:
    QString GetTitle() override { return QStringLiteral("Summer"); }
    QString GetAuthor() override { return {}; }
    QString GetAlbum() override { return QStringLiteral("Trips"); }
    QString GetGenre() override { return {}; }
    QString GetComment() override { return {}; }
    QString GetCopyright() override { return {}; }
    std::int32_t GetYear() override { return m_year; }
    std::int32_t GetTrack() override { return m_track; }
    int m_year = 0;
    int m_track = 0;
};

// Opens the fixture clip into item, as the file list does.
void OpenClip(const QString& name, CMediaItem& item, QString* path = nullptr)
{
    // An ASSERT in a void helper returns only from the helper, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop the test too; path is filled only once both checks pass.
    const QString clip = CMediaFixtures::Instance().Clip(name);
    ASSERT_FALSE(clip.isEmpty()) << CMediaFixtures::Instance().LastError().toStdString();
    ASSERT_EQ(item.Open(false, clip), 0);
    if (path)
        *path = clip;
}

// The report the dialog shows for item.
QString ShownReport(CFileInfo& dialog, CMediaItem& item)
{
    // The item is set before show, so the box already holds the report when its text is read back,
    // with lines separated by '\n'.
    dialog.SetItem(&item);
    dialog.show();
    return dialog.TextBox()->toPlainText();
}

TEST(FileInfoSize, ChangesUnitAtTheBoundaries)
{
    CFileInfoApp app;
    // Each unit starts at its power of 1024: 1023 bytes stay in bytes, 1024 is 1 Kb and 1048576 is
    // 1 Mb.
    const std::pair<qint64, const char*> cases[] = {
        {0, "0 Bytes"}, {1023, "1023 Bytes"}, {1024, "1 Kb"}, {1048576, "1 Mb"},
    };
    for (const auto& [size, text] : cases)
        EXPECT_EQ(CFileInfo::SizeText(size), QString::fromLatin1(text)) << size;
    // One byte short of a megabyte stays in kilobytes; only the unit is checked, not how the
    // number is rounded.
    EXPECT_TRUE(CFileInfo::SizeText(1048575).endsWith(QStringLiteral(" Kb")));
}

TEST(FileInfoReport, ListsEveryTrackAndTheTags)
{
    CFileInfoApp app;
    std::vector<std::unique_ptr<CVideoTrackInfo>> videos;
    for (int i = 0; i < 2; ++i) {
        auto t = std::make_unique<CVideoTrackInfo>();
        t->m_width = 720;
        t->m_height = 576;
        t->m_frameRate = 25.0;
        t->m_bitrate = 1234567;
        // The first track has a zero aspect width and prints '-'; the second prints 720:576 as
        // given.
        t->m_aspectX = i == 0 ? 0 : 720;
        t->m_aspectY = i == 0 ? 9 : 576;
        t->m_codecName = QStringLiteral("MPEG-2");
        // 3725400.9 ms is 3725 whole seconds, which is shown as 01:02:05.
        t->m_duration = 3725400.9;
        videos.push_back(std::move(t));
    }
    std::vector<std::unique_ptr<CAudioTrackInfo>> audios;
    auto a = std::make_unique<CAudioTrackInfo>();
    a->m_displayName = QStringLiteral("English");
    // A zero sample rate is still printed, as 0 Hz.
    a->m_sampleRate = 0;
    a->m_channels = 2;
    a->m_bitrate = 192000;
    a->m_codecName = QStringLiteral("AC-3");
    a->m_duration = 65000;
    audios.push_back(std::move(a));
    CTags tags;
    const QString report = CFileInfo::BuildReport(QStringLiteral("/v/movie.vob"), 1048576, videos, audios, &tags);
    // Splitting on '\r\n' leaves an empty last element, because every line, the last included,
    // ends with the break.
    const QStringList lines = report.split(QStringLiteral("\r\n"));
    // 1234567 bit/s shows as 1234 kbps, so it is cut rather than rounded; 65000 ms of audio shows
    // without hours as 01:05; a year and track of 0 leave their values empty.
    const QStringList expected = {
        QStringLiteral("File name:\t/v/movie.vob"),
        QStringLiteral("File size:\t\t1 Mb"),
        QStringLiteral("Video track:\t1/2"),
        QStringLiteral("\t\tWidth:\t\t720 pixels"),
        QStringLiteral("\t\tHeight:\t\t576 pixels"),
        QStringLiteral("\t\tFramerate:\t25 fps"),
        QStringLiteral("\t\tBitrate:\t\t1234 kbps"),
        QStringLiteral("\t\tAspect:\t\t-"),
        QStringLiteral("\t\tCodec:\t\tMPEG-2"),
        QStringLiteral("\t\tDuration:\t\t01:02:05"),
        QString(),
        QStringLiteral("Video track:\t2/2"),
        QStringLiteral("\t\tWidth:\t\t720 pixels"),
        QStringLiteral("\t\tHeight:\t\t576 pixels"),
        QStringLiteral("\t\tFramerate:\t25 fps"),
        QStringLiteral("\t\tBitrate:\t\t1234 kbps"),
        QStringLiteral("\t\tAspect:\t\t720:576"),
        QStringLiteral("\t\tCodec:\t\tMPEG-2"),
        QStringLiteral("\t\tDuration:\t\t01:02:05"),
        QString(),
        QStringLiteral("Audio track:\t1/1"),
        QStringLiteral("\t\tLanguage:\tEnglish"),
        QStringLiteral("\t\tFrequency:\t0 Hz"),
        QStringLiteral("\t\tChannels:\t2"),
        QStringLiteral("\t\tBitrate:\t\t192 kbps"),
        QStringLiteral("\t\tCodec:\t\tAC-3"),
        QStringLiteral("\t\tDuration:\t\t01:05"),
        QString(),
        QStringLiteral("Media description:"),
        QStringLiteral("\t\tTrack:\t\t"),
        QStringLiteral("\t\tTitle:\t\tSummer"),
        QStringLiteral("\t\tAuthor:\t\t"),
        QStringLiteral("\t\tAlbum:\t\tTrips"),
        QStringLiteral("\t\tGenre:\t\t"),
        QStringLiteral("\t\tYear:\t\t"),
        QStringLiteral("\t\tComment:\t"),
        QStringLiteral("\t\tCopyright:\t"),
        QString(),
    };
    EXPECT_EQ(lines, expected);

    // With no tracks and no tags, only the name and size lines remain, each ending in '\r\n'.
    const QString bare = CFileInfo::BuildReport(QStringLiteral("/gone"), 0, {}, {}, nullptr);
    EXPECT_EQ(bare, QStringLiteral("File name:\t/gone\r\nFile size:\t\t0 Bytes\r\n"));
}

TEST(FileInfoDialog, ShowsTheReportOfAnOpenedItem)
{
    CFileInfoApp app;
    CMediaItem item(nullptr);
    QString clip;
    ASSERT_NO_FATAL_FAILURE(OpenClip(QStringLiteral("tagged.mkv"), item, &clip));
    CFileInfo dialog;
    const QString text = ShownReport(dialog, item);
    // The title comes from the clip's own tags.
    EXPECT_TRUE(text.startsWith(QStringLiteral("File name:\t") + clip + QLatin1Char('\n')));
    EXPECT_TRUE(text.contains(QStringLiteral("\t\tTitle:\t\tThe End\n")));
    EXPECT_FALSE(text.contains(QLatin1Char('\r')));
    EXPECT_EQ(dialog.TextBox()->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_TRUE(dialog.TextBox()->isReadOnly());
    dialog.grab().save(ScreenshotPath(QStringLiteral("file-information.png")));

    // A dialog that was never given an item shows an empty box.
    CFileInfo empty;
    empty.show();
    EXPECT_TRUE(empty.TextBox()->toPlainText().isEmpty());
}

// Each track of a Matroska file lasts as long as it does: a sound track that
// stops early is not given the length of the file.
TEST(FileInfoDialog, ATrackThatStopsEarlyShowsItsOwnLength)
{
    CFileInfoApp app;
    CMediaItem item(nullptr);
    ASSERT_NO_FATAL_FAILURE(OpenClip(QStringLiteral("shortsecond.mkv"), item));
    // The clip holds one video track and two audio tracks, the second about a third as long as the
    // first.
    ASSERT_EQ(item.AudioTracks().size(), 2u);
    EXPECT_NEAR(item.VideoTracks()[0]->m_duration, 3000.0, 100.0);
    EXPECT_NEAR(item.AudioTracks()[0]->m_duration, 3000.0, 100.0);
    EXPECT_NEAR(item.AudioTracks()[1]->m_duration, 1000.0, 100.0);
    CFileInfo dialog;
    const QString text = ShownReport(dialog, item);
    // Only the text after the second audio heading is searched, so the first Duration match is
    // that track's own; \t+ accepts any number of tabs.
    const qsizetype second = text.indexOf(QStringLiteral("Audio track:\t2/2"));
    ASSERT_GE(second, 0) << text.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\n\t\tDuration:\t+00:01\n")).match(text.mid(second)).hasMatch())
        << text.toStdString();
}

// Each track shows its own rate: a still picture has none, and the tracks of
// a Matroska file, whose container states no rate for them, share the file's.
TEST(FileInfoDialog, EachTrackShowsItsOwnRate)
{
    CFileInfoApp app;
    const struct {
        const char* clip;
        int tracks;
        bool rated;
    } cases[] = {{"still.jpg", 1, false}, {"twoaudio.mkv", 3, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clip);
        CMediaItem item(nullptr);
        QString clip;
        ASSERT_NO_FATAL_FAILURE(OpenClip(QLatin1String(c.clip), item, &clip));
        CFileInfo dialog;
        const QString text = ShownReport(dialog, item);
        QStringList rates;
        // Collects the value of each Bitrate line, one per track, video and audio alike.
        auto lines = QRegularExpression(QStringLiteral("\n\t\tBitrate:\t+([^\n]*)\n")).globalMatch(text);
        while (lines.hasNext())
            rates << lines.next().captured(1);
        ASSERT_EQ(rates.size(), c.tracks) << text.toStdString();
        if (!c.rated) {
            // A still picture's single track shows '-' as its rate.
            EXPECT_EQ(rates, QStringList(c.tracks, QStringLiteral("-")));
            continue;
        }
        double sum = 0.0;
        for (const QString& rate : rates) {
            EXPECT_TRUE(rate.endsWith(QStringLiteral(" kbps"))) << rate.toStdString();
            EXPECT_GT(rate.section(QLatin1Char(' '), 0, 0).toInt(), 0) << rate.toStdString();
            sum += rate.section(QLatin1Char(' '), 0, 0).toInt();
        }
        // Bytes times 8 over milliseconds gives kilobits per second: 375000 bytes over 3000 ms is
        // 1000 kbps. The tracks' rates must add up to within 5% of that.
        const double fileKbps = double(QFileInfo(clip).size()) * 8.0 / item.VideoTracks()[0]->m_duration;
        EXPECT_NEAR(sum / fileKbps, 1.0, 0.05) << text.toStdString();
    }
}

// A DVD title is opened through its disc's index file, which holds a few
// kilobytes; the size told is that of the title's video.
TEST(FileInfoReport, ADvdTitleTellsTheSizeOfItsVideo)
{
    CFileInfoApp app;
    const QString folder = CMediaFixtures::Instance().DvdFolder();
    ASSERT_FALSE(folder.isEmpty()) << CMediaFixtures::Instance().LastError().toStdString();
    const QDir videoTs(folder + QStringLiteral("/VIDEO_TS"));
    // Adds up VOB parts 1 to 9 of one title set; the number is zero-padded to two digits, so 2
    // looks for VTS_02_1.VOB to VTS_02_9.VOB.
    const auto titleBytes = [&](int titleSet) {
        qint64 bytes = 0;
        for (const QFileInfo& vob :
             videoTs.entryInfoList({QStringLiteral("VTS_%1_[1-9].VOB").arg(titleSet, 2, 10, QLatin1Char('0'))}))
            bytes += vob.size();
        return bytes;
    };
    CMediaItem item(nullptr);
    ASSERT_EQ(item.Open(false, videoTs.filePath(QStringLiteral("VIDEO_TS.IFO"))), 0);
    // In this disc, title 1 lies in title set 2 and title 0 in title set 1, as the size checks
    // below expect.
    ASSERT_EQ(item.CurrentTitle(), 1);
    const QString sizeLine = QStringLiteral("\r\nFile size:\t\t");
    ASSERT_GT(titleBytes(2), 100 * 1024); // the index file holds 6 KB
    EXPECT_EQ(item.SourceSize(), titleBytes(2));
    // The report takes its size from the item, so it must show the title's video size and not that
    // of the opened index file.
    EXPECT_TRUE(CFileInfo::BuildReport(item).contains(sizeLine + CFileInfo::SizeText(titleBytes(2)) + QStringLiteral("\r\n")));
    // Selecting another title changes the size told, so the size follows the current title.
    item.SelectTitle(0);
    ASSERT_EQ(item.CurrentTitle(), 0);
    EXPECT_EQ(item.SourceSize(), titleBytes(1));
    EXPECT_TRUE(CFileInfo::BuildReport(item).contains(sizeLine + CFileInfo::SizeText(titleBytes(1)) + QStringLiteral("\r\n")));
}

// A title whose disc has gone says so as any file that has gone does.
TEST(FileInfoReport, ADvdTitleWhoseDiscHasGoneTellsNoSize)
{
    CFileInfoApp app;
    const QString folder = CMediaFixtures::Instance().DvdFolder();
    ASSERT_FALSE(folder.isEmpty()) << CMediaFixtures::Instance().LastError().toStdString();
    QTemporaryDir dir;
    // The disc is copied so that its folder can be moved away without touching the shared fixture.
    const QString disc = dir.filePath(QStringLiteral("Disc"));
    QDir().mkpath(disc + QStringLiteral("/VIDEO_TS"));
    for (const QFileInfo& file : QDir(folder + QStringLiteral("/VIDEO_TS")).entryInfoList(QDir::Files))
        ASSERT_TRUE(QFile::copy(file.filePath(), disc + QStringLiteral("/VIDEO_TS/") + file.fileName()));
    CMediaItem item(nullptr);
    ASSERT_EQ(item.Open(false, disc + QStringLiteral("/VIDEO_TS/VIDEO_TS.IFO")), 0);
    ASSERT_GT(item.SourceSize(), 0);
    // Renaming the disc folder makes the title's files vanish while the item stays open; the size
    // must then read 0, so it is looked up again rather than kept from opening.
    ASSERT_TRUE(QDir().rename(disc, dir.filePath(QStringLiteral("Taken out"))));
    EXPECT_EQ(item.SourceSize(), 0);
    EXPECT_TRUE(CFileInfo::BuildReport(item).contains(QStringLiteral("\r\nFile size:\t\t0 Bytes\r\n")));
}

// Where the box draws the values: the lines of one indent start theirs at one
// place, whatever the font makes of the labels ("Duration:" is the widest of
// the short ones).
TEST(FileInfoDialog, ValuesOfOneIndentLineUp)
{
    CFileInfoApp app;
    CMediaItem item(nullptr);
    ASSERT_NO_FATAL_FAILURE(OpenClip(QStringLiteral("tagged.mkv"), item));
    // Repeated at several point sizes, so the alignment cannot hold by chance for one font.
    for (const int points : {8, 9, 11, 14}) {
        SCOPED_TRACE(points);
        CFileInfo dialog;
        QFont font = dialog.font();
        font.setPointSize(points);
        dialog.setFont(font);
        dialog.SetItem(&item);
        dialog.show();
        QTextDocument* document = dialog.TextBox()->document();
        std::map<int, std::vector<std::pair<QString, qreal>>> starts; // by indent: label, x of its value
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            const QString line = block.text();
            // The indent is the number of leading tabs, the label runs to the next tab, and its
            // value starts after the run of tabs that follows; headings without a tab after their
            // label and blank lines are skipped.
            int indent = 0;
            while (indent < line.size() && line[indent] == QLatin1Char('\t'))
                ++indent;
            const qsizetype labelEnd = line.indexOf(QLatin1Char('\t'), indent);
            if (labelEnd < 0)
                continue;
            qsizetype value = labelEnd;
            while (value < line.size() && line[value] == QLatin1Char('\t'))
                ++value;
            // The box lays out only what it shows; the rest is laid out here the same way.
            auto* laidOut = qobject_cast<QPlainTextDocumentLayout*>(document->documentLayout());
            ASSERT_NE(laidOut, nullptr);
            laidOut->ensureBlockLayout(block);
            ASSERT_TRUE(block.layout() && block.layout()->lineCount() > 0);
            // Records the x at which the cursor would stand before the value's first character on
            // the block's first line.
            starts[indent].push_back({line.mid(indent, labelEnd - indent),
                                      block.layout()->lineAt(0).cursorToX(static_cast<int>(value))});
        }
        ASSERT_EQ(starts.size(), 2u); // the file's lines and the tracks' lines
        // The tagged clip gives at least 14 indented fields, so most track and tag labels are
        // compared.
        ASSERT_GE(starts[2].size(), 14u);
        for (const auto& [indent, values] : starts) {
            for (const auto& [label, x] : values)
                EXPECT_EQ(x, values.front().second) << label.toStdString() << " at indent " << indent;
        }
        // Track values start further right than file values.
        EXPECT_GT(starts[2].front().second, starts[0].front().second);
        // Only the 8-point layout is saved as a screenshot.
        if (points == 8)
            dialog.grab().save(ScreenshotPath(QStringLiteral("file-information-aligned.png")));
    }
}

} // namespace
