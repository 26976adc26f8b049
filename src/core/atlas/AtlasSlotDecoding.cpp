#include "core/atlas/AtlasSlotDecoding.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>

namespace kx::atlas {

namespace {

std::atomic<std::int32_t> gReadersInUse { 0 };

bool stopRequested(const ParallelDecode& plan)
{
    return (plan.abort && plan.abort->load()) || (plan.cancel && plan.cancel->load());
}

} // namespace

std::vector<Request> makeThumbnailRequests(const std::vector<std::int64_t>& times, bool sparse)
{
    std::vector<Request> requests;
    requests.reserve(times.size());
    for (const std::int64_t t : times) {
        Request r;
        r.wantUs = t;
        r.targetWidth = 0;
        r.targetHeight = 0;
        r.seekToKeyframe = sparse;
        r.wantView = true;
        requests.push_back(r);
    }
    return requests;
}

std::int32_t plannedReaderCount(
    std::int32_t setting, std::int32_t width, std::int32_t height, std::size_t requestCount, std::uint64_t chunk)
{
    std::int32_t wanted = setting;
    if (wanted <= 0) {
        const std::int64_t pixels = static_cast<std::int64_t>(width) * height;
        wanted = pixels <= 2200000 ? 4 : pixels <= 9500000 ? 3 : 1;
    }
    const std::uint64_t c = std::max<std::uint64_t>(chunk, 1);
    const auto chunks = static_cast<std::int64_t>(std::max<std::uint64_t>((requestCount + c - 1) / c, 1));
    return static_cast<std::int32_t>(std::min<std::int64_t>(std::max(wanted, 1), chunks));
}

std::int32_t ReaderBudget::reserve(std::int32_t readers)
{
    std::int32_t current = gReadersInUse.load();
    for (;;) {
        const std::int32_t grant = std::max(1, std::min(kReaderBudgetSoftCap - current, readers));
        if (gReadersInUse.compare_exchange_weak(current, current + grant)) {
            return grant;
        }
    }
}

void ReaderBudget::release(std::int32_t grant)
{
    gReadersInUse.fetch_sub(grant);
}

std::int32_t ReaderBudget::inUse()
{
    return gReadersInUse.load();
}

ReaderGrant::ReaderGrant(std::int32_t readers)
{
    if (readers >= 2) {
        m_grant = ReaderBudget::reserve(readers);
        m_reserved = true;
    }
}

ReaderGrant::~ReaderGrant()
{
    if (m_reserved) {
        ReaderBudget::release(m_grant);
    }
}

void decodeChunks(const ParallelDecode& plan, const std::vector<Request>& requests, ParallelDecodeState& state)
{
    MediaSourceReader reader;
    reader.setForceSoftwareDecode(true);
    reader.setVideoDecodeThreadLimit(std::max(1, 4 / std::max(plan.readers, 1)));
    if (reader.open(plan.assetPath) != 0 || !reader.isOpen() || !reader.info().hasVideo) {
        SPDLOG_ERROR("ThumbnailAtlasBuilder: parallel reader failed to open '{}'", plan.assetPath);
        return;
    }
    state.readersOpened.fetch_add(1);
    const std::uint64_t chunk = std::max<std::uint64_t>(plan.chunk, 1);
    for (;;) {
        const std::uint64_t start = state.nextChunk.fetch_add(1) * chunk;
        if (start >= requests.size() || stopRequested(plan)) {
            break;
        }
        const std::uint64_t end = std::min<std::uint64_t>(start + chunk, requests.size());
        const std::vector<Request> slice(
            requests.begin() + static_cast<std::ptrdiff_t>(start), requests.begin() + static_cast<std::ptrdiff_t>(end));
        MediaSourceReader::ResponseCallback forward;
        if (plan.onResponse) {
            forward = [&plan, start](const Response& r, std::size_t i) { plan.onResponse(r, start + i); };
        }
        std::vector<Response> got = reader.readVideoFramesAt(slice, forward, plan.cancel, true);
        for (std::size_t i = 0; i < got.size(); ++i) {
            Response& dst = state.responses[start + i];
            dst.wantUs = got[i].wantUs;
            dst.ptsUs = got[i].ptsUs;
            dst.ok = got[i].ok;
            dst.rc = got[i].rc;
            dst.frame = std::move(got[i].frame);
            dst.view = VideoFrameYuv420View {};
        }
    }
    reader.close();
}

std::optional<std::vector<Response>> decodeInParallel(const ParallelDecode& plan, const std::vector<Request>& requests)
{
    ParallelDecodeState state;
    state.responses.resize(requests.size());
    for (std::size_t i = 0; i < requests.size(); ++i) {
        state.responses[i].wantUs = requests[i].wantUs;
    }
    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(std::max(plan.readers, 1)));
    for (std::int32_t i = 0; i < std::max(plan.readers, 1); ++i) {
        try {
            threads.emplace_back([&plan, &requests, &state] {
                try {
                    decodeChunks(plan, requests, state);
                } catch (const std::exception& e) {
                    SPDLOG_ERROR("ThumbnailAtlasBuilder: parallel worker threw: {}", e.what());
                } catch (...) {
                    SPDLOG_ERROR("ThumbnailAtlasBuilder: parallel worker threw an unknown exception");
                }
            });
        } catch (const std::system_error& e) {
            // The readers already running claim the chunks this one would have taken.
            SPDLOG_ERROR("ThumbnailAtlasBuilder: parallel worker threw: {}", e.what());
            break;
        }
    }
    for (std::thread& t : threads) {
        t.join();
    }
    if (state.readersOpened.load() == 0) {
        return std::nullopt;
    }
    return std::move(state.responses);
}

} // namespace kx::atlas
