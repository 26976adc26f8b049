// Any bytes as a step document: parse, read into a page (type errors are the reader's documented
// way to refuse a document), then write the page and read the result back. Never a crash.
#include "project/storage/PageStateJson.h"
#include "utils/json/JsonFile.h"
#include "utils/json/ProjectPaths.h"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = [] {
        spdlog::set_level(spdlog::level::off);
        return true;
    }();
    (void)quiet;
    if (size == 0)
        return 0;
    // The first byte chooses whether project paths are converted against a base directory.
    kx::ScopedPathBaseDir base((data[0] & 1) ? "/fuzz/project" : "");
    // Parsed as every document is read: too deep a nesting or a number out of range is damage.
    const nlohmann::json doc
        = kx::parseJsonOrDiscarded(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    if (doc.is_discarded())
        return 0;
    try {
        kx::PageState page;
        kx::from_json(doc, page);
        nlohmann::json written;
        kx::to_json(written, page);
        const std::string text = written.dump(2, ' ', false, nlohmann::json::error_handler_t::strict);
        kx::PageState again;
        kx::from_json(nlohmann::json::parse(text), again);
    } catch (const nlohmann::json::type_error&) {
        // A key of the wrong JSON type: the document is refused.
    }
    return 0;
}
