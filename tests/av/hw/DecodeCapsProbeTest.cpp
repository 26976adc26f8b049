// The decode capability probe: profile rules, summary text, parallel probing with a deadline.
#include "av/DecodeCapsProbe.h"
#include "av/support/FakeAdapterSource.h"
#include "platform/gpu/DecoderProfiles.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <latch>
#include <thread>

namespace kx {
namespace {

using platform::gpu::DecoderProfileKind;
using platform::gpu::DecoderProfileReport;
using test::LogCapture;

platform::gpu::DecoderProfileEntry profile(
    DecoderProfileKind kind, bool supported, bool checkOk = true, bool readOk = true)
{
    return { readOk, kind, checkOk, supported };
}

TEST(DecodeCaps, ProfileRules)
{
    DecoderProfileReport full { true,
        { profile(DecoderProfileKind::Other, false, false), profile(DecoderProfileKind::H264, true),
            profile(DecoderProfileKind::HevcMain, true), profile(DecoderProfileKind::HevcMain10, true) } };
    const DecodeCapsResult r = decodeCapsFromProfiles(full);
    EXPECT_TRUE(r.probed && r.h264 && r.hevc && r.hevc10 && r.p010);

    DecoderProfileReport noP010 { true,
        { profile(DecoderProfileKind::H264, true), profile(DecoderProfileKind::HevcMain, true),
            profile(DecoderProfileKind::HevcMain10, false) } };
    const DecodeCapsResult m10 = decodeCapsFromProfiles(noP010);
    EXPECT_TRUE(m10.probed && m10.hevc10);
    EXPECT_FALSE(m10.p010);

    // Nothing listed: not probed at all (Unknown, not Incapable).
    EXPECT_FALSE(decodeCapsFromProfiles(DecoderProfileReport { true, {} }).probed);
    EXPECT_FALSE(decodeCapsFromProfiles(DecoderProfileReport { false, {} }).probed);

    // Any failed format check or profile read spoils the whole answer.
    DecoderProfileReport failedCheck { true,
        { profile(DecoderProfileKind::H264, true), profile(DecoderProfileKind::HevcMain, false, false) } };
    const DecodeCapsResult bad = decodeCapsFromProfiles(failedCheck);
    EXPECT_FALSE(bad.probed || bad.h264 || bad.hevc || bad.hevc10 || bad.p010);
    DecoderProfileReport failedRead { true,
        { profile(DecoderProfileKind::H264, true), profile(DecoderProfileKind::Other, false, false, false) } };
    EXPECT_FALSE(decodeCapsFromProfiles(failedRead).probed);
}

TEST(DecodeCaps, ThisPlatformAnswersUnknown)
{
    const DecodeCapsResult r = probeAdapterDecodeCaps(0, 0x100, 0);
    EXPECT_FALSE(r.probed || r.h264 || r.hevc || r.hevc10 || r.p010);
}

TEST(DecodeCaps, SummaryText)
{
    AdapterEntry a;
    EXPECT_EQ(describeDecodeCaps(a), "Unknown");
    a.demoted = true;
    EXPECT_EQ(describeDecodeCaps(a), "Unknown!demoted");
    a = test::withCaps(AdapterEntry {}, true, true, true, true);
    EXPECT_EQ(describeDecodeCaps(a), "Capable[h264,hevc,hevc10,p010]");
    a = test::withCaps(AdapterEntry {}, true, true, true, false);
    EXPECT_EQ(describeDecodeCaps(a), "Capable[h264,hevc,hevc10]");
    a = test::withCaps(AdapterEntry {}, true, false);
    EXPECT_EQ(describeDecodeCaps(a), "Incapable[h264]");
    a = test::withCaps(AdapterEntry {}, false, false);
    EXPECT_EQ(describeDecodeCaps(a), "Incapable[]");
    a.demoted = true;
    EXPECT_EQ(describeDecodeCaps(a), "Incapable[]!demoted");
}

// Runs the probe's threads for real and counts when each has completely finished, so the test
// can wait for late threads before it ends.
struct CountingStarter {
    std::shared_ptr<std::atomic<int>> finished = std::make_shared<std::atomic<int>>(0);
    std::function<bool(std::function<void()>)> fn()
    {
        auto done = finished;
        return [done](std::function<void()> task) {
            std::thread([task = std::move(task), done] {
                task();
                done->fetch_add(1);
            }).detach();
            return true;
        };
    }
    void waitFor(int n) const
    {
        while (finished->load() < n) {
            std::this_thread::yield();
        }
    }
};

TEST(DecodeCaps, EmptyListStartsNothingAndLogsNothing)
{
    LogCapture log;
    std::vector<AdapterEntry> list;
    bool started = false;
    DecodeCapsProbeHooks hooks;
    hooks.probeAdapter = [](int32_t, uint32_t, int32_t) { return DecodeCapsResult {}; };
    hooks.startDetached = [&](std::function<void()>) { return started = true; };
    probeDecodeCaps(list, 3000, hooks);
    EXPECT_FALSE(started);
    EXPECT_TRUE(log.records().empty());
}

TEST(DecodeCaps, AnswersAreStoredAndLoggedPerAdapter)
{
    std::vector<AdapterEntry> list { test::adapter(GpuVendor::Nvidia, 0, "NVIDIA"),
        test::adapter(GpuVendor::Intel, 2, ""), test::adapter(GpuVendor::Amd, 3, "AMD") };
    std::vector<int32_t> asked;
    std::mutex m;
    CountingStarter starter;
    DecodeCapsProbeHooks hooks;
    hooks.startDetached = starter.fn();
    hooks.probeAdapter = [&](int32_t index, uint32_t luidLow, int32_t) {
        {
            std::lock_guard lock(m);
            asked.push_back(index);
            EXPECT_EQ(luidLow, 0x1000u + uint32_t(index)); // each thread gets its own adapter's LUID
        }
        DecodeCapsResult r;
        r.probed = index != 3; // AMD: nothing listed
        r.h264 = index != 3;
        r.hevc = index == 0;
        r.hevc10 = index == 0;
        r.p010 = index == 0;
        return r;
    };
    LogCapture log;
    probeDecodeCaps(list, 3000, hooks);
    starter.waitFor(3);
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<int32_t> { 0, 2, 3 }));
    EXPECT_EQ(describeDecodeCaps(list[0]), "Capable[h264,hevc,hevc10,p010]");
    EXPECT_EQ(describeDecodeCaps(list[1]), "Incapable[h264]");
    EXPECT_EQ(describeDecodeCaps(list[2]), "Unknown");
    const auto lines = log.matching("decode caps probe: ");
    ASSERT_EQ(lines.size(), 3u) << log.dump();
    EXPECT_EQ(lines[0].message.rfind("decode caps probe: NVIDIA -> Capable[h264,hevc,hevc10,p010] (", 0), 0u);
    EXPECT_EQ(lines[0].message.substr(lines[0].message.size() - 3), "ms)");
    EXPECT_EQ(lines[1].message.rfind("decode caps probe: ? -> Incapable[h264] (", 0), 0u) << lines[1].message;
    EXPECT_EQ(lines[2].message.rfind("decode caps probe: AMD -> Unknown (", 0), 0u);
}

TEST(DecodeCaps, ZeroWaitReportsTimeoutsAndLateAnswersChangeNothing)
{
    std::vector<AdapterEntry> list { test::adapter(GpuVendor::Nvidia, 0, "slow driver"),
        test::adapter(GpuVendor::Intel, 1, "slower driver") };
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> gate = release->get_future().share();
    CountingStarter starter;
    DecodeCapsProbeHooks hooks;
    hooks.startDetached = starter.fn();
    hooks.probeAdapter = [gate](int32_t, uint32_t, int32_t) {
        gate.wait();
        return DecodeCapsResult { true, true, true, true, true };
    };
    LogCapture log;
    probeDecodeCaps(list, 0, hooks);
    EXPECT_EQ(log.count("decode caps probe: slow driver -> Unknown (timeout)"), 1u) << log.dump();
    EXPECT_EQ(log.count("decode caps probe: slower driver -> Unknown (timeout)"), 1u) << log.dump();
    release->set_value(); // the drivers answer after the call returned
    starter.waitFor(2);
    for (const auto& a : list) {
        EXPECT_FALSE(a.capsProbed);
        EXPECT_FALSE(a.h264);
    }
}

TEST(DecodeCaps, DeadlineBoundsTheWaitForAHangingDriver)
{
    std::vector<AdapterEntry> list { test::adapter(GpuVendor::Nvidia, 0, "fast"),
        test::adapter(GpuVendor::Intel, 1, "hung") };
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> gate = release->get_future().share();
    CountingStarter starter;
    DecodeCapsProbeHooks hooks;
    hooks.startDetached = starter.fn();
    hooks.probeAdapter = [gate](int32_t index, uint32_t, int32_t) {
        if (index == 1) {
            gate.wait();
        }
        return DecodeCapsResult { true, true, true, false, false };
    };
    LogCapture log;
    probeDecodeCaps(list, 50, hooks); // returns after the fast answer plus at most the wait
    EXPECT_TRUE(list[0].capsProbed);
    EXPECT_FALSE(list[1].capsProbed);
    EXPECT_EQ(log.count("decode caps probe: hung -> Unknown (timeout)"), 1u) << log.dump();
    release->set_value();
    starter.waitFor(2);
}

TEST(DecodeCaps, ThreadStartFailureIsReportedPerAdapter)
{
    std::vector<AdapterEntry> list { test::adapter(GpuVendor::Nvidia, 0, "A"),
        test::adapter(GpuVendor::Intel, 1, "B") };
    CountingStarter starter;
    auto real = starter.fn();
    int calls = 0;
    DecodeCapsProbeHooks hooks;
    hooks.probeAdapter = [](int32_t, uint32_t, int32_t) {
        return DecodeCapsResult { true, true, false, false, false };
    };
    hooks.startDetached = [&](std::function<void()> task) {
        if (calls++ == 0) {
            return false; // the first thread cannot be started
        }
        return real(std::move(task));
    };
    LogCapture log;
    probeDecodeCaps(list, 3000, hooks);
    starter.waitFor(1);
    EXPECT_EQ(log.count("decode caps probe: A -> Unknown (thread start failed)"), 1u) << log.dump();
    EXPECT_TRUE(list[1].capsProbed);
    EXPECT_EQ(describeDecodeCaps(list[1]), "Incapable[h264]");
}

} // namespace
} // namespace kx
