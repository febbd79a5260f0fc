#include "app/StartupSong.h"

#include "app/AppSettings.h"
#include "base/AtomicFile.h"
#include "formats/StandardMidiFile.h"
#include "instrument/OrgManager.h"
#include "recording/MidiImport.h"
#include "recording/OrgRecordManager.h"

namespace navaz {

base::Result<RecordClip> StartupSong::Read(const AppSettings& settings) {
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
    if (!settings.startMidi.empty() && !settings.startMidiText.empty())
        return base::Error{base::ErrorKind::Invalid, "--midi and --midi-text name two songs; give one"};
    auto r = Read(settings);
    if (!r) return r.Error();
    return {};
}

void StartupSong::Update() {
    OrgManager* org = OrgManager::instance;
    OrgRecordManager* rec = OrgRecordManager::P;
    if (!org || !rec || !org->KeyboardReady()) return;
    rec->SetClip(std::move(clip));
    rec->Play("");
    SetEnabled(false);
}

} // namespace navaz
