#include "utils/crash/CrashHandler.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <typeinfo>

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace kx {

namespace {

constexpr int kMaxFrames = 64;
constexpr std::size_t kPathCapacity = 4096;
constexpr std::int64_t kUnixEpochMs1601 = 11644473600000LL;

// Everything the handler needs is prepared up front; the handler only reads it.
char g_crashDir[kPathCapacity];
std::atomic<bool> g_installed { false };
std::atomic<int> g_handling { 0 };
// Set once a report has been written, so the abort() that follows a terminate report does not
// write a second one.
std::atomic<bool> g_reportWritten { false };
std::atomic<bool> g_reportDone { false };

alignas(16) char g_altStack[256 * 1024];

constexpr int kSignals[] = { SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL };

// Fixed-capacity text builder that never allocates.
class Text {
public:
    void add(const char* s)
    {
        while (s && *s && m_len + 1 < sizeof m_buf)
            m_buf[m_len++] = *s++;
        m_buf[m_len] = '\0';
    }
    void add(char c)
    {
        if (m_len + 1 < sizeof m_buf)
            m_buf[m_len++] = c;
        m_buf[m_len] = '\0';
    }
    void addDec(long long v)
    {
        char tmp[24];
        int n = 0;
        unsigned long long u = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
        do {
            tmp[n++] = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u && n < 23);
        if (v < 0)
            add('-');
        while (n)
            add(tmp[--n]);
    }
    void addHex(std::uintptr_t v)
    {
        static const char digits[] = "0123456789abcdef";
        add("0x");
        for (int shift = static_cast<int>(sizeof(v) * 8) - 4; shift >= 0; shift -= 4)
            add(digits[(v >> shift) & 0xF]);
    }
    // A single line: control characters become blanks.
    void addLine(const char* s)
    {
        while (s && *s && m_len + 1 < sizeof m_buf) {
            const char c = *s++;
            m_buf[m_len++] = (static_cast<unsigned char>(c) < 0x20) ? ' ' : c;
        }
        m_buf[m_len] = '\0';
    }
    const char* c_str() const { return m_buf; }
    std::size_t size() const { return m_len; }
    void clear()
    {
        m_len = 0;
        m_buf[0] = '\0';
    }

private:
    char m_buf[kPathCapacity + 256] {};
    std::size_t m_len = 0;
};

void writeAll(int fd, const char* data, std::size_t len)
{
    while (len > 0) {
        const ssize_t n = ::write(fd, data, len);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        data += n;
        len -= static_cast<std::size_t>(n);
    }
}

void writeText(int fd, const Text& t)
{
    writeAll(fd, t.c_str(), t.size());
}

const char* signalName(int sig)
{
    switch (sig) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGABRT:
        return "SIGABRT";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    default:
        return "SIGNAL";
    }
}

const char* signalDescription(int sig, int code)
{
    switch (sig) {
    case SIGSEGV:
        return code == SEGV_ACCERR ? "Segmentation fault (invalid permissions for mapped object)"
                                   : "Segmentation fault (address not mapped)";
    case SIGBUS:
        return "Bus error";
    case SIGABRT:
        return "Aborted";
    case SIGFPE:
        return code == FPE_INTDIV ? "Floating-point exception (integer divide by zero)" : "Floating-point exception";
    case SIGILL:
        return "Illegal instruction";
    default:
        return "Fatal signal";
    }
}

// Opens "<dir>/<ms>.dmp" exclusively, moving to the next millisecond when the name is taken
// (two crashing threads). Fills `stem` with "<dir>/<ms>".
int openDumpFile(Text& stem)
{
    long long ms = crashClockMs1601();
    for (int attempt = 0; attempt < 64; ++attempt, ++ms) {
        stem.clear();
        stem.add(g_crashDir);
        stem.add('/');
        stem.addDec(ms);
        Text path = stem;
        path.add(".dmp");
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

void copyFileInto(int outFd, const char* path)
{
    const int in = ::open(path, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        writeAll(outFd, buf, static_cast<std::size_t>(n));
    }
    ::close(in);
}

// Writes the .meta and .dmp of one crash. Async-signal-safe (backtrace() was warmed up at install).
void writeReport(int sig, int sigCode, std::uintptr_t faultAddress, const char* type, const char* message)
{
    if (g_crashDir[0] == '\0')
        return;
    Text stem;
    const int dumpFd = openDumpFile(stem);
    if (dumpFd < 0)
        return;

    // The .meta first: it is small and is all the next start needs to report the crash.
    Text metaPath = stem;
    metaPath.add(".meta");
    const int metaFd = ::open(metaPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (metaFd >= 0) {
        Text meta;
        meta.add("code=");
        meta.addDec(sig);
        meta.add("\naddr=");
        meta.addHex(faultAddress);
        meta.add("\ntype=");
        meta.add(type);
        meta.add("\nmessage=");
        meta.addLine(message);
        meta.add('\n');
        writeText(metaFd, meta);
        ::fsync(metaFd);
        ::close(metaFd);
    }

    Text head;
    head.add("KX crash report\nversion: 1\ntime_ms_1601: ");
    head.add(stem.c_str() + std::strlen(g_crashDir) + 1);
    head.add("\npid: ");
    head.addDec(::getpid());
    head.add("\ntid: ");
    head.addDec(static_cast<long long>(::syscall(SYS_gettid)));
    head.add("\ntype: ");
    head.add(type);
    head.add("\nsignal: ");
    head.addDec(sig);
    head.add("\nsi_code: ");
    head.addDec(sigCode);
    head.add("\naddress: ");
    head.addHex(faultAddress);
    head.add("\nmessage: ");
    head.addLine(message);
    head.add("\nbacktrace:\n");
    writeText(dumpFd, head);

    void* frames[kMaxFrames];
    const int count = ::backtrace(frames, kMaxFrames);
    if (count > 0)
        ::backtrace_symbols_fd(frames, count, dumpFd);

    Text line;
    writeAll(dumpFd, "frames:\n", 8);
    for (int i = 0; i < count; ++i) {
        line.clear();
        line.addHex(reinterpret_cast<std::uintptr_t>(frames[i]));
        line.add('\n');
        writeText(dumpFd, line);
    }
    writeAll(dumpFd, "maps:\n", 6);
    copyFileInto(dumpFd, "/proc/self/maps");
    writeAll(dumpFd, "end\n", 4);
    ::fsync(dumpFd);
    ::close(dumpFd);

    Text notice;
    notice.add("KX: ");
    notice.add(type);
    notice.add(": crash report written to ");
    notice.add(stem.c_str());
    notice.add(".dmp\n");
    writeText(STDERR_FILENO, notice);
}

void resetAndRaise(int sig)
{
    struct sigaction dfl { };
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    // The signal stays blocked until the handler returns, then the default action runs.
    ::raise(sig);
}

void onFatalSignal(int sig, siginfo_t* info, void*)
{
    const int saved = errno;
    if (g_handling.fetch_add(1) == 0) {
        if (!g_reportWritten.exchange(true)) {
            const std::uintptr_t address = info ? reinterpret_cast<std::uintptr_t>(info->si_addr) : 0;
            const int code = info ? info->si_code : 0;
            writeReport(sig, code, address, signalName(sig), signalDescription(sig, code));
        }
        g_reportDone.store(true);
    } else {
        // Another thread is writing its report: give it time to finish before the process dies.
        for (int i = 0; i < 300 && !g_reportDone.load(); ++i) {
            struct timespec pause {
                0, 10 * 1000 * 1000
            };
            ::nanosleep(&pause, nullptr);
        }
    }
    resetAndRaise(sig);
    errno = saved;
}

void onTerminate()
{
    // Not a signal context: building the message may allocate.
    static char message[512];
    const char* what = "terminate called without an active exception";
    const char* typeName = nullptr;
    if (std::exception_ptr current = std::current_exception()) {
        what = "terminate called after throwing a non-standard exception";
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            std::strncpy(message, e.what(), sizeof message - 1);
            what = message;
            typeName = typeid(e).name();
        } catch (...) {
        }
    }
    Text full;
    full.add("Unhandled exception");
    if (typeName) {
        int status = 0;
        char* demangled = abi::__cxa_demangle(typeName, nullptr, nullptr, &status);
        full.add(" ");
        full.add(status == 0 && demangled ? demangled : typeName);
        std::free(demangled);
    }
    full.add(": ");
    full.add(what);
    if (g_handling.fetch_add(1) == 0 && !g_reportWritten.exchange(true))
        writeReport(SIGABRT, 0, 0, "terminate", full.c_str());
    g_reportDone.store(true);
    std::abort();
}

} // namespace

long long crashClockMs1601()
{
    struct timespec ts { };
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000 + kUnixEpochMs1601;
}

void installCrashHandlers(const std::filesystem::path& crashesDir)
{
    const std::string& dir = crashesDir.native();
    const std::size_t len = std::min(dir.size(), kPathCapacity - 1);
    std::memcpy(g_crashDir, dir.data(), len);
    g_crashDir[len] = '\0';

    if (g_installed.exchange(true))
        return;

    // backtrace() loads libgcc's unwinder on first use; do that now, outside any handler.
    void* warmup[2];
    ::backtrace(warmup, 2);

    stack_t altStack {};
    altStack.ss_sp = g_altStack;
    altStack.ss_size = sizeof g_altStack;
    altStack.ss_flags = 0;
    ::sigaltstack(&altStack, nullptr);

    for (const int sig : kSignals) {
        struct sigaction action { };
        action.sa_sigaction = onFatalSignal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        ::sigaction(sig, &action, nullptr);
    }
    std::set_terminate(onTerminate);
}

} // namespace kx
