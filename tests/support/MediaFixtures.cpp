#include "support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <cstdint>

namespace {

// The families of the open dialog that the ffmpeg tool writes.
const MediaClip kClips[] = {
    {"clip.avi", {"-c:v", "mpeg4", "-c:a", "libmp3lame"}},
    {"clip.mpg", {"-c:v", "mpeg1video", "-c:a", "mp2"}},
    {"clip.vob", {"-c:v", "mpeg2video", "-c:a", "ac3", "-f", "vob"}},
    {"clip.mp4", {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"}},
    {"clip.mov", {"-c:v", "mpeg4", "-c:a", "aac"}},
    {"clip.3gp", {"-c:v", "h263", "-c:a", "aac", "-ac", "1", "-ar", "16000"}},
    {"clip.mkv", {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "libvorbis"}},
    {"clip.flv", {"-c:v", "flv", "-c:a", "libmp3lame"}},
    {"clip.wmv", {"-c:v", "wmv2", "-c:a", "wmav2"}},
    {"clip.ts", {"-c:v", "mpeg2video", "-c:a", "mp2"}},
    {"clip.rm", {"-c:v", "rv10", "-c:a", "ac3"}},
    {"clip.swf", {"-c:v", "flv", "-c:a", "libmp3lame"}},
    {"clip.dv", {"-c:v", "dvvideo", "-pix_fmt", "yuv411p", "-c:a", "pcm_s16le", "-ar", "48000", "-ac", "2"}, 1.0, "720x480", "30000/1001"},
    // Special cases.
    {"audio.mp3", {"-c:a", "libmp3lame"}, 2.0, "176x144", "25", 1, false},
    {"twolines.mp3", {"-c:a", "libmp3lame", "-metadata", "title=First line\nSecond line", "-metadata", "artist=Duo"},
     1.0, "176x144", "25", 1, false},
    {"still.png", {"-frames:v", "1"}, 1.0, "176x144", "25", 0},
    {"still.jpg", {"-frames:v", "1"}, 1.0, "176x144", "25", 0},
    {"wide.mp4", {"-c:v", "libx264", "-preset", "ultrafast", "-aspect", "16:9", "-c:a", "aac"}, 1.0, "640x360"},
    {"silent.mp4", {"-c:v", "libx264", "-preset", "ultrafast"}, 2.0, "176x144", "25", 0},
    // Matroska states no rate for AAC: the stream's own header is all there is.
    {"aac.mkv", {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"}, 1.0},
    // Matroska whose muxer noted each track's rate among its statistics tags.
    {"stats.mkv", {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "libvorbis", "-metadata:s:v:0", "BPS=300000",
                   "-metadata:s:a:0", "BPS-eng=96000"},
     1.0},
    {"twoaudio.mkv", {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "libvorbis", "-metadata", "title=Summer trip"},
     2.0, "176x144", "25", 2},
    {"piped.flv", {"-c:v", "flv", "-c:a", "libmp3lame", "-f", "flv"}, 2.0, "176x144", "25", 1, true, true},
    // Its second sound track stops after a second; the file runs on.
    {"shortsecond.mkv", {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "libvorbis", "-filter:a:1", "atrim=end=1"},
     3.0, "176x144", "25", 2},
    {"tagged.mkv", {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "libvorbis", "-metadata", "title=The End",
                    "-metadata", "artist=Somebody", "-metadata", "album=Holidays", "-metadata", "genre=Home",
                    "-metadata", "date=2009-07-01", "-metadata", "comment=Beach", "-metadata", "copyright=(c) us",
                    "-metadata", "track=3/12"}, 1.0},
    {"long.mp4", {"-c:v", "libx264", "-preset", "ultrafast", "-g", "50", "-c:a", "aac"}, 10.0},
    // Pictures that refer to later ones, and pictures nothing refers to.
    {"bframes.mp4", {"-c:v", "libx264", "-preset", "veryfast", "-bf", "3", "-g", "250", "-c:a", "aac"}, 6.0},
    // As long, with pictures large enough for the decoder to run threads.
    {"longwide.mp4", {"-c:v", "libx264", "-preset", "ultrafast", "-g", "50", "-c:a", "aac"}, 10.0, "640x360"},
    // A stream read while it downloads: long enough for seconds of it to come after a pause.
    {"long.flv", {"-c:v", "flv", "-c:a", "libmp3lame"}, 10.0},
    // A phone clip stored lying on its side (tests give it the display matrix that turns it).
    {"lying.mp4", {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"}, 1.0, "320x176"},
    // Many small pictures: reading only its sound demuxes thousands of video packets.
    {"dense.mkv", {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "libvorbis"}, 5.0, "16x16", "1000"},
    // Sound that outlasts the picture by 2.9 s, and one picture over a second of music.
    {"longsound.mkv", {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "libvorbis"}, 3.9, "176x144", "25", 1, true,
     false, 1.0},
    // Matroska whose first timestamps lie 5 s after its zero.
    {"late.mkv", {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "libvorbis", "-output_ts_offset", "5"}},
    // The same in MP4, whose header gives the picture's own length.
    {"longsound.mp4", {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"}, 3.9, "176x144", "25", 1, true,
     false, 1.0},
    // A picture that outlasts its sound by two seconds.
    {"shortsound.mp4", {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"}, 1.0, "176x144", "25", 1, true, false,
     3.0},
    // A minute of sound under a tiny picture: long enough to be encoded in pieces, with joints
    // between them in an MP3 export and in an AAC one.
    {"minute.mkv", {"-c:v", "mpeg4", "-c:a", "flac"}, 65.0, "16x16", "1"},
    {"cover.mkv", {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "libvorbis"}, 1.0, "176x144", "25", 1, true, false,
     0.04},
    // Pictures whose 32-bit form takes 8 MB each.
    {"fullhd.mp4", {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"}, 1.0, "1920x1080"},
    // Long enough for the player's thirty-second jumps.
    {"feature.mp4", {"-c:v", "libx264", "-preset", "ultrafast", "-g", "25", "-c:a", "aac"}, 45.0},
    // One bright colour that nothing else on screen has: a grab shows where the picture was drawn.
    // Sound alone as MPEG audio streams, mono at 44.1 kHz and stereo at 48 kHz: one after the
    // other they make a sound that changes its channels and rate midway.
    {"mono.mp2", {"-c:a", "mp2", "-f", "mp2"}, 2.0, "176x144", "25", 1, false},
    {"stereo48k.mp2", {"-c:a", "mp2", "-ac", "2", "-ar", "48000", "-f", "mp2"}, 2.0, "176x144", "25", 1, false},
    // A DVD title set that holds sound alone.
    {"soundonly.vob", {"-c:a", "ac3", "-ar", "48000", "-f", "dvd"}, 2.0, "176x144", "25", 1, false},
    // H.264 in a transport stream as camcorders write it: B-frames and one key picture.
    {"camera.m2ts", {"-c:v", "libx264", "-preset", "ultrafast", "-bf", "3", "-c:a", "aac", "-f", "mpegts"}},
    // MP4 with its index first, as a download that stops midway leaves it: cut short, it still opens.
    {"indexfirst.mp4", {"-c:v", "libx264", "-preset", "ultrafast", "-g", "25", "-c:a", "aac", "-movflags", "+faststart"},
     4.0},
    // Matroska keeps its index at its end: cut short, it has none and still names its whole length.
    // One cluster: the last quarter megabyte of the first half holds no start of one.
    {"indexlast.mkv", {"-c:v", "libx264", "-preset", "ultrafast", "-g", "250", "-c:a", "libvorbis", "-cluster_time_limit",
                       "5000", "-cluster_size_limit", "8000000"},
     4.0, "640x480"},
    {"indexfirstsilent.mp4", {"-c:v", "libx264", "-preset", "ultrafast", "-g", "25", "-movflags", "+faststart"}, 4.0,
     "176x144", "25", 0},
    // A picture that begins half a second after its sound, and a sound that begins half a second
    // after its picture, as phones and cameras write them: the picture turns white where the tone
    // begins, 1.5 s from the file's start.
    {"latepicture.mp4", {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", "-vf",
                         "drawbox=c=white:t=fill:enable='gte(t,1)',setpts=PTS+0.5/TB", "-af",
                         "volume=0:enable='lt(t,1.5)'"},
     2.5, "176x144", "25", 1, true, false, 2.0, "color=c=black"},
    {"latesound.mp4", {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", "-vf",
                       "drawbox=c=white:t=fill:enable='gte(t,1.5)'", "-af",
                       "volume=0:enable='lt(t,1)',asetpts=PTS+0.5/TB"},
     2.0, "176x144", "25", 1, true, false, 2.5, "color=c=black"},
    {"magenta.mp4", {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"}, 2.0, "176x144", "25", 1, true, false,
     0.0, "color=c=magenta"},
    {"white.mp4", {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"}, 1.0, "176x144", "25", 1, true, false,
     0.0, "color=c=white"},
    // Pictures stored whole, a large chunk each: an AVI whose bytes are nearly all picture.
    {"raw.avi", {"-c:v", "rawvideo", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le"}, 4.0, "320x240"},
    // Black slides of a fifth of a second each, without sound.
    {"slides.gif", {"-f", "gif"}, 1.0, "64x48", "5", 0, true, false, 0.0, "color=c=black"},
};

} // namespace

CMediaFixtures& CMediaFixtures::Instance()
{
    static CMediaFixtures fixtures;
    return fixtures;
}

// Clips are kept beside the test binaries, in a folder named after their recipe, so the test
// processes that ctest starts one by one make each clip once. PALLENDO_MEDIA_FIXTURES names another
// folder: scripts/test gives both of its builds the same one, so the second run makes none.
CMediaFixtures::CMediaFixtures()
    : m_cache(qEnvironmentVariableIsEmpty("PALLENDO_MEDIA_FIXTURES")
                  ? QCoreApplication::applicationDirPath() + QStringLiteral("/media-fixtures")
                  : qEnvironmentVariable("PALLENDO_MEDIA_FIXTURES"))
{
}

QString CMediaFixtures::CachedPath(const QString& name, const QStringList& recipe) const
{
    const QByteArray key = QCryptographicHash::hash(recipe.join(QLatin1Char('\n')).toUtf8(), QCryptographicHash::Sha1);
    return m_cache + QLatin1Char('/') + QString::fromLatin1(key.toHex().left(12)) + QLatin1Char('/') + name;
}

QStringList CMediaFixtures::ContainerClips()
{
    return {"clip.avi", "clip.mpg", "clip.vob", "clip.mp4", "clip.mov", "clip.3gp", "clip.mkv",
            "clip.flv", "clip.wmv", "clip.ts",  "clip.rm",  "clip.swf", "clip.dv"};
}

bool CMediaFixtures::Run(const QString& program, const QStringList& args, const QString& workDir,
                         const QString& outputFile)
{
    QProcess process;
    if (!outputFile.isEmpty())
        process.setStandardOutputFile(outputFile);
    else
        process.setProcessChannelMode(QProcess::MergedChannels);
    if (!workDir.isEmpty())
        process.setWorkingDirectory(workDir);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VIDEO_FORMAT"), QStringLiteral("NTSC"));
    process.setProcessEnvironment(environment);
    process.start(program, args);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        m_lastError = program + QLatin1Char(' ') + args.join(QLatin1Char(' ')) + QLatin1String(": ")
            + QString::fromLocal8Bit(process.readAll().right(2000));
        return false;
    }
    return true;
}

QString CMediaFixtures::Clip(const QString& name)
{
    if (const auto it = m_made.constFind(name); it != m_made.constEnd())
        return it.value();
    const MediaClip* clip = nullptr;
    for (const MediaClip& candidate : kClips)
        if (name == QLatin1String(candidate.name))
            clip = &candidate;
    if (!clip || !m_dir.isValid()) {
        m_lastError = QStringLiteral("no such clip: ") + name;
        return {};
    }
    const QString seconds = QString::number(clip->seconds);
    QStringList args{"-hide_banner", "-loglevel", "error", "-y"};
    if (clip->video) {
        const QString picture = QLatin1String(clip->picture);
        args << "-f" << "lavfi" << "-i"
             << picture + (picture.contains(QLatin1Char('=')) ? QLatin1Char(':') : QLatin1Char('='))
                    + QStringLiteral("size=%1:rate=%2:duration=%3")
                          .arg(QLatin1String(clip->size), QLatin1String(clip->rate),
                               clip->videoSeconds > 0.0 ? QString::number(clip->videoSeconds) : seconds);
    }
    for (int i = 0; i < clip->audioStreams; ++i)
        args << "-f" << "lavfi" << "-i"
             << QStringLiteral("sine=frequency=%1:sample_rate=44100:duration=%2").arg(440 * (i + 1)).arg(seconds);
    const int inputs = (clip->video ? 1 : 0) + clip->audioStreams;
    for (int i = 0; i < inputs; ++i)
        args << "-map" << QString::number(i);
    const QString path = CachedPath(name, args + clip->args);
    if (!QFileInfo::exists(path)) {
        // Made under a name of this process, then renamed: parallel tests never see half a clip.
        QDir().mkpath(QFileInfo(path).path());
        const QString part = m_dir.filePath(QStringLiteral("part-") + name);
        args << clip->args << (clip->piped ? QStringLiteral("pipe:1") : part);
        if (!Run(QStringLiteral("ffmpeg"), args, QString(), clip->piped ? part : QString()))
            return {};
        if (!QFile::rename(part, path) && !QFileInfo::exists(path)) {
            m_lastError = QStringLiteral("cannot keep ") + path;
            return {};
        }
    }
    m_made.insert(name, path);
    return path;
}

QString CMediaFixtures::DvdFolder()
{
    if (!m_dvd.isEmpty())
        return m_dvd;
    const QString kept = CachedPath(QStringLiteral("MyFilm"), {QStringLiteral("dvd-1")});
    if (QFileInfo::exists(kept + QStringLiteral("/VIDEO_TS/VIDEO_TS.IFO"))) {
        m_dvd = kept;
        return m_dvd;
    }
    const QString work = m_dir.filePath(QStringLiteral("dvdwork"));
    QDir().mkpath(work);
    struct Title {
        const char* file;
        const char* duration;
        const char* aspect;
        int audio;
    };
    const Title titles[] = {{"t1.mpg", "2", "16:9", 2}, {"t2.mpg", "3", "4:3", 1}};
    for (const Title& title : titles) {
        QStringList args{"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                         QStringLiteral("testsrc2=size=720x480:rate=30000/1001:duration=%1").arg(QLatin1String(title.duration))};
        for (int i = 0; i < title.audio; ++i)
            args << "-f" << "lavfi" << "-i"
                 << QStringLiteral("sine=frequency=%1:sample_rate=48000:duration=%2").arg(440 * (i + 1)).arg(QLatin1String(title.duration));
        for (int i = 0; i <= title.audio; ++i)
            args << "-map" << QString::number(i);
        args << "-target" << "ntsc-dvd" << "-b:v" << "800k" << "-aspect" << title.aspect << title.file;
        if (!Run(QStringLiteral("ffmpeg"), args, work))
            return {};
    }
    const QByteArray xml =
        "<dvdauthor dest=\"MyFilm\">\n <vmgm />\n"
        " <titleset><titles><video format=\"ntsc\" aspect=\"16:9\"/><audio lang=\"en\"/><audio lang=\"de\"/>\n"
        "  <pgc><vob file=\"t1.mpg\"/></pgc></titles></titleset>\n"
        " <titleset><titles><video format=\"ntsc\" aspect=\"4:3\"/><audio lang=\"fr\"/>\n"
        "  <pgc><vob file=\"t2.mpg\"/></pgc></titles></titleset>\n"
        "</dvdauthor>\n";
    m_dvd = AuthorDvd(work, xml, QStringLiteral("MyFilm"), kept);
    return m_dvd;
}

QString CMediaFixtures::DvdFolderWithTwoTitlesInOneSet()
{
    if (!m_twoTitlesDvd.isEmpty())
        return m_twoTitlesDvd;
    const QString kept = CachedPath(QStringLiteral("TwoTitles"), {QStringLiteral("dvd-two-titles-1")});
    if (QFileInfo::exists(kept + QStringLiteral("/VIDEO_TS/VIDEO_TS.IFO"))) {
        m_twoTitlesDvd = kept;
        return m_twoTitlesDvd;
    }
    const QString work = m_dir.filePath(QStringLiteral("twotitleswork"));
    QDir().mkpath(work);
    const struct {
        const char* file;
        const char* picture;
        const char* duration;
    } titles[] = {{"a.mpg", "testsrc2", "2"}, {"b.mpg", "smptebars", "1"}};
    for (const auto& title : titles) {
        const QString duration = QLatin1String(title.duration);
        const QStringList args{"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                               QStringLiteral("%1=size=720x480:rate=30000/1001:duration=%2").arg(QLatin1String(title.picture), duration),
                               "-f", "lavfi", "-i", QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(duration),
                               "-target", "ntsc-dvd", "-b:v", "800k", title.file};
        if (!Run(QStringLiteral("ffmpeg"), args, work))
            return {};
    }
    const QByteArray xml =
        "<dvdauthor dest=\"TwoTitles\">\n <vmgm />\n"
        " <titleset><titles><video format=\"ntsc\"/><audio lang=\"en\"/>\n"
        "  <pgc><vob file=\"a.mpg\" chapters=\"0,1\"/></pgc>\n"
        "  <pgc><vob file=\"b.mpg\"/></pgc></titles></titleset>\n"
        "</dvdauthor>\n";
    m_twoTitlesDvd = AuthorDvd(work, xml, QStringLiteral("TwoTitles"), kept);
    return m_twoTitlesDvd;
}

QString CMediaFixtures::AuthorDvd(const QString& work, const QByteArray& xml, const QString& dest, const QString& kept)
{
    QFile file(work + QStringLiteral("/dvd.xml"));
    if (!file.open(QIODevice::WriteOnly) || file.write(xml) != xml.size())
        return {};
    file.close();
    if (!Run(QStringLiteral("dvdauthor"), {"-x", "dvd.xml"}, work))
        return {};
    QDir().mkpath(QFileInfo(kept).path());
    if (!QDir().rename(work + QLatin1Char('/') + dest, kept) && !QFileInfo::exists(kept + QStringLiteral("/VIDEO_TS/VIDEO_TS.IFO"))) {
        m_lastError = QStringLiteral("cannot keep ") + kept;
        return {};
    }
    return kept;
}

QString CMediaFixtures::DvdImage()
{
    const QString folder = DvdFolder();
    if (folder.isEmpty())
        return {};
    const QString image = m_dir.filePath(QStringLiteral("MyFilm.iso"));
    if (QFileInfo::exists(image))
        return image;
    if (!Run(QStringLiteral("genisoimage"), {"-quiet", "-dvd-video", "-V", "MY_FILM", "-o", image, folder}))
        return {};
    return image;
}

QString CMediaFixtures::DvdFolderWithSoundOnlyTitle()
{
    if (!m_soundOnlyDvd.isEmpty())
        return m_soundOnlyDvd;
    const QString whole = DvdFolder();
    const QString sound = Clip(QStringLiteral("soundonly.vob"));
    if (whole.isEmpty() || sound.isEmpty())
        return {};
    const QString folder = m_dir.filePath(QStringLiteral("SoundOnly"));
    const QDir source(whole + QStringLiteral("/VIDEO_TS"));
    QDir().mkpath(folder + QStringLiteral("/VIDEO_TS"));
    for (const QFileInfo& file : source.entryInfoList(QDir::Files)) {
        const bool replaced = file.fileName() == QLatin1String("VTS_01_1.VOB");
        if (!QFile::copy(replaced ? sound : file.filePath(), folder + QStringLiteral("/VIDEO_TS/") + file.fileName())) {
            m_lastError = QStringLiteral("cannot copy ") + file.filePath();
            return {};
        }
    }
    m_soundOnlyDvd = folder;
    return m_soundOnlyDvd;
}

QString CMediaFixtures::DvdFolderWithoutLanguages()
{
    if (!m_unnamedDvd.isEmpty())
        return m_unnamedDvd;
    const QString whole = DvdFolder();
    if (whole.isEmpty())
        return {};
    const QString folder = m_dir.filePath(QStringLiteral("Unnamed"));
    const QDir source(whole + QStringLiteral("/VIDEO_TS"));
    QDir().mkpath(folder + QStringLiteral("/VIDEO_TS"));
    for (const QFileInfo& info : source.entryInfoList(QDir::Files)) {
        const QString target = folder + QStringLiteral("/VIDEO_TS/") + info.fileName();
        QFile::remove(target);
        if (!QFile::copy(info.filePath(), target)) {
            m_lastError = QStringLiteral("cannot copy ") + info.filePath();
            return {};
        }
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
        if (!info.fileName().startsWith(QLatin1String("VTS_")) || info.suffix() == QLatin1String("VOB"))
            continue;
        // A title set's sound attributes: their count at 0x202, then eight
        // bytes each from 0x204, with the language flag (0x0C of the first)
        // and the two letters of the language at +2.
        QFile file(target);
        if (!file.open(QIODevice::ReadWrite)) {
            m_lastError = QStringLiteral("cannot open ") + target;
            return {};
        }
        QByteArray bytes = file.readAll();
        const int count = bytes.size() > 0x204 ? (std::uint8_t(bytes[0x202]) << 8 | std::uint8_t(bytes[0x203])) : 0;
        for (int i = 0; i < count && i < 8; ++i) {
            const int at = 0x204 + 8 * i;
            bytes[at] = char(bytes[at] & ~0x0C);
            bytes[at + 2] = 0;
            bytes[at + 3] = 0;
        }
        if (!file.seek(0) || file.write(bytes) != bytes.size()) {
            m_lastError = QStringLiteral("cannot write ") + target;
            return {};
        }
    }
    m_unnamedDvd = folder;
    return m_unnamedDvd;
}

QString CMediaFixtures::WriteFile(const QString& name, const QByteArray& bytes)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

QString CMediaFixtures::UnindexedWmv()
{
    QFile whole(Clip(QStringLiteral("clip.wmv")));
    if (!whole.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = whole.readAll();
    // Top-level ASF objects: a GUID, then the object's size in 8 bytes.
    auto objectSize = [&bytes](qint64 at) -> qint64 {
        if (at + 24 > bytes.size())
            return -1;
        quint64 size = 0;
        for (int i = 7; i >= 0; --i)
            size = (size << 8) | quint8(bytes[int(at) + 16 + i]);
        return qint64(size);
    };
    const qint64 header = objectSize(0);
    const qint64 data = header > 0 ? objectSize(header) : -1;
    if (data <= 0 || header + data >= bytes.size()) {
        m_lastError = QStringLiteral("the WMV clip has no index to cut");
        return {};
    }
    return WriteFile(QStringLiteral("unindexed.wmv"), bytes.left(int(header + data)));
}

QString CMediaFixtures::VcdTrack()
{
    QFile mpeg(Clip(QStringLiteral("clip.mpg")));
    if (!mpeg.open(QIODevice::ReadOnly))
        return {};
    const QByteArray stream = mpeg.readAll();
    auto le32 = [](quint32 value) {
        QByteArray bytes(4, 0);
        for (int i = 0; i < 4; ++i)
            bytes[i] = char((value >> (8 * i)) & 0xFF);
        return bytes;
    };
    const QByteArray body = QByteArray("CDXA") + "fmt " + le32(16) + QByteArray(16, 0) + "data"
        + le32(quint32(stream.size())) + stream;
    return WriteFile(QStringLiteral("AVSEQ01.DAT"), QByteArray("RIFF") + le32(quint32(body.size())) + body);
}

QString Clip(const char* name)
{
    const QString path = CMediaFixtures::Instance().Clip(QString::fromLatin1(name));
    EXPECT_FALSE(path.isEmpty()) << CMediaFixtures::Instance().LastError().toStdString();
    return path;
}
