#include "app/ProductInstance.h"

#include "framework/LogFile.h"

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QTimer>

#include <algorithm>

namespace {

// A path handed over is one line; anything longer is no path of ours.
constexpr qint64 kMaxHandOverBytes = 64 * 1024;
constexpr int kHandOverReadMs = 2000;
// How long a later start tries to reach a first that holds the lock.
constexpr int kConnectMs = 500;
const QByteArray kTaken = QByteArrayLiteral("taken\n");
const QByteArray kRefused = QByteArrayLiteral("refused\n");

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

} // namespace

CProductInstance::CProductInstance(const QString& instancePath, QObject* parent)
    : QObject(parent), m_serverName(instancePath + QStringLiteral(".socket"))
{
}

CProductInstance::~CProductInstance() { Close(); }

void CProductInstance::Close()
{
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
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kMaxHandOverBytes)
                    socket->abort();
                return;
            }
            const QByteArray line = socket->readLine(kMaxHandOverBytes);
            if (!line.endsWith('\n')) {
                socket->abort();
                return;
            }
            const QString path = UnescapeLine(line.chopped(1));
            // Taken only by a receiver that will open it: a later start told
            // so ends, and the file would be lost with it.
            const bool taken = m_receiver && m_receiver(path);
            socket->write(taken ? kTaken : kRefused);
            socket->flush();
            socket->disconnectFromServer();
        });
    }
}

CProductInstance::HandOverResult CProductInstance::HandOver(const QString& path, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(int(std::clamp<qint64>(deadline.remainingTime(), 1, kConnectMs))))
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
    if (answer == kTaken)
        return HandOverResult::Taken;
    return answer == kRefused ? HandOverResult::Refused : HandOverResult::NoAnswer;
}
