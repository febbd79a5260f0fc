#pragma once
// The whole app, headless, on the instrument screen at level 2: what the recorder and player
// scenarios start from. Keys are played by fingers on the canvas, as a player plays them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/HeadlessApp.h"
#include "common/KeyTouch.h"
#include "common/TempDir.h"
#include "engine/Camera.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiContext.h"
#include "engine/ui/Widgets.h"
#include "instrument/OrgKey.h"
#include "instrument/OrgManager.h"
#include "persistence/GameManager.h"
#include "recording/OrgRecordManager.h"
#include "recording/RecordClip.h"
#include "screens/MenuManager.h"
#include "screens/ToastItem.h"
#include "screens/TutorialManager.h"

namespace navaz::testing {

class RecorderRig {
  public:
    explicit RecorderRig(const std::filesystem::path& root, bool devMode = true) : root(root) {
        AppSettings s;
        s.dataDir = root / "data";
        s.cacheDir = root / "cache";
        s.headless = true;
        s.devMode = devMode;
        s.startScene = "App";
        app = std::make_unique<HeadlessApp>(s);
    }

    // Until the sound set is loaded and the start-up fade is over; then at level 2.
    bool Start(int level = 2) {
        if (!app->Ready()) return false;
        // A player past the first-run guidance (no welcome rhythm, no hints), on the play screen
        // as the menu's play tile opens it.
        app->Step(2);
        for (const char* step : {"first_Menu", "first_Game_music", "Game_firstTouch", "Game_selectRitm"})
            if (TutorialItem* t = TutorialManager::GetTutorial(step)) t->SetDone(true);
        if (MenuManager::p) MenuManager::p->GoToOffline();
        for (int i = 0; i < 4000; ++i) {
            app->Step();
            if (OrgManager::instance && OrgManager::instance->KeyboardReady() && OrgRecordManager::P) {
                app->Step(90);
                GameManager::level(level);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return false;
    }

    OrgRecordManager& Recorder() { return *OrgRecordManager::P; }
    OrgManager& Org() { return *OrgManager::instance; }
    engine::Scene& Scene() { return app->GetScene(); }
    void Step(long frames = 1) { app->Step(frames); }
    // Frames of 1/40 s for `seconds`.
    void Wait(float seconds) { app->Step(std::lround(seconds * 40)); }
    double Now() { return app->GetWorld().GetTime().time; }

    // Canvas point of a key's playing surface: the front of a white key, the middle of a black.
    engine::Vector2 KeyPoint(int midi) { return KeyTouchPoint(Org(), *Org().MidiIdToOrgKey(midi)); }
    // Keys in view at the start scroll (the lower desktop row starts on C3, key number 7).
    void Down(int midi, int finger = 1) { app->Down(finger, KeyPoint(midi)); }
    void Up(int midi, int finger = 1) { app->Up(finger, KeyPoint(midi)); }
    // A note held for `held` seconds, then `gap` seconds of rest.
    void Note(int midi, float held = 0.2f, float gap = 0.1f, int finger = 1) {
        Down(midi, finger);
        Wait(held);
        Up(midi, finger);
        Wait(gap);
    }

    engine::Node* Find(const std::string& path) { return Scene().Find(path); }
    void Tap(const std::string& path) {
        engine::Node* n = Find(path);
        ASSERT_NE(n, nullptr) << path;
        app->Tap(engine::ui::RectOf(*n).CanvasRect().Center());
    }

    // The texts of the toasts on screen now, as shaped display text.
    std::vector<std::string> Toasts() {
        std::vector<std::string> out;
        std::function<void(engine::Node&)> walk = [&](engine::Node& n) {
            if (!n.ActiveInHierarchy()) return;
            if (auto* t = n.GetComponent<ToastItem>(); t && t->textUi) out.push_back(t->textUi->text);
            for (int i = 0; i < n.ChildCount(); ++i)
                walk(*n.GetChild(i));
        };
        walk(Scene().Root());
        return out;
    }
    bool Toasted(const std::string& raw) {
        const std::string shaped = engine::ui::UiContext::Shape(raw);
        auto t = Toasts();
        return std::find(t.begin(), t.end(), shaped) != t.end();
    }

    std::vector<std::filesystem::path> SongFiles() {
        std::vector<std::filesystem::path> files;
        std::error_code ec;
        for (auto& e : std::filesystem::directory_iterator(root / "data" / "localSongs", ec))
            files.push_back(e.path());
        std::sort(files.begin(), files.end());
        return files;
    }

    std::filesystem::path root;
    std::unique_ptr<HeadlessApp> app;
};

} // namespace navaz::testing
