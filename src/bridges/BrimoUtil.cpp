/*
 * Turns an id, package name or e-mail address into a web or mailto link and hands it to the
 * registry's URL opener. The link builders check their argument first and return an empty string
 * for one they refuse. Open counts an empty link as refused, so the methods that build and open
 * need no check of their own. OpenUrl takes a finished link, for which the test in Open is the
 * sole check here.
 */
#include "bridges/BrimoUtil.h"

#include <cctype>

#include "base/PercentEncoding.h"
#include "base/ServiceRegistry.h"
#include "platform/Log.h"

namespace navaz {
namespace {

bool IsIdChar(char c) {
    // The cast matters: isalnum is undefined for negative values, which a plain char can hold for
    // the bytes of non-Latin UTF-8 text.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
}

// Account ids and package names: letters, digits, '_' and '.', as the stores allow.
bool IsPlainId(const std::string& id) {
    // An id that passes holds no '/', '?', '&' or '%', which is why the links can take it without
    // encoding.
    if (id.empty() || id.size() > 255) return false;
    for (char c : id)
        if (!IsIdChar(c)) return false;
    return true;
}

bool IsEmail(const std::string& email) {
    const auto at = email.find('@');
    // Both sides of the '@' must hold something: "ab@" has its '@' at 2 and a size of 3, so 3 >= 3
    // refuses it.
    if (at == std::string::npos || at == 0 || at + 1 >= email.size() || email.size() > 254) return false;
    for (char c : email)
        if (!(IsIdChar(c) || c == '@' || c == '-' || c == '+')) return false;
    // The loop lets '@' through anywhere, so a second one is looked for here: "a@b@c" is refused.
    return email.find('@', at + 1) == std::string::npos;
}

} // namespace

std::string BrimoUtil::Encode(const std::string& text) {
    return base::PercentEncode(text);
}

std::string BrimoUtil::SupportLink(const std::string& email, const std::string& subject,
                                   const std::string& body) {
    if (!IsEmail(email)) return "";
    // Subject and body are free text and must be encoded: a bare '&' in the subject would end it
    // and start another field.
    return "mailto:" + email + "?subject=" + Encode(subject) + "&body=" + Encode(body);
}

std::string BrimoUtil::InstagramLink(const std::string& id) {
    return IsPlainId(id) ? "https://www.instagram.com/" + id + "/" : "";
}

std::string BrimoUtil::TelegramLink(const std::string& id) {
    return IsPlainId(id) ? "https://t.me/" + id : "";
}

// The store apps' own link schemes do not exist on a desktop; their web pages do. The web pages
// have no separate comment page, so comment opens the same page.
std::string BrimoUtil::CafeBazaarLink(const std::string& packageName, bool /*comment*/) {
    return IsPlainId(packageName) ? "https://cafebazaar.ir/app/" + packageName : "";
}

std::string BrimoUtil::MyketLink(const std::string& packageName, bool comment) {
    if (!IsPlainId(packageName)) return "";
    return "https://myket.ir/app/" + packageName + (comment ? "?tab=comments" : "");
}

std::string BrimoUtil::GooglePlayLink(const std::string& packageName) {
    return IsPlainId(packageName) ? "https://play.google.com/store/apps/details?id=" + packageName : "";
}

bool BrimoUtil::Open(const std::string& link, const char* what) {
    platform::UrlOpener* opener = base::ServiceRegistry::FindCurrent<platform::UrlOpener>();
    platform::Log* log = base::ServiceRegistry::FindCurrent<platform::Log>();
    if (link.empty() || !platform::XdgUrlOpener::IsAllowed(link)) {
        // The log gets the calling method's name and not the link, so mail text stays out of it.
        if (log) log->Warning(std::string(what) + ": link refused");
        return false;
    }
    // A missing opener and a failed open end alike; the null test comes first so that Open is not
    // called without an opener.
    if (!opener || !opener->Open(link)) {
        if (log) log->Warning(std::string(what) + ": the link could not be opened");
        return false;
    }
    return true;
}

bool BrimoUtil::Support(const std::string& email, const std::string& subject, const std::string& body) {
    return Open(SupportLink(email, subject, body), "Support");
}
bool BrimoUtil::OpenInstagram(const std::string& id) {
    return Open(InstagramLink(id), "OpenInstagram");
}
bool BrimoUtil::OpenTelegram(const std::string& id) {
    return Open(TelegramLink(id), "OpenTelegram");
}
bool BrimoUtil::OpenCafeBazaarPage(const std::string& packageName, bool comment) {
    return Open(CafeBazaarLink(packageName, comment), "OpenCafeBazaarPage");
}
bool BrimoUtil::OpenMyket(const std::string& packageName, bool comment) {
    return Open(MyketLink(packageName, comment), "OpenMyket");
}
bool BrimoUtil::OpenGooglePlayPage(const std::string& packageName, bool /*comment*/) {
    return Open(GooglePlayLink(packageName), "OpenGooglePlayPage");
}
bool BrimoUtil::OpenUrl(const std::string& link) {
    return Open(link, "OpenUrl");
}

} // namespace navaz
