#include "proxy/SourceHash.h"

#include <spdlog/spdlog.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kx::proxy {

std::string computeSourceHash(const std::string& utf8Path, std::int64_t sizeBytes, std::int64_t mtime)
{
    std::string text = utf8Path;
    for (char& c : text) {
        if (c == '\\')
            c = '/';
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    text += ':';
    text += std::to_string(sizeBytes);
    text += ':';
    text += std::to_string(mtime);

    std::uint64_t hash = 0x14650fb0739d0383ULL;
    for (const char c : text) {
        hash ^= static_cast<std::uint8_t>(c);
        hash *= 0x100000001b3ULL;
    }
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(hash));
    return buf;
}

bool isValidUtf8(const std::string& text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        std::size_t len = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > n)
            return false;
        for (std::size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        const bool overlong = (len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
        if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

int statSourceFile(const std::string& utf8Path, std::int64_t* outSizeBytes, std::int64_t* outMtime, const char* tag)
{
    if (outSizeBytes)
        *outSizeBytes = 0;
    if (outMtime)
        *outMtime = 0;
    struct stat st { };
    if (::stat(utf8Path.c_str(), &st) != 0) {
        const int err = errno;
        SPDLOG_WARN("{}: stat failed for '{}': {}", tag, utf8Path, std::strerror(err));
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        SPDLOG_WARN("{}: stat failed for '{}': {}", tag, utf8Path, "not a regular file");
        return -1;
    }
    if (outSizeBytes)
        *outSizeBytes = static_cast<std::int64_t>(st.st_size);
    if (outMtime)
        *outMtime = static_cast<std::int64_t>(st.st_mtim.tv_sec) + kSecondsFrom1601To1970;
    return 0;
}

} // namespace kx::proxy
