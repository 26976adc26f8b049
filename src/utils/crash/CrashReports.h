#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kx {

// One crash of an earlier run, as read from its ".meta" file.
struct CrashRecord {
    std::string exceptionCode; // "code": the signal number ("11")
    std::string exceptionAddress; // "addr": the fault address ("0x0000000000000000")
    std::string crashType; // "type": "SIGSEGV", "SIGABRT", ..., or "terminate"
    std::string message; // "message": a one-line description
};

// Returns one record per crash report in `crashesDir` that was not reported yet, oldest first,
// and marks each as reported: "<ms>.dmp" becomes "<ms>.dmp.reported" and "<ms>.meta" becomes
// "<ms>.reported", so a report is returned only once. Before the dump is renamed, its raw frame
// addresses are resolved to function, file and line where debug information allows, and the
// result is appended to the dump. A dump that cannot be renamed is skipped (and logged), so it is
// never returned twice. Never throws.
std::vector<CrashRecord> collectUnreportedCrashes(const std::filesystem::path& crashesDir);

// Resolves the "frames:" of a dump text with the "maps:" it carries; one line per frame
// ("#n 0xaddr function at file:line (module)"). Empty when nothing can be resolved or the program
// was built without the debug-information reader.
std::string symbolizeCrashDump(const std::string& dumpText);

// Whether this build can resolve frame addresses to functions and source lines.
bool crashSymbolizationAvailable();

} // namespace kx
