#pragma once
// Opens a link in the desktop's browser or mail program. Main thread only.
#include <string>
#include <string_view>

namespace platform {

class UrlOpener {
  public:
    virtual ~UrlOpener() = default;
    // False when the link was refused or the opener could not be started.
    virtual bool Open(const std::string& url) = 0;
};

// Starts xdg-open with the link as its one argument, never through a shell, so a link cannot
// smuggle a command. Only http, https and mailto links are passed on.
class XdgUrlOpener final : public UrlOpener {
  public:
    explicit XdgUrlOpener(std::string program = "xdg-open") : program(std::move(program)) {}
    bool Open(const std::string& url) override;

    static bool IsAllowed(std::string_view url);

  private:
    std::string program;
};

} // namespace platform
