/*
 * Lists the optical drives and tells what disc each holds. ListOpticalDrives reads the kernel's
 * cdrom info, falling back to the sr* block devices. QueryVolume first asks the drive itself, then
 * looks the device up in the mounts table, and reads the ISO 9660 descriptors straight from the
 * device for the volume name and the DVD-Video test. A mounted disc's own folders decide DVD-Video
 * instead. The DriveProbe functions hold the parsing, each working on text or a path it is given.
 */
#include "platform/Drives.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>

#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// ISO 9660 sectors are 2048 bytes, and the volume descriptors start at sector 16, byte 32768.
constexpr qint64 kIsoSector = 2048;
constexpr int kFirstDescriptor = 16;
// Far more descriptors than any disc has; a broken image cannot loop us.
constexpr int kMaxDescriptors = 64;
// A root or VIDEO_TS directory of a real disc fits in a few sectors.
constexpr quint32 kMaxDirectorySize = 256 * 1024;

// The caller must keep offset + 4 within data. Records reach ReadDirectory at 34 bytes or more,
// and the root record is 34 bytes, so offsets 2 and 10 always fit.
quint32 ReadLe32(const QByteArray& data, int offset)
{
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData() + offset);
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

quint32 ReadLe16(const QByteArray& data, int offset)
{
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData() + offset);
    return quint32(p[0]) | (quint32(p[1]) << 8);
}

// An ISO 9660 directory record's name without its ";1" version and a bare trailing point.
QString RecordName(const QByteArray& record)
{
    // Byte 32 holds the name length and the name starts at byte 33. "VIDEO_TS.IFO;1" becomes
    // "VIDEO_TS.IFO" and "README." becomes "README". A name running past the record gives empty.
    const int length = static_cast<unsigned char>(record[32]);
    if (33 + length > record.size())
        return {};
    QString name = QString::fromLatin1(record.constData() + 33, length);
    const int semicolon = name.indexOf(QLatin1Char(';'));
    if (semicolon >= 0)
        name.truncate(semicolon);
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    return name;
}

// extent is the logical block where the data starts; size is its length in bytes.
struct DirectoryEntry {
    QString name;
    bool directory = false;
    quint32 extent = 0;
    quint32 size = 0;
};

// A short read counts as failure, so callers never index past what was really read.
bool ReadBlock(QFile& file, qint64 offset, qint64 size, QByteArray& out)
{
    if (!file.seek(offset))
        return false;
    out = file.read(size);
    return out.size() == size;
}

// The entries of one directory extent; every length read from the disc is checked.
QList<DirectoryEntry> ReadDirectory(QFile& file, quint32 blockSize, quint32 extent, quint32 size)
{
    QList<DirectoryEntry> entries;
    // A larger directory is read only up to the cap, and entries beyond it are lost.
    size = std::min(size, kMaxDirectorySize);
    QByteArray data;
    if (size == 0 || !ReadBlock(file, qint64(extent) * blockSize, size, data))
        return entries;
    int pos = 0;
    while (pos < data.size()) {
        const int length = static_cast<unsigned char>(data[pos]);
        if (length == 0) {
            // Records never cross a sector: the rest of this one is padding.
            pos = (pos / int(blockSize) + 1) * int(blockSize);
            continue;
        }
        // A record under 34 bytes cannot hold the fixed fields and one name byte. Parsing stops
        // there instead of guessing.
        if (length < 34 || pos + length > data.size())
            break;
        const QByteArray record = data.mid(pos, length);
        const int nameLength = static_cast<unsigned char>(record[32]);
        // Names 0 and 1 are the "." and ".." entries.
        if (!(nameLength == 1 && static_cast<unsigned char>(record[33]) <= 1)) {
            DirectoryEntry entry;
            entry.name = RecordName(record);
            // Flag bit 1 of byte 25 marks a directory. Offsets 2 and 10 are the little-endian
            // halves of the extent and the data length.
            entry.directory = (static_cast<unsigned char>(record[25]) & 0x02) != 0;
            entry.extent = ReadLe32(record, 2);
            entry.size = ReadLe32(record, 10);
            entries.append(entry);
        }
        pos += length;
    }
    return entries;
}

// The pointer points into entries and is valid only while that list lives.
const DirectoryEntry* FindEntry(const QList<DirectoryEntry>& entries, const QString& name, bool directory)
{
    for (const auto& entry : entries) {
        if (entry.directory == directory && entry.name.compare(name, Qt::CaseInsensitive) == 0)
            return &entry;
    }
    return nullptr;
}

QString FindChild(const QString& folder, const QString& name, QDir::Filters filter)
{
    // Hidden and system entries are listed too. The name is returned as it is spelt on disk, not
    // as asked.
    const QStringList names = QDir(folder).entryList(filter | QDir::Hidden | QDir::System);
    for (const QString& candidate : names) {
        if (candidate.compare(name, Qt::CaseInsensitive) == 0)
            return candidate;
    }
    return {};
}

QString DecodeMountField(const QByteArray& field)
{
    // The kernel writes blanks, tabs, newlines and backslashes as \ooo.
    QByteArray out;
    for (int i = 0; i < field.size(); ++i) {
        // Only a backslash followed by three octal digits is decoded, so "\040" becomes a blank.
        // Any other backslash is copied as it is.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = false;
            const int value = digits.toInt(&ok, 8);
            if (ok && digits.size() == 3) {
                out.append(char(value));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return QString::fromLocal8Bit(out);
}

QString CanonicalDevice(const QString& device)
{
    // A link such as a drive alias resolves to its device node. A path that does not resolve keeps
    // its own text.
    const QString canonical = QFileInfo(device).canonicalFilePath();
    return canonical.isEmpty() ? device : canonical;
}

enum class DiscStatus { Unknown, NoDisc, Audio, Data };

// The drive's own word on its tray; Unknown when the node cannot be asked
// (no permission, or not a drive at all, such as an image file).
DiscStatus AskDrive(const QString& device)
{
    // O_NONBLOCK lets a CD device open even with the tray empty, so the drive can be asked about
    // its state.
    const int fd = ::open(QFile::encodeName(device).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return DiscStatus::Unknown;
    DiscStatus result = DiscStatus::Unknown;
    // Any other drive answer, an error among them, leaves the status Unknown.
    const int drive = ::ioctl(fd, CDROM_DRIVE_STATUS, CDSL_CURRENT);
    if (drive == CDS_NO_DISC || drive == CDS_TRAY_OPEN || drive == CDS_DRIVE_NOT_READY) {
        result = DiscStatus::NoDisc;
    } else if (drive == CDS_DISC_OK) {
        // Every disc answer that is neither no disc nor audio, errors included, counts as Data.
        const int disc = ::ioctl(fd, CDROM_DISC_STATUS, 0);
        if (disc == CDS_NO_DISC)
            result = DiscStatus::NoDisc;
        else if (disc == CDS_AUDIO)
            result = DiscStatus::Audio;
        else
            result = DiscStatus::Data;
    }
    ::close(fd);
    return result;
}

QByteArray ReadSmallFile(const QString& path)
{
    // /proc files report size 0: read until the end.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

class CSystemDrives final : public IDrives {
public:
    QStringList ListOpticalDrives() override
    {
        // All drive names stand on one "drive name:" line of this file.
        QStringList drives = DriveProbe::ParseCdromInfo(ReadSmallFile(QStringLiteral("/proc/sys/dev/cdrom/info")));
        if (drives.isEmpty()) {
            // This path is taken when the info file is missing or names no drive.
            const QStringList names =
                QDir(QStringLiteral("/sys/block")).entryList({QStringLiteral("sr*")}, QDir::AllEntries | QDir::System);
            for (const QString& name : names)
                drives.append(QStringLiteral("/dev/") + name);
        }
        // Sorting by length first puts "/dev/sr2" (8 characters) before "/dev/sr10" (9).
        std::sort(drives.begin(), drives.end(), [](const QString& a, const QString& b) {
            // sr2 before sr10
            if (a.size() != b.size())
                return a.size() < b.size();
            return a < b;
        });
        return drives;
    }

    DriveVolume QueryVolume(const QString& device) override
    {
        DriveVolume volume;
        const DiscStatus status = AskDrive(device);
        // An empty or open drive gives a volume that is not readable and has no mount point.
        if (status == DiscStatus::NoDisc)
            return volume;
        volume.mountPoint =
            DriveProbe::FindMountPoint(ReadSmallFile(QStringLiteral("/proc/self/mounts")), device);
        // An audio CD has no file system to read, so it is readable with no name.
        if (status == DiscStatus::Audio) {
            volume.readable = true;
            return volume;
        }
        bool isoDvd = false;
        // The disc is read even when mounted, and its ISO name is kept over the mount's label.
        const bool iso = DriveProbe::ReadIsoVolume(device, volume.name, isoDvd);
        if (!volume.mountPoint.isEmpty()) {
            if (!iso)
                volume.name = QStorageInfo(volume.mountPoint).name();
            // For a mounted disc the mounted folders decide DVD-Video, not the raw ISO reading.
            volume.dvdVideo = DriveProbe::HasVideoTs(volume.mountPoint);
            volume.readable = true;
        } else {
            volume.dvdVideo = isoDvd;
            // Unmounted, the disc is readable when the ISO read worked or the drive reported data.
            volume.readable = iso || status == DiscStatus::Data;
        }
        return volume;
    }
};

CSystemDrives s_systemDrives;
IDrives* s_drives = nullptr;

} // namespace

IDrives& Drives() { return s_drives ? *s_drives : s_systemDrives; }

void SetDrives(IDrives* drives) { s_drives = drives; }

namespace DriveProbe {

QStringList ParseCdromInfo(const QByteArray& info)
{
    QStringList drives;
    for (const QByteArray& line : info.split('\n')) {
        if (!line.startsWith("drive name:"))
            continue;
        // mid(11) skips "drive name:", and simplified turns tabs into single blanks: "drive
        // name:\t\tsr1\tsr0" gives "/dev/sr1", "/dev/sr0".
        const QList<QByteArray> fields = line.mid(11).simplified().split(' ');
        for (const QByteArray& field : fields) {
            // Only plain kernel names: anything else must not become a path.
            if (!field.isEmpty() && !field.contains('/') && !field.startsWith('.'))
                drives.append(QStringLiteral("/dev/") + QString::fromLatin1(field));
        }
    }
    return drives;
}

QString FindMountPoint(const QByteArray& mounts, const QString& device)
{
    const QString wanted = CanonicalDevice(device);
    for (const QByteArray& line : mounts.split('\n')) {
        // Blanks inside fields are escaped as \040, so splitting on single blanks keeps fields
        // whole. The first matching line wins.
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 2)
            continue;
        const QString source = DecodeMountField(fields[0]);
        if (source != device && CanonicalDevice(source) != wanted)
            continue;
        QString point = DecodeMountField(fields[1]);
        // A root mount "/" stays "/".
        if (!point.endsWith(QLatin1Char('/')))
            point += QLatin1Char('/');
        return point;
    }
    return {};
}

bool ReadIsoVolume(const QString& path, QString& name, bool& dvdVideo)
{
    name.clear();
    dvdVideo = false;
    QFile file(path);
    // Unbuffered makes each seek and read go to the device without QFile's read-ahead.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    for (int i = 0; i < kMaxDescriptors; ++i) {
        QByteArray descriptor;
        if (!ReadBlock(file, (kFirstDescriptor + i) * kIsoSector, kIsoSector, descriptor))
            return false;
        // Bytes 1 to 5 carry the standard identifier. Any sector without it ends the search.
        if (descriptor.mid(1, 5) != "CD001")
            return false;
        const auto type = static_cast<unsigned char>(descriptor[0]);
        // Type 255 ends the descriptor set and type 1 is the primary descriptor. Boot and
        // supplementary descriptors are skipped.
        if (type == 255)
            return false;
        if (type != 1)
            continue;
        // The 32-byte volume identifier keeps its padding blanks.
        name = QString::fromLatin1(descriptor.constData() + 40, 32);
        const quint32 blockSize = ReadLe16(descriptor, 128);
        // With an unexpected block size the name is still returned, but the DVD-Video test is
        // skipped.
        if (blockSize != 512 && blockSize != 1024 && blockSize != 2048)
            return true;
        // The 34-byte root directory record sits at byte 156.
        const QByteArray root = descriptor.mid(156, 34);
        const QList<DirectoryEntry> top = ReadDirectory(file, blockSize, ReadLe32(root, 2), ReadLe32(root, 10));
        const DirectoryEntry* videoTs = FindEntry(top, QStringLiteral("VIDEO_TS"), true);
        if (videoTs) {
            const QList<DirectoryEntry> inner = ReadDirectory(file, blockSize, videoTs->extent, videoTs->size);
            dvdVideo = FindEntry(inner, QStringLiteral("VIDEO_TS.IFO"), false) != nullptr;
        }
        return true;
    }
    // After 64 descriptors with neither a primary descriptor nor a terminator, the read gives up.
    return false;
}

bool HasVideoTs(const QString& root)
{
    const QString folder = FindChild(root, QStringLiteral("VIDEO_TS"), QDir::Dirs | QDir::NoDotAndDotDot);
    if (folder.isEmpty())
        return false;
    // The file is looked up inside the folder's own spelling, so "video_ts/Video_ts.ifo" is found.
    return !FindChild(QDir(root).filePath(folder), QStringLiteral("VIDEO_TS.IFO"), QDir::Files).isEmpty();
}

QString FindVideoTsIfo(const QString& folder)
{
    const QString videoTs = FindChild(folder, QStringLiteral("VIDEO_TS"), QDir::Dirs | QDir::NoDotAndDotDot);
    if (!videoTs.isEmpty()) {
        const QString inner = QDir(folder).filePath(videoTs);
        const QString ifo = FindChild(inner, QStringLiteral("VIDEO_TS.IFO"), QDir::Files);
        if (!ifo.isEmpty())
            return QDir(inner).filePath(ifo);
    }
    // The folder may itself be a VIDEO_TS folder, so its own VIDEO_TS.IFO is tried last.
    const QString ifo = FindChild(folder, QStringLiteral("VIDEO_TS.IFO"), QDir::Files);
    return ifo.isEmpty() ? QString() : QDir(folder).filePath(ifo);
}

} // namespace DriveProbe
