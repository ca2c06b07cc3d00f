// The resumable transfer's side on the disk: its destination opened only
// when it is a regular file that no other transfer writes, cut where the
// answer's bytes go, written piece by piece and stamped, each step inside the
// gate its owner closes without waiting.
#include "web/ResumableTransfer.h"

#include "web/HttpClient.h"

#include "framework/ProductApp.h"
#include "platform/DiskSpace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Free space is asked again after this many bytes written.
constexpr qint64 kDiskCheckInterval = 8 << 20;

// Why a destination that is no file was refused.
constexpr unsigned kIdsDestinationIsFolder = 21220;
constexpr unsigned kIdsDestinationIsPipe = 21221;
constexpr unsigned kIdsDestinationIsDevice = 21222;
constexpr unsigned kIdsDestinationIsSocket = 21223;

QString NotAFileText(DestinationKind kind)
{
    switch (kind) {
    case DestinationKind::Folder: return Text(kIdsDestinationIsFolder);
    case DestinationKind::Pipe: return Text(kIdsDestinationIsPipe);
    case DestinationKind::Socket: return Text(kIdsDestinationIsSocket);
    default: return Text(kIdsDestinationIsDevice);
    }
}

std::function<void(TransferDiskStep, const QString&)>& DiskHook()
{
    static std::function<void(TransferDiskStep, const QString&)> hook;
    return hook;
}

void DiskStep(TransferDiskStep step, const QString& destination)
{
    if (DiskHook())
        DiskHook()(step, destination);
}

// Whether the destination's disk holds bytes more, counting the freed bytes
// that the file gives back as it is cut where the writing starts.
bool RoomFor(const QString& destination, qint64 bytes, qint64 freed = 0)
{
    qint64 free = 0;
    if (!DiskSpace().FreeBytes(destination, free))
        return true; // a disk that cannot be asked is tried; a failed write still tells
    return free + freed >= bytes;
}

// A disk that fills up takes the first part of a piece and refuses only the
// write after it: that one tells why. The bytes the file took.
qint64 WriteWhole(QFile& file, const char* data, qint64 size)
{
    qint64 written = 0;
    while (written < size) {
        const qint64 n = file.write(data + written, size - written);
        if (n <= 0)
            break;
        written += n;
    }
    return written;
}

} // namespace

void SetTransferDiskHook(std::function<void(TransferDiskStep step, const QString& destination)> hook)
{
    DiskHook() = std::move(hook);
}

DownloadResult CResumableTransfer::GiveUpOnFile(const QString& destination)
{
    // What the disk holds of what came: a disk that filled up may keep less,
    // and a resume must start where the file really ends. A file never opened
    // keeps its count: what lies past it is not this download's.
    const QFileInfo written(destination);
    m_fields.DownloadedSize = std::min(m_fields.DownloadedSize.load(), written.exists() ? written.size() : 0);
    m_gaveUp = true;
    return DownloadFileError;
}

// Opened in steps inside the owner's gate, and only while the transfer is
// not stopped: a transfer stopped a moment ago must not bring back a file its
// owner removes, nor cut one. False only when the file could not be opened;
// a stopped transfer opens nothing, and takes back a file it made meanwhile.
DownloadResult CResumableTransfer::OpenUnlessStopped(QFile& file, const QString& destination,
                                                     const Answer& answer, std::vector<char>& head)
{
    if (Stopped() || !m_gate->Enter())
        return DownloadOk;
    const RegularFileOpen opened = OpenOnDisk(destination, answer);
    bool stopped = false;
    m_gate->Leave([&](bool closed) { stopped = closed; });
    if (opened.fd < 0) {
        if (stopped || !m_fileErrorText.isEmpty())
            return stopped ? DownloadOk : DownloadFileError;
        FileFails(opened.kind != DestinationKind::Missing ? NotAFileText(opened.kind) : qt_error_string(opened.error));
        return DownloadFileError;
    }
    const auto mode = (answer.offset == 0 ? QIODevice::WriteOnly : QIODevice::ReadWrite) | QIODevice::Unbuffered;
    if (!file.open(opened.fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(opened.fd);
        FileFails(file.errorString());
        return DownloadFileError;
    }
    // The file itself, whatever way led here: another transfer that writes
    // into it keeps it, and this one touches nothing of it.
    const CDestinationHold::Outcome held =
        stopped ? CDestinationHold::Outcome::Stopped
                : m_hold.Take(StampOf(file.handle(), false).id, *m_gate, [this] { return Stopped(); });
    if (held == CDestinationHold::Outcome::HeldByAnother) {
        file.close();
        return DownloadFileTaken;
    }
    if (held == CDestinationHold::Outcome::Held && m_gate->Enter()) {
        const bool prepared = PrepareDestination(file, answer, head);
        FileStamp stamp = StampOf(file.handle(), true);
        m_gate->Leave([&](bool closed) {
            stamp.writing = !closed;
            if (prepared)
                m_fields.SetStamp(stamp);
        });
        if (!prepared)
            return DownloadFileError;
        // The bytes on the disk are this version's now.
        if (answer.offset == 0 || m_fields.Validator().empty())
            m_fields.SetValidator(answer.validator);
        return DownloadOk;
    }
    // Stopped before anything of the file was touched: one this open made
    // goes again.
    if (opened.created && StampOf(destination).id == StampOf(file.handle(), false).id)
        QFile::remove(destination);
    file.close();
    m_hold.Release();
    return DownloadOk;
}

RegularFileOpen CResumableTransfer::OpenOnDisk(const QString& destination, const Answer& answer)
{
    DiskStep(TransferDiskStep::Open, destination);
    // The destination, opened before the first piece is written, in its
    // folder made again when it went while the task waited.
    QDir().mkpath(QFileInfo(destination).absolutePath());
    const qint64 offset = answer.offset;
    // The bytes of the file past the offset (all of an old file the download
    // replaces) are cut as it opens: their room is the download's.
    const qint64 cut = std::max<qint64>(0, QFileInfo(destination).size() - offset);
    if (!RoomFor(destination, answer.expected > 0 ? answer.expected : 0, cut)) {
        FileFails(qt_error_string(ENOSPC));
        return {};
    }
    m_fields.DownloadedSize = offset;
    // A resume reads the FLV head back from the file.
    return OpenRegularFile(destination, offset == 0 ? O_WRONLY : O_RDWR, true);
}

bool CResumableTransfer::PrepareDestination(QFile& file, const Answer& answer, std::vector<char>& head)
{
    const qint64 offset = answer.offset;
    if (KeepsFlvHead()) {
        head.assign(std::size_t(kHeadBufferBytes), 0);
        if (offset > 0 && offset < kFlvHeadBytes && file.read(head.data(), offset) != offset)
            return FileFails(file.errorString());
    }
    // Whatever lay past the offset is not the file's: the answer brings what
    // belongs there. Each piece goes to the disk as it comes (unbuffered),
    // where the preview reads it, instead of waiting in memory while the
    // server pauses.
    if (::ftruncate(file.handle(), offset) != 0)
        return FileFails(qt_error_string(errno));
    return file.seek(offset) || FileFails(file.errorString());
}

bool CResumableTransfer::Receive(CHttpClient& client, QFile& file, const QString& destination,
                                 std::vector<char>& piece, std::vector<char>& head, qint64 n, qint64& received)
{
    qint64 lastPosted = -1;
    qint64 sinceDiskCheck = 0;
    // The first piece came with the answer; the rest is written from where
    // the client holds it, without a copy.
    const char* data = piece.data();
    while (n > 0) {
        const qint64 old = m_fields.DownloadedSize.load();
        if (!head.empty() && old < kFlvHeadBytes) {
            const qint64 kept = std::min(n, kFlvHeadBytes - old);
            std::memcpy(head.data() + old, data, std::size_t(kept));
            ReadFlvMetadata(m_fields, head.data(), std::min(old + n, kFlvHeadBytes));
        }
        sinceDiskCheck += n;
        if (sinceDiskCheck >= kDiskCheckInterval) {
            sinceDiskCheck = 0;
            if (!RoomFor(destination, n))
                return FileFails(qt_error_string(ENOSPC));
        }
        bool stopped = false;
        if (!WritePiece(file, destination, data, n, stopped))
            return false;
        if (stopped)
            break;
        if (data != piece.data())
            client.Consume(n);
        received += n;
        m_fields.BytesReceived = received;

        const qint64 fileSize = m_fields.FileSize.load();
        const qint64 downloaded = m_fields.DownloadedSize.load();
        const qint64 p = fileSize < 1 ? 0 : std::min<qint64>(10000, qint64(double(downloaded) * 10000.0 / double(fileSize)));
        if (p != lastPosted) {
            lastPosted = p;
            Post(p);
        }
        if (Stopped())
            break;
        n = 0;
        data = client.Peek(m_pieceSize, n);
    }
    return true;
}

void CResumableTransfer::StampSettled(int handle)
{
    if (!m_gate->Enter())
        return;
    const FileStamp stamp = StampOf(handle, false);
    m_gate->Leave([&](bool) { m_fields.SetStamp(stamp); });
}

bool CResumableTransfer::WritePiece(QFile& file, const QString& destination, const char* data, qint64 n,
                                    bool& stopped)
{
    stopped = Stopped() || !m_gate->Enter();
    if (stopped)
        return true;
    DiskStep(TransferDiskStep::Write, destination);
    const qint64 old = m_fields.DownloadedSize.load();
    const qint64 written = WriteWhole(file, data, n);
    const QString why = written == n ? QString() : file.errorString();
    // The part the disk took is the file's all the same, counted only once
    // the file holds it: the preview opens the file as far as this count
    // says while the download goes on.
    m_fields.DownloadedSize = old + written;
    FileStamp stamp = StampOf(file.handle(), true);
    // A piece that landed after its owner stopped the transfer was its last:
    // the stamp says the file is settled.
    m_gate->Leave([&](bool closed) {
        stamp.writing = !closed;
        m_fields.SetStamp(stamp);
    });
    return why.isEmpty() || FileFails(why);
}

