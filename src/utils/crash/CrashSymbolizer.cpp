#include "utils/crash/CrashReports.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#ifdef KX_HAVE_LIBDW
#include <cxxabi.h>
#include <elfutils/libdwfl.h>
#include <sys/stat.h>
#endif

namespace kx {

#ifdef KX_HAVE_LIBDW

namespace {

struct Mapping {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::uint64_t offset = 0;
    std::uint64_t inode = 0;
    std::string path;
};

constexpr std::size_t kMaxFrames = 256;
constexpr std::size_t kMaxMappings = 20000;

// The text between "<name>:\n" and the next section header line.
std::vector<std::string> sectionLines(const std::string& text, const std::string& name, const std::string& until)
{
    std::vector<std::string> lines;
    const std::string header = "\n" + name + ":\n";
    auto pos = text.find(header);
    if (pos == std::string::npos)
        return lines;
    std::istringstream in(text.substr(pos + header.size()));
    std::string line;
    while (std::getline(in, line)) {
        if (line == until || line == "end")
            break;
        lines.push_back(line);
    }
    return lines;
}

bool parseHex(const std::string& s, std::uint64_t& out)
{
    if (s.empty())
        return false;
    char* endPtr = nullptr;
    errno = 0;
    out = std::strtoull(s.c_str(), &endPtr, 16);
    return errno == 0 && endPtr && *endPtr == '\0';
}

// "start-end perms offset dev inode path"
bool parseMapping(const std::string& line, Mapping& m)
{
    std::istringstream in(line);
    std::string range, perms, offset, dev, inode;
    if (!(in >> range >> perms >> offset >> dev >> inode))
        return false;
    std::getline(in, m.path);
    const auto first = m.path.find_first_not_of(' ');
    m.path = first == std::string::npos ? std::string() : m.path.substr(first);
    const auto dash = range.find('-');
    if (dash == std::string::npos)
        return false;
    if (!parseHex(range.substr(0, dash), m.start) || !parseHex(range.substr(dash + 1), m.end)
        || !parseHex(offset, m.offset))
        return false;
    m.inode = std::strtoull(inode.c_str(), nullptr, 10);
    return m.start < m.end;
}

std::string demangle(const char* name)
{
    int status = 0;
    char* out = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string result = (status == 0 && out) ? out : name;
    std::free(out);
    return result;
}

class DwflSession {
public:
    DwflSession()
    {
        m_callbacks.find_elf = nullptr;
        m_callbacks.find_debuginfo = dwfl_standard_find_debuginfo;
        m_callbacks.section_address = dwfl_offline_section_address;
        m_callbacks.debuginfo_path = nullptr;
        m_dwfl = dwfl_begin(&m_callbacks);
        if (m_dwfl)
            dwfl_report_begin(m_dwfl);
    }
    ~DwflSession()
    {
        if (m_dwfl)
            dwfl_end(m_dwfl);
    }
    DwflSession(const DwflSession&) = delete;
    DwflSession& operator=(const DwflSession&) = delete;
    Dwfl* get() const { return m_dwfl; }

private:
    Dwfl_Callbacks m_callbacks {};
    Dwfl* m_dwfl = nullptr;
};

} // namespace

std::string symbolizeCrashDump(const std::string& dumpText)
{
    std::vector<std::uint64_t> frames;
    for (const std::string& line : sectionLines(dumpText, "frames", "maps:")) {
        std::uint64_t address = 0;
        if (parseHex(line.rfind("0x", 0) == 0 ? line.substr(2) : line, address))
            frames.push_back(address);
        if (frames.size() >= kMaxFrames)
            break;
    }
    if (frames.empty())
        return {};

    std::vector<Mapping> mappings;
    for (const std::string& line : sectionLines(dumpText, "maps", "end")) {
        Mapping m;
        if (parseMapping(line, m) && !m.path.empty() && m.path.front() == '/')
            mappings.push_back(std::move(m));
        if (mappings.size() >= kMaxMappings)
            break;
    }

    // Load base of each file: the start of its mapping at file offset 0.
    std::map<std::string, const Mapping*> baseOf;
    for (const Mapping& m : mappings) {
        if (m.offset == 0 && !baseOf.count(m.path))
            baseOf[m.path] = &m;
    }

    DwflSession session;
    if (!session.get())
        return {};

    std::map<std::string, bool> reported;
    for (const std::uint64_t address : frames) {
        for (const Mapping& m : mappings) {
            if (address < m.start || address >= m.end)
                continue;
            const auto base = baseOf.find(m.path);
            if (base == baseOf.end() || reported.count(m.path))
                break;
            // A file replaced since the crash (an update) would give wrong answers.
            struct stat st { };
            const bool sameFile = ::stat(m.path.c_str(), &st) == 0 && static_cast<std::uint64_t>(st.st_ino) == m.inode;
            reported[m.path] = sameFile
                && dwfl_report_elf(session.get(), m.path.c_str(), m.path.c_str(), -1, base->second->start, false)
                    != nullptr;
            break;
        }
    }
    dwfl_report_end(session.get(), nullptr, nullptr);

    std::ostringstream out;
    bool any = false;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // Return addresses point after the call; look up the call instruction itself.
        const Dwarf_Addr pc = i == 0 ? frames[i] : frames[i] - 1;
        Dwfl_Module* module = dwfl_addrmodule(session.get(), pc);
        out << '#' << i << " 0x" << std::hex << frames[i] << std::dec;
        if (!module) {
            out << " ??\n";
            continue;
        }
        const char* moduleName
            = dwfl_module_info(module, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        const char* function = dwfl_module_addrname(module, pc);
        out << ' ' << (function ? demangle(function) : std::string("??"));
        if (Dwfl_Line* line = dwfl_module_getsrc(module, pc)) {
            int lineNo = 0;
            if (const char* file = dwfl_lineinfo(line, nullptr, &lineNo, nullptr, nullptr, nullptr))
                out << " at " << file << ':' << lineNo;
        }
        if (moduleName)
            out << " (" << moduleName << ')';
        out << '\n';
        any = any || function;
    }
    return any ? out.str() : std::string();
}

bool crashSymbolizationAvailable()
{
    return true;
}

#else

std::string symbolizeCrashDump(const std::string&)
{
    return {};
}

bool crashSymbolizationAvailable()
{
    return false;
}

#endif

} // namespace kx
