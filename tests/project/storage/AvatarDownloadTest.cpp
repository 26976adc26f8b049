// Avatar download (over a fake client and a local HTTP server) and project titles.
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include "project/storage/AvatarDownload.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDateTime>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace kx {
namespace {

namespace fs = std::filesystem;

const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "rest-of-image";

HttpGetFunction fake(long status, std::string body)
{
    return [status, body](const std::string&, std::int32_t, const std::function<bool()>&) {
        return HttpGetResult { status, body };
    };
}

TEST(Avatar, SignatureCheck)
{
    EXPECT_TRUE(isPngOrJpeg(std::string("\x89PNG\r\n\x1a\n", 8)));
    EXPECT_TRUE(isPngOrJpeg("\xFF\xD8\xFF"));
    EXPECT_FALSE(isPngOrJpeg("\xFF\xD8"));
    EXPECT_FALSE(isPngOrJpeg("<html>error</html>"));
    EXPECT_FALSE(isPngOrJpeg(""));
}

TEST(Avatar, OnlyCheckedImagesReachTheDestination)
{
    test::TempDir dir("kx-avatar");
    const fs::path dest = dir / "avatar.png";
    test::writeFile(dest, "OLD");
    test::LogCapture log;
    EXPECT_FALSE(downloadAvatarFile("https://x/a", dest, 1000, nullptr, fake(200, "<html>oops</html>")));
    EXPECT_TRUE(log.contains("response for https://x/a is not a PNG/JPEG (17 bytes); rejected"));
    EXPECT_FALSE(downloadAvatarFile("https://x/a", dest, 1000, nullptr, fake(404, kPng)));
    EXPECT_TRUE(log.contains("kx::downloadAvatarFile: HTTP 404 for https://x/a"));
    EXPECT_FALSE(downloadAvatarFile("https://x/a", dest, 1000, nullptr, fake(200, "")));
    EXPECT_EQ(test::readFile(dest), "OLD");
    EXPECT_TRUE(downloadAvatarFile("https://x/a", dest, 1000, nullptr, fake(200, kPng)));
    EXPECT_EQ(test::readFile(dest), kPng);
    EXPECT_FALSE(downloadAvatarFile("https://x/a", dir / "missing-dir/a.png", 1000, nullptr, fake(200, kPng)));
    EXPECT_TRUE(log.contains("kx::downloadAvatarFile: atomic write failed for https://x/a"));
}

// A one-connection HTTP server on a free local port.
class LocalServer {
public:
    LocalServer(std::string response, int delayMs = 0)
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        ::bind(m_socket, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(m_socket, 1);
        socklen_t len = sizeof addr;
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this, response, delayMs] {
            const int client = ::accept(m_socket, nullptr, nullptr);
            if (client < 0)
                return;
            char buffer[4096];
            (void)::recv(client, buffer, sizeof buffer, 0);
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs);
            while (!m_stop && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            (void)::send(client, response.data(), response.size(), MSG_NOSIGNAL);
            ::close(client);
        });
    }
    ~LocalServer()
    {
        m_stop = true;
        ::shutdown(m_socket, SHUT_RDWR);
        ::close(m_socket);
        m_thread.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/avatar"; }

private:
    int m_socket = -1;
    int m_port = 0;
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
};

std::string httpResponse(int status, const std::string& body)
{
    return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size())
        + "\r\nConnection: close\r\n\r\n" + body;
}

class AvatarOverHttp : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("no_proxy", "127.0.0.1,localhost", 1); }
};

TEST_F(AvatarOverHttp, RealClientStoresAnImage)
{
    test::TempDir dir("kx-avatar");
    LocalServer server(httpResponse(200, kPng));
    EXPECT_TRUE(downloadAvatarFile(server.url(), dir / "a.png", 5000, nullptr));
    EXPECT_EQ(test::readFile(dir / "a.png"), kPng);
}

TEST_F(AvatarOverHttp, CancelStopsTheTransfer)
{
    test::TempDir dir("kx-avatar");
    LocalServer server(httpResponse(200, kPng), 3000);
    std::atomic<bool> cancel { false };
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        cancel = true;
    });
    test::LogCapture log;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(downloadAvatarFile(server.url(), dir / "a.png", 10000, &cancel));
    canceller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_TRUE(log.contains("kx::downloadAvatarFile: HTTP 0 for "));
    EXPECT_FALSE(fs::exists(dir / "a.png"));
}

TEST_F(AvatarOverHttp, OtherProtocolsAreRefused)
{
    test::TempDir dir("kx-avatar");
    test::writeFile(dir / "local.png", kPng);
    EXPECT_FALSE(downloadAvatarFile("file://" + (dir / "local.png").string(), dir / "a.png", 1000, nullptr));
    EXPECT_FALSE(fs::exists(dir / "a.png"));
}

TEST(ProjectTitle, NameDateOrFolder)
{
    ProjectBrief named;
    named.name = "Holiday";
    named.createTimeMs = 1736035200000;
    EXPECT_EQ(formatProjectDate(named, "/p/123", "ja"), "Holiday");
    ProjectBrief undated;
    EXPECT_EQ(formatProjectDate(undated, "/p/1700000000000", "en"), "1700000000000");
    EXPECT_EQ(formatProjectDate(undated, "/p/1700000000000/", "en"), "1700000000000");

    ProjectBrief dated;
    dated.createTimeMs = 1736078400000; // 2025-01-05 12:00 UTC, the 5th in every time zone but +12 and beyond
    const QDate day = QDateTime::fromMSecsSinceEpoch(dated.createTimeMs).date();
    EXPECT_EQ(formatProjectDate(dated, "/p", "en"), QLocale::c().toString(day, "MMM d, yyyy"));
    EXPECT_EQ(formatProjectDate(dated, "/p", "zh-CN"), QLocale::c().toString(day, "MMM d, yyyy"));
    EXPECT_EQ(formatProjectDate(dated, "/p", "de"), QLocale(QLocale::German).toString(day, "MMM d, yyyy"));
    EXPECT_EQ(formatProjectDate(dated, "/p", "ja"), QLocale(QLocale::Japanese).toString(day, QLocale::ShortFormat));
    EXPECT_NE(formatProjectDate(dated, "/p", "de"), formatProjectDate(dated, "/p", "en"));
    // The interface language of the process ("en" until one is chosen).
    EXPECT_EQ(formatProjectDate(dated, "/p"), formatProjectDate(dated, "/p", "en"));
    EXPECT_EQ(localeForLanguage("zh_TW").script(), QLocale::TraditionalHanScript);
    EXPECT_EQ(localeForLanguage("xx"), QLocale::c());
}

} // namespace
} // namespace kx
