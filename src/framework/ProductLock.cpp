#include "framework/ProductLock.h"

#include <QFile>
#include <QSysInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The record is two short lines; anything longer is no record of ours.
constexpr qint64 kMaxRecordBytes = 8192;
const QByteArray kMachineKey = QByteArrayLiteral("machine ");
const QByteArray kListensKey = QByteArrayLiteral("listens ");

QString ErrnoText(const char* what)
{
    return QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

CProductLock::CProductLock(const QString& path)
{
    // A link is not followed, and a file another user made or linked here is
    // neither locked nor written: the folder may be reachable by others.
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (m_fd < 0) {
        m_problem = ErrnoText("open");
        return;
    }
    struct stat info {};
    if (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || info.st_nlink != 1) {
        m_problem = QStringLiteral("not a file of this user's alone");
        ::close(m_fd);
        m_fd = -1;
    }
}

CProductLock::~CProductLock()
{
    if (m_fd < 0)
        return;
    // Nothing is left that sends a later start to a program gone, perhaps
    // on another computer; closing lets go of the lock.
    if (m_held) {
        [[maybe_unused]] const int cleared = ::ftruncate(m_fd, 0);
    }
    ::close(m_fd);
}

CProductLock::State CProductLock::TryLock()
{
    if (m_held)
        return State::Held;
    if (m_fd < 0)
        return State::Unusable;
    int result = 0;
    do {
        result = ::flock(m_fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        if (errno == EWOULDBLOCK)
            return State::HeldByAnother;
        m_problem = ErrnoText("flock");
        return State::Unusable;
    }
    m_held = true;
    // What a holder that is gone wrote names a program that no longer
    // listens, perhaps on another computer.
    if (::ftruncate(m_fd, 0) != 0)
        m_problem = ErrnoText("ftruncate");
    return State::Held;
}

void CProductLock::Unlock()
{
    if (!m_held)
        return;
    ::flock(m_fd, LOCK_UN);
    m_held = false;
}

bool CProductLock::Publish(const QString& instancePath)
{
    if (!m_held || instancePath.contains(QLatin1Char('\n')))
        return false;
    const QByteArray record = kMachineKey + ThisMachine().toUtf8() + '\n' + kListensKey +
                              QFile::encodeName(instancePath) + '\n';
    // One write of a few bytes: a reader sees all of it or a record without
    // its last line end, which it takes for none yet.
    return ::ftruncate(m_fd, 0) == 0 && ::pwrite(m_fd, record.constData(), size_t(record.size()), 0) == record.size();
}

std::optional<CProductLock::Holder> CProductLock::ReadHolder() const
{
    if (m_fd < 0)
        return std::nullopt;
    QByteArray record(kMaxRecordBytes, '\0');
    const ssize_t size = ::pread(m_fd, record.data(), size_t(record.size()), 0);
    if (size <= 0 || size >= kMaxRecordBytes)
        return std::nullopt;
    record.truncate(size);
    if (!record.endsWith('\n'))
        return std::nullopt;
    const QList<QByteArray> lines = record.chopped(1).split('\n');
    if (lines.size() != 2 || !lines[0].startsWith(kMachineKey) || !lines[1].startsWith(kListensKey))
        return std::nullopt;
    Holder holder;
    holder.machine = QString::fromUtf8(lines[0].mid(kMachineKey.size()));
    holder.instancePath = QFile::decodeName(lines[1].mid(kListensKey.size()));
    if (holder.machine.isEmpty() || holder.instancePath.isEmpty())
        return std::nullopt;
    return holder;
}

QString CProductLock::ThisMachine()
{
    // The machine id tells apart computers that share a home folder over the
    // network even when they are named alike; the name stands in without one.
    const QByteArray id = QSysInfo::machineUniqueId();
    return id.isEmpty() ? QSysInfo::machineHostName() : QString::fromLatin1(id);
}
