#pragma once

// Media made by the ffmpeg tool (and a DVD-Video folder by dvdauthor). Each
// clip is made on first use, kept beside the test binaries and reused by every
// later test; files a test writes go to a temporary folder of its own.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

struct MediaClip {
    const char* name; // also the file name
    QStringList args; // ffmpeg arguments between the inputs and the output
    double seconds = 2.0;
    const char* size = "176x144";
    const char* rate = "25";
    int audioStreams = 1; // 0: video only
    bool video = true;
    bool piped = false; // written through a pipe: no index, no duration in the header
    double videoSeconds = 0.0; // the picture's length when it differs from the sound's
    const char* picture = "testsrc2"; // the lavfi source of the picture
};

class CMediaFixtures {
public:
    static CMediaFixtures& Instance();

    // Path of the named clip (see MediaFixtures.cpp for the list); empty when
    // it could not be made, with the reason in LastError().
    QString Clip(const QString& name);
    // A folder holding VIDEO_TS with two title sets: 2 s (English and German
    // audio, 16:9) and 3 s (French audio, 4:3).
    QString DvdFolder();
    // A copy of that folder whose first title set holds sound alone (no picture).
    QString DvdFolderWithSoundOnlyTitle();
    // A copy of that folder whose sound tracks name no language, as discs
    // made at home often have them.
    QString DvdFolderWithoutLanguages();
    // A folder whose one title set holds two titles, 2 s then 1 s, each
    // starting its clock at zero as authoring tools make them.
    QString DvdFolderWithTwoTitlesInOneSet();
    // An .iso image of DvdFolder's disc, as a disc copied whole is kept.
    QString DvdImage();
    // The WMV clip with its index object cut off: it plays but cannot seek.
    QString UnindexedWmv();
    // The MPEG clip wrapped as a VCD track does it: RIFF CDXA around the program stream.
    QString VcdTrack();
    // A new file in the fixture folder holding the given bytes.
    QString WriteFile(const QString& name, const QByteArray& bytes);
    QString Folder() const { return m_dir.path(); }
    const QString& LastError() const { return m_lastError; }

    // Every clip name of the container families the engine reads.
    static QStringList ContainerClips();

private:
    CMediaFixtures();
    bool Run(const QString& program, const QStringList& args, const QString& workDir = QString(),
             const QString& outputFile = QString());

    QString CachedPath(const QString& name, const QStringList& recipe) const;
    // Authors the disc xml describes from the pictures made in work (its
    // "dest" folder there) and keeps it at kept; empty when it cannot.
    QString AuthorDvd(const QString& work, const QByteArray& xml, const QString& dest, const QString& kept);

    QString m_cache;
    QTemporaryDir m_dir; // this process's own files
    QHash<QString, QString> m_made;
    QString m_dvd;
    QString m_soundOnlyDvd;
    QString m_unnamedDvd;
    QString m_twoTitlesDvd;
    QString m_lastError;
};

// The path of a named clip of the table, made on first use; a failure to make it fails the test.
QString Clip(const char* name);
