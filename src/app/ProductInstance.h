#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QLocalSocket;

// The talk between the first start of the program and a later one with the
// same user data folder (the product mutex tells which is which): the first
// listens on a local socket in its runtime folder and says where in the
// mutex; a later start hands the file of its command line to it and ends. A
// first that is closing refuses, and the later start waits to take its place.
// A file counts as handed over only once the later start knows it was taken:
// one that gave up waiting leaves nothing behind to open later.
class CProductInstance : public QObject {
public:
    enum class HandOverResult { Taken, Refused, NoAnswer };

    // instancePath: the first start's InstancePath(), as a later start
    // reads it from the mutex (CProductApp::RunningProgram()).
    explicit CProductInstance(const QString& instancePath, QObject* parent = nullptr);
    ~CProductInstance() override;

    // The first start: listens for later ones. The socket is the user's alone.
    bool Listen();
    // No more later starts are answered: they wait for this program to end.
    void Close();
    // Asked on the listener's thread as a later start offers its file:
    // false refuses it. Without one every file is taken.
    void SetAcceptor(std::function<bool()> accepts) { m_accepts = std::move(accepts); }
    // Called on the listener's thread with what a later start handed over,
    // once that start knows it was taken. Quick: whatever the receiver does
    // with it, it does outside the socket's handling.
    void SetReceiver(std::function<void(const QString& path)> receiver) { m_receiver = std::move(receiver); }

    // A later start: hands path (empty: only "come forward") to the first.
    // NoAnswer when no first listens, when what listens is not this user's,
    // or when none answered within timeoutMs.
    HandOverResult HandOver(const QString& path, int timeoutMs = 5000);

private:
    void OnConnection();
    void OnLine(QLocalSocket* socket);

    QString m_serverName;
    std::unique_ptr<QLocalServer> m_server;
    std::function<bool()> m_accepts;
    std::function<void(const QString&)> m_receiver;
};
