/*
 * Reads the named song into a RecordClip and, once the keyboard is ready, hands it to the recorder
 * to play. Check refuses more than one named song, then does a full Read and drops the clip, so
 * whoever wants to play it has to fill `clip` from a Read of its own. Update waits frame by frame
 * and acts once.
 */
#include "app/StartupSong.h"

#include <algorithm>

#include "app/AppSettings.h"
#include "base/AtomicFile.h"
#include "formats/StandardMidiFile.h"
#include "instrument/OrgManager.h"
#include "recording/MidiImport.h"
#include "recording/OrgRecordManager.h"

namespace navaz {

namespace {

// A song file is no bigger than the service lets an upload be; a MIDI file keeps its own limit.
constexpr size_t MaxSongBytes = 64u << 20;

base::Result<RecordClip> ReadFile(const std::filesystem::path& path) {
    // What kind of file this is shows only after reading, so the larger limit applies here and the
    // MIDI limit is tested below.
    auto bytes = base::AtomicFile::ReadAll(path, std::max(MaxSongBytes, formats::StandardMidiFile::MaxBytes));
    if (!bytes) return base::Error{bytes.Error().kind, path.string() + ": " + bytes.Error().message};
    // The content decides, not the extension; the size test keeps a file under four bytes from
    // being read past its end.
    const bool midi = bytes->size() >= 4 && std::equal(bytes->begin(), bytes->begin() + 4, "MThd");
    if (midi) {
        if (bytes->size() > formats::StandardMidiFile::MaxBytes)
            return base::Error{base::ErrorKind::TooLarge, path.string() + ": too large for a MIDI file"};
        auto clip = MidiImport::FromStandardMidi(*bytes);
        if (!clip) return base::Error{clip.Error().kind, path.string() + ": " + clip.Error().message};
        return clip;
    }
    try {
        return RecordClip::Parse(*bytes);
    } catch (const RecordClip::ParseError& e) {
        return base::Error{base::ErrorKind::Malformed,
                           path.string() + ": neither a MIDI file nor a Navaz song (" + e.what() + ")"};
    }
}

} // namespace

base::Result<RecordClip> StartupSong::Read(const AppSettings& settings) {
    // startFile wins over startMidiText, and that over startMidi.
    if (!settings.startFile.empty()) return ReadFile(settings.startFile);
    const bool text = !settings.startMidiText.empty();
    const std::filesystem::path& path = text ? settings.startMidiText : settings.startMidi;
    if (path.empty()) return RecordClip();
    auto bytes = base::AtomicFile::ReadAll(path, text ? MidiImport::MaxTextBytes
                                                      : formats::StandardMidiFile::MaxBytes);
    if (!bytes) return base::Error{bytes.Error().kind, path.string() + ": " + bytes.Error().message};
    auto clip = text ? MidiImport::FromMidiText(std::string(bytes->begin(), bytes->end()))
                     : MidiImport::FromStandardMidi(*bytes);
    if (!clip) return base::Error{clip.Error().kind, path.string() + ": " + clip.Error().message};
    return clip;
}

base::Result<void> StartupSong::Check(const AppSettings& settings) {
    const int named =
        !settings.startMidi.empty() + !settings.startMidiText.empty() + !settings.startFile.empty();
    if (named > 1) return base::Error{base::ErrorKind::Invalid, "more than one song to open; give one"};
    auto r = Read(settings);
    if (!r) return r.Error();
    return {};
}

void StartupSong::Update() {
    OrgManager* org = OrgManager::instance;
    OrgRecordManager* rec = OrgRecordManager::P;
    if (!org || !rec || !org->KeyboardReady()) return;
    // The clip is moved out and is not there for a second run, so the component disables itself
    // right after.
    rec->SetClip(std::move(clip));
    rec->Play("");
    SetEnabled(false);
}

} // namespace navaz
