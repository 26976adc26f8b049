#pragma once
// The program entry's start-up road, run by main() of kx_editor: single instance, audio, the Qt
// Quick graphics stack, fonts, log, probes, the composition root and the window, the event loop
// and the teardown in a fixed order.
namespace kx {

struct ProgramInfo {
    const char* version = "";
};

// Returns the process exit code: 0 after a normal quit or when another instance took the launch,
// 1 when SDL's audio cannot start, -1 when the window could not be built.
int runEditor(int argc, char** argv, const ProgramInfo& info);

} // namespace kx
