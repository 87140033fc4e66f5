#ifndef CORVINA_TOOLS_ENGINE_PIPE_H
#define CORVINA_TOOLS_ENGINE_PIPE_H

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
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

struct EnginePipe {
    pid_t pid = -1;
    int toEngine = -1;
    int fromEngine = -1;
    std::string pending;     // bytes read but not yet returned as lines
    std::string directory;   // the engine's working directory (its log goes there)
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

// Starts the program with its arguments in a fresh directory under /tmp
// (unless a directory is given). False when it cannot be started.
inline bool startEngine(EnginePipe& engine, const std::string& program, const std::vector<std::string>& arguments = {},
                        const std::string& directory = "")
{
    signal(SIGPIPE, SIG_IGN);
    if (directory.empty()) {
        char pattern[] = "/tmp/corvina-engine-XXXXXX";
        if (mkdtemp(pattern) == nullptr) return false;
        engine.directory = pattern;
        engine.ownDirectory = true;
    } else {
        engine.directory = directory;
    }
    int input[2];
    int output[2];
    if (pipe(input) != 0) return false;
    if (pipe(output) != 0) {
        close(input[0]);
        close(input[1]);
        return false;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        close(input[0]);
        close(input[1]);
        close(output[0]);
        close(output[1]);
        return false;
    }
    if (pid == 0) {
        dup2(input[0], 0);
        dup2(output[1], 1);
        close(input[0]);
        close(input[1]);
        close(output[0]);
        close(output[1]);
        if (chdir(engine.directory.c_str()) != 0) _exit(126);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(input[0]);
    close(output[1]);
    fcntl(input[1], F_SETFD, FD_CLOEXEC);
    fcntl(output[0], F_SETFD, FD_CLOEXEC);
    engine.pid = pid;
    engine.toEngine = input[1];
    engine.fromEngine = output[0];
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

inline bool sendLine(EnginePipe& engine, const std::string& line)
{
    return sendRaw(engine, line + "\n");
}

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
inline bool waitForPrefix(EnginePipe& engine, const std::string& prefix, int timeoutMillis, std::string* found = nullptr,
                          std::vector<std::string>* seen = nullptr)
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
