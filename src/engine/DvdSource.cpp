/*
 * Opens a DVD-Video folder, image or device with libdvdread, keeps the title sets that hold title
 * VOBs, and serves the chosen one to libavformat as one seekable byte stream. Open must succeed
 * first. SelectTitle must then run before CreateAvio, Read or SeekTo, which all index m_titles by
 * m_current. SelectTitle opens the title's VOB file, reads its cell timing and audio languages,
 * and resets the byte position. Read and SeekTo are the AVIO callbacks, and they share m_position
 * with the current title's block count.
 */
#include "engine/DvdSource.h"

#include "engine/EngineLog.h"
#include "platform/Drives.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStorageInfo>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
#include <dvdread/ifo_types.h>

namespace {

constexpr int kBlock = DVD_VIDEO_LB_LEN;
// 32 DVD logical blocks, so each buffer refill covers whole blocks.
constexpr int kAvioBuffer = 32 * kBlock;

// Lower levels are more severe, so only error and warning messages are logged. Text longer than
// the buffer is cut to 511 bytes.
void LogFromDvdRead(void*, dvd_logger_level_t level, const char* format, va_list args)
{
    if (level > DVD_LOGGER_LEVEL_WARN)
        return;
    char text[512];
    std::vsnprintf(text, sizeof(text), format, args);
    EngineLog(QStringLiteral("dvdread: %1").arg(QString::fromLocal8Bit(text).trimmed()));
}

// Handed to DVDOpen2 so libdvdread's messages go to the engine log.
const dvd_logger_cb kLogger = {LogFromDvdRead};

// The folder libdvdread takes: the one holding VIDEO_TS, or the device.
QString DiscRoot(const QString& path)
{
    const QFileInfo info(path);
    if (info.isFile() && path.endsWith(QLatin1String(".ifo"), Qt::CaseInsensitive)) {
        QDir folder = info.absoluteDir();
        if (folder.dirName().compare(QLatin1String("VIDEO_TS"), Qt::CaseInsensitive) == 0 && folder.cdUp())
            return folder.absolutePath();
        return info.absolutePath();
    }
    if (info.isDir() && info.fileName().compare(QLatin1String("VIDEO_TS"), Qt::CaseInsensitive) == 0)
        return info.absoluteDir().absolutePath();
    return info.absoluteFilePath();
}

// The code holds two lowercase letters, high byte first. For example, 0x656E gives "en", which
// QLocale names "English". Anything that is not two letters gives an empty string, and letters
// QLocale does not know come back as the letters themselves.
QString LanguageName(std::uint16_t code)
{
    const char letters[3] = {char(code >> 8), char(code & 0xff), 0};
    if (letters[0] < 'a' || letters[0] > 'z' || letters[1] < 'a' || letters[1] > 'z')
        return QString();
    const QLocale locale(QString::fromLatin1(letters));
    if (locale.language() == QLocale::C)
        return QString::fromLatin1(letters);
    return QLocale::languageToString(locale.language());
}

// Packed decimal, two digits per byte: 0x59 gives 59.
int FromBcd(std::uint8_t value)
{
    return (value >> 4) * 10 + (value & 0x0f);
}

// The top two bits of frame_u give the frame rate: 1 is 25 fps and 3 is 30000/1001. Any other
// value leaves the frames out. For example, hour 0x01, minute 0x30, second 0x15 and frame_u 0x4C
// (rate bits 1, frames 12) give 5415000 + 480 = 5415480 ms.
double CellMs(const dvd_time_t& time)
{
    const int rateBits = time.frame_u >> 6;
    const double rate = rateBits == 1 ? 25.0 : rateBits == 3 ? 30000.0 / 1001.0 : 0.0;
    double ms = (FromBcd(time.hour) * 3600.0 + FromBcd(time.minute) * 60.0 + FromBcd(time.second)) * 1000.0;
    if (rate > 0.0)
        ms += FromBcd(time.frame_u & 0x3f) * 1000.0 / rate;
    return ms;
}

// The cells of a title set's video objects in the order they lie on the
// disc, each with its place on the set's time line. Each title of the set
// names its cells; a cell that several titles share, or one of the other
// angles of an angle block, is counted once.
std::vector<CDvdSource::Cell> TitleSetCells(const ifo_handle_t* vts)
{
    std::vector<CDvdSource::Cell> cells;
    // A title set without a program chain table yields no cells.
    if (!vts->vts_pgcit || !vts->vts_pgcit->pgci_srp)
        return cells;
    for (int i = 0; i < vts->vts_pgcit->nr_of_pgci_srp; ++i) {
        const pgc_t* pgc = vts->vts_pgcit->pgci_srp[i].pgc;
        if (!pgc || !pgc->cell_playback)
            continue;
        for (int c = 0; c < pgc->nr_of_cells; ++c) {
            const cell_playback_t& cell = pgc->cell_playback[c];
            // Only the first cell of an angle block is kept, so other angles add no time.
            if (cell.block_type == BLOCK_TYPE_ANGLE_BLOCK && cell.block_mode != BLOCK_MODE_FIRST_CELL)
                continue;
            const std::int64_t first = std::int64_t(cell.first_sector) * kBlock;
            // Cells are matched by first byte. A cell already reached through another program
            // chain is skipped.
            if (std::any_of(cells.begin(), cells.end(), [&](const CDvdSource::Cell& known) { return known.firstByte == first; }))
                continue;
            const std::int64_t end = (std::int64_t(cell.last_sector) + 1) * kBlock;
            // The max keeps a cell whose last sector is below its first from having a negative
            // byte range.
            cells.push_back({first, std::max(first, end), 0.0, CellMs(cell.playback_time)});
        }
    }
    // Start times build up in disc order, not in any one chain's play order.
    std::sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) { return a.firstByte < b.firstByte; });
    double start = 0.0;
    for (CDvdSource::Cell& cell : cells) {
        cell.startMs = start;
        start += cell.lengthMs;
    }
    return cells;
}

} // namespace

CDvdSource::~CDvdSource()
{
    // The file is closed before the reader it was opened from.
    if (m_file)
        DVDCloseFile(m_file);
    if (m_dvd)
        DVDClose(m_dvd);
}

bool CDvdSource::IsDvdPath(const QString& path)
{
    const QFileInfo info(path);
    if (info.isFile()) {
        if (path.endsWith(QLatin1String(".ifo"), Qt::CaseInsensitive))
            return true;
        // An image of a disc reads as the disc itself, not as the bytes of
        // its title sets one after another.
        QString volume;
        bool dvdVideo = false;
        return info.suffix().compare(QLatin1String("iso"), Qt::CaseInsensitive) == 0
            && DriveProbe::ReadIsoVolume(path, volume, dvdVideo) && dvdVideo;
    }
    if (info.isDir()) {
        const QDir dir(path);
        return info.fileName().compare(QLatin1String("VIDEO_TS"), Qt::CaseInsensitive) == 0
            || dir.exists(QStringLiteral("VIDEO_TS")) || dir.exists(QStringLiteral("video_ts"));
    }
    // Any existing path under /dev counts as a drive, with no check of its contents.
    return path.startsWith(QLatin1String("/dev/")) && info.exists();
}

std::unique_ptr<CDvdSource> CDvdSource::Open(const QString& path, HRESULT& hr)
{
    std::unique_ptr<CDvdSource> source(new CDvdSource);
    source->m_root = DiscRoot(path);
    // Every early return below leaves hr at E_FAIL.
    hr = E_FAIL;
    source->m_dvd = DVDOpen2(nullptr, &kLogger, QFile::encodeName(source->m_root).constData());
    if (!source->m_dvd) {
        EngineLog(QStringLiteral("open DVD %1: fail").arg(source->m_root));
        return nullptr;
    }
    ifo_handle_t* vmg = ifoOpen(source->m_dvd, 0);
    if (!vmg || !vmg->vmgi_mat) {
        if (vmg)
            ifoClose(vmg);
        EngineLog(QStringLiteral("read DVD video manager %1: fail").arg(source->m_root));
        return nullptr;
    }
    const int titleSets = vmg->vmgi_mat->vmg_nr_of_title_sets;
    // Only the title set count is needed from the video manager.
    ifoClose(vmg);
    // Title sets without title VOBs hold menus only; they are no titles.
    for (int set = 1; set <= titleSets && set <= 99; ++set) {
        dvd_file_t* file = DVDOpenFile(source->m_dvd, set, DVD_READ_TITLE_VOBS);
        if (!file)
            continue;
        const ssize_t blocks = DVDFileSize(file);
        DVDCloseFile(file);
        if (blocks > 0)
            source->m_titles.push_back({set, blocks});
    }
    if (source->m_titles.empty()) {
        EngineLog(QStringLiteral("DVD %1 holds no title: fail").arg(source->m_root));
        return nullptr;
    }
    hr = S_OK;
    return source;
}

bool CDvdSource::IsScrambled() const
{
    QByteArray device;
    if (m_root.startsWith(QLatin1String("/dev/"))) {
        device = QFile::encodeName(m_root);
    } else {
        const QStorageInfo storage(m_root);
        const QByteArray type = storage.fileSystemType();
        // Only optical devices or iso9660/udf file systems are queried. Any other folder reads as
        // unscrambled.
        if (!storage.isValid() || !(storage.device().startsWith("/dev/sr") || type == "iso9660" || type == "udf"))
            return false;
        device = storage.device();
    }
    const int fd = ::open(device.constData(), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return false;
    dvd_struct query;
    std::memset(&query, 0, sizeof(query));
    query.type = DVD_STRUCT_COPYRIGHT;
    query.copyright.layer_num = 0;
    const bool scrambled = ::ioctl(fd, DVD_READ_STRUCT, &query) == 0 && query.copyright.cpst != 0;
    ::close(fd);
    return scrambled;
}

// Compares block counts, and on a tie the earlier title wins. Open makes sure there is at least
// one title.
int CDvdSource::LongestTitle() const
{
    int best = 0;
    for (int i = 1; i < TitleCount(); ++i)
        if (m_titles[i].blocks > m_titles[best].blocks)
            best = i;
    return best;
}

double CDvdSource::CurrentTitleLengthMs() const
{
    return m_cells.empty() ? 0.0 : m_cells.back().startMs + m_cells.back().lengthMs;
}

// Starts rise with disc order, so the last cell starting at or before ms is the one that holds it.
// Times past the end give the last cell, and times before 0 give null.
const CDvdSource::Cell* CDvdSource::CellAt(double ms) const
{
    const Cell* found = nullptr;
    for (const Cell& cell : m_cells)
        if (cell.startMs <= ms)
            found = &cell;
    return found;
}

std::int64_t CDvdSource::CurrentTitleBytes() const
{
    if (m_current < 0 || m_current >= TitleCount())
        return 0;
    return m_titles[static_cast<std::size_t>(m_current)].blocks * kBlock;
}

HRESULT CDvdSource::SelectTitle(int title)
{
    if (title < 0 || title >= TitleCount())
        return E_INVALIDARG;
    // The new file is opened first, so a failure leaves the current title untouched.
    dvd_file_t* file = DVDOpenFile(m_dvd, m_titles[title].titleSet, DVD_READ_TITLE_VOBS);
    if (!file)
        return E_FAIL;
    QStringList languages;
    std::vector<Cell> cells;
    // If the IFO cannot be read, selection still succeeds, with no cells and no languages.
    if (ifo_handle_t* vts = ifoOpen(m_dvd, m_titles[title].titleSet)) {
        cells = TitleSetCells(vts);
        if (vts->vtsi_mat) {
            // The attribute table holds at most 8 audio streams.
            const int count = std::min<int>(vts->vtsi_mat->nr_of_vts_audio_streams, 8);
            for (int i = 0; i < count; ++i)
                languages << LanguageName(vts->vtsi_mat->vts_audio_attr[i].lang_code);
        }
        ifoClose(vts);
    }
    if (m_file)
        DVDCloseFile(m_file);
    m_file = file;
    m_current = title;
    m_position = 0;
    m_languages = languages;
    m_cells = std::move(cells);
    return S_OK;
}

AvioPtr CDvdSource::CreateAvio()
{
    if (!m_file)
        return nullptr;
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kAvioBuffer));
    if (!buffer)
        return nullptr;
    // Each new context starts reading at the title's first byte.
    m_position = 0;
    // A write flag of 0 makes the context read-only. On success the context owns the buffer, and
    // on failure the buffer is freed here.
    AvioPtr avio(avio_alloc_context(buffer, kAvioBuffer, 0, this, &CDvdSource::Read, nullptr, &CDvdSource::SeekTo));
    if (!avio) {
        av_free(buffer);
        return nullptr;
    }
    avio->seekable = AVIO_SEEKABLE_NORMAL;
    return avio;
}

// Reads whole blocks covering the request and copies from the offset into the first one. For
// example, position 3000 and size 32768 give firstBlock 1, offset 952 and 16 blocks; 32768 - 952 =
// 31816 bytes are returned, a short read that libavformat accepts.
int CDvdSource::Read(void* opaque, std::uint8_t* buffer, int size)
{
    auto* self = static_cast<CDvdSource*>(opaque);
    const std::int64_t total = self->m_titles[self->m_current].blocks * kBlock;
    if (self->m_position >= total)
        return AVERROR_EOF;
    // libavformat asks for whole buffers; reads are served block-aligned.
    const std::int64_t firstBlock = self->m_position / kBlock;
    const int offset = static_cast<int>(self->m_position % kBlock);
    // At least one block is read, even when offset + size is under one block.
    int blocks = std::max(1, (offset + size) / kBlock);
    // Clamped so the read never goes past the title's last block.
    blocks = static_cast<int>(std::min<std::int64_t>(blocks, self->m_titles[self->m_current].blocks - firstBlock));
    std::vector<std::uint8_t> data(static_cast<std::size_t>(blocks) * kBlock);
    const ssize_t got = DVDReadBlocks(self->m_file, static_cast<int>(firstBlock), blocks, data.data());
    if (got <= 0)
        return AVERROR(EIO);
    const int available = static_cast<int>(got) * kBlock - offset;
    const int copied = std::min(size, available);
    if (copied <= 0)
        return AVERROR_EOF;
    std::memcpy(buffer, data.data() + offset, static_cast<std::size_t>(copied));
    self->m_position += copied;
    return copied;
}

std::int64_t CDvdSource::SeekTo(void* opaque, std::int64_t offset, int whence)
{
    auto* self = static_cast<CDvdSource*>(opaque);
    const std::int64_t total = self->m_titles[self->m_current].blocks * kBlock;
    // The force flag is masked off, and AVSEEK_SIZE reports the title's total bytes.
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return total;
    case SEEK_SET:
        break;
    case SEEK_CUR:
        offset += self->m_position;
        break;
    case SEEK_END:
        offset += total;
        break;
    default:
        return AVERROR(EINVAL);
    }
    // Seeking to exactly the end is allowed, and a read from there returns EOF. Anything beyond
    // the end is rejected.
    if (offset < 0 || offset > total)
        return AVERROR(EINVAL);
    self->m_position = offset;
    return offset;
}
