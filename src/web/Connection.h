#pragma once

#include <QString>

// Whether the computer is on a network, replaceable so that tests decide.
class IConnectionState {
public:
    virtual ~IConnectionState() = default;
    // True when some network other than the loopback is up (or the system
    // cannot tell).
    virtual bool IsConnected() = 0;
    // True when a connection to the server of address can be made now.
    virtual bool CheckConnection(const QString& address) = 0;
};

IConnectionState& ConnectionState();
// Replaces the source; nullptr restores the real one. The caller keeps ownership.
void SetConnectionState(IConnectionState* state);

// The connection test of the downloader: connected, or the connection-test
// address (a setting) answers.
bool TestInternetConnection();

// The address the connection test asks for when the computer seems offline.
QString ConnectionTestAddress();
