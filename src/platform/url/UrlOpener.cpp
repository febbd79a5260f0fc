#include "platform/url/UrlOpener.h"

#include <cctype>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace platform {
namespace {

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

} // namespace

bool XdgUrlOpener::IsAllowed(std::string_view url) {
    if (url.empty() || url.size() > 4096) return false;
    // Control characters and spaces have no place in a link; a leading '-' would read as an option.
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7F) return false;
    std::string_view rest;
    if (StartsWithNoCase(url, "https://"))
        rest = url.substr(8);
    else if (StartsWithNoCase(url, "http://"))
        rest = url.substr(7);
    else if (StartsWithNoCase(url, "mailto:"))
        return url.size() > 7;
    else
        return false;
    // A web link needs a host.
    return !rest.empty() && rest.front() != '/';
}

bool XdgUrlOpener::Open(const std::string& url) {
    if (!IsAllowed(url)) return false;
    std::string prog = program, arg = url;
    char* argv[] = {prog.data(), arg.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, prog.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
    // Some desktops' xdg-open stays until the browser closes: reap it off the main thread so a
    // frame never waits on it.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}

} // namespace platform
