#pragma once
// Helpers shared by the atlas tests: small in-memory atlases with recognisable pixels, raw
// sidecar bytes to patch, and waiting for queued signals.
#include "core/atlas/AtlasByteOrder.h"
#include "core/atlas/ThumbnailAtlas.h"

#include "support/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QString>
#include <ostream>

// Readable QString values in test failure messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace kx::test {

// Pixels whose every byte depends on its offset, alpha forced opaque.
inline std::vector<std::uint8_t> patternPixels(std::size_t bytes, std::uint8_t seed = 0)
{
    std::vector<std::uint8_t> px(bytes);
    for (std::size_t i = 0; i < bytes; ++i) {
        px[i] = (i % 4 == 3) ? 0xff : static_cast<std::uint8_t>((i * 31 + seed) & 0xff);
    }
    return px;
}

inline std::unique_ptr<ThumbnailAtlas> makeAtlas(std::uint32_t tw, std::uint32_t th, std::uint32_t cols,
    std::uint32_t rows, std::uint32_t count, std::int64_t anchorUs = 1000000, std::uint32_t flags = 0,
    std::uint8_t seed = 0)
{
    std::vector<std::int64_t> anchors(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        anchors[i] = static_cast<std::int64_t>(i) * anchorUs;
    }
    return ThumbnailAtlas::fromInMemory(tw, th, cols, rows, count, std::move(anchors),
        patternPixels(static_cast<std::size_t>(tw) * th * cols * rows * 4u, seed), anchorUs, flags);
}

// Raw bytes of a sidecar with the given header fields (pixels opaque grey), for patching.
struct RawSidecar {
    std::uint32_t thumbWidth = 4;
    std::uint32_t thumbHeight = 3;
    std::uint32_t gridCols = 2;
    std::uint32_t gridRows = 2;
    std::uint32_t count = 3;
    std::uint32_t version = 4;
    std::uint8_t versionByte = 4;
    std::uint32_t anchorUs = 1000000;
    std::uint32_t flags = 0;

    std::string bytes() const
    {
        std::string out(56, '\0');
        auto* p = reinterpret_cast<std::uint8_t*>(out.data());
        p[0] = 'K';
        p[1] = 'X';
        p[2] = 'A';
        p[3] = 'T';
        p[7] = versionByte;
        atlasio::storeU32(p + 8, version);
        atlasio::storeU32(p + 12, thumbWidth);
        atlasio::storeU32(p + 16, thumbHeight);
        atlasio::storeU32(p + 20, gridCols);
        atlasio::storeU32(p + 24, gridRows);
        atlasio::storeU32(p + 28, count);
        atlasio::storeU64(p + 32, 1);
        atlasio::storeU32(p + 48, anchorUs);
        atlasio::storeU32(p + 52, flags);
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint8_t a[8];
            atlasio::storeU64(a, static_cast<std::uint64_t>(i) * 1000000u);
            out.append(reinterpret_cast<const char*>(a), 8);
        }
        const std::uint64_t pixels = static_cast<std::uint64_t>(thumbWidth) * thumbHeight * gridCols * gridRows * 4u;
        if (pixels < (1u << 26)) {
            out.append(static_cast<std::size_t>(pixels), '\x80');
        }
        return out;
    }
};

// Processes events until `done` holds or the timeout passes; true when it held.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

} // namespace kx::test
