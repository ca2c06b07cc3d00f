/*
 * Tests the internet check and its test address. The address is asked only when the connection
 * state reports offline. It is read from a per-user setting and falls back to a default.
 */
#include "web/Connection.h"

#include "WebTestSupport.h"
#include "support/LoopbackHttpServer.h"

#include "framework/BuildConfig.h"
#include "framework/RegistryKey.h"

#include <gtest/gtest.h>

namespace {

TEST(ConnectionTest, AsksTheTestAddressOnlyWhenOffline)
{
    // Connected from the start, so no test address gets asked.
    CFakeConnectionState state;
    EXPECT_TRUE(TestInternetConnection());
    EXPECT_TRUE(state.m_checked.isEmpty());

    // Offline: the check asks the test address once and passes while it answers.
    state.m_connected = false;
    EXPECT_TRUE(TestInternetConnection());
    ASSERT_EQ(state.m_checked.size(), 1);
    EXPECT_EQ(state.m_checked.front(), ConnectionTestAddress());
    // Offline with the address unreachable is the only case that fails.
    state.m_reachable = false;
    EXPECT_FALSE(TestInternetConnection());
}

TEST(ConnectionTest, TheTestAddressIsASetting)
{
    EXPECT_EQ(ConnectionTestAddress(), QStringLiteral("http://www.example.com/"));
    CLoopbackHttpServer server;
    {
        CRegistryKey key;
        ASSERT_TRUE(key.Create(RegistryRoot::CurrentUser, QStringLiteral(PALLENDO_PRODUCT_KEY), RegistryAccess::Write));
        ASSERT_TRUE(key.SetStringValue(QStringLiteral("ConnectionTestUrl"), server.QUrlText("/")));
    }
    EXPECT_EQ(ConnectionTestAddress(), server.QUrlText("/"));
    // The system's own check reaches the loopback server, and not a closed port.
    EXPECT_TRUE(ConnectionState().CheckConnection(ConnectionTestAddress()));
    // Port of a server already gone, so nothing listens there.
    int closedPort;
    {
        CLoopbackHttpServer gone;
        closedPort = gone.Port();
    }
    EXPECT_FALSE(ConnectionState().CheckConnection(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort)));
    CRegistryKey key;
    ASSERT_TRUE(key.Create(RegistryRoot::CurrentUser, QStringLiteral(PALLENDO_PRODUCT_KEY), RegistryAccess::Write));
    // Puts the default address back for the tests that follow.
    key.SetStringValue(QStringLiteral("ConnectionTestUrl"), QStringLiteral("http://www.example.com/"));
}

} // namespace
