/*
 * Turns script text into a list of timed platform events and works out the frame in which each is
 * due. Load reads a file and hands its text to Parse, which lets Read take it line by line: Tokens
 * cuts the line up, the time and arguments are checked, and one or two entries are added. The
 * first bad line ends the reading with its number in the error, so a caller gets a whole script or
 * none. What carries over from line to line is the entries so far and each finger's last position.
 */
#include "app/InputScript.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

namespace navaz {
namespace {

using engine::KeyCode;
using platform::PlatformEvent;
using platform::PlatformEventType;

// Cuts a line at spaces, tabs and carriage returns, so files with CRLF line ends read the same. An
// empty result means a blank or comment line when `error` is empty too, and a refused line when it
// is set.
std::vector<std::string> Tokens(std::string_view line, std::string& error) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        // A # opens a comment only where a token would begin: "a #b" is one token and a comment,
        // "a#b" is a single token.
        if (i >= line.size() || line[i] == '#') break;
        std::string token;
        if (line[i] == '"') {
            // Quoted text: \" and \\ escape, \n is a newline.
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c == '\\' && i < line.size()) {
                    // A character after a backslash other than n stands for itself, so \t gives a
                    // plain t. A backslash that ends the line is kept as text, and the missing
                    // quote is then reported.
                    char e = line[i++];
                    token += e == 'n' ? '\n' : e;
                } else {
                    token += c;
                }
            }
            if (!closed) {
                error = "unclosed quote";
                return {};
            }
            // The opening quote stays as the first character, so Read can tell the text "on" from
            // the word on, and an empty text still gives a token that is not empty. No blank is
            // needed after the closing quote.
            out.push_back("\"" + token); // marked as quoted
            continue;
        }
        // Inside a plain word a quote is an ordinary character: x="1 2" becomes the two tokens
        // x="1 and 2".
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
            token += line[i++];
        out.push_back(token);
    }
    return out;
}

// The number must fill the whole string: "1e3" and "-2.5" pass, while "5px", "+5" and an empty
// string fail. from_chars also reads "inf" and "nan", which the last test refuses, so callers can
// rely on plain range comparisons. It ignores the locale: the decimal sign is a point everywhere.
bool ParseNumber(const std::string& s, double& out) {
    const char* b = s.data();
    const char* e = s.data() + s.size();
    auto [p, ec] = std::from_chars(b, e, out);
    return ec == std::errc() && p == e && std::isfinite(out);
}

// Decimal digits with an optional minus; "2.0" fails at the point and a value too large for long
// fails through ec. Negative numbers pass, so callers check the range themselves.
bool ParseWhole(const std::string& s, long& out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

// Upper and lower case are the same here. A single character is tried first and becomes its own
// character code, then come the longer names, then f1 to f12; nothing is returned for an unknown
// name.
std::optional<KeyCode> KeyByName(std::string name) {
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Letters, digits and the punctuation the note rows play, as a US keyboard prints them.
    if (name.size() == 1 && ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= '0' && name[0] <= '9') ||
                             std::string_view(",./;[]=").find(name[0]) != std::string_view::npos))
        return static_cast<KeyCode>(name[0]);
    static const std::map<std::string, KeyCode> names = {{"escape", KeyCode::Escape},
                                                         {"back", KeyCode::Escape},
                                                         {"return", KeyCode::Return},
                                                         {"enter", KeyCode::Return},
                                                         {"backspace", KeyCode::Backspace},
                                                         {"delete", KeyCode::Delete},
                                                         {"space", KeyCode::Space},
                                                         {"tab", KeyCode::Tab},
                                                         {"left", KeyCode::LeftArrow},
                                                         {"right", KeyCode::RightArrow},
                                                         {"up", KeyCode::UpArrow},
                                                         {"down", KeyCode::DownArrow},
                                                         {"home", KeyCode::Home},
                                                         {"end", KeyCode::End},
                                                         {"pageup", KeyCode::PageUp},
                                                         {"pagedown", KeyCode::PageDown},
                                                         {"shift", KeyCode::LeftShift},
                                                         {"ctrl", KeyCode::LeftControl},
                                                         {"alt", KeyCode::LeftAlt},
                                                         {"comma", static_cast<KeyCode>(',')},
                                                         {"period", static_cast<KeyCode>('.')},
                                                         {"slash", static_cast<KeyCode>('/')},
                                                         {"semicolon", static_cast<KeyCode>(';')},
                                                         {"leftbracket", static_cast<KeyCode>('[')},
                                                         {"rightbracket", static_cast<KeyCode>(']')},
                                                         {"equals", static_cast<KeyCode>('=')}};
    if (auto it = names.find(name); it != names.end()) return it->second;
    long f = 0;
    // Relies on the function keys having consecutive codes: "f5" is F1 + 5 - 1, four past F1. "f0"
    // and "f13" fall outside the range and stay unknown.
    if (name.size() >= 2 && name[0] == 'f' && ParseWhole(name.substr(1), f) && f >= 1 && f <= 12)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + f - 1);
    return std::nullopt;
}

} // namespace

// Rounds up to a whole frame and gives at least 1, so time 0 belongs to the first frame. With
// 0.025 s frames, 0.06 is 2.4 frames and lands in frame 3. A frame step of zero or less would make
// the division meaningless and gives frame 1.
long FrameForTime(double t, double frameSeconds) {
    if (frameSeconds <= 0) return 1;
    // A small tolerance: "at 0.05" with 0.025 s frames is frame 2, not 3 by rounding.
    long k = static_cast<long>(std::ceil(t / frameSeconds - 1e-6));
    return std::max(1L, k);
}

// Looks at all entries, since script lines need not be in order of time. An empty script gives 0.
// A tap at 0.06 with 0.025 s frames is pressed in frame 3 and released in frame 4, so the result
// is 4.
long InputScript::LastFrame(double frameSeconds) const {
    long last = 0;
    for (const ScriptEntry& e : entries) {
        // A frame number wins when it is set; the default of -1 marks an entry timed in seconds.
        long f = e.frame >= 0 ? e.frame : FrameForTime(e.time, frameSeconds);
        last = std::max(last, f + e.laterFrames);
    }
    return last;
}

base::Result<InputScript> InputScript::Load(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return base::Error{base::ErrorKind::Io, "cannot read " + file.string()};
    std::string text;
    char buffer[65536];
    // The last chunk is usually short, which makes read() fail although bytes arrived; gcount
    // keeps that chunk from being lost. The following pass gets 0 bytes and ends the loop.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<size_t>(in.gcount()));
        // Checked after each chunk, so a huge file is given up at most one 64 KiB buffer past the
        // limit instead of being read whole into memory.
        if (text.size() > MaxBytes)
            return base::Error{base::ErrorKind::TooLarge, file.string() + " is larger than 4 MiB"};
    }
    return Parse(text);
}

// Checks the size itself because text can also come straight from a caller without passing through
// Load. Whatever Read refuses is reported as Malformed.
base::Result<InputScript> InputScript::Parse(std::string_view text) {
    if (text.size() > MaxBytes) return base::Error{base::ErrorKind::TooLarge, "script is larger than 4 MiB"};
    std::string error;
    auto script = Read(text, error);
    if (!script) return base::Error{base::ErrorKind::Malformed, std::move(error)};
    return *std::move(script);
}

std::optional<InputScript> InputScript::Read(std::string_view text, std::string& error) {
    InputScript script;
    // Positions by finger, already flipped to the engine's origin, so that an "up" without x and y
    // releases the finger where it last was.
    std::map<int, engine::Vector2> lastPosition;
    int lineNumber = 0;
    size_t start = 0;
    // `start` one past the size marks the end, so equality must still run: text that ends in a
    // newline yields one more empty line, which is skipped. Empty text takes the same path and
    // gives an empty script.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        std::string_view line = text.substr(start, end == std::string_view::npos ? text.npos : end - start);
        start = end == std::string_view::npos ? text.size() + 1 : end + 1;
        ++lineNumber;
        // Puts the line number before the message and returns nullopt, so every refusal below can
        // be a single return.
        auto fail = [&](const std::string& what) {
            error = "line " + std::to_string(lineNumber) + ": " + what;
            return std::nullopt;
        };
        std::string tokenError;
        std::vector<std::string> t = Tokens(line, tokenError);
        // Must come before the test for an empty list: Tokens returns an empty list for an
        // unclosed quote as well, and the line would be skipped like a comment.
        if (!tokenError.empty()) return fail(tokenError);
        if (t.empty()) continue;
        // From here on t[0], t[1] and t[2] exist.
        if (t.size() < 3) return fail("expected 'at SECONDS ACTION' or 'frame N ACTION'");

        ScriptEntry entry;
        entry.line = lineNumber;
        if (t[0] == "at") {
            if (!ParseNumber(t[1], entry.time) || entry.time < 0) return fail("bad time '" + t[1] + "'");
            // The same limit as for frame numbers, at 40 frames a second: 10,000,000 / 40 =
            // 250,000 s.
            if (entry.time > MaxFrame / 40.0) return fail("time beyond the run's limit");
        } else if (t[0] == "frame") {
            if (!ParseWhole(t[1], entry.frame) || entry.frame < 1 || entry.frame > MaxFrame)
                return fail("bad frame '" + t[1] + "'");
        } else {
            return fail("a line starts with 'at' or 'frame', not '" + t[0] + "'");
        }

        const std::string& action = t[2];
        // The key's name comes first and is taken as it is ("key = press" is the = key).
        size_t firstArgument = 3;
        std::string keyName;
        if (action == "key" && t.size() > 3) keyName = t[firstArgument++];
        // name=value arguments and plain words after the action, each with its own token.
        struct Argument {
            std::string value, token;
        };
        std::map<std::string, Argument> args;
        std::vector<std::string> words;
        for (size_t i = firstArgument; i < t.size(); ++i) {
            size_t eq = t[i].find('=');
            // Quoted text is kept whole even with an = in it, so "a=b" can be typed. A token that
            // begins with = has no name and counts as a word. "x=" is an argument with an empty
            // value, which fails later as not a number.
            if (t[i][0] != '"' && eq != std::string::npos && eq > 0) {
                const std::string name = t[i].substr(0, eq);
                if (args.count(name)) return fail("'" + t[i] + "' repeats " + name);
                args[name] = {t[i].substr(eq + 1), t[i]};
            } else {
                words.push_back(t[i]);
            }
        }
        // The named arguments each action takes. Actions missing here refuse all name=value
        // arguments, while those listed refuse plain words, so their branches below need not look
        // at `words`. A new action with named arguments needs a row here as well as a branch.
        static const std::map<std::string, std::vector<std::string>, std::less<>> allowed = {
            {"down", {"finger", "x", "y"}}, {"move", {"finger", "x", "y"}},
            {"up", {"finger", "x", "y"}},   {"tap", {"finger", "x", "y"}},
            {"cancel", {"finger"}},         {"scroll", {"x", "y", "dx", "dy"}},
        };
        if (auto a = allowed.find(action); a != allowed.end()) {
            for (const auto& [name, arg] : args)
                if (std::find(a->second.begin(), a->second.end(), name) == a->second.end())
                    return fail(action + " takes no '" + arg.token + "'");
            if (!words.empty()) return fail(action + " takes no '" + words[0] + "'");
        } else if (!args.empty()) {
            return fail(action + " takes no '" + args.begin()->second.token + "'");
        }
        std::string argumentError;
        // An argument that was not given counts as success and leaves `out` at its starting value,
        // so the caller sets the default beforehand. Both bounds are allowed values. On failure
        // the reason is in argumentError.
        auto number = [&](const char* name, double& out, double lo, double hi) -> bool {
            auto it = args.find(name);
            if (it == args.end()) return true;
            if (!ParseNumber(it->second.value, out)) {
                argumentError = "'" + it->second.token + "' is not a number";
                return false;
            }
            if (out < lo || out > hi) {
                std::ostringstream range;
                range << "'" << it->second.token << "' is outside " << lo << ".." << hi;
                argumentError = range.str();
                return false;
            }
            return true;
        };
        double finger = 0, x = 0, y = 0;
        if (!number("finger", finger, 0, 99)) return fail(argumentError);
        // Numbers are read as double, so 1.5 gets this far and is refused here, while "2.0" passes
        // as finger 2. The cast below is then exact.
        if (finger != std::floor(finger))
            return fail("'" + args["finger"].token + "': finger wants a whole number 0..99");
        PlatformEvent ev;
        ev.fingerId = static_cast<int>(finger);
        // Fills ev.position from x and y, or from the finger's last position when both are left
        // out and `required` is false. One without the other is refused in either case. A script y
        // of 200 becomes 720 - 200 = 520, and the flipped point is remembered for the finger.
        auto position = [&](bool required) -> bool {
            bool hasX = args.count("x"), hasY = args.count("y");
            if (!hasX && !hasY && !required) {
                ev.position = lastPosition[ev.fingerId];
                return true;
            }
            if (!hasX || !hasY) {
                argumentError = std::string(hasX ? "y" : "x") + " is wanted as well (x is 0..1280, y 0..720)";
                return false;
            }
            if (!number("x", x, 0, 1280) || !number("y", y, 0, 720)) return false;
            ev.position = {static_cast<float>(x), static_cast<float>(720 - y)};
            lastPosition[ev.fingerId] = ev.position;
            return true;
        };
        // Adds an entry with this line's time or frame and its line number. The event is taken as
        // a copy, so `ev` can be changed and pushed again for the second half of a tap or press.
        auto push = [&](PlatformEvent e, int later = 0) {
            ScriptEntry copy = entry;
            copy.event = std::move(e);
            copy.laterFrames = later;
            script.entries.push_back(std::move(copy));
        };

        if (action == "down" || action == "move" || action == "up" || action == "tap") {
            // Only "up" may leave out its position.
            if (!position(action != "up")) return fail(argumentError);
            ev.type = action == "down"   ? PlatformEventType::PointerDown
                      : action == "move" ? PlatformEventType::PointerMove
                      : action == "up"   ? PlatformEventType::PointerUp
                                         : PlatformEventType::PointerDown;
            push(ev);
            if (action == "tap") {
                ev.type = PlatformEventType::PointerUp;
                // The release is stored as one frame later, not as a new time, because the frame
                // length is not known while reading. "frame 10 tap x=5 y=5" presses in frame 10
                // and releases in frame 11.
                push(ev, 1);
            }
        } else if (action == "scroll") {
            double dy = 0, dx = 0;
            if (!position(true) || !number("dy", dy, -1e6, 1e6) || !number("dx", dx, -1e6, 1e6))
                return fail(argumentError);
            ev.type = PlatformEventType::Scroll;
            // The deltas go through as written; only the position's y is flipped. One left out is
            // 0.
            ev.delta = {static_cast<float>(dx), static_cast<float>(dy)};
            push(ev);
        } else if (action == "cancel") {
            ev.type = PlatformEventType::PointerCancel;
            push(ev);
        } else if (action == "key") {
            if (keyName.empty()) return fail("key wants a name, e.g. 'key a down'");
            auto key = KeyByName(keyName);
            if (!key) return fail("unknown key '" + keyName + "'");
            // The key's name is no longer among the words, so words[0] is down, up or press and a
            // second word is one too many.
            if (words.size() > 1) return fail("key takes no '" + words[1] + "'");
            std::string how = words.empty() ? "press" : words[0];
            ev.key = *key;
            if (how == "down" || how == "up") {
                ev.type = how == "down" ? PlatformEventType::KeyDown : PlatformEventType::KeyUp;
                push(ev);
            } else if (how == "press") {
                ev.type = PlatformEventType::KeyDown;
                push(ev);
                ev.type = PlatformEventType::KeyUp;
                push(ev, 1);
            } else {
                return fail("key wants down, up or press, not '" + how + "'");
            }
        } else if (action == "back") {
            // The same two events as "key back press": Escape down, and up a frame later.
            if (!words.empty()) return fail("back takes no '" + words[0] + "'");
            ev.key = KeyCode::Escape;
            ev.type = PlatformEventType::KeyDown;
            push(ev);
            ev.type = PlatformEventType::KeyUp;
            push(ev, 1);
        } else if (action == "text") {
            // The leading quote left by Tokens proves that the text was quoted, and is cut off
            // below. An empty quoted string is accepted and sends an empty text.
            if (words.size() != 1 || words[0][0] != '"')
                return fail("text wants one quoted string" +
                            (words.empty() ? std::string() : ", not '" + words[0] + "'"));
            ev.type = PlatformEventType::Text;
            ev.text = words[0].substr(1);
            push(ev);
        } else if (action == "focus" || action == "pause") {
            if (words.size() != 1 || (words[0] != "on" && words[0] != "off"))
                return fail(action + " wants on or off" +
                            (words.empty() ? std::string() : ", not '" + words[0] + "'"));
            ev.type = action == "focus" ? PlatformEventType::FocusChanged : PlatformEventType::PauseChanged;
            ev.flag = words[0] == "on";
            push(ev);
        } else if (action == "quit") {
            if (!words.empty()) return fail("quit takes no '" + words[0] + "'");
            ev.type = PlatformEventType::Quit;
            push(ev);
        } else {
            return fail("unknown action '" + action + "'");
        }
    }
    // Entries stand in the order of their lines, with a release right after its press; they are
    // not sorted by frame.
    return script;
}

} // namespace navaz
