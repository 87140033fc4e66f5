#ifndef CORVINA_TESTS_PROCESS_RUNNER_H
#define CORVINA_TESTS_PROCESS_RUNNER_H

// Runs the engine binary as a child process with pipes on its standard
// streams, feeds it its whole input and collects its output, with a time
// limit (for a dialogue line by line, see tools/support/engine_pipe.h).

#include <string>
#include <vector>

struct ProcessResult {
    bool started = false;
    bool timedOut = false;      // killed after the time limit
    bool inputAccepted = true;  // every input byte was written before the pipe closed
    int exitCode = -1;          // 0-255 when the process exited normally
    int signal = 0;             // the signal that ended it, if any
    std::string out;
    std::string err;
};

struct ProcessOptions {
    std::vector<std::string> arguments;
    std::string input;
    bool closeInput = true;        // false: standard input stays open and empty
    std::string workingDirectory;  // empty: inherit
    int timeoutMillis = 30000;
};

ProcessResult runProcess(const std::string& program, const ProcessOptions& options);

// A fresh directory under /tmp, removed with removeTestDirectory (which
// removes nothing but such directories).
std::string makeTestDirectory();
void removeTestDirectory(const std::string& directory);

// The names in a directory, "." and ".." left out, sorted.
std::vector<std::string> directoryNames(const std::string& directory);

// The whole content of a file; empty when it cannot be read.
std::string readTextFile(const std::string& path);
// The bytes of one file written as another; false when the first is empty
// or missing or the copy cannot be written.
bool copyFile(const std::string& from, const std::string& to);

#endif
