#pragma once
// Decoding the frames of an atlas's slots: one request per slot, served either by the build's probe
// reader or, for sparse builds of small and medium videos, by several readers in parallel that
// claim chunks of consecutive requests. A process-wide budget keeps the parallel readers of all
// concurrent builds near six.
#include "core/media/MediaSourceReader.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kx::atlas {

inline constexpr std::uint64_t kDefaultReaderChunk = 68;
inline constexpr std::int32_t kReaderBudgetSoftCap = 6;

using Request = MediaSourceReader::ThumbnailRequest;
using Response = MediaSourceReader::ThumbnailResponse;
using SlotCallback = std::function<void(const Response&, std::uint64_t)>;

// One request per time, in slot order, at the decoded size, with view delivery; keyframe landing
// in sparse mode.
std::vector<Request> makeThumbnailRequests(const std::vector<std::int64_t>& times, bool sparse);

struct ParallelDecode {
    std::string assetPath;
    std::int32_t readers = 1;
    std::uint64_t chunk = kDefaultReaderChunk;
    const std::atomic<bool>* cancel = nullptr;
    const std::atomic<bool>* abort = nullptr;
    SlotCallback onResponse;
};

struct ParallelDecodeState {
    std::atomic<std::uint64_t> nextChunk { 0 };
    std::atomic<std::int32_t> readersOpened { 0 };
    std::vector<Response> responses;
};

// Runs `readers` threads of decodeChunks; the responses (owned frames only), or nothing when no
// reader could open the file.
std::optional<std::vector<Response>> decodeInParallel(const ParallelDecode& plan, const std::vector<Request>& requests);

// The body of one parallel reader thread.
void decodeChunks(const ParallelDecode& plan, const std::vector<Request>& requests, ParallelDecodeState& state);

// Readers a sparse build wants: the setting when positive, else by pixel count (<= 2.2 MP: 4,
// <= 9.5 MP: 3, above: 1); then no more than there are chunks of requests.
std::int32_t plannedReaderCount(
    std::int32_t setting, std::int32_t width, std::int32_t height, std::size_t requestCount, std::uint64_t chunk);

// The process-wide count of parallel readers in use by all builds.
class ReaderBudget {
public:
    // Grants max(1, min(6 - inUse, readers)) and counts the grant in; at least 1 even when the budget
    // is exhausted, so the count may exceed the soft cap.
    static std::int32_t reserve(std::int32_t readers);
    static void release(std::int32_t grant);
    static std::int32_t inUse();
};

// Returns a grant to the budget when it goes out of scope (also on exceptions).
class ReaderGrant {
public:
    explicit ReaderGrant(std::int32_t readers);
    ~ReaderGrant();
    ReaderGrant(const ReaderGrant&) = delete;
    ReaderGrant& operator=(const ReaderGrant&) = delete;
    std::int32_t count() const { return m_grant; }

private:
    std::int32_t m_grant = 1;
    bool m_reserved = false;
};

} // namespace kx::atlas
