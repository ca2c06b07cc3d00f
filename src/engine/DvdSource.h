#pragma once

// A DVD-Video folder or disc read with libdvdread: its title sets, each read
// as one continuous stream of VOB blocks that libavformat demuxes.

#include "engine/FFmpegPtr.h"
#include "platform/Result.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

struct dvd_reader_s;
struct dvd_file_s;

class CDvdSource {
public:
    ~CDvdSource();
    CDvdSource(const CDvdSource&) = delete;
    CDvdSource& operator=(const CDvdSource&) = delete;

    // True when the path names a DVD: a folder holding VIDEO_TS, the VIDEO_TS
    // folder, one of its .IFO files, an .iso image of a DVD-Video disc, or a block device.
    static bool IsDvdPath(const QString& path);
    // Opens the disc; null with hr set when it is no readable DVD.
    static std::unique_ptr<CDvdSource> Open(const QString& path, HRESULT& hr);

    int TitleCount() const { return static_cast<int>(m_titles.size()); }
    // The title that holds the most video: the main feature on most discs.
    int LongestTitle() const;
    int CurrentTitle() const { return m_current; }
    // Bytes of the current title's video objects on the disc; 0 without one.
    std::int64_t CurrentTitleBytes() const;
    HRESULT SelectTitle(int title);
    // A new reading context over the current title, from its first block.
    AvioPtr CreateAvio();
    // A stretch of the title that the disc times: its first byte in the
    // title and its place on the title's time line.
    struct Cell {
        std::int64_t firstByte = 0;
        std::int64_t endByte = 0; // past its last block
        double startMs = 0.0;
        double lengthMs = 0.0;
    };
    // Playing time of the current title as its cells name it; 0 when they name none.
    double CurrentTitleLengthMs() const;
    // The cell of the current title that plays at ms; null when the disc times none.
    const Cell* CellAt(double ms) const;
    // Language names of the current title's audio streams, in stream-number order.
    const QStringList& AudioLanguages() const { return m_languages; }
    const QString& Root() const { return m_root; }
    // True when the disc in an optical drive reports copy protection; a
    // folder on a disk never does.
    bool IsScrambled() const;

private:
    struct Title {
        int titleSet = 0;
        std::int64_t blocks = 0;
    };
    CDvdSource() = default;
    static int Read(void* opaque, std::uint8_t* buffer, int size);
    static std::int64_t SeekTo(void* opaque, std::int64_t offset, int whence);

    dvd_reader_s* m_dvd = nullptr;
    dvd_file_s* m_file = nullptr;
    QString m_root;
    std::vector<Title> m_titles;
    int m_current = -1;
    std::int64_t m_position = 0; // bytes into the current title
    std::vector<Cell> m_cells; // of the current title, in the order they lie on the disc
    QStringList m_languages;
};
