/*
 * Runs one child program and collects what it prints. Start spawns it with its standard output on
 * a pipe, ReadLines empties the pipe and cuts the text into lines, and Finished polls for the
 * exit. Once the child has been waited for, `ended` keeps later calls from signalling or waiting
 * on a pid the system may have given away.
 */
#include "platform/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

extern char** environ;

namespace platform {

ChildProcess::~ChildProcess() {
    Kill();
    if (out >= 0) close(out);
}

std::string ChildProcess::SelfPath() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

bool ChildProcess::Start(const std::vector<std::string>& argv, std::string* error) {
    // pid stays positive after the child ends, so an object runs one child; after a failed spawn
    // Start may be tried again.
    if (pid > 0 || argv.empty()) return false;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        if (error) *error = std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const int rc = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With this copy open the pipe would never report its end.
    close(fds[1]);
    // posix_spawn returns the error number itself.
    if (rc != 0) {
        close(fds[0]);
        pid = -1;
        if (error) *error = argv[0] + ": " + std::strerror(rc);
        return false;
    }
    out = fds[0];
    fcntl(out, F_SETFL, fcntl(out, F_GETFL) | O_NONBLOCK);
    ended = false;
    return true;
}

std::vector<std::string> ChildProcess::ReadLines() {
    std::vector<std::string> lines;
    if (out < 0) return lines;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(out, buffer, sizeof buffer);
        if (n > 0) {
            pending.append(buffer, static_cast<size_t>(n));
            if (pending.size() > (1u << 20)) pending.erase(0, pending.size() - 4096); // a runaway child
            continue;
        }
        // Zero means the write ends are closed; -1, as when nothing is waiting, leaves the pipe
        // open for the next call.
        if (n == 0) {
            close(out);
            out = -1;
        }
        break;
    }
    // "ab\ncd" yields "ab" and keeps "cd" until its newline arrives.
    size_t start = 0;
    for (size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(pending.substr(start, nl - start));
    pending.erase(0, start);
    return lines;
}

bool ChildProcess::Finished() {
    if (pid <= 0) return true;
    if (ended) return true;
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) {
        ended = true;
        exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    } else if (r < 0) {
        ended = true;
        exitCode = -1;
    }
    return ended;
}

// Blocks until the child is gone, so no zombie is left.
void ChildProcess::Kill() {
    if (pid > 0 && !ended) {
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        ended = true;
        exitCode = -1;
    }
}

} // namespace platform
