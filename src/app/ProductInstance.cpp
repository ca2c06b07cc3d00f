#include "app/ProductInstance.h"

#include "framework/LogFile.h"

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace {

// A path handed over is one line; anything longer is no path of ours.
constexpr qint64 kMaxHandOverBytes = 64 * 1024;
constexpr int kHandOverReadMs = 2000;
const QByteArray kTaken = QByteArrayLiteral("taken\n");

} // namespace

CProductInstance::CProductInstance(const QString& instancePath, QObject* parent)
    : QObject(parent), m_serverName(instancePath + QStringLiteral(".socket"))
{
}

CProductInstance::~CProductInstance()
{
    if (m_server)
        m_server->close();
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
            const QString path = QString::fromUtf8(line.chopped(1));
            socket->write(kTaken);
            socket->flush();
            socket->disconnectFromServer();
            // Outside the socket's handling: the receiver may open a file, and dialogs with it.
            QTimer::singleShot(0, this, [this, path] {
                if (m_receiver)
                    m_receiver(path);
            });
        });
    }
}

bool CProductInstance::HandOver(const QString& path, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    // The owner takes its lock before it listens: a start that comes in
    // between tries again.
    for (;;) {
        socket.connectToServer(m_serverName);
        if (socket.waitForConnected(int(std::min<qint64>(500, deadline.remainingTime()))))
            break;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    QByteArray line = path.toUtf8();
    line.replace('\n', ' ');
    socket.write(line + '\n');
    if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
        return false;
    QByteArray answer;
    while (!answer.endsWith('\n') && socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
        answer += socket.readAll();
    return answer == kTaken;
}
