#include "platform/gpu/DrmAdapters.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <system_error>

namespace kx::platform::gpu {

namespace {

bool readFirstLine(const std::filesystem::path& file, std::string& out)
{
    std::ifstream in(file);
    if (!in) {
        return false;
    }
    std::getline(in, out);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) {
        out.pop_back();
    }
    return true;
}

bool readHex(const std::filesystem::path& file, uint32_t& value)
{
    std::string text;
    if (!readFirstLine(file, text) || text.empty()) {
        return false;
    }
    char* end = nullptr;
    const unsigned long v = std::strtoul(text.c_str(), &end, 16);
    if (end == text.c_str() || v > 0xFFFFFFFFul) {
        return false;
    }
    value = static_cast<uint32_t>(v);
    return true;
}

uint64_t readU64(const std::filesystem::path& file)
{
    std::string text;
    if (!readFirstLine(file, text) || text.empty()) {
        return 0;
    }
    return std::strtoull(text.c_str(), nullptr, 10);
}

} // namespace

bool parsePciAddress(const std::string& text, uint32_t& domain, uint32_t& bus, uint32_t& device, uint32_t& function)
{
    static const std::regex pattern("^([0-9a-fA-F]{4,8}):([0-9a-fA-F]{2}):([0-9a-fA-F]{2})\\.([0-7])$");
    std::smatch m;
    if (!std::regex_match(text, m, pattern)) {
        return false;
    }
    domain = static_cast<uint32_t>(std::stoul(m[1].str(), nullptr, 16));
    bus = static_cast<uint32_t>(std::stoul(m[2].str(), nullptr, 16));
    device = static_cast<uint32_t>(std::stoul(m[3].str(), nullptr, 16));
    function = static_cast<uint32_t>(std::stoul(m[4].str(), nullptr, 10));
    return true;
}

std::vector<DrmCard> readDrmCards(const std::filesystem::path& drmRoot)
{
    std::vector<DrmCard> cards;
    std::error_code ec;
    if (!std::filesystem::is_directory(drmRoot, ec)) {
        return cards;
    }
    static const std::regex cardName("^card([0-9]+)$");
    std::vector<std::pair<int, std::string>> nodes;
    std::vector<std::string> connectorNodes;
    for (const auto& entry : std::filesystem::directory_iterator(drmRoot, ec)) {
        const std::string name = entry.path().filename().string();
        std::smatch m;
        if (std::regex_match(name, m, cardName)) {
            nodes.emplace_back(std::stoi(m[1].str()), name);
        } else if (name.rfind("card", 0) == 0 && name.find('-') != std::string::npos) {
            connectorNodes.push_back(name);
        }
    }
    std::sort(nodes.begin(), nodes.end());

    for (const auto& [number, node] : nodes) {
        DrmCard card;
        card.node = node;
        const auto device = drmRoot / node / "device";
        card.readable = readHex(device / "vendor", card.vendorId) && readHex(device / "device", card.deviceId);

        std::error_code linkEc;
        const auto target = std::filesystem::canonical(device, linkEc);
        if (!linkEc) {
            uint32_t d = 0, b = 0, s = 0, f = 0;
            const std::string last = target.filename().string();
            if (parsePciAddress(last, d, b, s, f)) {
                card.pciAddress = last;
            }
        }
        std::error_code drvEc;
        const auto driver = std::filesystem::read_symlink(device / "driver", drvEc);
        if (!drvEc) {
            card.driver = driver.filename().string();
        } else {
            // Some trees (and our tests) describe the driver in uevent only.
            std::ifstream uevent(device / "uevent");
            std::string line;
            while (std::getline(uevent, line)) {
                if (line.rfind("DRIVER=", 0) == 0) {
                    card.driver = line.substr(7);
                }
            }
        }
        card.vramTotal = readU64(device / "mem_info_vram_total");
        std::string bootVga;
        card.bootVga = readFirstLine(device / "boot_vga", bootVga) && bootVga == "1";

        const std::string prefix = node + "-";
        for (const auto& connector : connectorNodes) {
            if (connector.rfind(prefix, 0) != 0) {
                continue;
            }
            std::string status;
            if (readFirstLine(drmRoot / connector / "status", status) && status == "connected") {
                ++card.connectedOutputs;
            }
        }
        cards.push_back(std::move(card));
    }
    return cards;
}

} // namespace kx::platform::gpu
