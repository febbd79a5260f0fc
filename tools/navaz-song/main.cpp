// navaz-song: inspect, convert and check song files.
//
// Exit codes: 0 done (for check: a valid song), 1 the input is not a valid song or song JSON,
// 2 wrong usage, 3 a file could not be read or written.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "SongJson.h"
#include "app/SongRender.h"
#include "base/AtomicFile.h"
#include "formats/StandardMidiFile.h"
#include "formats/Tuning.h"
#include "recording/MidiImport.h"

namespace {

// 64 * 1048576 = 67108864 bytes, the limit Read hands to ReadAll for the song, JSON and MIDI
// inputs alike.
constexpr size_t maxInputBytes = 64u << 20;
// Unscoped on purpose of use: the values convert to int, so they can be stored in code and
// returned from main directly.
enum Exit { ok = 0, invalid = 1, usage = 2, io = 3 };

constexpr const char* UsageText = "Usage: navaz-song info FILE\n"
                                  "  or:  navaz-song to-json FILE\n"
                                  "  or:  navaz-song from-json FILE.json OUT [--force]\n"
                                  "  or:  navaz-song check FILE\n"
                                  "  or:  navaz-song from-midi IN.mid OUT [--force]\n"
                                  "  or:  navaz-song from-midi-text IN.json OUT [--force]\n"
                                  "  or:  navaz-song to-midi IN OUT.mid [--force]\n"
                                  "  or:  navaz-song render IN OUT.wav|OUT.ogg [--set NAME]\n"
                                  "  or:  navaz-song --help | --version\n";

constexpr const char* CommandsText =
    "Inspects, converts and checks Navaz song files (the recorder's takes, the songs shared online).\n"
    "\n"
    "Commands:\n"
    "  info FILE                   the title, length, note and event counts and the instrument set\n"
    "  to-json FILE                the song as JSON on standard output\n"
    "  from-json FILE.json OUT     a song file from that JSON\n"
    "  check FILE                  whether FILE is a valid song\n"
    "  from-midi IN.mid OUT        a song file from a Standard MIDI File (format 0 or 1)\n"
    "  from-midi-text IN.json OUT  a song file from a MIDI text (JSON tracks of notes)\n"
    "  to-midi IN OUT.mid          a Standard MIDI File from a song\n"
    "  render IN OUT.wav|OUT.ogg   the song played through the keyboard into a sound file\n"
    "\n"
    "Options:\n"
    "  --force                     replace OUT when it exists (otherwise it is kept)\n"
    "  --set NAME                  render with this instrument set instead of the song's own\n"
    "  --help                      show this text\n"
    "  --version                   print the version\n"
    "\n"
    "Exit status: 0 done (for check: a valid song), 1 the input is not a valid song or song JSON,\n"
    "2 wrong usage, 3 a file could not be read or written.\n";

// Writes to standard error, so a wrong call leaves standard output empty for whatever reads it,
// and returns the exit code so that main can end with it in one statement.
int Usage() {
    std::cerr << "navaz-song: wrong usage (navaz-song --help explains the commands)\n" << UsageText;
    return usage;
}

// Like Parse and WriteOut, prints its own message and sets code before returning false, so the
// caller only has to return code. On success code is left alone, and on failure bytes is.
bool Read(const std::string& path, std::vector<uint8_t>& bytes, int& code) {
    auto read = base::AtomicFile::ReadAll(path, maxInputBytes);
    if (!read) {
        std::cerr << "navaz-song: cannot read " << path << ": " << read.Error().message << "\n";
        code = io;
        return false;
    }
    bytes = *std::move(read);
    return true;
}

// Reads and decodes a song, keeping the two failures apart: code becomes 3 when the file cannot be
// read and 1 when its bytes are not a song. Only ParseError is caught here; another exception
// passes through to the caller. When Parse throws, the assignment does not happen and clip keeps
// its former value.
bool Parse(const std::string& path, navaz::RecordClip& clip, int& code) {
    std::vector<uint8_t> bytes;
    if (!Read(path, bytes, code)) return false;
    try {
        clip = navaz::RecordClip::Parse(bytes);
        return true;
    } catch (const navaz::RecordClip::ParseError& e) {
        std::cerr << "navaz-song: " << path << ": " << e.what() << "\n";
        code = invalid;
        return false;
    }
}

bool WriteOut(const std::string& path, const std::vector<uint8_t>& bytes, bool force, int& code) {
    // Without --force, an existing file is reported through ErrorKind::Exists, which gets its own
    // message below naming the option that replaces it.
    const auto replace = force ? base::AtomicReplace::Overwrite : base::AtomicReplace::KeepExisting;
    if (auto written = base::AtomicFile::Write(path, bytes, replace, 0644); !written) {
        const base::Error& e = written.Error();
        std::cerr << "navaz-song: cannot write " << path << ": "
                  << (e.kind == base::ErrorKind::Exists ? "the file exists (use --force to replace it)"
                                                        : e.message)
                  << "\n";
        code = io;
        return false;
    }
    return true;
}

// The tuning at the song's start and at every change, by its "TUNE" events: the name and the
// pitch classes that differ from equal temperament.
void PrintTunings(const navaz::RecordClip& clip) {
    // Indexed by pitch class, with C at 0, so the table must have at least Tuning::PitchClasses
    // entries.
    static const char* const names[] = {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "G#", "A", "Bb", "B"};
    int count = 0;
    for (const navaz::RecordClip::Event& e : clip.events) {
        if (navaz::RecordClip::TextOf(e.name) != "TUNE") continue;
        // Counted before the value is parsed, so a song whose only "TUNE" event cannot be used
        // still does not get the closing line that says it has none.
        ++count;
        char at[32];
        // Three significant digits, so 12.345 is shown as 12.3.
        std::snprintf(at, sizeof at, "%.3g", static_cast<double>(e.time));
        std::cout << "tuning at " << at << " s: ";
        auto t = navaz::ParseTuning(navaz::RecordClip::TextOf(e.value));
        // A tuning that cannot be parsed is reported with its reason and skipped; the later ones
        // are still listed and the exit code does not change.
        if (!t) {
            std::cout << "not used (" << t.Error().message << ")\n";
            continue;
        }
        std::cout << (t->name.empty() ? "(unnamed)" : t->name) << ":";
        if (t->IsEqualTemperament()) std::cout << " equal temperament";
        // Pitch classes at 0 cents are left out, so a tuning that changes only E and B lists just
        // those two.
        for (int pc = 0; pc < navaz::Tuning::PitchClasses; ++pc)
            if (t->cents[pc] != 0) std::cout << " " << names[pc] << " " << navaz::CentsText(t->cents[pc]);
        std::cout << "\n";
    }
    if (count == 0) std::cout << "tuning: equal temperament (no \"TUNE\" event)\n";
}

} // namespace

int main(int argc, char** argv) {
    // Skips the program name, so args[0] is the command and the files start at args[1].
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Must come before args[0] is bound to a reference below.
    if (args.empty()) return Usage();
    const std::string& command = args[0];
    // Accepted only as the sole argument; with anything after it the call falls through to Usage.
    // The text asked for goes to standard output and the exit code is 0, unlike after a wrong
    // call.
    if (args.size() == 1 && (command == "--help" || command == "-h")) {
        std::cout << UsageText << '\n' << CommandsText;
        return ok;
    }
    if (args.size() == 1 && command == "--version") {
        std::cout << "navaz-song " << NAVAZ_VERSION << '\n';
        return ok;
    }
    // Filled by the helpers when they return false; it stays ok until then.
    int code = ok;
    navaz::RecordClip clip;
    // The argument count is part of each command's condition, so a known command with too few or
    // too many arguments matches no branch and ends in Usage.
    if ((command == "info" || command == "to-json" || command == "check") && args.size() == 2) {
        if (!Parse(args[1], clip, code)) return code;
        if (command == "info") {
            const std::string instrument = navaz::SongJson::Instrument(clip);
            const std::string_view title = navaz::RecordClip::TextOf(clip.name);
            // The length goes through ToJson to get the same short number as to-json prints, such
            // as 0.1 for 0.1f. A length that is not finite is dumped as a JSON string, so it
            // appears in quotes.
            std::cout << "title: " << (title.empty() ? "(untitled)" : title) << "\n"
                      << "length: " << navaz::SongJson::ToJson(clip)["clipLength"].dump() << " s\n"
                      << "notes: " << clip.notes.size() << "\n"
                      << "events: " << clip.events.size() << "\n"
                      << "instrument: " << (instrument.empty() ? "(none)" : instrument) << "\n";
            PrintTunings(clip);
        } else if (command == "to-json") {
            std::cout << navaz::SongJson::ToJson(clip).dump(2) << "\n";
        } else {
            // This is the check command. Parse has already succeeded, and that is the whole test;
            // a failure returned its code above.
            std::cout << args[1] << ": a valid song\n";
        }
        return ok;
    }
    if (command == "from-json" && (args.size() == 3 || (args.size() == 4 && args[3] == "--force"))) {
        std::vector<uint8_t> bytes;
        if (!Read(args[1], bytes, code)) return code;
        // The last argument turns exceptions off: bad syntax yields a discarded value, which is
        // tested next, instead of a throw. The null before it means no parser callback.
        const nlohmann::json json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
        if (json.is_discarded()) {
            std::cerr << "navaz-song: " << args[1] << ": not valid JSON\n";
            return invalid;
        }
        // Valid JSON can still have the wrong shape for a song. The message then names the field,
        // for example "notes[3].midi: expected an integer".
        auto built = navaz::SongJson::FromJson(json);
        if (!built) {
            std::cerr << "navaz-song: " << args[1] << ": " << built.Error().message << "\n";
            return invalid;
        }
        // Four arguments can get here only when the last is --force, so the count alone decides.
        const auto replace =
            args.size() == 4 ? base::AtomicReplace::Overwrite : base::AtomicReplace::KeepExisting;
        const std::vector<uint8_t> out = built->GetBytes();
        if (auto written = base::AtomicFile::Write(args[2], out, replace, 0644); !written) {
            const base::Error& e = written.Error();
            std::cerr << "navaz-song: cannot write " << args[2] << ": "
                      << (e.kind == base::ErrorKind::Exists ? "the file exists (use --force to replace it)"
                                                            : e.message)
                      << "\n";
            return io;
        }
        return ok;
    }
    // Shared by the conversions below. With four arguments and another last word it is false, and
    // as the count is not 3 either, those commands fall through to Usage.
    const bool force = args.size() == 4 && args[3] == "--force";
    if ((command == "from-midi" || command == "from-midi-text") && (args.size() == 3 || force)) {
        std::vector<uint8_t> bytes;
        if (!Read(args[1], bytes, code)) return code;
        // Both importers give the same result type, so the error handling and writing below serve
        // either one. The text importer takes a string, hence the copy of the bytes.
        auto built = command == "from-midi"
                         ? navaz::MidiImport::FromStandardMidi(bytes)
                         : navaz::MidiImport::FromMidiText(std::string(bytes.begin(), bytes.end()));
        if (!built) {
            std::cerr << "navaz-song: " << args[1] << ": " << built.Error().message << "\n";
            return invalid;
        }
        // The summary is printed only after the write succeeded, so its presence means that OUT
        // was written.
        if (!WriteOut(args[2], built->GetBytes(), force, code)) return code;
        std::cout << args[2] << ": " << built->notes.size() << " notes, " << built->clipLength << " s\n";
        return ok;
    }
    if (command == "to-midi" && (args.size() == 3 || force)) {
        // Code tells a bad input from a failed write: Parse sets 1 or 3, and WriteOut sets 3.
        if (!Parse(args[1], clip, code)) return code;
        if (!WriteOut(args[2], navaz::MidiImport::ToStandardMidi(clip), force, code)) return code;
        return ok;
    }
    // Takes no --force: four arguments never match, so adding it ends in Usage. Without --set an
    // empty name is passed, and the value SongRender::Main returns becomes the exit code.
    if (command == "render" && (args.size() == 3 || (args.size() == 5 && args[3] == "--set"))) {
        return navaz::SongRender::Main(args[1], args[2], args.size() == 5 ? args[4] : std::string());
    }
    // Reached by an unknown command and by a known one whose arguments fit no branch above.
    return Usage();
}
