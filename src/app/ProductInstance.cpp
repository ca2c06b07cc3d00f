#include "app/ProductInstance.h"

#include "framework/LogFile.h"

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QTimer>
#include <QVariant>

#include <algorithm>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// A path handed over is one line; anything longer is no path of ours.
constexpr qint64 kMaxHandOverBytes = 64 * 1024;
constexpr int kHandOverReadMs = 2000;
// How long a closing program waits for a later start's word that it knows
// its file was taken.
constexpr int kConfirmDrainMs = 500;
// How long a later start tries to reach a first that holds the lock.
constexpr int kConnectMs = 500;
const QByteArray kTaken = QByteArrayLiteral("taken\n");
const QByteArray kRefused = QByteArrayLiteral("refused\n");
const QByteArray kKnown = QByteArrayLiteral("known\n");
// A taken file waits on its socket for that word.
const char kTakenPath[] = "takenPath";

// A path goes over as one line: a line feed in a file's name travels as a
// backslash and an n, and a backslash doubled, so that the name arrives whole.
QByteArray EscapeLine(const QString& path)
{
    QByteArray line = path.toUtf8();
    line.replace('\\', QByteArrayLiteral("\\\\"));
    line.replace('\n', QByteArrayLiteral("\\n"));
    return line;
}

QString UnescapeLine(const QByteArray& line)
{
    QByteArray path;
    path.reserve(line.size());
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) {
            ++i;
            path += line[i] == 'n' ? '\n' : line[i];
        } else {
            path += line[i];
        }
    }
    return QString::fromUtf8(path);
}

// What listens where the running program said is this user's own, not a
// socket someone else put there to be handed the user's files.
bool IsThisUsersPeer(const QLocalSocket& socket)
{
    ucred peer{};
    socklen_t size = sizeof(peer);
    return ::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           peer.uid == ::geteuid();
}

// One whole line of a peer, without its line end; false while none is
// there yet. A peer that sends more than a path is cut off.
bool ReadHandOverLine(QLocalSocket& socket, QByteArray& line)
{
    if (!socket.canReadLine()) {
        if (socket.bytesAvailable() > kMaxHandOverBytes)
            socket.abort();
        return false;
    }
    line = socket.readLine(kMaxHandOverBytes);
    if (!line.endsWith('\n')) {
        socket.abort();
        return false;
    }
    line.chop(1);
    return true;
}

} // namespace

CProductInstance::CProductInstance(const QString& instancePath, QObject* parent)
    : QObject(parent), m_serverName(instancePath + QStringLiteral(".socket"))
{
}

CProductInstance::~CProductInstance() { Close(); }

void CProductInstance::Close()
{
    if (!m_server)
        return;
    // A later start told its file was taken may have said it knows and
    // ended: its word is read before its socket goes, or the file would be
    // lost with the start that counts on it.
    for (QLocalSocket* socket : m_server->findChildren<QLocalSocket*>()) {
        if (!socket->property(kTakenPath).isValid())
            continue;
        if (!socket->canReadLine())
            socket->waitForReadyRead(kConfirmDrainMs);
        OnLine(socket);
    }
    // The later starts not answered yet see the end of their connection.
    m_server.reset();
}

bool CProductInstance::Listen()
{
    // A socket left by a first start that did not end cleanly answers nobody.
    QLocalServer::removeServer(m_serverName);
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server.get(), &QLocalServer::newConnection, this, &CProductInstance::OnConnection);
    if (m_server->listen(m_serverName))
        return true;
    AppLogText(QStringLiteral("instance socket %1: %2\n").arg(m_serverName, m_server->errorString()));
    return false;
}

void CProductInstance::OnConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A peer that says nothing is not waited for.
        QTimer::singleShot(kHandOverReadMs, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnLine(socket); });
    }
}

void CProductInstance::OnLine(QLocalSocket* socket)
{
    QByteArray line;
    if (!ReadHandOverLine(*socket, line))
        return;
    const QVariant taken = socket->property(kTakenPath);
    if (taken.isValid()) {
        socket->setProperty(kTakenPath, QVariant());
        // Only now is the file handed over: the later start knows, and ends
        // without a word. One that gave up first said it got no answer.
        if (line + '\n' == kKnown && m_receiver)
            m_receiver(taken.toString());
        socket->disconnectFromServer();
        return;
    }
    // Taken only where it will be opened: a later start told so ends, and
    // the file would be lost with it.
    if (m_accepts && !m_accepts()) {
        socket->write(kRefused);
        socket->flush();
        socket->disconnectFromServer();
        return;
    }
    socket->setProperty(kTakenPath, UnescapeLine(line));
    socket->write(kTaken);
    socket->flush();
}

CProductInstance::HandOverResult CProductInstance::HandOver(const QString& path, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(int(std::clamp<qint64>(deadline.remainingTime(), 1, kConnectMs))))
        return HandOverResult::NoAnswer;
    if (!IsThisUsersPeer(socket))
        return HandOverResult::NoAnswer;
    socket.write(EscapeLine(path) + '\n');
    if (!socket.waitForBytesWritten(int(std::max<qint64>(1, deadline.remainingTime()))))
        return HandOverResult::NoAnswer;
    // Once sent, the answer is waited for as long as the caller allows: a
    // first still starting answers late, and a second try would hand the
    // file over twice.
    QByteArray answer;
    while (!answer.endsWith('\n') && socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
        answer += socket.readAll();
    if (answer == kRefused)
        return HandOverResult::Refused;
    // Taken, the running program opens the file once it reads that this
    // start knows; until then a start that gave up leaves nothing pending.
    if (answer != kTaken)
        return HandOverResult::NoAnswer;
    socket.write(kKnown);
    if (!socket.waitForBytesWritten(int(std::max<qint64>(1, deadline.remainingTime()))))
        return HandOverResult::NoAnswer;
    return HandOverResult::Taken;
}
