#pragma once
// Helpers of the zip tests: the system's Python and Info-ZIP tools as independent peers.
#include "support/MediaFixtures.h"
#include "support/TempDir.h"

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace kx::test {

inline const char* kSystemPython = "/usr/bin/python3";

// Runs a Python script with arguments; returns stdout and sets exitCode.
inline std::string runPython(const std::string& script, const std::vector<std::string>& args, int* exitCode)
{
    std::vector<std::string> argv { kSystemPython, "-c", script };
    argv.insert(argv.end(), args.begin(), args.end());
    std::string err;
    std::string out = runProgram(argv, exitCode, &err);
    if (exitCode && *exitCode != 0)
        out += err;
    return out;
}

// Writes an unencrypted archive with Python's zipfile. Each entry is "name" and its bytes; an
// entry whose name starts with "@link:" is stored as a Unix symbolic link to its bytes.
inline void pythonWriteZip(
    const std::filesystem::path& archive, const std::vector<std::pair<std::string, std::string>>& entries)
{
    const std::string script = R"(
import sys, zipfile
out = sys.argv[1]
args = sys.argv[2:]
with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:
    for i in range(0, len(args), 2):
        name, data = args[i], args[i + 1]
        if name.startswith('@link:'):
            info = zipfile.ZipInfo(name[len('@link:'):])
            info.create_system = 3
            info.external_attr = (0o120777 << 16)
            z.writestr(info, data)
        else:
            z.writestr(name, data)
)";
    std::vector<std::string> args { archive.string() };
    for (const auto& [name, data] : entries) {
        args.push_back(name);
        args.push_back(data);
    }
    int code = -1;
    const std::string out = runPython(script, args, &code);
    if (code != 0)
        throw std::runtime_error("python zip writer failed: " + out);
}

// Every regular file below root, as "relative/path" -> contents.
inline std::map<std::string, std::string> treeOf(const std::filesystem::path& root)
{
    std::map<std::string, std::string> files;
    if (!std::filesystem::exists(root))
        return files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        if (e.is_regular_file())
            files[std::filesystem::relative(e.path(), root).generic_string()] = readFile(e.path());
    }
    return files;
}

} // namespace kx::test
