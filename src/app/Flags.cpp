/*
 * Turns the environment and the command line into one AppSettings, or into the first error met.
 * ParseFlags lays the environment's values down first and then walks the arguments, so a flag
 * overwrites what the environment gave. Each flag is looked up in the table, which says whether it
 * takes a value and holds the function that checks that value and stores it. FlagsUsage prints the
 * same table, so the help text and the parser work from one list.
 */
#include "app/Flags.h"
#include "app/scene/ProgressionFlags.h"

#include <charconv>
#include <cstdlib>
#include <functional>
#include <sstream>

namespace navaz {
namespace {

// Takes the text only as a whole: "12x" stops from_chars before the end and is refused, as are an
// empty text, a leading space or plus sign, and a number too large for a long. The bounds are
// inclusive. `out` is written only on success, so a caller's default survives a refusal.
bool ParseLong(const std::string& text, long lo, long hi, long& out) {
    long v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < lo || v > hi) return false;
    out = v;
    return true;
}

// One row of the table. `valueName` does two jobs: its presence makes the parser demand a value,
// and its text stands for that value in the help and in the "needs" error.
struct Flag {
    const char* name;
    const char* valueName; // null: takes no value
    const char* help;
    // Returns an error text, empty on success.
    std::function<std::string(AppSettings&, const std::string&)> apply;
};

// Built on the first call and kept for the life of the process, so the pointers ParseFlags takes
// into it stay good. The order of the rows is the order of the help text.
const std::vector<Flag>& Table() {
    static const std::vector<Flag> flags = {
        {"--data-dir", "DIR", "persistent data folder (default $XDG_DATA_HOME/navaz)",
         [](AppSettings& s, const std::string& v) {
             s.dataDir = v;
             return std::string();
         }},
        {"--cache-dir", "DIR", "cache folder (default $XDG_CACHE_HOME/navaz)",
         [](AppSettings& s, const std::string& v) {
             s.cacheDir = v;
             return std::string();
         }},
        {"--dev-mode", nullptr, "developer mode: no first page, development API script",
         [](AppSettings& s, const std::string&) {
             s.devMode = true;
             return std::string();
         }},
        {"--page", "NAME",
         "open a page once the app is up: EnterPage, MainMenu, Game, Online, GamePlayerPage",
         [](AppSettings& s, const std::string& v) {
             for (const char* page : {"EnterPage", "MainMenu", "Game", "Online", "GamePlayerPage"})
                 if (v == page) {
                     s.startPage = v;
                     return std::string();
                 }
             return "--page wants one of EnterPage, MainMenu, Game, Online, GamePlayerPage (not \"" + v +
                    "\")";
         }},
        {"--audio-buffer", "FRAMES", "audio device buffer in frames (32..8192)",
         [](AppSettings& s, const std::string& v) {
             long n = 0;
             if (!ParseLong(v, 32, 8192, n))
                 return std::string("--audio-buffer wants a number of frames, 32 to 8192");
             // The cast cannot lose anything, as the range check has bounded n. Zero, which leaves
             // the choice to the audio engine, is below that range: it is had by leaving the flag
             // out.
             s.audioBufferFrames = static_cast<int>(n);
             return std::string();
         }},
        {"--audio-info", nullptr, "print the audio driver, buffer and measured latency, then exit",
         [](AppSettings& s, const std::string&) {
             s.audioInfo = true;
             return std::string();
         }},
        {"--midi-in", "NAME|any|off",
         "MIDI keyboard to play from: a source whose name contains NAME, the first one found (any, the "
         "default), or none; headless runs use none unless asked",
         [](AppSettings& s, const std::string& v) {
             // An empty name, as in "--midi-in=", is refused because an empty midiIn already means
             // that no choice was made on the command line.
             if (v.empty()) return std::string("--midi-in wants a source name, any or off");
             s.midiIn = v;
             return std::string();
         }},
        {"--midi-api", "alsa|jack", "the MIDI system: the ALSA sequencer (default) or a JACK server",
         [](AppSettings& s, const std::string& v) {
             if (v != "alsa" && v != "jack")
                 return std::string("--midi-api wants alsa or jack, not '" + v + "'");
             s.midiApi = v;
             return std::string();
         }},
        {"--service", "URL", "base address of the online service",
         [](AppSettings& s, const std::string& v) {
             if (v.rfind("http://", 0) != 0 && v.rfind("https://", 0) != 0)
                 return std::string("--service wants an http:// or https:// address");
             s.serviceUrl = v.back() == '/' ? v : v + "/";
             return std::string();
         }},
        {"--api-key", "KEY", "API key of the online service (or NAVAZ_API_KEY)",
         [](AppSettings& s, const std::string& v) {
             s.apiKey = v;
             return std::string();
         }},
        {"--service-timeout", "SECONDS",
         "seconds an API call may take to connect and answer (1..600, default 30)",
         [](AppSettings& s, const std::string& v) {
             long n = 0;
             if (!ParseLong(v, 1, 600, n))
                 return std::string("--service-timeout wants a number of seconds, 1 to 600");
             s.serviceTimeout = double(n);
             return std::string();
         }},
        {"--ads", "on|off|nofill", "the ad network stand-in (default on)", ApplyAdsFlag},
        {"--market", "NAME",
         "store of this build: Cafebazaar, Myket, GooglePlay, AppStore, SibApp, Iranapps, Vas",
         ApplyMarketFlag},
        {"--headless", nullptr, "no window, no sound card: manual clock, scripted input",
         [](AppSettings& s, const std::string&) {
             s.headless = true;
             return std::string();
         }},
        {"--script", "FILE", "headless input script (see docs/headless.md)",
         [](AppSettings& s, const std::string& v) {
             s.script = v;
             return std::string();
         }},
        {"--frames", "N", "headless: frames to run (default: until the script ends)",
         [](AppSettings& s, const std::string& v) {
             // The number goes straight into the settings. Zero is refused, since there it means
             // "until the script ends"; a failed parse leaves that default alone.
             if (!ParseLong(v, 1, 10'000'000, s.frames))
                 return std::string("--frames wants a positive number");
             return std::string();
         }},
        {"--screenshot", "FILE.png", "headless: PNG of the last frame",
         [](AppSettings& s, const std::string& v) {
             // Frame -1 marks the last frame, whose number may not be known until the script is
             // read; HeadlessApp::Run resolves it.
             s.screenshots.push_back({-1, v});
             return std::string();
         }},
        {"--screenshot-at", "FRAME:FILE.png", "headless: PNG after the given frame (repeatable)",
         [](AppSettings& s, const std::string& v) {
             // Split at the first colon: "120:out/a.png" gives frame 120 and the file out/a.png,
             // and later colons belong to the file name. The test for a missing colon must come
             // first, before substr uses its position.
             size_t colon = v.find(':');
             long frame = 0;
             if (colon == std::string::npos || !ParseLong(v.substr(0, colon), 1, 10'000'000, frame) ||
                 colon + 1 == v.size())
                 return std::string("--screenshot-at wants FRAME:FILE.png");
             s.screenshots.push_back({frame, v.substr(colon + 1)});
             return std::string();
         }},
        {"--audio-out", "FILE.wav", "headless: the run's mixed sound as a 16-bit stereo 48 kHz WAV",
         [](AppSettings& s, const std::string& v) {
             s.audioOut = v;
             return std::string();
         }},
        {"--start-scene", "NAME", "first scene (Splash or App)",
         [](AppSettings& s, const std::string& v) {
             if (v != "Splash" && v != "App") return std::string("--start-scene wants Splash or App");
             s.startScene = v;
             return std::string();
         }},
        {"--midi", "FILE.mid", "open a Standard MIDI File (format 0 or 1) and play it on the lane",
         [](AppSettings& s, const std::string& v) {
             s.startMidi = v;
             return std::string();
         }},
        {"--midi-text", "FILE.json", "open a MIDI text (JSON tracks of notes) and play it on the lane",
         [](AppSettings& s, const std::string& v) {
             s.startMidiText = v;
             return std::string();
         }},
        {"--render-song", "IN:OUT", "render a song file to OUT.wav or OUT.ogg and exit (the export)",
         [](AppSettings& s, const std::string& v) {
             // The first colon divides the two, so OUT may hold colons and IN may not: "a:b:c"
             // reads a and writes b:c. Neither side may be empty.
             const size_t colon = v.find(':');
             if (colon == std::string::npos || colon == 0 || colon + 1 == v.size())
                 return std::string("--render-song wants IN:OUT");
             s.renderIn = v.substr(0, colon);
             s.renderOut = v.substr(colon + 1);
             return std::string();
         }},
        {"--render-set", "NAME", "with --render-song: the instrument set to play it with",
         [](AppSettings& s, const std::string& v) {
             s.renderSet = v;
             return std::string();
         }},
        {"--version", nullptr, "print the version and exit",
         [](AppSettings& s, const std::string&) {
             s.version = true;
             return std::string();
         }},
        {"--help", nullptr, "show this text",
         [](AppSettings& s, const std::string&) {
             s.help = true;
             return std::string();
         }},
    };
    return flags;
}

} // namespace

// Stops at the first refusal and returns only its text, so no half-filled settings reach the
// caller. --help and --version merely set their fields: the arguments after them are still
// checked.
base::Result<AppSettings> ParseFlags(const std::vector<std::string>& args) {
    const auto refused = [](std::string why) {
        return base::Error{base::ErrorKind::Invalid, std::move(why)};
    };
    AppSettings s;
    // A variable that is set but empty counts as unset, which keeps the default address and makes
    // back() below valid.
    if (const char* url = std::getenv("NAVAZ_SERVICE_URL"); url && *url) {
        // The script and folder names are appended to the base address as they stand.
        s.serviceUrl = url;
        if (s.serviceUrl.back() != '/') s.serviceUrl += '/';
    }
    if (const char* key = std::getenv("NAVAZ_API_KEY"); key && *key) s.apiKey = key;
    bool flagsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i], value;
        // A file to open: what a file manager's double click passes (Exec=navaz %f).
        if (flagsEnded || arg.empty() || arg[0] != '-') {
            // One file at most. An empty argument lands in this branch too, as arg[0] may not be
            // read for it, and is refused by name below.
            if (!s.startFile.empty())
                return refused("two files to open: " + s.startFile.string() + " and " + arg);
            if (arg.empty()) return refused("an empty file name");
            s.startFile = arg;
            continue;
        }
        if (arg == "--") {
            // From here on an argument is a file even if it starts with a dash, as in "navaz --
            // -song.mid".
            flagsEnded = true;
            continue;
        }
        bool inlineValue = false;
        // Only the first equals sign splits, so "--api-key=a=b" passes "a=b" as the value.
        // `inlineValue` is kept apart from `value` because "--render-set=" gives a value that is
        // empty, which must not make the parser take the next argument.
        if (size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            inlineValue = true;
        }
        const Flag* flag = nullptr;
        for (const Flag& f : Table())
            if (arg == f.name) flag = &f;
        if (!flag) return refused("unknown flag " + arg + " (see --help)");
        if (flag->valueName && !inlineValue) {
            if (i + 1 >= args.size()) return refused(arg + " needs " + flag->valueName);
            // The next argument is the value whatever it looks like, a leading dash included;
            // stepping i keeps it from being read again as a flag or a file.
            value = args[++i];
        } else if (!flag->valueName && inlineValue) {
            return refused(arg + " takes no value");
        }
        // Flags are applied in the order given: repeating one replaces its earlier value, except
        // for the screenshot flags, which add to a list.
        if (std::string e = flag->apply(s, value); !e.empty()) return refused(e);
    }
    return s;
}

std::string FlagsUsage() {
    std::ostringstream out;
    out << "Usage: navaz [FLAG]... [FILE]\n"
           "Plays the Persian keyboard instrument Navaz in a window. FILE, a Standard MIDI File (.mid) or\n"
           "a Navaz song file (.navaz), is played on the note lane once the keyboard is ready.\n"
           "\n"
           "Flags:\n";
    for (const Flag& f : Table()) {
        // Help texts start at column 32 where the left part leaves room: "  --help" has 8
        // characters and gets 24 spaces. A left part of 32 or more, such as the one for
        // --screenshot-at, gets a single space, so the two never run together.
        std::string left = std::string("  ") + f.name + (f.valueName ? std::string(" ") + f.valueName : "");
        out << left << std::string(left.size() < 32 ? 32 - left.size() : 1, ' ') << f.help << '\n';
    }
    return out.str();
}

} // namespace navaz
