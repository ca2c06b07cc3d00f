/*
 * Tests CFileInfo2, which turns a CPlayListItem into a tab-aligned text report and shows it in a
 * dialog. Report items come from a bare path, from a CFakeMediaFactory whose queued file sets
 * streams and tags, or from a generated clip whose expected values ffprobe supplies as JSON. Lines
 * splits the CRLF report so whole lines can be compared. The dialog test checks the text box
 * settings, an empty dialog and centring over an owner.
 */
#include "player/FileInfo2.h"

#include "FakeMediaFile.h"

#include "player/PlayListItem.h"
#include "support/MediaFixtures.h"
#include "support/QtPrinters.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Owns one CPlayListItem made with new and gives it up through Release, not delete. operator->
// lets tests call the item's methods directly.
struct EntryRef {
    EntryRef() : item(new CPlayListItem) {}
    ~EntryRef() { item->Release(); }
    CPlayListItem* operator->() const { return item; }
    CPlayListItem* item;
};

QStringList Lines(const QString& report)
{
    // The report must end with CRLF. Splitting then leaves one empty string after the last line,
    // which is dropped, so a report of n lines gives n entries.
    EXPECT_TRUE(report.endsWith(QStringLiteral("\r\n")));
    QStringList lines = report.split(QStringLiteral("\r\n"));
    lines.removeLast();
    return lines;
}

} // namespace

TEST(FileInfo2Report, AnItemWithoutRecordsOrTagsGivesPathAndSize)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.bin");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 1536 bytes is 1536/1024 = 1.5, shown as "1.50 Kb" with two decimals.
    file.write(QByteArray(1536, 'x'));
    file.close();
    EntryRef item;
    item->SetPath(path);
    EXPECT_EQ(Lines(CFileInfo2::BuildReport(*item.item)),
              (QStringList{QStringLiteral("File name:\t") + path, QStringLiteral("File size:\t\t1.50 Kb")}));

    // A path that does not exist still gives a report, with a size of 0 Bytes.
    item->SetPath(dir.filePath("missing.avi"));
    EXPECT_EQ(Lines(CFileInfo2::BuildReport(*item.item)).value(1), QStringLiteral("File size:\t\t0 Bytes"));
}

TEST(FileInfo2Report, BlocksPerTrackAndTagsAsTheTagsGiveThem)
{
    CFakeMediaFactory factory;
    auto media = factory.Queue();
    // Two video blocks. 95000 ms gives 01:35, and 3723000 ms is 1 h 2 min 3 s, so an hours field
    // appears only for the second, as 01:02:03.
    media->videos = {FakeVideo(640, 360, 95000.0), FakeVideo(320, 240, 3723000.0)};
    media->videos[0].format->aspectX = 16;
    media->videos[0].format->aspectY = 9;
    // 23.976 shows as 23.98 fps, while the second stream's 25.0 shows as plain 25 fps.
    media->videos[0].format->frameRate = 23.976;
    // 999 bit/s divided by 1000 and truncated shows as "0 kbps". Only a rate of exactly 0 becomes
    // a dash, as the next test shows.
    media->videos[1].format->bitrate = 999;
    media->audios = {FakeAudio(48000, 2, 95000.0)};
    media->tags = std::make_shared<CFakeTags>();
    media->tags->title = QStringLiteral("MY_SONG");
    media->tags->copyright = QStringLiteral("(c) us");
    EntryRef item;
    // The fake opens any path. Nothing exists on disk there, so the size line reads 0 Bytes.
    ASSERT_EQ(item->Open(QStringLiteral("/nowhere/clip.mkv")), 0);
    // The item's title is derived from the tag (MY_SONG becomes My song), while the report's Title
    // line keeps the tag as written.
    EXPECT_EQ(item->Title(), QStringLiteral("My song"));

    // The empty audio language shows as "Track 0". Track and year are 0 in the tags and print as
    // empty values. Aspect without aspectX/aspectY prints a dash.
    const QStringList expected = {
        QStringLiteral("File name:\t/nowhere/clip.mkv"),
        QStringLiteral("File size:\t\t0 Bytes"),
        QStringLiteral("Video track:\t1/2"),
        QStringLiteral("\t\tWidth:\t\t640 pixels"),
        QStringLiteral("\t\tHeight:\t\t360 pixels"),
        QStringLiteral("\t\tFramerate:\t23.98 fps"),
        QStringLiteral("\t\tBitrate:\t\t800 kbps"),
        QStringLiteral("\t\tAspect:\t\t16:9"),
        QStringLiteral("\t\tCodec:\t\th264"),
        QStringLiteral("\t\tDuration:\t\t01:35"),
        QString(),
        QStringLiteral("Video track:\t2/2"),
        QStringLiteral("\t\tWidth:\t\t320 pixels"),
        QStringLiteral("\t\tHeight:\t\t240 pixels"),
        QStringLiteral("\t\tFramerate:\t25 fps"),
        QStringLiteral("\t\tBitrate:\t\t0 kbps"),
        QStringLiteral("\t\tAspect:\t\t-"),
        QStringLiteral("\t\tCodec:\t\th264"),
        QStringLiteral("\t\tDuration:\t\t01:02:03"),
        QString(),
        QStringLiteral("Audio track:\t1/1"),
        QStringLiteral("\t\tLanguage:\tTrack 0"),
        QStringLiteral("\t\tFrequency:\t48000 Hz"),
        QStringLiteral("\t\tChannels:\t2"),
        QStringLiteral("\t\tBitrate:\t\t128 kbps"),
        QStringLiteral("\t\tCodec:\t\taac"),
        QStringLiteral("\t\tDuration:\t\t01:35"),
        QString(),
        QStringLiteral("Media description:"),
        QStringLiteral("\t\tTrack:\t\t"),
        QStringLiteral("\t\tTitle:\t\tMY_SONG"),
        QStringLiteral("\t\tAuthor:\t\t"),
        QStringLiteral("\t\tAlbum:\t\t"),
        QStringLiteral("\t\tGenre:\t\t"),
        QStringLiteral("\t\tYear:\t\t"),
        QStringLiteral("\t\tComment:\t"),
        QStringLiteral("\t\tCopyright:\t(c) us"),
    };
    EXPECT_EQ(Lines(CFileInfo2::BuildReport(*item.item)), expected);
}

// A rate the container does not state is shown as unknown, not as 0 kbps.
TEST(FileInfo2Report, AnUnknownBitrateShowsADash)
{
    CFakeMediaFactory factory;
    auto media = factory.Queue();
    media->videos = {FakeVideo()};
    media->videos[0].format->bitrate = 0;
    media->audios = {FakeAudio(48000, 2, 5000.0)};
    media->audios[0].format->bitrate = 0;
    EntryRef item;
    ASSERT_EQ(item->Open(QStringLiteral("/nowhere/clip.mkv")), 0);
    // Both rates are 0, so the video and the audio Bitrate lines both read a dash.
    const QStringList lines = Lines(CFileInfo2::BuildReport(*item.item));
    EXPECT_EQ(lines.filter(QStringLiteral("Bitrate:")),
              (QStringList{QStringLiteral("\t\tBitrate:\t\t-"), QStringLiteral("\t\tBitrate:\t\t-")}));
}

// The report of a generated clip against what ffprobe reads from it.
TEST(FileInfo2Report, AGeneratedClipShowsWhatLibavformatReads)
{
    // LastError explains an empty path when the clip could not be made.
    const QString path = CMediaFixtures::Instance().Clip(QStringLiteral("clip.avi"));
    ASSERT_FALSE(path.isEmpty()) << CMediaFixtures::Instance().LastError().toStdString();
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_streams"),
                                            QStringLiteral("-of"), QStringLiteral("json"), path});
    ASSERT_TRUE(probe.waitForFinished(30000));
    const QJsonArray streams = QJsonDocument::fromJson(probe.readAllStandardOutput()).object()[QStringLiteral("streams")].toArray();
    QJsonObject video;
    QJsonObject audio;
    for (const auto& value : streams) {
        // Any stream not marked video counts as audio. With several of a kind, the last one seen
        // wins.
        const QJsonObject stream = value.toObject();
        (stream[QStringLiteral("codec_type")].toString() == QLatin1String("video") ? video : audio) = stream;
    }
    ASSERT_FALSE(video.isEmpty());
    ASSERT_FALSE(audio.isEmpty());

    EntryRef item;
    ASSERT_EQ(item->Open(path), 0);
    // Two file lines, a video block of 9 lines and an audio block of 8, each ending in its blank
    // line, and 9 tag lines: 28 in all.
    const QStringList lines = Lines(CFileInfo2::BuildReport(*item.item));
    // The engine offers a tags object for every file, so the tags block ends the report.
    ASSERT_EQ(lines.size(), 2 + 9 + 8 + 9);
    EXPECT_EQ(lines[0], QStringLiteral("File name:\t") + path);
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" Kb")) || lines[1].endsWith(QStringLiteral(" Bytes")));
    EXPECT_EQ(lines[2], QStringLiteral("Video track:\t1/1"));
    EXPECT_EQ(lines[3], QStringLiteral("\t\tWidth:\t\t%1 pixels").arg(video[QStringLiteral("width")].toInt()));
    EXPECT_EQ(lines[4], QStringLiteral("\t\tHeight:\t\t%1 pixels").arg(video[QStringLiteral("height")].toInt()));
    EXPECT_EQ(lines[5], QStringLiteral("\t\tFramerate:\t25 fps"));
    EXPECT_EQ(lines[8], QStringLiteral("\t\tCodec:\t\t") + video[QStringLiteral("codec_long_name")].toString());
    EXPECT_EQ(lines[9], QStringLiteral("\t\tDuration:\t\t00:02"));
    EXPECT_EQ(lines[10], QString());
    EXPECT_EQ(lines[11], QStringLiteral("Audio track:\t1/1"));
    EXPECT_EQ(lines[12], QStringLiteral("\t\tLanguage:\tTrack 0"));
    EXPECT_EQ(lines[13], QStringLiteral("\t\tFrequency:\t%1 Hz").arg(audio[QStringLiteral("sample_rate")].toString()));
    EXPECT_EQ(lines[14], QStringLiteral("\t\tChannels:\t%1").arg(audio[QStringLiteral("channels")].toInt()));
    // ffprobe gives bit_rate as a string in bit/s. Integer division by 1000 matches the report's
    // truncated kbps.
    EXPECT_EQ(lines[15], QStringLiteral("\t\tBitrate:\t\t%1 kbps").arg(audio[QStringLiteral("bit_rate")].toString().toInt() / 1000));
    EXPECT_EQ(lines[16], QStringLiteral("\t\tCodec:\t\t") + audio[QStringLiteral("codec_long_name")].toString());
    EXPECT_EQ(lines[18], QString());
    EXPECT_EQ(lines[19], QStringLiteral("Media description:"));
}

TEST(FileInfo2Dialog, ShowsTheReportUnwrappedAndReadOnly)
{
    CFakeMediaFactory factory;
    factory.Queue()->videos = {FakeVideo()};
    EntryRef item;
    item->Open(QStringLiteral("/x/clip.avi"));
    CFileInfo2 dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("File information"));
    // The item is set before show. The expected start uses \n because toPlainText joins lines with
    // it where the report has CRLF.
    dialog.SetItem(item.item);
    dialog.show();
    EXPECT_TRUE(dialog.TextBox()->isReadOnly());
    EXPECT_EQ(dialog.TextBox()->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_TRUE(dialog.TextBox()->toPlainText().startsWith(QStringLiteral("File name:\t/x/clip.avi\nFile size:")));

    // Without SetItem the box stays empty.
    CFileInfo2 empty;
    empty.show();
    EXPECT_TRUE(empty.TextBox()->toPlainText().isEmpty());

    // Centred over its owner.
    QWidget owner;
    owner.setGeometry(40, 30, 700, 500);
    owner.show();
    CFileInfo2 owned(&owner);
    owned.SetItem(item.item);
    owned.show();
    // The centres must match to within 2 pixels of Manhattan distance, which leaves room for
    // rounding an odd size difference.
    EXPECT_LE((owned.frameGeometry().center() - owner.frameGeometry().center()).manhattanLength(), 2);
}
