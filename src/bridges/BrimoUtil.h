#pragma once
// E-mail, social and store pages. On a phone these go through the host app; on the desktop
// each becomes a web or mailto link handed to the desktop's URL opener. Each returns false when
// the link was refused (a malformed id) or could not be opened; the caller's screen decides
// whether to tell the player. Main thread only.
#include <string>

#include "platform/url/UrlOpener.h"

namespace platform {
class Log;
}

namespace navaz {

// The URL opener and the log come from the current scene's registry; without an opener every
// link counts as not opened.
class BrimoUtil {
  public:
    static bool Support(const std::string& email, const std::string& subject, const std::string& body);
    static bool OpenInstagram(const std::string& id);
    static bool OpenTelegram(const std::string& id);
    static bool OpenCafeBazaarPage(const std::string& packageName, bool comment);
    static bool OpenMyket(const std::string& packageName, bool comment);
    static bool OpenGooglePlayPage(const std::string& packageName, bool comment);
    // The host activity's "OpenUrl": a store link from scene data.
    static bool OpenUrl(const std::string& link);

    // The links themselves, empty when an argument is refused.
    static std::string SupportLink(const std::string& email, const std::string& subject,
                                   const std::string& body);
    static std::string InstagramLink(const std::string& id);
    static std::string TelegramLink(const std::string& id);
    static std::string CafeBazaarLink(const std::string& packageName, bool comment);
    static std::string MyketLink(const std::string& packageName, bool comment);
    static std::string GooglePlayLink(const std::string& packageName);

    // Percent-encoding of everything but the unreserved characters (RFC 3986).
    static std::string Encode(const std::string& text);

  private:
    static bool Open(const std::string& link, const char* what);
};

} // namespace navaz
