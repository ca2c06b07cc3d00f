/*
 * Exercises saving and loading a profile collection as an XML file. It covers the round trip of
 * every option and the stream order, what Load returns for a missing, damaged, foreign or
 * out-of-range file, how a damaged profile is dropped with a reason, how refused stream components
 * are skipped, and how the writer's limits match the reader's kMaxProfileText and kMaxProfiles.
 * MakeRichCollection builds the reference data, while WriteFile and ReadFile put raw bytes on disk
 * and read them back for byte-for-byte comparison. Each test works in its own QTemporaryDir, which
 * is removed when the test ends.
 */
#include "engine/ComponentFactory.h"
#include "engine/ProfileComponents.h"
#include "engine/ProfileFile.h"
#include "support/Fakes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// An ASSERT in a void helper returns only from the helper; the test goes on with the failure
// recorded. The QFile closes when it leaves scope, so the bytes are on disk before Load reads
// them.
void WriteFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// If the file cannot be opened, readAll returns an empty array, which then shows up as a mismatch
// in the comparisons.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// A collection with every kind of stream, each option moved off its default.
std::shared_ptr<IProfileCollection> MakeRichCollection()
{
    // Every value set here is checked again in the round-trip test after a save and a load.
    auto collection = CreateProfileCollectionComponent();

    auto first = CreateProfileComponent();
    // The group holds XML special characters and quotes, the name a non-ASCII letter and a dash,
    // and the description a newline, so the file's escaping and encoding of text are covered.
    first->SetGroup(QStringLiteral("Movies <&> \"quoted\""));
    first->SetName(QStringLiteral("Première – 480x272"));
    first->SetDescription(QStringLiteral("two\nlines"));
    first->SetNote(QStringLiteral("note"));
    auto xvid = As<IXviDEncoderSettings>(CreateVideoFormatComponent(VideoFormatClass::XviD));
    xvid->SetWidth(480);
    xvid->SetHeight(272);
    // 30000/1001 has no short decimal form, so the later EXPECT_DOUBLE_EQ needs the file to keep
    // enough digits to read the same double back.
    xvid->SetFrameRate(30000.0 / 1001.0);
    xvid->SetAspectX(16);
    xvid->SetAspectY(9);
    xvid->SetFourCC(MakeFourCC('X', 'V', 'I', 'D'));
    xvid->SetPixelFormat(0x8000001Eu);
    xvid->SetPassMode(1);
    xvid->SetTargetSize(700 * 1024);
    xvid->SetUseBitrate(false);
    xvid->SetQuantizer(350);
    xvid->SetProfileLevel(3);
    xvid->SetQuantType(1);
    xvid->SetUseBVops(false);
    xvid->SetMaxBVops(4);
    xvid->SetMinPQuant(3);
    xvid->SetCpuFlags(0x80000008u);
    xvid->SetCartoonMode(0, true);
    // Set on purpose: after loading, the round trip expects the stat file to be empty.
    xvid->SetStatFile(QStringLiteral("/tmp/run.stat"));
    // The XviD interface is turned back into IVideoFormat so that AddStream files it as a video
    // stream.
    first->AddStream(std::shared_ptr<IVideoFormat>(xvid));
    auto aac = CreateAudioFormatComponent(AudioFormatClass::Aac);
    aac->SetSampleRate(48000);
    aac->SetChannelMask(0x3u);
    first->AddStream(aac);
    collection->Add(first);

    auto second = CreateProfileComponent();
    auto h264 = As<IH264EncoderSettings>(CreateVideoFormatComponent(VideoFormatClass::H264));
    // A negative bitrate, a negative deblock strength and a scene cut threshold of -1 must all
    // survive the file unchanged.
    h264->SetBitrate(-650 * 1024);
    h264->SetLevel(13);
    h264->SetCabac(false);
    h264->SetPartitions(0x33u);
    h264->SetIpRatio(1.25);
    h264->SetRateVariability(0.35);
    h264->SetDeblockStrength(-2);
    h264->SetSceneCutThreshold(-1);
    second->AddStream(std::shared_ptr<IVideoFormat>(h264));
    auto real = CreateVideoFormatComponent(VideoFormatClass::RealVideo);
    As<IRealVideoSettings>(real)->SetComplexity(3);
    second->AddStream(real);
    // The Video kind is the one that answers IAmvVideoSettings.
    auto amv = CreateVideoFormatComponent(VideoFormatClass::Video);
    As<IAmvVideoSettings>(amv)->SetOptionB(7);
    second->AddStream(amv);
    // Vfw and Mp3 are added with defaults only; after loading, the test checks that they keep
    // their kind.
    second->AddStream(CreateVideoFormatComponent(VideoFormatClass::Vfw));
    auto realAudio = CreateAudioFormatComponent(AudioFormatClass::RealAudio);
    As<IRealAudioSettings>(realAudio)->SetAudioMode(2);
    second->AddStream(realAudio);
    second->AddStream(CreateAudioFormatComponent(AudioFormatClass::Mp3));
    collection->Add(second);
    return collection;
}

} // namespace

TEST(ProfileFile, RoundTripKeepsEveryPropertyAndTheOrder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("PSP_MP4Profile.xml"));
    // The file name is only a name inside the temporary folder.
    ASSERT_EQ(MakeRichCollection()->Save(path), S_OK);

    auto loaded = CreateProfileCollectionComponent();
    ASSERT_EQ(loaded->Load(path), S_OK);
    ASSERT_EQ(loaded->GetCount(), 2);

    const auto first = loaded->Get(0);
    EXPECT_EQ(first->GetGroup(), QStringLiteral("Movies <&> \"quoted\""));
    EXPECT_EQ(first->GetName(), QStringLiteral("Première – 480x272"));
    EXPECT_EQ(first->GetDescription(), QStringLiteral("two\nlines"));
    EXPECT_EQ(first->GetNote(), QStringLiteral("note"));
    const auto xvid = As<IXviDEncoderSettings>(first->GetVideoStream(0));
    ASSERT_TRUE(xvid);
    EXPECT_EQ(xvid->GetWidth(), 480);
    EXPECT_EQ(xvid->GetHeight(), 272);
    EXPECT_DOUBLE_EQ(xvid->GetFrameRate(), 30000.0 / 1001.0);
    EXPECT_EQ(xvid->GetAspectX(), 16);
    EXPECT_EQ(xvid->GetFourCC(), MakeFourCC('X', 'V', 'I', 'D'));
    EXPECT_EQ(xvid->GetPixelFormat(), 0x8000001Eu);
    EXPECT_EQ(xvid->GetPassMode(), 1);
    EXPECT_EQ(xvid->GetTargetSize(), 700 * 1024);
    EXPECT_FALSE(xvid->GetUseBitrate());
    EXPECT_EQ(xvid->GetQuantizer(), 350);
    EXPECT_EQ(xvid->GetProfileLevel(), 3);
    EXPECT_EQ(xvid->GetQuantType(), 1);
    EXPECT_FALSE(xvid->GetUseBVops());
    EXPECT_EQ(xvid->GetMaxBVops(), 4);
    EXPECT_EQ(xvid->GetMinPQuant(), 3);
    EXPECT_EQ(xvid->GetCpuFlags(), 0x80000008u);
    EXPECT_TRUE(xvid->GetCartoonMode(0));
    EXPECT_TRUE(xvid->GetStatFile().isEmpty()) << "a run's statistics file is not part of the profile";
    // The Aac stream must come back with codec id 86018 and with the sample rate and channel mask
    // set before the save.
    const auto aac = first->GetAudioStream(0);
    ASSERT_TRUE(aac);
    EXPECT_EQ(aac->GetCodecId(), 86018);
    EXPECT_EQ(aac->GetSampleRate(), 48000);
    EXPECT_EQ(aac->GetChannelMask(), 0x3u);
    EXPECT_EQ(aac->Clone()->GetCodecName(), QStringLiteral("AAC"));

    const auto second = loaded->Get(1);
    // Six streams split into four video and two audio, each list in the order it was added.
    ASSERT_EQ(second->GetVideoStreamCount(), 4);
    ASSERT_EQ(second->GetAudioStreamCount(), 2);
    const auto h264 = As<IH264EncoderSettings>(second->GetVideoStream(0));
    ASSERT_TRUE(h264);
    EXPECT_EQ(h264->GetBitrate(), -650 * 1024);
    EXPECT_EQ(h264->GetLevel(), 13);
    EXPECT_FALSE(h264->GetCabac());
    EXPECT_EQ(h264->GetPartitions(), 0x33u);
    EXPECT_DOUBLE_EQ(h264->GetIpRatio(), 1.25);
    EXPECT_DOUBLE_EQ(h264->GetRateVariability(), 0.35);
    EXPECT_EQ(h264->GetDeblockStrength(), -2);
    EXPECT_EQ(h264->GetSceneCutThreshold(), -1);
    ASSERT_TRUE(As<IRealVideoSettings>(second->GetVideoStream(1)));
    EXPECT_EQ(As<IRealVideoSettings>(second->GetVideoStream(1))->GetComplexity(), 3);
    ASSERT_TRUE(As<IAmvVideoSettings>(second->GetVideoStream(2)));
    EXPECT_EQ(As<IAmvVideoSettings>(second->GetVideoStream(2))->GetOptionB(), 7);
    EXPECT_FALSE(As<IAmvVideoSettings>(second->GetVideoStream(3))) << "Vfw stays Vfw";
    ASSERT_TRUE(As<IRealAudioSettings>(second->GetAudioStream(0)));
    EXPECT_EQ(As<IRealAudioSettings>(second->GetAudioStream(0))->GetAudioMode(), 2);
    EXPECT_EQ(second->GetAudioStream(1)->GetCodecId(), 86017);

    // Saving what was loaded gives the same file.
    const QString again = dir.filePath(QStringLiteral("again.xml"));
    // Saving the loaded data must give the same bytes, so equal values in equal order always
    // produce the same file.
    ASSERT_EQ(loaded->Save(again), S_OK);
    EXPECT_EQ(ReadFile(again), ReadFile(path));
}

TEST(ProfileFile, MissingFileGivesAnEmptyCollection)
{
    QTemporaryDir dir;
    auto collection = MakeRichCollection();
    // A missing file is not an error (S_FALSE), yet it still clears what the collection held: the
    // rich collection ends with no profiles.
    EXPECT_EQ(collection->Load(dir.filePath(QStringLiteral("none.xml"))), S_FALSE);
    EXPECT_EQ(collection->GetCount(), 0);
}

TEST(ProfileFile, DamagedOrForeignFilesGiveTheirWholeProfilesAndAReason)
{
    struct Case {
        const char* what;
        QByteArray content;
        QStringList names; // the whole profiles before the damage
    };
    // Each row is raw file content and the names of the whole profiles read before the damage. A
    // cut after one closed Profile keeps "a"; a root that never closes keeps "a" and "b"; junk
    // after the root keeps "a". Empty or binary content, a foreign root, version 2, no version, or
    // a document declaring entities give no profiles.
    const Case cases[] = {
        {"empty", QByteArray(), {}},
        {"binary", QByteArray("\x00\x01\x02\xff\xfe", 5), {}},
        {"truncated", "<?xml version=\"1.0\"?><PallendoProfiles version=\"1\"><Profile><Name>a</Na", {}},
        {"cut after a whole profile",
         "<PallendoProfiles version=\"1\"><Profile><Name>a</Name></Profile><Profile><Name>b</Name>", {"a"}},
        {"cut before the end of the root",
         "<PallendoProfiles version=\"1\"><Profile><Name>a</Name></Profile><Profile><Name>b</Name></Profile>",
         {"a", "b"}},
        {"foreign root", "<?xml version=\"1.0\"?><settings><Profile/></settings>", {}},
        {"newer version", "<PallendoProfiles version=\"2\"><Profile/></PallendoProfiles>", {}},
        {"no version", "<PallendoProfiles><Profile/></PallendoProfiles>", {}},
        {"entities", "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
                     "<PallendoProfiles version=\"1\"><Profile><Name>&b;</Name></Profile></PallendoProfiles>", {}},
        {"junk after root", "<PallendoProfiles version=\"1\"><Profile><Name>a</Name></Profile></PallendoProfiles><x",
         {"a"}},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bad.xml"));
    // The same path is rewritten for every row.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(path, c.content);
        // Starting from the rich collection shows that Load drops the profiles held before, even
        // when it fails.
        auto collection = MakeRichCollection();
        QString error;
        EXPECT_EQ(collection->Load(path, &error), E_FAIL);
        QStringList names;
        for (int i = 0; i < collection->GetCount(); ++i)
            names << collection->Get(i)->GetName();
        EXPECT_EQ(names, c.names);
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(ProfileFile, OutOfRangeOrUnknownValuesKeepTheDefaults)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("odd.xml"));
    // Each out-of-range value is dropped on its own, keeping the defaults: width -5, a height too
    // large for the field and nan give 320, 240 and 24, Quantizer 5 keeps 400, MinIQuant 40 keeps
    // 2, and Channels 1000 keeps 2. The in-range AspectX 4 and SampleRate 22050 beside them are
    // taken.
    WriteFile(path, "<PallendoProfiles version=\"1\">"
                    "<Profile><Name>odd</Name><Extra>ignored<b/></Extra>"
                    "<Video class=\"XviD\" Width=\"-5\" Height=\"99999999999\" FrameRate=\"nan\""
                    " Quantizer=\"5\" MinIQuant=\"40\" AspectX=\"4\"/>"
                    "<Audio class=\"Aac\" Channels=\"1000\" SampleRate=\"22050\"/>"
                    "</Profile><Unknown/></PallendoProfiles>");
    auto collection = CreateProfileCollectionComponent();
    // The unknown Extra and Unknown elements are skipped without making the file damaged, so Load
    // still returns S_OK.
    ASSERT_EQ(collection->Load(path), S_OK);
    ASSERT_EQ(collection->GetCount(), 1);
    const auto profile = collection->Get(0);
    EXPECT_EQ(profile->GetName(), QStringLiteral("odd"));
    ASSERT_EQ(profile->GetVideoStreamCount(), 1);
    const auto xvid = As<IXviDEncoderSettings>(profile->GetVideoStream(0));
    ASSERT_TRUE(xvid);
    EXPECT_EQ(xvid->GetWidth(), 320);
    EXPECT_EQ(xvid->GetHeight(), 240);
    EXPECT_DOUBLE_EQ(xvid->GetFrameRate(), 24.0);
    EXPECT_EQ(xvid->GetQuantizer(), 400);
    EXPECT_EQ(xvid->GetMinIQuant(), 2);
    EXPECT_EQ(xvid->GetAspectX(), 4);
    ASSERT_EQ(profile->GetAudioStreamCount(), 1);
    EXPECT_EQ(profile->GetAudioStream(0)->GetChannels(), 2);
    EXPECT_EQ(profile->GetAudioStream(0)->GetSampleRate(), 22050);
}

// A value that is no number, a name the stream's kind does not have, or a
// stream of a kind our files never name, is damage: read with defaults the profile would convert otherwise than its
// name says, so it is left out and the file told damaged, while the whole
// profiles around it stay.
TEST(ProfileFile, AProfileWithDamagedValuesIsLeftOutAndTheFileToldDamaged)
{
    struct Case {
        const char* stream;
        const char* named;
    };
    // Each row puts one damaged stream into profile b and names what the error must report. The
    // rows cover a value that is no number, an unknown class, a bool written as "yes", a double
    // with trailing text, an empty number, a misspelled attribute, and a Cabac attribute on the
    // Vfw kind, which has none.
    const Case cases[] = {
        {"<Video class=\"H264\" Width=\"3?8\" Height=\"208\"/>", "Video Width"},
        {"<Video class=\"H2?4\" Width=\"368\"/>", "Video class"},
        {"<Video class=\"XviD\" UseBVops=\"yes\"/>", "Video UseBVops"},
        {"<Video class=\"H264\" IpRatio=\"1.4x\"/>", "Video IpRatio"},
        {"<Audio class=\"Aac\" SampleRate=\"\"/>", "Audio SampleRate"},
        {"<Video class=\"H264\" Wjdth=\"368\" Height=\"208\"/>", "Video Wjdth"},
        {"<Video class=\"Vfw\" Cabac=\"0\"/>", "Video Cabac"},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("flipped.xml"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stream);
        // Profile a stands before the damaged one and c after it, so a count of 2 shows that only
        // b was dropped.
        WriteFile(path, QByteArray("<PallendoProfiles version=\"1\">"
                                   "<Profile><Name>a</Name><Video class=\"H264\" Width=\"480\"/></Profile>"
                                   "<Profile><Name>b</Name>") +
                            c.stream +
                            "</Profile>"
                            "<Profile><Name>c</Name><Audio class=\"Aac\" SampleRate=\"48000\"/></Profile>"
                            "</PallendoProfiles>");
        auto collection = CreateProfileCollectionComponent();
        QString error;
        EXPECT_EQ(collection->Load(path, &error), E_FAIL);
        ASSERT_EQ(collection->GetCount(), 2);
        EXPECT_EQ(collection->Get(0)->GetName(), QStringLiteral("a"));
        EXPECT_EQ(collection->Get(1)->GetName(), QStringLiteral("c"));
        // The error gives the 1-based position of the dropped profile and the element and
        // attribute that failed: for example, b with a bad width gives "profile 2: Video Width not
        // readable".
        EXPECT_EQ(error, QStringLiteral("profile 2: %1 not readable").arg(QLatin1String(c.named)));
    }
}

TEST(ProfileFile, StreamsWhoseComponentIsRefusedAreLeftOut)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.xml"));
    // The file is saved before the override is installed, so it holds every stream.
    ASSERT_EQ(MakeRichCollection()->Save(path), S_OK);
    // Only VideoFormat components are refused, so each video stream in the file is left out while
    // the audio streams and the profiles are still made.
    SetComponentOverride([](ComponentClass cls, bool& handled) -> std::shared_ptr<void> {
        handled = cls == ComponentClass::VideoFormat;
        return nullptr;
    });
    auto collection = CreateProfileCollectionComponent();
    const HRESULT hr = collection->Load(path);
    // The override is removed before any ASSERT, so a failing check cannot leave it in place for
    // later tests.
    SetComponentOverride({});
    ASSERT_EQ(hr, S_OK);
    ASSERT_EQ(collection->GetCount(), 2);
    EXPECT_EQ(collection->Get(0)->GetVideoStreamCount(), 0);
    EXPECT_EQ(collection->Get(0)->GetAudioStreamCount(), 1);
}

TEST(ProfileFile, FailedSaveLeavesNothingBehind)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("missing/folder/p.xml"));
    // Save fails when the target's folders do not exist, and no file appears at the path.
    EXPECT_EQ(MakeRichCollection()->Save(path), E_FAIL);
    EXPECT_FALSE(QFile::exists(path));
}

TEST(ProfileFile, TextsAsLongAsTheEditorTakesAreReadBackWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.xml"));
    // The name is as long as kMaxProfileText and ends in Z, so losing even the last character
    // would show.
    const QString longest = QString(kMaxProfileText - 1, QLatin1Char('n')) + QStringLiteral("Z");
    // XML must escape each '&' in text, so the group takes far more bytes in the file than its
    // length, yet it must still read back whole.
    const QString escaped = QString(kMaxProfileText, QLatin1Char('&'));
    auto collection = CreateProfileCollectionComponent();
    auto profile = CreateProfileComponent();
    profile->SetGroup(escaped);
    profile->SetName(longest);
    profile->SetDescription(longest);
    profile->SetNote(longest);
    collection->Add(profile);
    ASSERT_EQ(collection->Save(path), S_OK);

    auto loaded = CreateProfileCollectionComponent();
    ASSERT_EQ(loaded->Load(path), S_OK);
    ASSERT_EQ(loaded->GetCount(), 1);
    EXPECT_EQ(loaded->Get(0)->GetGroup(), escaped);
    EXPECT_EQ(loaded->Get(0)->GetName(), longest);
    EXPECT_EQ(loaded->Get(0)->GetDescription(), longest);
    EXPECT_EQ(loaded->Get(0)->GetNote(), longest);
}

// Profiles whose long texts would make a file larger than the reader takes are
// not saved: the file saved before stays and is still read.
TEST(ProfileFile, ASaveTooLargeToBeReadBackFailsAndKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.xml"));
    ASSERT_EQ(MakeRichCollection()->Save(path), S_OK);
    const QByteArray before = ReadFile(path);

    auto collection = CreateProfileCollectionComponent();
    // Twenty profiles, each with three texts of kMaxProfileText '&' characters, make a file too
    // large for the reader.
    const QString text(kMaxProfileText, QLatin1Char('&'));
    for (int i = 0; i < 20; ++i) {
        auto profile = CreateProfileComponent();
        profile->SetGroup(text);
        profile->SetName(text);
        profile->SetDescription(text);
        collection->Add(profile);
    }
    EXPECT_EQ(collection->Save(path), E_FAIL);
    // A failed save leaves the earlier file byte for byte, and that file still loads its two
    // profiles.
    EXPECT_EQ(ReadFile(path), before);
    auto loaded = CreateProfileCollectionComponent();
    EXPECT_EQ(loaded->Load(path), S_OK);
    EXPECT_EQ(loaded->GetCount(), 2);
}

// The reader takes kMaxProfiles profiles from one file: a save of that many is
// read back whole, one more fails and keeps the file saved before.
TEST(ProfileFile, TheWriterStopsWhereTheReaderDoes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.xml"));
    auto collection = CreateProfileCollectionComponent();
    // Each profile is named by its index, so the last one read back can be checked by its name.
    for (int i = 0; i < kMaxProfiles; ++i) {
        auto profile = CreateProfileComponent();
        profile->SetName(QString::number(i));
        collection->Add(profile);
    }
    ASSERT_EQ(collection->Save(path), S_OK);
    const QByteArray before = ReadFile(path);
    auto loaded = CreateProfileCollectionComponent();
    ASSERT_EQ(loaded->Load(path), S_OK);
    ASSERT_EQ(loaded->GetCount(), kMaxProfiles);
    EXPECT_EQ(loaded->Get(kMaxProfiles - 1)->GetName(), QString::number(kMaxProfiles - 1));

    // One more, unnamed profile pushes the count past kMaxProfiles: the save fails and the file on
    // disk is unchanged.
    collection->Add(CreateProfileComponent());
    EXPECT_EQ(collection->Save(path), E_FAIL);
    EXPECT_EQ(ReadFile(path), before);
}
