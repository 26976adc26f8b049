// KxSetupStub entry. The payload handling arrives with the installer programs;
// until then the stub only identifies itself.
#include <cstdio>
#include <cstring>

int main(int argc, char* argv[])
{
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::puts("KxSetupStub 0.1.0");
        return 0;
    }
    std::fputs("KxSetupStub: no installer payload is bundled with this build\n", stderr);
    return 2;
}
