#include "utils/log/WarnOnce.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

TEST(WarnOnce, FirstSightOfEachKeyOnlyAcrossThreads)
{
    kx::resetWarnOnceKeys();
    std::atomic<int> firsts { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int k = 0; k < 100; ++k)
                if (kx::shouldWarnOnce("key:" + std::to_string(k)))
                    ++firsts;
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(firsts.load(), 100);
    EXPECT_FALSE(kx::shouldWarnOnce("key:7"));
    kx::resetWarnOnceKeys();
    EXPECT_TRUE(kx::shouldWarnOnce("key:7"));
}
