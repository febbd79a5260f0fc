#include "instrument/OrgManager.h"

#include "accompaniment/OrgAcordSystem.h"
#include "accompaniment/OrgRitmSystem.h"
#include "accompaniment/PitchStep.h"
#include "base/ServiceRegistry.h"
#include "engine/Animator.h"
#include "engine/Camera.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/World.h"
#include "instrument/KeyboardTouchManager.h"
#include "instrument/OrgKey.h"
#include "instrument/OrgLoadingLink.h"
#include "instrument/OrgPanelLink.h"
#include "instrument/OrgRecorderLink.h"
#include "persistence/OrgProfile.h"
#include "persistence/SaveKeys.h"
#include "persistence/SaveSystem.h"
#include "persistence/ValueResources.h"
#include "platform/Log.h"
#include "platform/audio/AudioEngine.h"
#include "platform/audio/SoundPool.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace navaz {

OrgManager* OrgManager::instance = nullptr;

OrgManager::OrgManager() = default;
OrgManager::~OrgManager() = default;

OrgRecorderLink* OrgManager::Recorder() const {
    return Services().Find<OrgRecorderLink>();
}
OrgPanelLink* OrgManager::Panel() const {
    return Services().Find<OrgPanelLink>();
}
OrgLoadingLink* OrgManager::Loading() const {
    return Services().Find<OrgLoadingLink>();
}

void OrgManager::OnCreate() {
    pitch = 1;
    instance = this;
    dicMidiID_To_OrgKey.clear();
}

void OrgManager::OnDestroy() {
    if (soundPool) soundPool->Release();
    if (instance == this) instance = nullptr;
}

void OrgManager::Start() {
    UpdatePitchLabel();
    ShowPlayerPannel();
    StartRoutine(StartupRoutine());
}

engine::Routine OrgManager::StartupRoutine() {
    std::shared_ptr<OrgProfile> saved = GetMySelectedSaz();
    if (!saved && defaultProfile) {
        // A saved key that names no profile (a removed instrument, a damaged store): a player
        // expects an instrument rather than a mute keyboard, so the default one is loaded.
        Warn("saved instrument \"" + SaveSystem::GetString(SaveKeys::selectedSaz, defaultProfile->key) +
             "\" is not in the catalogue; loading \"" + defaultProfile->key + "\"");
        saved = defaultProfile;
    }
    if (saved) co_await IELoadSaz(saved, false);
    // A load started meanwhile (the song player's) ends this one early; the keys wait for its set,
    // so no press reaches the keys or the recorder with no sound set behind it.
    co_await engine::WaitUntil([this] { return currentProfile != nullptr; });
    if (auto* touch = GetNode().GetComponent<KeyboardTouchManager>()) touch->SetEnabled(true);
    if (auto* panel = Panel()) panel->GoToProfiles();
}

void OrgManager::OnApplicationFocus(bool hasFocus) {
    // Focus changes during start-up (the window settling) must not pause the first notes.
    if (GetTime().time <= 15.0 || !soundPool) return;
    if (hasFocus)
        soundPool->ResumeAll();
    else
        soundPool->PauseAll();
}

bool OrgManager::KeyboardReady() const {
    const auto* touch = GetNode().GetComponent<KeyboardTouchManager>();
    return currentProfile && touch && touch->Enabled();
}

void OrgManager::RegisterOrgKey(OrgKey& key) {
    dicMidiID_To_OrgKey[key.midiNumber] = &key;
    keys.push_back(&key);
    id_To_OrgKey[key.keyId] = &key;
}

OrgKey* OrgManager::MidiIdToOrgKey(int midiId) const {
    auto it = dicMidiID_To_OrgKey.find(midiId);
    return it == dicMidiID_To_OrgKey.end() ? nullptr : it->second;
}

OrgKey* OrgManager::IdToOrgKey(int id) const {
    auto it = id_To_OrgKey.find(id);
    return it == id_To_OrgKey.end() ? nullptr : it->second;
}

float OrgManager::GetCameraScreenWidthSize() const {
    if (!cameraKeyboard) return 0.f;
    const engine::Vector3 a = cameraKeyboard->ScreenToWorldPoint({0, 0, 3.6f});
    const engine::Vector3 b =
        cameraKeyboard->ScreenToWorldPoint({cameraKeyboard->PixelRect().width, 0, 3.6f});
    return std::fabs(a.z - b.z);
}

void OrgManager::SetKeyboardPos(float x) {
    if (!cameraKeyboardTransform || !startKeyboardPoint || !endKeyboardPoint) return;
    const float w = GetCameraScreenWidthSize();
    const float start = startKeyboardPoint->Position().z, end = endKeyboardPoint->Position().z;
    engine::Vector3 p = cameraKeyboardTransform->Position();
    p.z = engine::Lerp(start - w / 2, end + w / 2, x);
    cameraKeyboardTransform->SetPosition(p);
}

void OrgManager::ShakeKeyborad() {
    StartRoutine(ShakeRoutine());
}

engine::Routine OrgManager::ShakeRoutine() {
    std::vector<OrgKey*> ordered = keys;
    std::stable_sort(ordered.begin(), ordered.end(), [](OrgKey* a, OrgKey* b) {
        return a->GetNode().Position().z < b->GetNode().Position().z;
    });
    // Keys are due 0.02 s apart on the game clock, so the wave lasts N × 0.02 s also when a
    // frame is longer than that (several keys then start in one frame).
    const double start = GetTime().time;
    for (size_t i = 0; i < ordered.size(); ++i) {
        if (auto* anim = ordered[i]->GetNode().GetComponent<engine::Animator>()) anim->SetTrigger("show");
        const double due = start + 0.02 * static_cast<double>(i + 1);
        if (GetTime().time < due)
            co_await engine::WaitUntil([this, due] { return GetTime().time + 1e-9 >= due; });
    }
}

void OrgManager::ShowOrgPannel() {
    if (linesNode)
        if (auto* a = linesNode->GetComponent<engine::Animator>()) a->Play("Hide");
    if (pannelAnimator) pannelAnimator->SetBool("show", true);
    if (pannel2_Animator) pannel2_Animator->SetBool("show", false);
}

void OrgManager::ShowPlayerPannel() {
    if (linesNode)
        if (auto* a = linesNode->GetComponent<engine::Animator>()) a->Play("Hide");
    if (pannelAnimator) pannelAnimator->SetBool("show", false);
    if (pannel2_Animator) pannel2_Animator->SetBool("show", true);
}

void OrgManager::Stop() {
    if (OrgAcordSystem::instance) OrgAcordSystem::instance->End();
    if (OrgRitmSystem::instance) OrgRitmSystem::instance->End();
    if (auto* panel = Panel()) panel->SetStopButtonInteractable(false);
    if (auto* recorder = Recorder()) recorder->OnSetAct("STOP");
}

void OrgManager::LoadSaz(std::shared_ptr<OrgProfile> orgProfile, bool fromUI) {
    if (!orgProfile || orgProfile == currentProfile) return;
    if (auto* loading = Loading())
        loading->Loading(IELoadSaz(std::move(orgProfile), fromUI));
    else
        StartRoutine(IELoadSaz(std::move(orgProfile), fromUI));
}

engine::Routine OrgManager::IELoadSaz(std::shared_ptr<OrgProfile> orgProfile, bool fromUI) {
    if (!orgProfile || orgProfile == currentProfile) co_return;
    // A newer load supersedes this one: it releases the pool this one was filling.
    const int generation = ++loadGeneration;

    if (currentProfile) {
        // Sharing entries forget their id too: the new pool numbers its files from 1 again,
        // and a key pressed during the load (the song player loads without the overlay)
        // would otherwise play a file of the new set at the old set's rate.
        for (OrgProfile::Key& k : currentProfile->keys) {
            if (k.OwnsFile() && soundPool) soundPool->Unload(k._soundPoolAudioFileId);
            k._soundPoolAudioFileId = -1;
        }
    }
    if (soundPool) soundPool->Release();
    soundPool.reset();
    if (!audio) {
        // Nothing can sound; the keyboard still moves and reports its keys.
        Warn("no audio engine: \"" + orgProfile->key + "\" stays silent");
        currentProfile = orgProfile;
        co_return;
    }
    soundPool = std::make_unique<platform::SoundPool>(*audio, 16, assetsRoot);

    const int progressCount = 1 + orgProfile->OwningEntryCount();
    int progressValue = 1;
    // Shared with the pool's callback, which may outlive this routine's frame.
    struct Awaited {
        int fileId = 0;
        bool reported = false, ok = false;
    };
    auto awaited = std::make_shared<Awaited>();
    soundPool->onLoadComplete = [awaited](int fileId, bool success) {
        if (fileId != awaited->fileId) return;
        awaited->reported = true;
        awaited->ok = success;
    };

    for (size_t i = 0; i < orgProfile->keys.size(); ++i) {
        OrgProfile::Key& k = orgProfile->keys[i];
        if (!k.OwnsFile()) continue;
        k._audioFileName = k.audioFileName;
        const std::string path = orgProfile->SamplePath(k._audioFileName);
        awaited->reported = false;
        awaited->fileId = soundPool->Load(path);
        while (!awaited->reported && generation == loadGeneration)
            co_await engine::NextFrame{};
        if (generation != loadGeneration) co_return;
        ++progressValue;
        if (auto* loading = Loading())
            loading->SetProgress(static_cast<float>(progressValue) / progressCount);
        if (awaited->ok) {
            k._soundPoolAudioFileId = awaited->fileId;
        } else {
            // The key stays silent; the rest of the set still loads.
            k._soundPoolAudioFileId = -1;
            Warn("sample " + path + " did not load: " + soundPool->LoadError(awaited->fileId));
        }
    }
    soundPool->onLoadComplete = nullptr;

    // Per-key effect clips play on audio voices, so they are decoded as clips, after the
    // samples (which the keys need first) and before the set counts as loaded.
    if (orgProfile->hasKeyEffects && audio) {
        for (OrgProfile::KeyEffect& fx : orgProfile->keyEffects) {
            if (fx.clip.clip || !fx.clip.Authored()) continue;
            auto done = std::make_shared<bool>(false);
            ClipAsset* target = &fx.clip;
            // The capture of the profile keeps `target` alive until the decode reports.
            audio->LoadClipAsync(assetsRoot / fx.clip.file,
                                 [done, target, profile = orgProfile](platform::AudioClipResult r) {
                                     target->clip = r.clip;
                                     target->error = r.error;
                                     *done = true;
                                 });
            while (!*done && generation == loadGeneration)
                co_await engine::NextFrame{};
            if (generation != loadGeneration) co_return;
            if (!fx.clip.clip) Warn("key effect " + fx.clip.file + " did not load: " + fx.clip.error);
        }
    }

    for (OrgProfile::Key& k : orgProfile->keys) {
        if (k.OwnsFile()) continue;
        const OrgProfile::Key& owner = orgProfile->keys[k._refIndex];
        k._soundPoolAudioFileId = owner._soundPoolAudioFileId;
        k._audioFileName = owner._audioFileName;
    }
    currentProfile = orgProfile;
    if (fromUI) SetMySelectedSaz(orgProfile);
}

std::shared_ptr<OrgProfile> OrgManager::GetMySelectedSaz() const {
    const std::string selected =
        SaveSystem::GetString(SaveKeys::selectedSaz, defaultProfile ? defaultProfile->key : std::string());
    for (const auto& p : ValueResources::GetProfiles())
        if (p->key == selected) return p;
    return nullptr;
}

void OrgManager::SetMySelectedSaz(const std::shared_ptr<OrgProfile>& saz) {
    if (!saz || !saz->IsUnlock()) return;
    SaveSystem::SetString(SaveKeys::selectedSaz, saz->key);
    SaveSystem::Save();
}

void OrgManager::PitchChanged() {
    if (OrgRitmSystem::instance) {
        OrgRitmSystem& r = *OrgRitmSystem::instance;
        r.pirchShifter = PitchStep::Shifter(r.pitch);
        r.Refresh();
    }
}

void OrgManager::PitchUp() {
    if (OrgRitmSystem* r = OrgRitmSystem::instance; r && r->pitch < 1.49f) {
        r->pitch = PitchStep::Up(r->pitch);
        PitchChanged();
    }
    UpdatePitchLabel();
    if (auto* recorder = Recorder(); recorder && OrgRitmSystem::instance)
        recorder->OnSetPitch(OrgRitmSystem::instance->pitch);
}

void OrgManager::PitchDown() {
    if (OrgRitmSystem* r = OrgRitmSystem::instance; r && r->pitch > 0.51f) {
        r->pitch = PitchStep::Down(r->pitch);
        PitchChanged();
    }
    UpdatePitchLabel();
    if (auto* recorder = Recorder(); recorder && OrgRitmSystem::instance)
        recorder->OnSetPitch(OrgRitmSystem::instance->pitch);
}

void OrgManager::ResetPitch() {
    if (OrgRitmSystem* r = OrgRitmSystem::instance) {
        r->pitch = 1.f;
        PitchChanged();
    }
    UpdatePitchLabel();
    if (auto* recorder = Recorder()) recorder->OnSetPitch(1.f);
}

void OrgManager::SetPitch(float value, bool owner) {
    (void)owner; // who asked does not change what happens
    if (OrgRitmSystem* r = OrgRitmSystem::instance) {
        r->pitch = value;
        PitchChanged();
    }
    pitch = value;
    UpdatePitchLabel();
    if (auto* recorder = Recorder()) recorder->OnSetPitch(value);
}

void OrgManager::UpdatePitchLabel() {
    if (auto* panel = Panel())
        panel->SetPitchText(PitchStep::Label(OrgRitmSystem::instance ? OrgRitmSystem::instance->pitch : 1.f));
}

void OrgManager::Warn(const std::string& text) const {
    if (log)
        log->Warning(text);
    else
        GetWorld().Log(engine::LogLevel::Warning, text);
}

} // namespace navaz
