/*
 * Reads form bodies in place: Field walks URL-encoded pairs and decodes them as it goes, while
 * Part walks the delimiters of a multipart body and hands back a view of one part's content. Part
 * uses Parameter twice, for the boundary in the content type and for the name in a part's own
 * header. The view points into the caller's body, which must outlive it.
 */
#include "FormData.h"

#include <vector>

namespace service {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string Unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
                   HexValue(text[i + 2]) >= 0) {
            // "%2F" gives 2 * 16 + 15 = 47, a slash. A "%" among the last two characters fails the
            // length test above and is copied as it is.
            out += char(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool SameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) return false;
    }
    return true;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// The parameter `key` of a header value such as `form-data; name="file"; filename="file.dat"`.
std::optional<std::string> Parameter(std::string_view value, std::string_view key) {
    // What precedes the first semicolon is the value itself and is skipped; without a semicolon
    // there are no parameters.
    size_t i = value.find(';');
    if (i == std::string_view::npos) return std::nullopt;
    ++i;
    auto blank = [&] { return i < value.size() && (value[i] == ' ' || value[i] == '\t'); };
    while (i < value.size()) {
        while (blank())
            ++i;
        size_t nameStart = i;
        while (i < value.size() && value[i] != '=' && value[i] != ';')
            ++i;
        std::string_view name = Trim(value.substr(nameStart, i - nameStart));
        std::string result;
        if (i < value.size() && value[i] == '=') {
            ++i;
            while (blank())
                ++i;
            if (i < value.size() && value[i] == '"') {
                // A quoted string; a backslash keeps the next character.
                for (++i; i < value.size() && value[i] != '"'; ++i) {
                    if (value[i] == '\\' && i + 1 < value.size()) ++i;
                    result += value[i];
                }
                // The closing quote never came, so the lookup fails rather than give a cut-off
                // value.
                if (i >= value.size()) return std::nullopt;
                while (i < value.size() && value[i] != ';')
                    ++i;
            } else {
                size_t start = i;
                while (i < value.size() && value[i] != ';')
                    ++i;
                result = std::string(Trim(value.substr(start, i - start)));
            }
        }
        ++i;
        // The first match wins. A name without "=" matches with an empty result.
        if (SameWord(name, key)) return result;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> FormData::Field(std::string_view form, std::string_view name) {
    while (!form.empty()) {
        size_t amp = form.find('&');
        std::string_view pair = form.substr(0, amp);
        form = amp == std::string_view::npos ? std::string_view() : form.substr(amp + 1);
        size_t equals = pair.find('=');
        std::string key = Unescape(pair.substr(0, equals));
        // Names are compared after decoding, and the first match wins.
        if (key != name) continue;
        // A field without "=" is present but empty, which differs from the nothing returned for an
        // absent one.
        return equals == std::string_view::npos ? std::string() : Unescape(pair.substr(equals + 1));
    }
    return std::nullopt;
}

std::optional<std::string_view> FormData::Part(std::string_view contentType, std::string_view body,
                                               std::string_view name, std::string& why) {
    std::string_view type = Trim(contentType.substr(0, contentType.find(';')));
    if (!SameWord(type, "multipart/form-data")) {
        why = "not a multipart form";
        return std::nullopt;
    }
    auto boundary = Parameter(contentType, "boundary");
    if (!boundary || boundary->empty() || boundary->size() > 200) {
        why = "the multipart form has no boundary";
        return std::nullopt;
    }
    const std::string delimiter = "--" + *boundary;
    const std::string next = "\r\n" + delimiter;
    size_t at = body.find(delimiter);
    if (at != 0 && at != std::string_view::npos) {
        // Anything before the first delimiter is a preamble, which ends with a line break.
        at = body.find(next);
        // Steps over the line break so that `at` stands on the dashes, as the loop expects.
        if (at != std::string_view::npos) at += 2;
    }
    // Each round starts with `at` on a delimiter. With boundary "b", the body "--b\r\nA:
    // 1\r\n\r\nhi\r\n--b--" has its headers at 5 to 9 and its content at 13 to 15; the next round
    // starts at 17 and meets the closing dashes at 20.
    while (at != std::string_view::npos) {
        at += delimiter.size();
        // `at` may equal the body's size here; substr then gives an empty view and does not throw.
        if (body.substr(at, 2) == "--") break; // the closing delimiter
        while (at < body.size() && (body[at] == ' ' || body[at] == '\t'))
            ++at;
        if (body.substr(at, 2) != "\r\n") break;
        at += 2;
        // A part without headers has its blank line right here, so two bytes are skipped below
        // instead of four.
        size_t headersEnd = body.substr(at, 2) == "\r\n" ? at : body.find("\r\n\r\n", at);
        if (headersEnd == std::string_view::npos) break;
        std::string_view headers = body.substr(at, headersEnd - at);
        size_t contentStart = headersEnd + (headersEnd == at ? 2 : 4);
        // The line break before a delimiter belongs to the delimiter, not to the content. A part
        // with no delimiter after it was cut short and is not returned.
        size_t end = body.find(next, contentStart);
        if (end == std::string_view::npos) break;
        std::optional<std::string> partName;
        while (!headers.empty()) {
            size_t lineEnd = headers.find("\r\n");
            std::string_view line = headers.substr(0, lineEnd);
            headers = lineEnd == std::string_view::npos ? std::string_view() : headers.substr(lineEnd + 2);
            size_t colon = line.find(':');
            if (colon == std::string_view::npos) continue;
            if (SameWord(Trim(line.substr(0, colon)), "content-disposition")) {
                std::string_view value = line.substr(colon + 1);
                std::string_view kind = Trim(value.substr(0, value.find(';')));
                if (SameWord(kind, "form-data")) partName = Parameter(value, "name");
            }
        }
        if (partName && *partName == name) return body.substr(contentStart, end - contentStart);
        at = end + 2;
    }
    why = std::string("the multipart form has no complete part \"") + std::string(name) + "\"";
    return std::nullopt;
}

} // namespace service
