#pragma once
// A real keyboard on a real engine: the App scene's keyboard assembly in a World with the
// manual clock, the shipped catalogue and samples, the audio engine on the offline device
// (one frame of sound rendered per frame), a save store in a temporary folder. Touches are
// scripted through engine::Input like a front end reports them.

#include "app/scene/KeyboardScene.h"
#include "base/ServiceRegistry.h"
#include "common/KeyTouch.h"
#include "common/TempDir.h"
#include "engine/Camera.h"
#include "engine/ManualClock.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "instrument/KeyboardRange.h"
#include "instrument/OrgKey.h"
#include "instrument/OrgKeyAudio.h"
#include "instrument/OrgLoadingLink.h"
#include "instrument/OrgManager.h"
#include "instrument/OrgRecorderLink.h"
#include "persistence/CatalogueLoader.h"
#include "persistence/SaveKeys.h"
#include "persistence/SaveSystem.h"
#include "platform/Log.h"
#include "platform/audio/AudioEngine.h"
#include "platform/audio/OfflineAudioDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace navaz::testing {

// What the recorder would be told, in order ("down 19 touch", "up 19", "pitch 1.02", "act STOP").
class RecorderTape : public OrgRecorderLink {
  public:
    std::vector<std::string> events;
    void OnKeyDown(int midi, bool fromTouch) override {
        events.push_back("down " + std::to_string(midi) + (fromTouch ? " touch" : " song"));
    }
    void OnUpKey(int midi) override { events.push_back("up " + std::to_string(midi)); }
    void OnSetPitch(float p) override {
        std::ostringstream s;
        s << "pitch " << p;
        events.push_back(s.str());
    }
    void OnSetAct(const std::string& act) override { events.push_back("act " + act); }
    void OnSetTuning(const std::string& text) override { events.push_back("tune " + text); }
};

// Progress the loading screen would show.
class ProgressTape : public OrgLoadingLink {
  public:
    std::vector<float> progress;
    int shown = 0;
    engine::Component* runner = nullptr;
    void Loading(engine::Routine work) override {
        ++shown;
        runner->StartRoutine(std::move(work));
    }
    void SetProgress(float p) override { progress.push_back(p); }
};

class LogTape : public platform::Log {
  public:
    std::vector<std::string> lines;

  protected:
    void WriteLine(platform::LogLevel, std::string_view text) override { lines.emplace_back(text); }
};

class KeyboardRig {
  public:
    static constexpr int FramesPerStep = 1200; // 48 kHz at 40 frames per second

    explicit KeyboardRig(std::string savedSaz = {}) {
        base::ServiceRegistry& services = world.GetScene().Services();
        services.Emplace<SaveSystem::Wiring>().dataFolder = dir.path;
        SaveSystem::Load();
        if (!savedSaz.empty()) SaveSystem::SetString(SaveKeys::selectedSaz, savedSaz);

        auto loaded = CatalogueLoader::LoadFile(std::filesystem::path(NAVAZ_ASSETS_DIR) / "catalogue.json",
                                                NAVAZ_ASSETS_DIR, KeyboardRange::KeyCount);
        if (loaded)
            catalogue = *std::move(loaded);
        else
            ADD_FAILURE() << loaded.Error().message;
        if (catalogue) services.Publish(ValueResources::instance, *catalogue);

        auto device = std::make_unique<platform::OfflineAudioDevice>(256);
        offline = device.get();
        audio = std::make_unique<platform::AudioEngine>(std::move(device), &log);
        audio->Start();
        audio->onEvent = [this](const platform::AudioEvent& e) { events.push_back(e); };
        // As in headless runs: each frame first waits for the samples submitted before it, so the
        // game time a load takes does not depend on how busy the machine is.
        world.AddCompletionDrain([this] {
            audio->Loader().WaitForPending(std::chrono::seconds(10));
            audio->DrainCompletions();
        });
        world.SetScreenSize({1280, 720});

        services.Provide<OrgRecorderLink>(recorder);
        manager =
            &KeyboardScene::Build(world.GetScene(), {audio.get(), &log, NAVAZ_ASSETS_DIR, false}, *catalogue);
        loading.runner = manager;
    }

    ~KeyboardRig() {
        if (::testing::Test::HasFailure())
            for (const auto& line : log.lines)
                std::cerr << "log: " << line << "\n";
    }

    // The loading overlay's link, for tests that show the sound-set loading.
    void ShowLoading() { world.GetScene().Services().Provide<OrgLoadingLink>(loading); }

    // One frame of the app, then the sound of that frame.
    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            world.Step();
            lastMix = offline->Render(FramesPerStep);
        }
    }

    // Steps until the start-up load has finished and touch is on.
    bool WaitReady() {
        return WaitFor([&] { return manager->KeyboardReady(); });
    }

    template <class F> bool WaitFor(F done, int limit = 4000) {
        for (int i = 0; i < limit && !done(); ++i) {
            Step();
            if (!done()) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return done();
    }

    OrgKey& Key(int keyId) { return *manager->IdToOrgKey(keyId); }

    // Where a finger must be to touch this key: the front of a white key, the middle of a black.
    engine::Vector2 ScreenPoint(int keyId) { return KeyTouchPoint(*manager, Key(keyId)); }

    engine::Input& In() { return world.GetInput(); }
    void Down(int finger, int keyId) { In().PointerDown(finger, ScreenPoint(keyId)); }
    void Move(int finger, int keyId) { In().PointerMove(finger, ScreenPoint(keyId)); }
    void Up(int finger, int keyId) { In().PointerUp(finger, ScreenPoint(keyId)); }

    int Count(platform::AudioEventType type) const {
        int n = 0;
        for (const auto& e : events)
            n += e.type == type ? 1 : 0;
        return n;
    }

    float Rms() const {
        double s = 0;
        for (float v : lastMix)
            s += double(v) * v;
        return lastMix.empty() ? 0.f : float(std::sqrt(s / lastMix.size()));
    }

    TempDir dir{"keyboard"};
    LogTape log;
    std::unique_ptr<ValueResources> catalogue;
    platform::OfflineAudioDevice* offline = nullptr;
    std::unique_ptr<platform::AudioEngine> audio;
    // Before the world: the scene's registry hands them out until the scene is gone.
    RecorderTape recorder;
    ProgressTape loading;
    // After the audio engine: the scene's voices and pool go first.
    engine::World world;
    std::vector<platform::AudioEvent> events;
    std::vector<float> lastMix;
    OrgManager* manager = nullptr;

  private:
};

} // namespace navaz::testing
