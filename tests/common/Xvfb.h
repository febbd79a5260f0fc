#pragma once
// A private X server for one test: Xvfb on a display number it picks itself, DISPLAY set to
// it (and no session bus) while the server lives. Start() says why when none could start (no Xvfb installed,
// or it did not come up), so a test can skip with that reason.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

class Xvfb {
  public:
    Xvfb() = default;
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;
    ~Xvfb() { Stop(); }

    // Empty on success, else the reason.
    std::string Start(const std::string& screen = "1920x1080x24") {
        int fds[2];
        if (pipe(fds) != 0) return "no pipe for Xvfb";
        const std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb",         "-displayfd", fd.c_str(), "-screen",  "0",
                              screen.c_str(), "-nolisten",  "tcp",      "-noreset", nullptr};
        pid = fork();
        if (pid == 0) {
            // The server goes with the test process, also when a test crashes.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            close(fds[0]);
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            execvp("Xvfb", const_cast<char* const*>(argv));
            _exit(127);
        }
        close(fds[1]);
        if (pid < 0) {
            close(fds[0]);
            pid = 0;
            return "cannot start Xvfb";
        }
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (number.find('\n') == std::string::npos && poll(&p, 1, 10000) > 0) {
            char buffer[16];
            const ssize_t n = read(fds[0], buffer, sizeof buffer);
            if (n <= 0) break;
            number.append(buffer, static_cast<size_t>(n));
        }
        close(fds[0]);
        if (number.empty() || number.find('\n') == std::string::npos) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = 0;
                if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
                    return "Xvfb is not installed (package xvfb)";
                return "Xvfb ended at once";
            }
            Stop();
            return "Xvfb did not start within 10 s";
        }
        number.erase(number.find('\n'));
        if (const char* d = std::getenv("DISPLAY")) previous = d, hadDisplay = true;
        setenv("DISPLAY", (":" + number).c_str(), 1);
        // A private server has no session bus; told none is there, libdbus (which SDL asks for
        // one) does not go looking for it on the X server, and keeps nothing it never frees.
        if (const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS")) previousBus = bus, hadBus = true;
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/navaz-test-bus", 1);
        exported = true;
        return {};
    }

    void Stop() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = 0;
        if (!exported) return;
        exported = false;
        if (hadDisplay)
            setenv("DISPLAY", previous.c_str(), 1);
        else
            unsetenv("DISPLAY");
        if (hadBus)
            setenv("DBUS_SESSION_BUS_ADDRESS", previousBus.c_str(), 1);
        else
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

  private:
    pid_t pid = 0;
    std::string previous, previousBus;
    bool hadDisplay = false, hadBus = false;
    bool exported = false; // DISPLAY and the bus are ours to give back
};
