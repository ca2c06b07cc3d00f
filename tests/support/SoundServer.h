#pragma once

// A sound server of the test process's own: PulseAudio with a null output,
// in the process's private runtime folder, so that QAudioSink really plays
// (into nothing, at the pace of a sound card) on machines without sound
// hardware. Start it before anything asks Qt Multimedia for a device: Qt reads
// the server's devices once per process.

#include <QByteArray>
#include <QString>

#include <memory>

class QProcess;

class CSoundServer {
public:
    static CSoundServer& Instance();
    ~CSoundServer();

    // True once a server answers; starts it on first call.
    bool Start();
    void Stop();
    const QString& LastError() const { return m_lastError; }
    // The silent stream that keeps the output rendering in small blocks (on
    // from Start). Without it the output idles between streams, as a null
    // output on a machine without sound hardware does.
    bool SetKeeper(bool on);
    // The output's own monitor, for recording what was played.
    static QString MonitorSource() { return QStringLiteral("null.monitor"); }
    // Records from the monitor into 48 kHz 16-bit stereo until StopRecording.
    bool StartRecording();
    QByteArray StopRecording();

private:
    CSoundServer() = default;

    std::unique_ptr<QProcess> m_server;
    std::unique_ptr<QProcess> m_keeper; // silence, so the output renders in small blocks
    std::unique_ptr<QProcess> m_recorder;
    QString m_lastError;
};
