#include "frontend/temp_file_signals.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

constexpr std::array<int, 3> STOP_SIGNALS = {SIGTERM, SIGINT, SIGHUP};

// The handler reads nothing but these: fixed buffers written before their
// flag is raised, and lock-free flags.
char guardedPaths[GUARDED_FILE_COUNT][GUARDED_PATH_SIZE];
std::atomic<bool> guarded[GUARDED_FILE_COUNT];
static_assert(std::atomic<bool>::is_always_lock_free);

struct sigaction previousActions[STOP_SIGNALS.size()];
bool installed[STOP_SIGNALS.size()];

sigset_t stopSignalSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signalNumber : STOP_SIGNALS) sigaddset(&set, signalNumber);
    return set;
}

// Async-signal-safe calls only: unlink, sigaction, raise. The raised signal
// is held until the handler returns, then ends the program by its default
// action, with the status a shell expects of it.
extern "C" void removeGuardedFiles(int signalNumber)
{
    const int savedErrno = errno;
    for (int i = 0; i < GUARDED_FILE_COUNT; ++i)
        if (guarded[i].load(std::memory_order_acquire)) unlink(guardedPaths[i]);
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    sigaction(signalNumber, &defaultAction, nullptr);
    raise(signalNumber);
    errno = savedErrno;
}

void installHandlers()
{
    struct sigaction action {};
    action.sa_handler = removeGuardedFiles;
    // One handler at a time: the others wait while it runs.
    action.sa_mask = stopSignalSet();
    for (std::size_t i = 0; i < STOP_SIGNALS.size(); ++i) {
        if (installed[i] || sigaction(STOP_SIGNALS[i], nullptr, &previousActions[i]) != 0) continue;
        // "nohup" and the like ignore a signal on purpose.
        if (previousActions[i].sa_handler == SIG_IGN) continue;
        installed[i] = sigaction(STOP_SIGNALS[i], &action, nullptr) == 0;
    }
}

void restoreHandlers()
{
    for (std::size_t i = 0; i < STOP_SIGNALS.size(); ++i) {
        if (installed[i]) sigaction(STOP_SIGNALS[i], &previousActions[i], nullptr);
        installed[i] = false;
    }
}

}  // namespace

sigset_t holdStopSignals()
{
    const sigset_t set = stopSignalSet();
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &set, &previous);
    return previous;
}

void releaseStopSignals(const sigset_t* previous) { pthread_sigmask(SIG_SETMASK, previous, nullptr); }

bool guardTempFile(int slot, const char* path)
{
    if (slot < 0 || slot >= GUARDED_FILE_COUNT) return false;
    // The handler must never see a path half written.
    guarded[slot].store(false, std::memory_order_release);
    const std::size_t length = std::strlen(path);
    if (length >= GUARDED_PATH_SIZE) return false;
    std::memcpy(guardedPaths[slot], path, length + 1);
    guarded[slot].store(true, std::memory_order_release);
    installHandlers();
    return true;
}

void unguardTempFile(int slot)
{
    if (slot < 0 || slot >= GUARDED_FILE_COUNT) return;
    guarded[slot].store(false, std::memory_order_release);
    for (const std::atomic<bool>& flag : guarded)
        if (flag.load(std::memory_order_relaxed)) return;
    restoreHandlers();
}
