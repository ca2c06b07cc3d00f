#pragma once

#include "web/Connection.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <string>

// Connection state as the test says; installs itself for its lifetime.
class CFakeConnectionState final : public IConnectionState {
public:
    CFakeConnectionState() { SetConnectionState(this); }
    ~CFakeConnectionState() override { SetConnectionState(nullptr); }
    CFakeConnectionState(const CFakeConnectionState&) = delete;
    CFakeConnectionState& operator=(const CFakeConnectionState&) = delete;

    bool IsConnected() override { return m_connected; }
    bool CheckConnection(const QString& address) override
    {
        m_checked << address;
        return m_reachable;
    }

    bool m_connected = true;
    bool m_reachable = true;
    QStringList m_checked;
};

// Bytes that look like nothing in particular, the same in every run.
std::string MakeBytes(std::size_t size, unsigned seed = 1);
// An FLV stream head with onMetaData numbers, padded with bytes to size.
std::string MakeFlv(std::size_t size, double duration, double width, double height);
std::string ReadWholeFile(const QString& path);
bool WriteWholeFile(const QString& path, const std::string& bytes);
QByteArray Sha256(const std::string& bytes);
