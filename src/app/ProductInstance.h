#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// The talk between the first start of the program and a later one with the
// same user data folder (the product mutex tells which is which): the first
// listens on a local socket beside the mutex, in the user's runtime folder;
// a later start hands the file of its command line to it and ends.
class CProductInstance : public QObject {
public:
    // instancePath: the application's InstancePath().
    explicit CProductInstance(const QString& instancePath, QObject* parent = nullptr);
    ~CProductInstance() override;

    // The first start: listens for later ones. The socket is the user's alone.
    bool Listen();
    // Called on the listener's thread, outside the socket's handling, with
    // what each later start handed over.
    void SetReceiver(std::function<void(const QString& path)> receiver) { m_receiver = std::move(receiver); }

    // A later start: hands path (empty: only "come forward") to the first.
    // True when it took it within timeoutMs.
    bool HandOver(const QString& path, int timeoutMs = 5000);

private:
    void OnConnection();

    QString m_serverName;
    std::unique_ptr<QLocalServer> m_server;
    std::function<void(const QString&)> m_receiver;
};
