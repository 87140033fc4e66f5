#ifndef CORVINA_TESTS_PROCESS_RUNNER_H
#define CORVINA_TESTS_PROCESS_RUNNER_H

// Starts the engine binary as a child process with pipes on its standard
// streams, feeds it input and collects its output, with a time limit.

#include <string>
#include <vector>

struct ProcessResult {
    bool started = false;
    bool timedOut = false;     // killed after the time limit
    bool inputAccepted = true; // every input byte was written before the pipe closed
    int exitCode = -1;         // 0-255 when the process exited normally
    int signal = 0;            // the signal that ended it, if any
    std::string out;
    std::string err;
};

struct ProcessOptions {
    std::vector<std::string> arguments;
    std::string input;
    bool closeInput = true;            // false: standard input stays open and empty
    std::string workingDirectory;      // empty: inherit
    int timeoutMillis = 30000;
};

ProcessResult runProcess(const std::string& program, const ProcessOptions& options);

// A fresh directory under /tmp, removed with removeDirectory.
std::string makeTemporaryDirectory();
void removeDirectory(const std::string& directory);

#endif
