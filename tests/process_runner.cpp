/*
 * Runs a child process under a deadline, feeding its input and collecting both outputs in one poll
 * loop, and adds file and directory helpers for the tests. In runProcess a descriptor of -1 means
 * closed, and the loop goes on until both output descriptors are closed or time runs out. Only
 * then is the child waited for and its exit status or signal recorded.
 */
#include "process_runner.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tools/support/engine_pipe.h"

namespace {

constexpr const char* TEST_DIRECTORY_PREFIX = "corvina-test-";

// Setting -1 makes a second call harmless, so the final cleanup can run whichever ends were closed
// earlier.
void closeIfOpen(int* fd)
{
    if (*fd >= 0) {
        close(*fd);
        *fd = -1;
    }
}

// Appends what is readable on fd; closes it at its end.
void drain(int* fd, std::string* into)
{
    char buffer[65536];
    // One read per call: longer output stays in the pipe and poll reports it again.
    const ssize_t n = read(*fd, buffer, sizeof buffer);
    if (n > 0) {
        into->append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        closeIfOpen(fd);
    }
}

}  // namespace

ProcessResult runProcess(const std::string& program, const ProcessOptions& options)
{
    ProcessResult result;
    ChildProcess child;
    if (!startChild(child, program, options.arguments, options.workingDirectory, true)) {
        return result;
    }
    result.started = true;
    int inFd = child.input, outFd = child.output, errFd = child.error;
    // A blocking write of a large input could hang while the child itself waits for its full
    // output pipe to be emptied.
    fcntl(inFd, F_SETFL, O_NONBLOCK);

    size_t written = 0;
    // The loop closes the input only after a write, so an empty one must be closed here for the
    // child to see its end.
    if (options.input.empty() && options.closeInput) {
        closeIfOpen(&inFd);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.timeoutMillis);
    while (outFd >= 0 || errFd >= 0) {
        // Truncated to whole milliseconds: a remainder of 0.9 ms counts as 0 and ends the run.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            result.timedOut = true;
            kill(child.pid, SIGKILL);
            break;
        }
        pollfd fds[3];
        int count = 0;
        // Once all is written the pipe is no longer polled; being writable, it would wake poll at
        // once each time.
        const bool wantWrite = inFd >= 0 && written < options.input.size();
        if (wantWrite) {
            // Input always takes slot 0, which the write step below relies on.
            fds[count++] = {inFd, POLLOUT, 0};
        }
        // Slots shift with what is open: output is 1 while input is pending, otherwise 0.
        const int outIndex = outFd >= 0 ? count : -1;
        if (outFd >= 0) {
            fds[count++] = {outFd, POLLIN, 0};
        }
        const int errIndex = errFd >= 0 ? count : -1;
        if (errFd >= 0) {
            fds[count++] = {errFd, POLLIN, 0};
        }
        if (poll(fds, static_cast<nfds_t>(count), static_cast<int>(left)) < 0) {
            continue;
        }
        if (wantWrite && fds[0].revents != 0) {
            const ssize_t n = write(inFd, options.input.data() + written, options.input.size() - written);
            if (n > 0) {
                written += static_cast<size_t>(n);
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                result.inputAccepted = false;
                closeIfOpen(&inFd);
            }
            if (inFd >= 0 && written == options.input.size() && options.closeInput) {
                closeIfOpen(&inFd);
            }
        }
        // Any event counts, since a hang-up may come without POLLIN; drain then reads the end and
        // closes the descriptor.
        if (outIndex >= 0 && fds[outIndex].revents != 0) {
            drain(&outFd, &result.out);
        }
        if (errIndex >= 0 && fds[errIndex].revents != 0) {
            drain(&errFd, &result.err);
        }
    }
    // Also covers a timeout, or outputs closed before the input was used up.
    if (written < options.input.size()) {
        result.inputAccepted = false;
    }
    closeIfOpen(&inFd);
    closeIfOpen(&outFd);
    closeIfOpen(&errFd);

    int status = 0;
    while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {}
    if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

std::string makeTestDirectory() { return makeTemporaryDirectory(TEST_DIRECTORY_PREFIX); }

void removeTestDirectory(const std::string& directory)
{
    // A prefix test; any other path, including an empty one, is left alone.
    if (directory.rfind(std::string("/tmp/") + TEST_DIRECTORY_PREFIX, 0) == 0) {
        const std::string command = "rm -rf '" + directory + "'";
        if (system(command.c_str()) != 0) {
            // Nothing to do: a leftover temp directory does no harm.
        }
    }
}

std::vector<std::string> directoryNames(const std::string& directory)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(directory.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(dir);
    }
    // readdir gives no fixed order; sorting lets callers compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

std::string readTextFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool copyFile(const std::string& from, const std::string& to)
{
    const std::string bytes = readTextFile(from);
    std::FILE* f = std::fopen(to.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first so that the file is closed even after a short write, and because flushing
    // may reveal a late error. An empty source still creates the target, but returns false.
    return std::fclose(f) == 0 && ok && !bytes.empty();
}
