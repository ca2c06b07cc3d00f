/*
 * Checks how CPlayListItem turns a media path into a playlist entry: label normalizing, SWF
 * detection, opening once and reopening after CloseMedia, titles from tags, disc labels, folders
 * or file names, DVD title switching, track records, duration fallback and progress forwarding.
 * Most tests queue fake media files on a CFakeMediaFactory. Each open the item makes takes the
 * next queued file, so the queue order decides which entry reads which fake. ItemRef holds each
 * item for one scope and drops the creator's reference when it ends. The last tests read clips
 * generated by CMediaFixtures and fail with the fixture's last error when a clip cannot be made.
 */
#include "player/PlayListItem.h"

#include "FakeMediaFile.h"

#include "conversion/MediaItem.h"
#include "support/FakeDriveInfoSource.h"
#include "support/MediaFixtures.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Holds a new item and drops its creator's reference at the end.
struct ItemRef {
    // The item is created with new and ended through Release, never delete, so its lifetime
    // follows its reference count; each ItemRef accounts for exactly one Release.
    ItemRef() : item(new CPlayListItem) {}
    ~ItemRef() { item->Release(); }
    CPlayListItem* operator->() const { return item; }
    CPlayListItem* item;
};

// Returns the path even when the file could not be opened, recording that as a test failure. The
// QFile closes when it leaves scope, so the bytes are on disk before the caller reads them.
QString WriteBytes(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// Records which percents reach a listener. A nonzero cancelWith is written through the cancel
// pointer, which is where the fake's FireProgress gets its return value.
class ProgressRecorder final : public IProgressCallback {
public:
    void OnProgress(int percent, short* cancel) override
    {
        seen.append(percent);
        if (cancelWith != 0)
            *cancel = cancelWith;
    }
    QList<int> seen;
    short cancelWith = 0;
};

} // namespace

// Traced: "  MY_HOLIDAY_2009 " is trimmed, its underscores become spaces and every ASCII letter
// after the first goes to lower case, giving "My holiday 2009". "_x" keeps its leading space
// because trimming happens before the underscore becomes one. A label of spaces alone becomes
// empty.
TEST(PlayListItemLabels, NormalizeChangesOnlyAsciiCaseAndUnderscores)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"  MY_HOLIDAY_2009 ", "My holiday 2009"},
        {"THE_END", "The end"},
        {"\xc3\x89T\xc3\x89_2009", "\xc3\x89t\xc3\x89 2009"}, // only A-Z change case
        {"   ", ""},
        {"summer_trip", "Summer trip"},
        {"_x", " x"},
    };
    for (const auto& c : cases) {
        // Adds the input to any failure message raised inside the loop, so a failing row names
        // itself.
        SCOPED_TRACE(c.in);
        EXPECT_EQ(CPlayListItem::NormalizeLabel(QString::fromUtf8(c.in)), QString::fromUtf8(c.out));
    }
}

// Only the first three bytes decide: "FWS" and "CWS" pass whatever the extension, while a two-byte
// file and a wrong first letter fail. A missing path gives false, and checking it leaves no file
// behind.
TEST(PlayListItemSwf, SignatureDecidesAndNothingIsCreated)
{
    QTemporaryDir dir;
    EXPECT_TRUE(CPlayListItem::IsSwfFile(WriteBytes(dir, "a.swf", "FWS\x09rest")));
    EXPECT_TRUE(CPlayListItem::IsSwfFile(WriteBytes(dir, "b.bin", "CWS")));
    EXPECT_FALSE(CPlayListItem::IsSwfFile(WriteBytes(dir, "c.swf", "FW")));
    EXPECT_FALSE(CPlayListItem::IsSwfFile(WriteBytes(dir, "d.swf", "ZWS")));
    const QString missing = dir.filePath("missing.swf");
    EXPECT_FALSE(CPlayListItem::IsSwfFile(missing));
    EXPECT_FALSE(QFile::exists(missing));

    // An SWF gets its container and no records, whatever the engine reads from it.
    CFakeMediaFactory factory;
    auto media = factory.Queue();
    media->videos = {FakeVideo()};
    ItemRef item;
    // The queued fake offers a video track, yet an SWF entry keeps no video records. Its title "B"
    // comes from the file name b.bin with the extension dropped and the label normalized.
    EXPECT_EQ(item->Open(dir.filePath("b.bin")), 0);
    EXPECT_EQ(item->ContainerType(), 140);
    EXPECT_TRUE(item->IsSwf());
    EXPECT_TRUE(item->VideoTracks().empty());
    EXPECT_EQ(item->Title(), QStringLiteral("B"));
}

TEST(PlayListItemOpen, OpensOnceOnItsPathAndKeepsTheFirstResult)
{
    CFakeMediaFactory factory;
    auto media = factory.Queue();
    media->videos = {FakeVideo(320, 240, 4000.0)};
    media->audios = {FakeAudio(), FakeAudio(), FakeAudio()};
    ItemRef item;
    EXPECT_EQ(item->Open(QStringLiteral("/films/summer_trip.avi")), 0);
    EXPECT_EQ(media->openedPaths, QStringList{QStringLiteral("/films/summer_trip.avi")});
    // The title is the file name without its extension, normalized: "summer_trip.avi" becomes
    // "Summer trip", while FileName keeps the extension. Audio tracks without names are called by
    // index, "Track 0" to "Track 2". The duration 4000 is the video record's, and track 0 of each
    // kind is selected on the media.
    EXPECT_EQ(item->Title(), QStringLiteral("Summer trip"));
    EXPECT_EQ(item->FileName(), QStringLiteral("summer_trip.avi"));
    ASSERT_EQ(item->AudioTracks().size(), 3u);
    EXPECT_EQ(item->AudioTracks()[0]->m_name, QStringLiteral("Track 0"));
    EXPECT_EQ(item->AudioTracks()[2]->m_name, QStringLiteral("Track 2"));
    EXPECT_EQ(item->VideoTracks()[0]->m_width, 320);
    EXPECT_EQ(item->GetDuration(), 4000.0);
    EXPECT_EQ(media->selectVideoCalls.back(), 0);
    EXPECT_EQ(media->selectAudioCalls.back(), 0);

    // A second Open with another path returns the first result and opens nothing: the path stays
    // and the fake still records one open.
    EXPECT_EQ(item->Open(QStringLiteral("/other.avi")), 0);
    EXPECT_EQ(item->Path(), QStringLiteral("/films/summer_trip.avi"));
    EXPECT_EQ(media->openedPaths.size(), 1);
}

TEST(PlayListItemOpen, MissingOrUnopenableMediaGivesMinusOneEveryTime)
{
    {
        CFakeMediaFactory factory;
        // With the factory refusing to make media, every Open gives -1 and the duration reads 0.
        factory.refuse = true;
        ItemRef item;
        EXPECT_EQ(item->Open(QStringLiteral("/a.avi")), -1);
        EXPECT_EQ(item->Open(QStringLiteral("/a.avi")), -1);
        EXPECT_EQ(item->GetDuration(), 0.0);
    }
    {
        CFakeMediaFactory factory;
        factory.Queue()->openResult = E_MEDIA_NOT_FOUND;
        ItemRef item;
        item->SetTitle(QStringLiteral("Preset"));
        EXPECT_EQ(item->Open(QStringLiteral("/gone.avi")), -1);
        EXPECT_EQ(item->OpenResult(), -1);
        // IsOpened is true after the failed try, so it tells that an open was tried, while
        // OpenFailed tells the outcome.
        EXPECT_TRUE(item->IsOpened());
        EXPECT_TRUE(item->OpenFailed());
    }
}

TEST(PlayListItemOpen, AClosedEntryOpensAgainOnItsTitleAndTracks)
{
    CFakeDriveInfoSource drive(false, false, QString());
    CFakeMediaFactory factory;
    auto media = factory.Queue();
    media->container = 112;
    media->navigator = std::make_shared<CFakeNavigator>();
    media->videos = {FakeVideo(720, 576, 8000.0)};
    media->audios = {FakeAudio(), FakeAudio()};
    ItemRef item;
    ASSERT_EQ(item->Open(QStringLiteral("/d/VIDEO_TS/VIDEO_TS.IFO")), 0);
    item->SelectTitle(2);
    item->SetSelectedAudioTrack(1);

    // CloseMedia closes the media, drops the item's pointer to it and removes its progress sink,
    // yet the records already read stay.
    item->CloseMedia();
    EXPECT_FALSE(media->open);
    EXPECT_FALSE(item->MediaFile());
    EXPECT_TRUE(media->sinks.empty());
    EXPECT_EQ(item->GetDuration(), 8000.0); // what was read stays for the row

    // The disc opens on another title; the entry goes back to its own.
    factory.QueueAgain(media);
    media->navigator->current = 0;
    EXPECT_EQ(item->Open(QStringLiteral("/other.avi")), 0);
    EXPECT_EQ(item->MediaFile(), std::static_pointer_cast<IMediaFile>(media));
    EXPECT_TRUE(media->open);
    EXPECT_EQ(media->openedPaths.size(), 2);
    EXPECT_EQ(media->openedPaths.back(), QStringLiteral("/d/VIDEO_TS/VIDEO_TS.IFO"));
    EXPECT_EQ(media->navigator->current, 2);
    EXPECT_EQ(media->selectAudioCalls.back(), 1);
    // While the media is open, Open with an empty path returns 0 and reads nothing.
    EXPECT_EQ(item->Open(QString()), 0);
    EXPECT_EQ(media->openedPaths.size(), 2);

    // Gone since it was read: unopenable from then on, and not tried again.
    item->CloseMedia();
    media->openResult = E_MEDIA_NOT_FOUND;
    factory.QueueAgain(media);
    // A failed reopen marks the entry. The next Open returns -1 without another try, so the fake
    // records three opens in all.
    EXPECT_EQ(item->Open(QString()), -1);
    EXPECT_TRUE(item->OpenFailed());
    EXPECT_EQ(item->Open(QString()), -1);
    EXPECT_EQ(media->openedPaths.size(), 3);
}

TEST(PlayListItemOpen, TagsReplaceAPresetTitleOnlyWhenOffered)
{
    // Three fakes are queued in order: no tags, full tags, tags with an empty title. The items
    // below open in that order, so each gets the next.
    CFakeMediaFactory factory;
    factory.Queue()->videos = {FakeVideo()};
    auto tagged = factory.Queue();
    tagged->videos = {FakeVideo()};
    tagged->tags = std::make_shared<CFakeTags>();
    tagged->tags->title = QStringLiteral("THE_END");
    tagged->tags->author = QStringLiteral(" some_BAND ");
    tagged->tags->year = 2009;
    tagged->tags->track = 4;
    auto emptyTitle = factory.Queue();
    emptyTitle->videos = {FakeVideo()};
    emptyTitle->tags = std::make_shared<CFakeTags>();

    ItemRef plain;
    plain->SetTitle(QStringLiteral("From the list"));
    plain->Open(QStringLiteral("/x/clip.avi"));
    // Without tags, a title set before opening stays.
    EXPECT_EQ(plain->Title(), QStringLiteral("From the list"));

    ItemRef withTags;
    withTags->SetTitle(QStringLiteral("From the list"));
    withTags->Open(QStringLiteral("/x/clip.avi"));
    // The tag title is normalized like a label, and so is the author: " some_BAND " becomes "Some
    // band".
    EXPECT_EQ(withTags->Title(), QStringLiteral("The end"));
    EXPECT_EQ(withTags->Author(), QStringLiteral("Some band"));
    EXPECT_EQ(withTags->Year(), 2009);
    EXPECT_EQ(withTags->TrackNumber(), 4);
    EXPECT_TRUE(withTags->Tags());

    // An empty tag title clears the preset; the file name fills it.
    ItemRef emptyTag;
    emptyTag->SetTitle(QStringLiteral("From the list"));
    emptyTag->Open(QStringLiteral("/x/summer_trip.avi"));
    EXPECT_EQ(emptyTag->Title(), QStringLiteral("Summer trip"));
}

TEST(PlayListItemTitle, DiscsAreNamedAfterTheLabelOrTheirFolder)
{
    // Columns: path, container the fake reports, optical drive or not, label readable or not, the
    // label, and the expected title. On an optical drive a readable label wins ("MY_DISC" to "My
    // disc"), a blank one falls back to the folder ("Video ts"), and an unreadable one with
    // container 112 gives "DVDVideo". Off optical drives with container 112, the folder above
    // VIDEO_TS, in any case, is named with only its case changed ("BACKUP_2" to "Backup_2"). A
    // relative path, container 111 or container 100 falls to the normalized file name.
    const struct {
        const char* path;
        std::int32_t container;
        bool optical;
        bool labelReadable;
        const char* label;
        const char* title;
    } cases[] = {
        {"/media/cdrom/VIDEO_TS/VIDEO_TS.IFO", 112, true, false, "", "DVDVideo"},
        {"/media/cdrom/VIDEO_TS/VIDEO_TS.IFO", 112, true, true, "  ", "Video ts"},
        {"/media/cdrom/VIDEO_TS/VIDEO_TS.IFO", 112, true, true, "MY_DISC", "My disc"},
        {"/media/cdrom/MPEGAV/AVSEQ01.DAT", 111, true, true, "HOLIDAY", "Holiday"},
        {"/backup/BACKUP_2/video_ts/VIDEO_TS.IFO", 112, false, true, "X", "Backup_2"},
        {"/backup/MY_DVD/VIDEO_TS/VTS_01_1.VOB", 112, false, true, "X", "My_dvd"},
        {"VIDEO_TS/VTS_01_1.VOB", 112, false, true, "X", "Vts 01 1"},
        {"/backup/MY_DVD/VIDEO_TS/VTS_01_1.VOB", 111, false, true, "X", "Vts 01 1"},
        {"/media/cdrom/clip_one.avi", 100, true, false, "", "Clip one"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Each row makes its own drive source and factory, so nothing carries over from one row to
        // the next.
        CFakeDriveInfoSource drive(c.optical, c.labelReadable, QString::fromUtf8(c.label));
        CFakeMediaFactory factory;
        auto media = factory.Queue();
        media->container = c.container;
        media->videos = {FakeVideo()};
        ItemRef item;
        ASSERT_EQ(item->Open(QString::fromUtf8(c.path)), 0);
        EXPECT_EQ(item->Title(), QString::fromUtf8(c.title));
    }
}

TEST(PlayListItemDvd, ReadsTitlesLanguagesAndProtection)
{
    CFakeDriveInfoSource drive(false, false, QString());
    CFakeMediaFactory factory;
    auto media = factory.Queue();
    media->container = 112;
    media->isProtected = true;
    media->navigator = std::make_shared<CFakeNavigator>();
    media->navigator->current = 1;
    media->videos = {FakeVideo(720, 576)};
    media->audios = {FakeAudio(48000, 2, 5000.0, QStringLiteral("English")),
                     FakeAudio(48000, 6, 5000.0, QStringLiteral("German"))};
    ItemRef item;
    ASSERT_EQ(item->Open(QStringLiteral("/d/VIDEO_TS/VIDEO_TS.IFO")), 0);
    EXPECT_TRUE(item->IsDvd());
    EXPECT_TRUE(item->IsProtected());
    // The title count and current title are the navigator's. Audio tracks take their stream
    // languages as names instead of "Track N".
    EXPECT_EQ(item->TitleCount(), 3);
    EXPECT_EQ(item->CurrentTitle(), 1);
    EXPECT_EQ(item->AudioTracks()[0]->m_name, QStringLiteral("English"));
    EXPECT_EQ(item->AudioTracks()[1]->m_name, QStringLiteral("German"));

    // The same title does nothing; a refused one goes back to the old title.
    item->SelectTitle(1);
    EXPECT_TRUE(media->navigator->calls.isEmpty());
    media->navigator->refused = {2};
    item->SelectTitle(2);
    EXPECT_EQ(media->navigator->calls, (QList<int>{2, 1}));
    EXPECT_EQ(item->CurrentTitle(), 1);
    item->SelectTitle(0);
    EXPECT_EQ(item->CurrentTitle(), 0);
    EXPECT_EQ(item->AudioTracks().size(), 2u);
}

TEST(PlayListItemTracks, AFailedReadingLeavesCountsWithinTheRecords)
{
    CFakeMediaFactory factory;
    auto media = factory.Queue();
    media->videos = {FakeVideo(), FakeVideo()};
    // The second video record has no format, so reading fails and Open gives -1.
    media->videos[1].format.reset();
    media->videos[1].duration = 1234.0;
    media->audios = {FakeAudio()};
    ItemRef item;
    item->SetDurationHint(7000);
    EXPECT_EQ(item->Open(QStringLiteral("/x/broken_file.avi")), -1);
    // Both video records are kept, the formatless one with its own duration, but no audio record
    // is. The stream counts match the records: 2 and 0.
    ASSERT_EQ(item->VideoTracks().size(), 2u);
    EXPECT_EQ(item->VideoTracks()[1]->m_duration, 1234.0);
    EXPECT_TRUE(item->AudioTracks().empty());
    EXPECT_EQ(item->VideoStreamCount(), 2);
    EXPECT_EQ(item->AudioStreamCount(), 0);
    EXPECT_EQ(item->SelectedVideoTrack(), 0);
    EXPECT_TRUE(item->OpenFailed());
    EXPECT_TRUE(item->Title().isEmpty());
    EXPECT_FALSE(media->open);
    EXPECT_EQ(media->closeCalls, 1);
    // The duration comes from the selected video record 0, neither from the hint 7000 nor from
    // record 1's 1234.
    EXPECT_EQ(item->GetDuration(), 5000.0);
}

TEST(PlayListItemDuration, FallsFromVideoToAudioToTheHint)
{
    CFakeMediaFactory factory;
    ItemRef never;
    never->SetDurationHint(-1000);
    // Never opened, the item returns the hint as given, even a negative one.
    EXPECT_EQ(never->GetDuration(), -1000.0);

    auto audioOnly = factory.Queue();
    audioOnly->audios = {FakeAudio(44100, 2, 3300.0)};

    ItemRef sound;
    sound->SetDurationHint(9000);
    ASSERT_EQ(sound->Open(QStringLiteral("/a/song.mp3")), 0);
    // The only audio record's 3300 replaces the hint 9000 when there is no video.
    EXPECT_EQ(sound->GetDuration(), 3300.0);
    // A selection past the records falls back to the hint instead of reading past them.
    sound->SetSelectedAudioTrack(5);
    EXPECT_EQ(sound->GetDuration(), 9000.0);
}

TEST(PlayListItemProgress, TheFirstListenerSeesTheOpenAndCanCancel)
{
    CFakeMediaFactory factory;
    auto media = factory.Queue();
    media->videos = {FakeVideo()};
    ProgressRecorder first;
    ProgressRecorder second;
    first.cancelWith = -1;
    ItemRef item;
    // Only the first listener is wired to the media. The item registers one sink whatever the
    // number of listeners, and the first listener's cancel value -1 comes back from FireProgress.
    item->AddProgressListener(&first);
    item->AddProgressListener(&second);
    ASSERT_EQ(item->Open(QStringLiteral("/a.avi")), 0);
    ASSERT_EQ(media->sinks.size(), 1u);
    EXPECT_EQ(media->FireProgress(40), -1);
    EXPECT_EQ(first.seen, QList<int>{40});
    EXPECT_TRUE(second.seen.isEmpty());

    // Once the first is removed, the second takes its place, sees 60 and lets FireProgress return
    // 0.
    item->RemoveProgressListener(&first);
    first.seen.clear();
    EXPECT_EQ(media->FireProgress(60), 0);
    EXPECT_EQ(second.seen, QList<int>{60});
}

TEST(PlayListItemProgress, TheItemUnadvisesWhenItGoes)
{
    CFakeMediaFactory factory;
    auto media = factory.Queue();
    media->videos = {FakeVideo()};
    auto* item = new CPlayListItem;
    // AddRef raises the count to two. The first Release leaves the item and its sink, and the last
    // one unadvises the sink without closing the media.
    item->AddRef();
    ASSERT_EQ(item->Open(QStringLiteral("/a.avi")), 0);
    EXPECT_EQ(item->Release(), 1);
    EXPECT_EQ(media->sinks.size(), 1u);
    EXPECT_EQ(item->Release(), 0);
    EXPECT_TRUE(media->sinks.empty());
    EXPECT_EQ(media->closeCalls, 0); // released, not closed
}

// ---------------------------------------------------------------- real media

TEST(PlayListItemMedia, ReadsAGeneratedClipWithTags)
{
    // The clip is generated on demand, and an empty path fails the test with the fixture's error.
    // Title, author, album, year and track come from the file's own tags.
    const QString path = CMediaFixtures::Instance().Clip(QStringLiteral("tagged.mkv"));
    ASSERT_FALSE(path.isEmpty()) << CMediaFixtures::Instance().LastError().toStdString();
    ItemRef item;
    ASSERT_EQ(item->Open(path), 0);
    EXPECT_EQ(item->Title(), QStringLiteral("The end"));
    EXPECT_EQ(item->Author(), QStringLiteral("Somebody"));
    EXPECT_EQ(item->Album(), QStringLiteral("Holidays"));
    EXPECT_EQ(item->Year(), 2009);
    EXPECT_EQ(item->TrackNumber(), 3);
    ASSERT_EQ(item->VideoTracks().size(), 1u);
    ASSERT_EQ(item->AudioTracks().size(), 1u);
    EXPECT_EQ(item->VideoTracks()[0]->m_width, 176);
    EXPECT_EQ(item->AudioTracks()[0]->m_name, QStringLiteral("Track 0"));
    EXPECT_NEAR(item->GetDuration(), 1000.0, 100.0);
    EXPECT_EQ(item->FileName(), QStringLiteral("tagged.mkv"));
}

TEST(PlayListItemMedia, AFileLastsAsLongAsItsLongerStream)
{
    // It plays that long: the last picture stays while the sound goes on, or the picture without sound.
    for (const auto& [name, ms] : {std::pair{"longsound.mp4", 3900.0}, std::pair{"shortsound.mp4", 3000.0}}) {
        SCOPED_TRACE(name);
        // Each pair names a clip and its expected duration; 100 ms of slack allows for how the
        // streams end.
        const QString path = CMediaFixtures::Instance().Clip(QString::fromLatin1(name));
        ASSERT_FALSE(path.isEmpty()) << CMediaFixtures::Instance().LastError().toStdString();
        ItemRef item;
        ASSERT_EQ(item->Open(path), 0);
        EXPECT_NEAR(item->GetDuration(), ms, 100.0);
    }
}

TEST(PlayListItemMedia, ADvdFolderIsNamedAfterItsFolderAndSwitchesTitles)
{
    CFakeDriveInfoSource drive(false, false, QString());
    // The drive source says the drive is not optical, so the DVD is named after its folder. The
    // title is compared in lower case because normalizing changes case.
    const QString folder = CMediaFixtures::Instance().DvdFolder();
    ASSERT_FALSE(folder.isEmpty()) << CMediaFixtures::Instance().LastError().toStdString();
    ItemRef item;
    ASSERT_EQ(item->Open(folder + QStringLiteral("/VIDEO_TS/VIDEO_TS.IFO")), 0);
    EXPECT_TRUE(item->IsDvd());
    EXPECT_FALSE(item->IsProtected());
    EXPECT_EQ(item->TitleCount(), 2);
    EXPECT_EQ(item->CurrentTitle(), 1);
    const QString folderName = QDir(folder).dirName();
    EXPECT_EQ(item->Title().toLower(), folderName.toLower());
    ASSERT_EQ(item->AudioTracks().size(), 1u);
    EXPECT_EQ(item->AudioTracks()[0]->m_name, QStringLiteral("French"));

    // Title 0 has two audio streams where title 1 had one, and its duration is about 2000 ms.
    item->SelectTitle(0);
    EXPECT_EQ(item->CurrentTitle(), 0);
    ASSERT_EQ(item->AudioTracks().size(), 2u);
    EXPECT_EQ(item->AudioTracks()[1]->m_name, QStringLiteral("German"));
    EXPECT_NEAR(item->GetDuration(), 2000.0, 200.0);

    // Opened again, the disc starts on its longest title; the entry's is the first.
    item->CloseMedia();
    EXPECT_FALSE(item->MediaFile());
    // Reopened on its own path, the entry selects its title 0 again, which the two audio streams
    // confirm.
    ASSERT_EQ(item->Open(item->Path()), 0);
    EXPECT_EQ(item->MediaFile()->GetAudioStreamCount(), 2);
}

TEST(PlayListItemMedia, AnAttachedConverterItemSharesItsOpenMedia)
{
    const QString path = CMediaFixtures::Instance().Clip(QStringLiteral("twoaudio.mkv"));
    ASSERT_FALSE(path.isEmpty()) << CMediaFixtures::Instance().LastError().toStdString();
    CMediaItem mediaItem(nullptr);
    // The converter's item opens the clip itself and selects audio stream 1 before the entry is
    // attached.
    ASSERT_EQ(mediaItem.Open(false, path), 0);
    mediaItem.SetSelectedAudioStream(1);
    ItemRef item;
    // AttachMediaItem takes the converter's open media, path, result and audio selection without
    // opening the file again.
    item->AttachMediaItem(&mediaItem);
    EXPECT_EQ(item->MediaFile(), mediaItem.MediaFile());
    EXPECT_EQ(item->OpenResult(), 0);
    EXPECT_EQ(item->Path(), path);
    EXPECT_EQ(item->SelectedAudioTrack(), 1);
    EXPECT_EQ(item->AudioTracks().size(), 2u);
    EXPECT_EQ(item->Title(), QStringLiteral("Summer trip"));
    // The converter's object is never closed by the entry.
    item->CloseMedia();
    // After the entry's CloseMedia, the converter's media still answers, so it was left open.
    EXPECT_EQ(mediaItem.MediaFile()->GetAudioStreamCount(), 2);
}

// The converter's item keeps its file open whatever the entry made of it
// failed to read.
TEST(PlayListItemMedia, AFailedReadingLeavesTheSharedMediaOpen)
{
    CFakeMediaFactory factory;
    auto media = factory.Queue();
    media->videos = {FakeVideo()};
    media->audios = {FakeAudio()};
    CMediaItem mediaItem(nullptr);
    // The converter's item takes the queued fake. Clearing the audio format after that open makes
    // only the entry's later reading fail.
    ASSERT_EQ(mediaItem.Open(false, QStringLiteral("/media/shared.avi")), 0);
    ASSERT_TRUE(media->open);
    media->audios[0].format.reset(); // no longer described: the entry's reading fails
    ItemRef item;
    item->AttachMediaItem(&mediaItem);
    // The entry reports -1, yet the shared media stays open, is never closed, and still belongs to
    // the converter's item.
    EXPECT_EQ(item->OpenResult(), -1);
    EXPECT_TRUE(media->open);
    EXPECT_EQ(media->closeCalls, 0);
    EXPECT_EQ(mediaItem.MediaFile(), media);
}
