/*
 * Answers whether the computer is online in two ways: the system source reads the operstate of
 * each interface under /sys/class/net other than the loopback, and a reachability check makes a
 * connect-only curl attempt to an address. Both sit behind one pointer that SetConnectionState can
 * swap. TestInternetConnection asks the interface check first and dials the test address only when
 * that says offline; a per-user setting can replace the default address.
 */
#include "web/Connection.h"

#include "web/HttpClient.h"

#include "framework/BuildConfig.h"
#include "framework/RegistryKey.h"

#include <QDir>
#include <QFile>

#include <curl/curl.h>

namespace {

// Default of the connection-test address: a page made for such checks.
const char kDefaultConnectionTestAddress[] = "http://www.example.com/";
// Ten seconds at most for the connect attempt, so an offline test never hangs longer.
constexpr long kCheckTimeoutMs = 10000;

class CSystemConnectionState final : public IConnectionState {
public:
    bool IsConnected() override
    {
        const QDir interfaces(QStringLiteral("/sys/class/net"));
        // Without sysfs the state cannot be told, so it counts as connected, as it does when the
        // folder lists nothing.
        if (!interfaces.exists())
            return true;
        const QStringList names = interfaces.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
        if (names.isEmpty())
            return true;
        for (const QString& name : names) {
            if (name == QLatin1String("lo"))
                continue;
            QFile state(interfaces.filePath(name + QLatin1String("/operstate")));
            if (!state.open(QIODevice::ReadOnly))
                continue;
            const QByteArray text = state.readAll().trimmed();
            // Tunnels and some virtual links say "unknown" while they carry traffic.
            if (text == "up" || text == "unknown")
                return true;
        }
        // Every interface was down, said something else, or could not be read.
        return false;
    }

    bool CheckConnection(const QString& address) override
    {
        const QUrl parsed = ParseWebAddress(address);
        if (!parsed.isValid())
            return false;
        CURL* easy = curl_easy_init();
        if (!easy)
            return false;
        // Only the server is reached: user info is dropped, and CONNECT_ONLY sends no request once
        // the connection stands.
        const QByteArray url = parsed.adjusted(QUrl::RemoveUserInfo).toEncoded();
        curl_easy_setopt(easy, CURLOPT_URL, url.constData());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_CONNECT_ONLY, 1L);
        // Timeouts then raise no signals, which curl needs when it runs outside the main thread.
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, kCheckTimeoutMs);
        const bool reached = curl_easy_perform(easy) == CURLE_OK;
        curl_easy_cleanup(easy);
        return reached;
    }
};

CSystemConnectionState s_systemConnection;
IConnectionState* s_connection = &s_systemConnection;

} // namespace

IConnectionState& ConnectionState()
{
    return *s_connection;
}

void SetConnectionState(IConnectionState* state)
{
    // A null state falls back to the system source, so the pointer is never null.
    s_connection = state ? state : &s_systemConnection;
}

QString ConnectionTestAddress()
{
    QString address = QString::fromLatin1(kDefaultConnectionTestAddress);
    CRegistryKey key;
    // When the key cannot be opened, the built-in default address stands.
    if (key.Open(RegistryRoot::CurrentUser, QStringLiteral(PALLENDO_PRODUCT_KEY), RegistryAccess::Read))
        key.QueryStringValue(QStringLiteral("ConnectionTestUrl"), nullptr, address);
    return address;
}

bool TestInternetConnection()
{
    if (ConnectionState().IsConnected())
        return true;
    return ConnectionState().CheckConnection(ConnectionTestAddress());
}
