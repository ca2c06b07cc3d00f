/*
 * An in-memory IDrives that registers itself for its lifetime, plus helpers that build DriveVolume
 * values and write a small ISO 9660 image file. A mutex guards the drive list, the volumes and the
 * blocked flag, so a poller thread may call ListOpticalDrives and QueryVolume while the test calls
 * SetVolume, Block and Unblock. While blocked, QueryVolume waits on the condition variable until
 * Unblock.
 */
#include "support/FakeDrives.h"

#include <QFile>

CFakeDrives::CFakeDrives(QStringList drives)
    : m_drives(std::move(drives))
{
    SetDrives(this);
}

CFakeDrives::~CFakeDrives()
{
    // Unblocks first, so a poller waiting in QueryVolume is released before the fake is
    // unregistered and destroyed.
    Unblock();
    SetDrives(nullptr);
}

QStringList CFakeDrives::ListOpticalDrives()
{
    std::lock_guard lock(m_mutex);
    return m_drives;
}

DriveVolume CFakeDrives::QueryVolume(const QString& device)
{
    std::unique_lock lock(m_mutex);
    ++m_queries;
    // Marks a wait only when one will actually happen, so IsWaiting tells the test that a query is
    // stuck.
    m_waiting = m_blocked;
    m_unblocked.wait(lock, [this] { return !m_blocked; });
    m_waiting = false;
    // An unknown device gets a default DriveVolume, which the header treats as an empty tray.
    return m_volumes.value(device);
}

void CFakeDrives::SetVolume(const QString& device, const DriveVolume& volume)
{
    std::lock_guard lock(m_mutex);
    m_volumes.insert(device, volume);
}

void CFakeDrives::Block()
{
    std::lock_guard lock(m_mutex);
    m_blocked = true;
}

void CFakeDrives::Unblock()
{
    {
        std::lock_guard lock(m_mutex);
        m_blocked = false;
    }
    // Notifies after the lock is released, so woken waiters can take the mutex at once.
    m_unblocked.notify_all();
}

DriveVolume DvdVolume(const QString& name, const QString& mountPoint)
{
    DriveVolume volume;
    volume.readable = true;
    volume.name = name;
    volume.mountPoint = mountPoint;
    volume.dvdVideo = true;
    return volume;
}

DriveVolume DataVolume(const QString& name)
{
    DriveVolume volume;
    volume.readable = true;
    volume.name = name;
    return volume;
}

namespace {

constexpr int kSector = 2048;

// ISO 9660 both-endian field: the value little-endian in the first four bytes, then big-endian in
// the next four. Value 21 gives 15 00 00 00 00 00 00 15 in hex.
void PutBothEndian32(QByteArray& data, int offset, quint32 value)
{
    for (int i = 0; i < 4; ++i) {
        data[offset + i] = char((value >> (8 * i)) & 0xFF);
        data[offset + 7 - i] = char((value >> (8 * i)) & 0xFF);
    }
}

// The 16-bit form: little-endian in two bytes, then big-endian in two.
void PutBothEndian16(QByteArray& data, int offset, quint16 value)
{
    data[offset] = char(value & 0xFF);
    data[offset + 1] = char(value >> 8);
    data[offset + 2] = char(value >> 8);
    data[offset + 3] = char(value & 0xFF);
}

// Builds a directory record of 33 fixed bytes plus the name, padded to an even length. A name of 8
// bytes gives 41, rounded up to 42. Extent and size go in both-endian fields, byte 25 flags a
// directory, and the volume sequence number is 1.
QByteArray Record(const QByteArray& name, quint32 extent, quint32 size, bool directory)
{
    int length = 33 + int(name.size());
    if (length % 2)
        ++length;
    QByteArray record(length, '\0');
    record[0] = char(length);
    PutBothEndian32(record, 2, extent);
    PutBothEndian32(record, 10, size);
    record[25] = directory ? 0x02 : 0x00;
    PutBothEndian16(record, 28, 1);
    record[32] = char(name.size());
    record.replace(33, name.size(), name);
    return record;
}

// Fills one directory sector: "." (name byte 0) points at itself, ".." (name byte 1) points at the
// parent, then the optional child record follows, and zeros pad the rest of the sector.
QByteArray Directory(quint32 self, quint32 parent, const QByteArray& child)
{
    QByteArray sector = Record(QByteArray(1, '\0'), self, kSector, true);
    sector += Record(QByteArray(1, '\1'), parent, kSector, true);
    sector += child;
    sector.resize(kSector, '\0');
    return sector;
}

} // namespace

bool WriteIsoImage(const QString& path, const QByteArray& volumeName, const QByteArray& folderName,
                   const QByteArray& fileName)
{
    // The layout is fixed: sectors 16 and 17 hold the volume descriptors, 18 the root, 19 the
    // folder and 20 the file's extent. The file's sector is never written, so it stays zero.
    const quint32 rootSector = 18, folderSector = 19, fileSector = 20, total = 21;
    QByteArray image(int(total) * kSector, '\0');

    QByteArray pvd(kSector, '\0');
    pvd[0] = 1;
    pvd.replace(1, 5, "CD001");
    pvd[6] = 1;
    // The volume identifier is cut to 32 bytes and padded with spaces.
    QByteArray id = volumeName.left(32);
    id.resize(32, ' ');
    pvd.replace(40, 32, id);
    PutBothEndian32(pvd, 80, total);
    PutBothEndian16(pvd, 128, kSector);
    // The root directory record is 34 bytes: 33 fixed plus a 1-byte name.
    pvd.replace(156, 34, Record(QByteArray(1, '\0'), rootSector, kSector, true));
    image.replace(16 * kSector, kSector, pvd);

    QByteArray terminator(kSector, '\0');
    // Type 255 ends the descriptor set after the primary descriptor.
    terminator[0] = char(255);
    terminator.replace(1, 5, "CD001");
    terminator[6] = 1;
    image.replace(17 * kSector, kSector, terminator);

    QByteArray child;
    if (!folderName.isEmpty())
        child = Record(folderName, folderSector, kSector, true);
    // The root is its own parent.
    image.replace(int(rootSector) * kSector, kSector, Directory(rootSector, rootSector, child));
    if (!folderName.isEmpty()) {
        QByteArray file;
        if (!fileName.isEmpty())
            file = Record(fileName + ";1", fileSector, kSector, false);
        image.replace(int(folderSector) * kSector, kSector, Directory(folderSector, rootSector, file));
    }

    QFile out(path);
    // The write fails if the file cannot be opened or if it takes fewer bytes than the image
    // holds.
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(image) == image.size();
}
