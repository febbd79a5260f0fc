#pragma once
// A program run beside the app (the export of a song to sound): started with an argument
// vector (no shell), its standard output read line by line without blocking, its end polled.
// Main thread only.
#include <string>
#include <vector>

#include <sys/types.h>

namespace platform {

class ChildProcess {
  public:
    ChildProcess() = default;
    ~ChildProcess(); // a child still running is stopped
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Start(const std::vector<std::string>& argv, std::string* error = nullptr);
    // Complete lines written since the last call.
    std::vector<std::string> ReadLines();
    // True once the child has ended; its exit code is then in ExitCode() (-1 for a signal).
    bool Finished();
    int ExitCode() const { return exitCode; }
    bool Running() const { return pid > 0 && !ended; }
    void Kill();

    // The running program's own executable.
    static std::string SelfPath();

  private:
    pid_t pid = -1;
    int out = -1;
    bool ended = false;
    int exitCode = -1;
    std::string pending;
};

} // namespace platform
