#pragma once

#include "engine/Component.h"
#include "engine/Material.h"
#include "engine/Routine.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class Animator;
class Camera;
class Node;
namespace ui {
class Button;
}
} // namespace engine

namespace platform {
class AudioEngine;
class Log;
class SoundPool;
} // namespace platform

namespace navaz {

class OrgKey;
class OrgProfile;
class OrgRecorderLink;
class OrgPanelLink;
class OrgLoadingLink;

// The keyboard's controller: key registry, keyboard camera scroll, shake wave, panel switch,
// sound-set loading (the sound pool lives here), rhythm pitch controls and the stop of the
// accompaniment. One per scene, published as `instance` on creation. Main thread only.
class OrgManager : public engine::Component {
  public:
    static OrgManager* instance;
    // Links to later subsystems, from the scene's registry; null until that subsystem is built.
    OrgRecorderLink* Recorder() const;
    OrgPanelLink* Panel() const;
    OrgLoadingLink* Loading() const;

    std::shared_ptr<OrgProfile> currentProfile;
    engine::Animator* pannelAnimator = nullptr;
    engine::Animator* pannel2_Animator = nullptr;
    engine::Animator* playerAnimator = nullptr;
    // The player's note-lane node, whose animator plays "Hide" at a panel switch.
    engine::Node* linesNode = nullptr;
    std::map<int, OrgKey*> dicMidiID_To_OrgKey;
    std::map<int, OrgKey*> id_To_OrgKey;
    std::vector<OrgKey*> keys;
    engine::Material whiteKeyDownMaterial, whiteKeyUpMaterial;
    engine::Material blackKeyDownMaterial, blackKeyUpMaterial;
    engine::Camera* cameraKeyboard = nullptr;
    engine::Node* cameraKeyboardTransform = nullptr;
    engine::Node* startKeyboardPoint = nullptr;
    engine::Node* endKeyboardPoint = nullptr;
    engine::Node* keyboardAlert = nullptr;
    engine::ui::Button* trainingModeButton = nullptr;
    float pitch = 1.f;
    bool devMode = false;
    std::shared_ptr<OrgProfile> defaultProfile;

    // Wired by the scene assembly.
    platform::AudioEngine* audio = nullptr;
    platform::Log* log = nullptr;
    std::filesystem::path assetsRoot;
    std::unique_ptr<platform::SoundPool> soundPool;

    OrgManager();
    ~OrgManager() override;
    void OnCreate() override;
    void Start() override;
    void OnDestroy() override;
    void OnApplicationFocus(bool hasFocus) override;

    // A sound set is loaded and touch is on.
    bool KeyboardReady() const;

    void RegisterOrgKey(OrgKey& key);
    OrgKey* MidiIdToOrgKey(int midiId) const;
    OrgKey* IdToOrgKey(int id) const;

    void SetKeyboardPos(float x);
    float GetCameraScreenWidthSize() const;
    void ShakeKeyborad();
    void ShowOrgPannel();
    void ShowPlayerPannel();
    void Stop();

    void LoadSaz(std::shared_ptr<OrgProfile> orgProfile, bool fromUI);
    engine::Routine IELoadSaz(std::shared_ptr<OrgProfile> orgProfile, bool fromUI);
    std::shared_ptr<OrgProfile> GetMySelectedSaz() const;
    void SetMySelectedSaz(const std::shared_ptr<OrgProfile>& saz);

    void PitchUp();
    void PitchDown();
    void ResetPitch();
    void SetPitch(float pitch, bool owner);
    // The rhythm pitch as the panel's label shows it.
    void UpdatePitchLabel();

  private:
    engine::Routine StartupRoutine();
    engine::Routine ShakeRoutine();
    void PitchChanged();
    void Warn(const std::string& text) const;

    int loadGeneration = 0;
};

} // namespace navaz
