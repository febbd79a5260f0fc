/*
 * Filters messages by level, masks secret text in them and passes the result to a sink, one
 * message at a time. Write drops whatever is below the minimum level, has Redact build a masked
 * copy, then calls the subclass's WriteLine. Redact first replaces the registered values, then
 * lets MaskFields hide what follows a known field name. One mutex guards both the secret list and
 * the sink.
 */
#include "platform/Log.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace platform {
namespace {

// Field names whose values are secret wherever they show up: "name=value", "name: value",
// "\"name\":\"value\"". Compared case-insensitively.
constexpr std::array secretFields = {"token",    "apikey",      "api_key",       "api-key",
                                     "password", "inputparams", "authorization", "secret"};

// The word must already be lower case, since only the text is lowered.
bool IEqualsAt(std::string_view text, size_t at, std::string_view word) {
    if (at + word.size() > text.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[at + i])) != word[i]) return false;
    return true;
}

bool IsWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Masks the value after "field" + separator for every secret field.
std::string MaskFields(std::string text) {
    for (size_t i = 0; i < text.size(); ++i) {
        // A name must start and end at a word boundary, so "tokens=5" is left as it is.
        if (i > 0 && IsWordChar(text[i - 1])) continue;
        for (std::string_view field : secretFields) {
            if (!IEqualsAt(text, i, field)) continue;
            size_t p = i + field.size();
            if (p < text.size() && IsWordChar(text[p])) continue;
            // Optional closing quote of a JSON key, then the separator.
            if (p < text.size() && (text[p] == '"' || text[p] == '\'')) ++p;
            while (p < text.size() && text[p] == ' ')
                ++p;
            if (p >= text.size() || (text[p] != '=' && text[p] != ':')) continue;
            ++p;
            while (p < text.size() && text[p] == ' ')
                ++p;
            char quote = 0;
            if (p < text.size() && (text[p] == '"' || text[p] == '\'')) quote = text[p++];
            size_t end = p;
            if (quote)
                while (end < text.size() && text[end] != quote)
                    ++end;
            else
                while (end < text.size() && text[end] != '&' && text[end] != ',' && text[end] != ' ' &&
                       text[end] != '}' && text[end] != '\n' && text[end] != ';')
                    ++end;
            // In "token=abc&x=1" p is 6 and end is 9, giving "token=[hidden]&x=1". i moves to 14,
            // the "&", and the loop steps past it, so the mask isn't scanned again. An empty value
            // is left alone.
            if (end > p) {
                text.replace(p, end - p, Log::Mask);
                i = p + Log::Mask.size();
            }
            break;
        }
    }
    return text;
}

} // namespace

std::string_view ToString(LogLevel level) {
    switch (level) {
    case LogLevel::Debug:
        return "debug";
    case LogLevel::Warning:
        return "warning";
    case LogLevel::Error:
        return "error";
    }
    return "?";
}

void Log::AddSecret(std::string value) {
    if (value.size() < 4) return;
    std::lock_guard lock(mutex);
    if (std::find(secrets.begin(), secrets.end(), value) == secrets.end())
        secrets.push_back(std::move(value));
}

std::string Log::Redact(std::string_view message) const {
    std::string text(message);
    {
        std::lock_guard lock(mutex);
        for (const std::string& secret : secrets) {
            // The search resumes behind the mask; from the same place, a secret such as "hidden"
            // would be found inside its own mask forever.
            for (size_t at = text.find(secret); at != std::string::npos;
                 at = text.find(secret, at + Mask.size()))
                text.replace(at, secret.size(), Mask);
        }
    }
    return MaskFields(std::move(text));
}

void Log::Write(LogLevel level, std::string_view message) {
    if (level < minimumLevel) return;
    std::string redacted = Redact(message);
    // std::mutex isn't recursive, so Redact must have released it before this lock, and WriteLine
    // must not log to the same object.
    std::lock_guard lock(mutex);
    WriteLine(level, redacted);
}

void StreamLog::WriteLine(LogLevel level, std::string_view redacted) {
    out << '[' << ToString(level) << "] " << redacted << '\n';
    out.flush();
}

} // namespace platform
