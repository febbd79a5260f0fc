#pragma once

#include "engine/Component.h"
#include "engine/Routine.h"

#include <filesystem>
#include <memory>

namespace platform {
class AudioEngine;
class AudioVoice;
} // namespace platform

namespace navaz {

class PadData;

// The pad player: one-shot clips on the "Pad" group, no fade; a new pad cuts the last.
class OrgPadSystem : public engine::Component {
  public:
    static OrgPadSystem* instance;

    std::unique_ptr<platform::AudioVoice> audioSource;
    bool end = false;

    platform::AudioEngine* audio = nullptr;
    std::filesystem::path assetsRoot;

    OrgPadSystem();
    ~OrgPadSystem() override;
    void OnCreate() override;
    void OnDestroy() override;

    static void Play(std::shared_ptr<PadData> pad);

  private:
    engine::Routine PadRoutine(std::shared_ptr<PadData> pad);
};

} // namespace navaz
