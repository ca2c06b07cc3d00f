#include "support/SoundServer.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>

namespace {

// Dies with the test process, even when that one crashes.
void DieWithParent()
{
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
}

} // namespace

CSoundServer& CSoundServer::Instance()
{
    static CSoundServer server;
    return server;
}

CSoundServer::~CSoundServer()
{
    Stop();
}

bool CSoundServer::Start()
{
    if (m_server && m_server->state() == QProcess::Running)
        return true;
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    if (program.isEmpty()) {
        m_lastError = QStringLiteral("pulseaudio is not installed (scripts/deps installs it)");
        return false;
    }
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty()) {
        m_lastError = QStringLiteral("XDG_RUNTIME_DIR is not set");
        return false;
    }
    // A user-level server with nothing of the system's set-up (-n): one null
    // output and the local socket in the runtime folder, where clients look
    // first. Run as root it only warns; --system is not wanted, as that would
    // serve the whole machine from /var/run.
    m_server = std::make_unique<QProcess>();
    m_server->setProgram(program);
    m_server->setArguments({QStringLiteral("--daemonize=no"), QStringLiteral("-n"), QStringLiteral("--use-pid-file=no"),
                            QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--log-target=stderr"),
                            QStringLiteral("--load=module-null-sink sink_name=null rate=48000"),
                            QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1")});
    m_server->setProcessChannelMode(QProcess::MergedChannels);
    m_server->setChildProcessModifier(&DieWithParent);
    m_server->start();
    if (!m_server->waitForStarted(5000)) {
        m_lastError = QStringLiteral("pulseaudio did not start: ") + m_server->errorString();
        m_server.reset();
        return false;
    }
    const QString socket = runtime + QStringLiteral("/pulse/native");
    const QDeadlineTimer deadline(10000);
    while (!QFileInfo::exists(socket) && !deadline.hasExpired() && m_server->state() == QProcess::Running)
        QThread::msleep(10);
    if (!QFileInfo::exists(socket)) {
        m_server->kill();
        m_server->waitForFinished(2000);
        m_lastError = QStringLiteral("pulseaudio gave no socket: ") + QString::fromLocal8Bit(m_server->readAll());
        m_server.reset();
        return false;
    }
    if (!SetKeeper(true)) {
        Stop();
        return false;
    }
    return true;
}

bool CSoundServer::SetKeeper(bool on)
{
    if (!on) {
        if (m_keeper) {
            m_keeper->kill();
            m_keeper->waitForFinished(1000);
            m_keeper.reset();
        }
        return true;
    }
    if (m_keeper)
        return true;
    // While nothing plays, the null output renders in blocks of two seconds,
    // so a stream that starts then waits up to that long for its first sound.
    // A silent stream of low latency keeps it rendering in small blocks, as a
    // sound card does.
    const QString pacat = QStandardPaths::findExecutable(QStringLiteral("pacat"));
    if (pacat.isEmpty()) {
        m_lastError = QStringLiteral("pacat is not installed (scripts/deps installs it)");
        return false;
    }
    m_keeper = std::make_unique<QProcess>();
    m_keeper->setChildProcessModifier(&DieWithParent);
    m_keeper->setStandardInputFile(QStringLiteral("/dev/zero"));
    m_keeper->setStandardOutputFile(QProcess::nullDevice());
    m_keeper->start(pacat, {QStringLiteral("--playback"), QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                            QStringLiteral("--rate=48000"), QStringLiteral("--channels=2"),
                            QStringLiteral("--latency-msec=10")});
    return m_keeper->waitForStarted(5000);
}

void CSoundServer::Stop()
{
    StopRecording();
    SetKeeper(false);
    if (!m_server)
        return;
    m_server->terminate();
    if (!m_server->waitForFinished(3000))
        m_server->kill();
    m_server->waitForFinished(1000);
    m_server.reset();
}

bool CSoundServer::StartRecording()
{
    StopRecording();
    const QString program = QStandardPaths::findExecutable(QStringLiteral("parec"));
    if (program.isEmpty() || !Start()) {
        m_lastError = QStringLiteral("parec is not installed (scripts/deps installs it)");
        return false;
    }
    m_recorder = std::make_unique<QProcess>();
    m_recorder->setChildProcessModifier(&DieWithParent);
    m_recorder->start(program, {QStringLiteral("--device=") + MonitorSource(), QStringLiteral("--format=s16le"),
                                QStringLiteral("--rate=48000"), QStringLiteral("--channels=2"),
                                QStringLiteral("--raw"), QStringLiteral("--latency-msec=20")});
    return m_recorder->waitForStarted(5000);
}

QByteArray CSoundServer::StopRecording()
{
    if (!m_recorder)
        return {};
    m_recorder->terminate();
    m_recorder->waitForFinished(3000);
    const QByteArray bytes = m_recorder->readAllStandardOutput();
    m_recorder.reset();
    return bytes;
}
