#pragma once

#include "persistence/ClipAsset.h"
#include "persistence/DataTypeBase.h"
#include "persistence/OrgEffect.h"

#include <memory>
#include <string>
#include <vector>

namespace navaz {

// An instrument sound set: a sample folder, one entry per key (entry i is key id i + 1)
// and the envelope of its voices.
class OrgProfile : public DataTypeBase {
  public:
    struct Key {
        std::string audioFileName;      // authored, without folder and extension
        int _refIndex = -1;             // -1: owns its file; else the entry whose file it shares
        float _customPitch = 1.f;       // playback-rate factor of this key
        int _soundPoolAudioFileId = -1; // set by loading; -1 once unloaded
        std::string _audioFileName;     // resolved by loading

        bool OwnsFile() const { return _refIndex == -1; }
    };

    struct KeyEffect {
        ClipAsset clip;
    };

    std::string forlder;
    std::vector<Key> keys;
    bool hasKeyEffects = false;
    std::vector<KeyEffect> keyEffects;
    std::shared_ptr<OrgEffect> effect = std::make_shared<OrgEffect>();
    bool isLoop = false;
    ClipAsset demoAudioClip;

    const char* ClassName() const override { return "OrgProfile"; }

    // "Sonavir/" + forlder + "/" + name + ".ogg", relative to the packaged assets.
    std::string SamplePath(const std::string& fileName) const;
    int OwningEntryCount() const;
    // Checks the key table: every sharing entry names an owning entry, every owning entry
    // names a file, every rate is positive. Empty when valid, else what is wrong.
    std::string Validate() const;
};

} // namespace navaz
