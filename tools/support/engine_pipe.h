#ifndef CORVINA_TOOLS_SUPPORT_ENGINE_PIPE_H
#define CORVINA_TOOLS_SUPPORT_ENGINE_PIPE_H

// Drives a UCI engine binary as a child process through two pipes: lines go
// to its standard input, which stays open, and its answers are read line by
// line with a deadline, so that a silent engine can never hang the caller.
// Used by the match runner and by the tests that drive the real binary.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

struct EnginePipe {
    pid_t pid = -1;
    int toEngine = -1;
    int fromEngine = -1;
    std::string pending;    // bytes read but not yet returned as lines
    std::string directory;  // the engine's working directory (its log goes there)
    bool ownDirectory = false;
};

inline long long enginePipeNow()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

inline void removeEngineDirectory(EnginePipe& engine)
{
    if (engine.ownDirectory && !engine.directory.empty()) {
        const std::string log = engine.directory + "/corvina.log";
        unlink(log.c_str());
        rmdir(engine.directory.c_str());
    }
    engine.ownDirectory = false;
}

// A child process with pipes on its standard streams; -1 where a stream is
// not piped to us.
struct ChildProcess {
    pid_t pid = -1;
    int input = -1;   // its standard input, written by us
    int output = -1;  // its standard output
    int error = -1;   // its standard error, when captured
};

// Starts program with its arguments in directory (empty: ours), its standard
// input and output, and its standard error when captureError, on pipes. The
// pipes are close-on-exec, so that a child started by another thread cannot
// inherit them and keep an engine's input open. SIGPIPE is ignored from then
// on: a child that stops reading shows up as a failed write. False when it
// cannot be started.
inline bool startChild(ChildProcess& child, const std::string& program, const std::vector<std::string>& arguments,
                       const std::string& directory, bool captureError)
{
    signal(SIGPIPE, SIG_IGN);
    int pipes[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
    auto closeAll = [&pipes] {
        for (auto& ends : pipes)
            for (int& fd : ends)
                if (fd >= 0) {
                    close(fd);
                    fd = -1;
                }
    };
    for (int stream = 0; stream < (captureError ? 3 : 2); ++stream) {
        if (pipe2(pipes[stream], O_CLOEXEC) != 0) {
            closeAll();
            return false;
        }
    }
    // A relative program path names a file from our directory, not the child's.
    std::string path = program;
    if (!directory.empty() && !program.empty() && program[0] != '/') {
        char here[PATH_MAX];
        if (getcwd(here, sizeof here) != nullptr) path = std::string(here) + "/" + program;
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0) {
        closeAll();
        return false;
    }
    if (pid == 0) {
        // The copies on 0, 1 and 2 stay open across exec, the originals close.
        // A pipe end that already has its stream's number (the parent's stream
        // was closed) only loses its close-on-exec flag.
        auto attach = [](int fd, int stream) {
            if (fd == stream) {
                fcntl(fd, F_SETFD, 0);
            } else {
                dup2(fd, stream);
            }
        };
        attach(pipes[0][0], 0);
        attach(pipes[1][1], 1);
        if (captureError) attach(pipes[2][1], 2);
        if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(126);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    child.pid = pid;
    child.input = pipes[0][1];
    child.output = pipes[1][0];
    child.error = pipes[2][0];
    close(pipes[0][0]);
    close(pipes[1][1]);
    if (captureError) close(pipes[2][1]);
    return true;
}

// A fresh directory under /tmp whose name starts with prefix; empty when none
// can be made.
inline std::string makeTemporaryDirectory(const std::string& prefix)
{
    std::string pattern = "/tmp/" + prefix + "XXXXXX";
    return mkdtemp(pattern.data()) == nullptr ? std::string() : pattern;
}

// Starts the program with its arguments in a fresh directory under /tmp
// (unless a directory is given). False when it cannot be started.
inline bool startEngine(EnginePipe& engine, const std::string& program, const std::vector<std::string>& arguments = {},
                        const std::string& directory = "")
{
    if (directory.empty()) {
        engine.directory = makeTemporaryDirectory("corvina-engine-");
        if (engine.directory.empty()) return false;
        engine.ownDirectory = true;
    } else {
        engine.directory = directory;
    }
    ChildProcess child;
    if (!startChild(child, program, arguments, engine.directory, false)) return false;
    engine.pid = child.pid;
    engine.toEngine = child.input;
    engine.fromEngine = child.output;
    engine.pending.clear();
    return true;
}

// Writes raw bytes; false when the engine no longer reads.
inline bool sendRaw(EnginePipe& engine, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(engine.toEngine, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return false;
        done += std::size_t(n);
    }
    return true;
}

inline bool sendLine(EnginePipe& engine, const std::string& line) { return sendRaw(engine, line + "\n"); }

// The next line (without its line feed) within timeoutMillis; false on
// timeout or at the end of the engine's output.
inline bool readEngineLine(EnginePipe& engine, std::string& line, int timeoutMillis)
{
    const long long deadline = enginePipeNow() + timeoutMillis;
    for (;;) {
        const std::size_t end = engine.pending.find('\n');
        if (end != std::string::npos) {
            line = engine.pending.substr(0, end);
            engine.pending.erase(0, end + 1);
            return true;
        }
        const long long left = deadline - enginePipeNow();
        if (left <= 0 || engine.fromEngine < 0) return false;
        pollfd descriptor{engine.fromEngine, POLLIN, 0};
        const int ready = poll(&descriptor, 1, int(left));
        if (ready < 0) continue;
        if (ready == 0) return false;
        char buffer[4096];
        const ssize_t n = read(engine.fromEngine, buffer, sizeof buffer);
        if (n <= 0) {
            close(engine.fromEngine);
            engine.fromEngine = -1;
            return false;
        }
        engine.pending.append(buffer, std::size_t(n));
    }
}

// Reads lines until one starts with prefix; every line read is appended to
// seen when given. False on timeout or end of output.
inline bool waitForPrefix(EnginePipe& engine, const std::string& prefix, int timeoutMillis,
                          std::string* found = nullptr, std::vector<std::string>* seen = nullptr)
{
    const long long deadline = enginePipeNow() + timeoutMillis;
    std::string line;
    for (;;) {
        const long long left = deadline - enginePipeNow();
        if (left <= 0 || !readEngineLine(engine, line, int(left))) return false;
        if (seen != nullptr) seen->push_back(line);
        if (line.compare(0, prefix.size(), prefix) == 0) {
            if (found != nullptr) *found = line;
            return true;
        }
    }
}

// The exit status once the engine has ended (within timeoutMillis), -1 when
// it had to be killed, -2 when it ended by a signal.
inline int waitForEngineExit(EnginePipe& engine, int timeoutMillis)
{
    if (engine.pid < 0) return -1;
    const long long deadline = enginePipeNow() + timeoutMillis;
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(engine.pid, &status, WNOHANG);
        if (done == engine.pid) break;
        if (enginePipeNow() >= deadline) {
            kill(engine.pid, SIGKILL);
            waitpid(engine.pid, &status, 0);
            engine.pid = -1;
            return -1;
        }
        usleep(2000);
    }
    engine.pid = -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return -2;
}

inline void closeEngineInput(EnginePipe& engine)
{
    if (engine.toEngine >= 0) {
        close(engine.toEngine);
        engine.toEngine = -1;
    }
}

// Ends the engine however it stands: input closed, killed after the timeout,
// pipes closed and its directory removed. Returns as waitForEngineExit.
inline int stopEngine(EnginePipe& engine, int timeoutMillis = 3000)
{
    closeEngineInput(engine);
    const int status = waitForEngineExit(engine, timeoutMillis);
    if (engine.fromEngine >= 0) {
        close(engine.fromEngine);
        engine.fromEngine = -1;
    }
    removeEngineDirectory(engine);
    return status;
}

// An EnginePipe that ends its engine when it goes out of scope.
struct ScopedEngine {
    EnginePipe pipe;
    ~ScopedEngine()
    {
        if (pipe.pid >= 0 || pipe.toEngine >= 0 || pipe.fromEngine >= 0) stopEngine(pipe, 2000);
    }
};

#endif
