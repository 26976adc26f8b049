// The preview's proxy switch and the proxy index counts of the session, with and without user
// preferences, over a real proxy manager.
#include "session/core/SessionFixture.h"

#include "app/config/AppPreferences.h"
#include "proxy/ProxyManager.h"
#include "support/MediaFixtures.h"

#include <QSignalSpy>
#include <QTest>

namespace kx::test {
namespace {

TEST(ProxyPercent, RoundedAndClamped)
{
    struct Case {
        std::int64_t done;
        std::int64_t total;
        int percent;
    };
    const Case cases[] = {
        { 1, 3, 33 },
        { 2, 3, 67 },
        { 1, 200, 1 }, // 0.5 rounds up
        { 0, 0, 0 },
        { 5, -1, 0 },
        { 4, 3, 100 },
        { -1, 3, 0 },
        { 3, 3, 100 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(EditorSession::proxyPercent(c.done, c.total), c.percent) << c.done << "/" << c.total;
}

class ProxySwitchTest : public SessionTest { };

TEST_F(ProxySwitchTest, WithoutPreferencesTheManagersFlagIsTheSwitch)
{
    proxy::ProxyManager& manager = *session->proxyManager();
    EXPECT_FALSE(session->useProxiesEnabled());
    QSignalSpy changed(session.get(), &EditorSession::useProxiesEnabledChanged);
    session->setUseProxiesEnabled(true);
    EXPECT_TRUE(manager.useProxiesForPreview());
    EXPECT_TRUE(session->useProxiesEnabled());
    EXPECT_EQ(changed.count(), 1);
    // The same value again announces nothing.
    session->setUseProxiesEnabled(true);
    EXPECT_EQ(changed.count(), 1);
    // QML writes the property.
    ASSERT_TRUE(session->setProperty("useProxiesEnabled", false));
    EXPECT_FALSE(manager.useProxiesForPreview());
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(ProxySwitchTest, WithPreferencesThePreferenceIsTheSwitch)
{
    TempDir prefsDir { "kx-prefs" };
    AppPreferences prefs(prefsDir.path());
    session = std::make_unique<EditorSession>(&prefs);
    proxy::ProxyManager& manager = *session->proxyManager();
    const bool initial = prefs.proxiesEnabled();
    EXPECT_EQ(session->useProxiesEnabled(), initial);

    QSignalSpy changed(session.get(), &EditorSession::useProxiesEnabledChanged);
    session->setUseProxiesEnabled(initial);
    EXPECT_EQ(changed.count(), 0);
    session->setUseProxiesEnabled(!initial);
    EXPECT_EQ(prefs.proxiesEnabled(), !initial);
    EXPECT_EQ(manager.useProxiesForPreview(), !initial);
    EXPECT_EQ(session->useProxiesEnabled(), !initial);
    EXPECT_EQ(changed.count(), 1);
    // A change made elsewhere (the settings page) switches the manager and is announced too.
    prefs.setProxiesEnabled(initial);
    EXPECT_EQ(manager.useProxiesForPreview(), initial);
    EXPECT_EQ(session->useProxiesEnabled(), initial);
    EXPECT_EQ(changed.count(), 2);
    session.reset();
}

TEST_F(ProxySwitchTest, StatusFollowsTheProxyIndex)
{
    // No project: the manager is stopped and its index empty.
    EXPECT_EQ(session->proxyTotalCount(), 0);
    EXPECT_EQ(session->proxyReadyCount(), 0);
    EXPECT_FALSE(session->proxyInflight());
    EXPECT_TRUE(session->proxyInflightHash().isEmpty());
    EXPECT_EQ(session->proxyInflightPercent(), 0);

    QSignalSpy status(session.get(), &EditorSession::proxyStatusChanged);
    open([](ProjectBuilder& b) { b.main({ kSecond }); });
    ASSERT_TRUE(session->proxyManager()->isRunning());
    EXPECT_GE(status.count(), 1); // wiring the manager announces the status

    ClipSpec spec;
    spec.durationSec = 0.5;
    const std::string hash = session->proxyManager()->enqueue(makeClip(spec).string(), false);
    ASSERT_FALSE(hash.empty());
    EXPECT_EQ(session->proxyTotalCount(), 1);
    int percentSeen = -1;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (session->proxyInflight()) {
                EXPECT_EQ(session->proxyInflightHash().toStdString(), hash);
                percentSeen = session->proxyInflightPercent();
                EXPECT_GE(percentSeen, 0);
                EXPECT_LE(percentSeen, 100);
            }
            return session->proxyReadyCount() + session->proxyFailedCount() == 1 && !session->proxyInflight();
        },
        60000));
    EXPECT_EQ(session->proxyReadyCount(), 1);
    EXPECT_EQ(session->proxyQueuedCount(), 0);
    EXPECT_EQ(session->proxyTotalCount(), 1);
    EXPECT_EQ(session->proxyInflightPercent(), 0);
    EXPECT_TRUE(session->proxyInflightHash().isEmpty());
}

} // namespace
} // namespace kx::test
