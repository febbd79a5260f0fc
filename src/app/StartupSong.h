#pragma once
// The song named on the command line (--midi FILE.mid, --midi-text FILE.json, or a MIDI or song
// file named without a flag): checked before the app starts, played on the lane once the
// keyboard's sounds are loaded. Main thread only.
#include <filesystem>

#include "base/Result.h"
#include "engine/Component.h"
#include "recording/RecordClip.h"

namespace navaz {

struct AppSettings;

class StartupSong : public engine::Component {
  public:
    // The song the settings name, read and imported; nothing named gives an empty clip.
    static base::Result<RecordClip> Read(const AppSettings& settings);
    static base::Result<void> Check(const AppSettings& settings);

    RecordClip clip;
    void Update() override;
};

} // namespace navaz
