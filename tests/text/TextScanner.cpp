/*
 * Collects the strings that hold Arabic script from C++ sources and JSON, each with the place it
 * was found. The C++ side goes from a sorted file list to one Lexer per file, which moves a single
 * position through the source and keeps the line number in step. The JSON side recurses through
 * objects and arrays, building a path on the way. Both decode a finished text and keep it only if
 * HasArabicScript accepts it; Distinct can then drop repeats.
 */
#include "TextScanner.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/Utf8.h"

namespace {

bool IsIdentChar(char c) {
    // The cast matters: UTF-8 bytes can be negative as char, and isalnum is undefined for such
    // values.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

class Lexer {
  public:
    // Keeps a view and a reference, not copies, so both arguments must outlive Run; the texts it
    // returns own their bytes.
    Lexer(std::string_view s, const std::string& file) : s(s), file(file) {}

    std::vector<FoundText> Run() {
        while (i < s.size()) {
            if (SkipCommentOrBlank()) continue;
            const char c = s[i];
            if (c == '"') {
                ReadLiteralSequence();
            } else if (c == '\'' && !InsideNumber()) {
                SkipCharLiteral();
            } else {
                ++i;
            }
        }
        return found;
    }

  private:
    bool SkipCommentOrBlank() {
        if (s.compare(i, 2, "//") == 0) {
            while (i < s.size() && s[i] != '\n')
                ++i;
            return true;
        }
        if (s.compare(i, 2, "/*") == 0) {
            size_t end = s.find("*/", i + 2);
            end = end == std::string_view::npos ? s.size() : end + 2;
            Advance(end);
            return true;
        }
        if (s[i] == '\n') {
            ++line;
            ++i;
            return true;
        }
        return false;
    }

    void Advance(size_t to) {
        line += static_cast<int>(std::count(s.begin() + i, s.begin() + to, '\n'));
        i = to;
    }

    // 1'000 is a number with a digit separator, not a character literal.
    bool InsideNumber() const {
        // Walks back to the start of the word. In 1'000 it reaches the 1, so the quote is a
        // separator; in L'x' it reaches the L, so a literal starts.
        size_t k = i;
        while (k > 0 && (IsIdentChar(s[k - 1]) || s[k - 1] == '\''))
            --k;
        return k < i && std::isdigit(static_cast<unsigned char>(s[k]));
    }

    bool RawPrefix() const {
        // An R that ends a longer name, as in BAR, is no prefix; one after 8, u, U or L is, as in
        // u8R.
        return i > 0 && s[i - 1] == 'R' &&
               (i < 2 || !IsIdentChar(s[i - 2]) || s[i - 2] == '8' || s[i - 2] == 'u' || s[i - 2] == 'U' ||
                s[i - 2] == 'L');
    }

    void SkipCharLiteral() {
        ++i;
        // An escape is skipped as a pair, so the quote in '\'' does not close the literal.
        while (i < s.size() && s[i] != '\'' && s[i] != '\n')
            i += s[i] == '\\' ? 2 : 1;
        ++i;
    }

    // "a" "b" with only blanks and comments between is one text, as the compiler sees it.
    void ReadLiteralSequence() {
        const int startLine = line;
        std::string text;
        while (true) {
            text += RawPrefix() ? ReadRaw() : ReadQuoted();
            // Looking past the piece may find no further literal; position and line are then both
            // put back, or the newlines would be counted twice.
            size_t save = i;
            int saveLine = line;
            while (i < s.size() && (std::isspace(static_cast<unsigned char>(s[i])) ||
                                    s.compare(i, 2, "//") == 0 || s.compare(i, 2, "/*") == 0)) {
                if (!SkipCommentOrBlank()) ++i;
            }
            // A prefix (u8"", L"") on the next piece joins as well.
            size_t k = i;
            while (k < s.size() && IsIdentChar(s[k]) && k - i < 3)
                ++k;
            if (k < s.size() && s[k] == '"' &&
                (k == i || s.substr(i, k - i) == "u8" || s.substr(i, k - i) == "R" ||
                 s.substr(i, k - i) == "u8R" || s.substr(i, k - i) == "L")) {
                i = k;
                continue;
            }
            i = save;
            line = saveLine;
            break;
        }
        // The joined text is tested as a whole, so a Latin piece beside a Persian one is kept.
        if (HasArabicScript(platform::DecodeUtf8(text)))
            found.push_back({file + ":" + std::to_string(startLine), text});
    }

    std::string ReadRaw() {
        size_t open = s.find('(', i);
        if (open == std::string_view::npos) {
            i = s.size();
            return {};
        }
        // For R"src( the end mark is )src", so a bare )" inside the text does not end it.
        const std::string close = ")" + std::string(s.substr(i + 1, open - i - 1)) + "\"";
        size_t end = s.find(close, open);
        if (end == std::string_view::npos) end = s.size();
        std::string text(s.substr(open + 1, end - open - 1));
        // Without an end mark, end is already the size, so the sum must be capped.
        Advance(std::min(s.size(), end + close.size()));
        return text;
    }

    std::string ReadQuoted() {
        std::string out;
        ++i;
        while (i < s.size() && s[i] != '"' && s[i] != '\n') {
            if (s[i] != '\\') {
                out += s[i++];
                continue;
            }
            if (i + 1 >= s.size()) break;
            const char e = s[i + 1];
            i += 2;
            switch (e) {
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case '0':
            case '1':
            case '2':
            case '3':
            case '4':
            case '5':
            case '6':
            case '7': {
                // Up to three octal digits: \101 gives 1, 8, then 65, the letter A.
                int v = e - '0';
                for (int n = 0; n < 2 && i < s.size() && s[i] >= '0' && s[i] <= '7'; ++n)
                    v = v * 8 + (s[i++] - '0');
                out += static_cast<char>(v);
                break;
            }
            case 'x': {
                int v = 0;
                while (i < s.size() && HexValue(s[i]) >= 0)
                    v = v * 16 + HexValue(s[i++]);
                out += static_cast<char>(v);
                break;
            }
            case 'u':
            case 'U': {
                char32_t v = 0;
                for (int n = 0; n < (e == 'u' ? 4 : 8) && i < s.size() && HexValue(s[i]) >= 0; ++n)
                    v = v * 16 + static_cast<char32_t>(HexValue(s[i++]));
                platform::AppendUtf8(out, v);
                break;
            }
            default:
                out += e;
                break; // \" \\ \' \?
            }
        }
        ++i;
        return out;
    }

    std::string_view s;
    const std::string& file;
    size_t i = 0;
    int line = 1;
    std::vector<FoundText> found;
};

// Only string values are tested, not keys. Each level adds a slash and a key or index, so the path
// of a nested value reads like /profiles/0/uIName.
void WalkJson(const nlohmann::json& j, const std::string& path, const std::string& file,
              std::vector<FoundText>& out) {
    if (j.is_object()) {
        for (auto it = j.begin(); it != j.end(); ++it)
            WalkJson(it.value(), path + "/" + it.key(), file, out);
    } else if (j.is_array()) {
        for (size_t k = 0; k < j.size(); ++k)
            WalkJson(j[k], path + "/" + std::to_string(k), file, out);
    } else if (j.is_string()) {
        const std::string& text = j.get_ref<const std::string&>();
        if (HasArabicScript(platform::DecodeUtf8(text))) out.push_back({file + " " + path, text});
    }
}

} // namespace

bool HasArabicScript(std::u32string_view text) {
    // U+FEFF is left out because it is the byte-order mark, not a letter. One matching code point
    // is enough, and an empty text has none.
    return std::any_of(text.begin(), text.end(), [](char32_t c) {
        return (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) || (c >= 0x08A0 && c <= 0x08FF) ||
               (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF && c != 0xFEFF);
    });
}

std::vector<FoundText> ScanCppSource(std::string_view source, const std::string& file) {
    return Lexer(source, file).Run();
}

std::vector<FoundText> ScanCppTree(const std::filesystem::path& folder, const std::filesystem::path& root) {
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
        const auto ext = e.path().extension();
        if (e.is_regular_file() && (ext == ".cpp" || ext == ".h")) files.push_back(e.path());
    }
    // Directory order is unspecified; sorting makes the results, and the first place Distinct
    // keeps, the same on each run.
    std::sort(files.begin(), files.end());
    std::vector<FoundText> out;
    for (const auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        std::stringstream buf;
        buf << in.rdbuf();
        for (FoundText& t : ScanCppSource(buf.str(), std::filesystem::relative(f, root).string()))
            out.push_back(std::move(t));
    }
    return out;
}

std::vector<FoundText> ScanJson(const std::filesystem::path& file, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    // The last argument turns parse exceptions off, so bad or empty input gives a discarded value.
    // error is written only then, so the caller starts with it empty.
    nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
    std::vector<FoundText> out;
    if (j.is_discarded()) {
        error = "cannot parse " + file.string();
        return out;
    }
    WalkJson(j, "", file.filename().string(), out);
    return out;
}

std::vector<FoundText> Distinct(std::vector<FoundText> texts) {
    std::set<std::string> seen;
    std::vector<FoundText> out;
    // The set copies the text before the entry is moved out, and input order is kept.
    for (FoundText& t : texts)
        if (seen.insert(t.raw).second) out.push_back(std::move(t));
    return out;
}
