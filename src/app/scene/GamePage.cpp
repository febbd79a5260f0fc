/*
 * Watches for the back key every frame and, in the same Update, polls Preload until the keyboard
 * is ready. Preload then asks the audio engine once for each clip of the catalogue. The results
 * arrive later through callbacks that write into the catalogue's own records, so those records
 * must outlive the decoding.
 */
#include "app/scene/GamePage.h"

#include "accompaniment/IntroGameMusic.h"
#include "bridges/AdsBridge.h"
#include "engine/Input.h"
#include "engine/Node.h"
#include "engine/Time.h"
#include "screens/MenuManager.h"
#include "screens/Page.h"

#include "instrument/OrgManager.h"
#include "persistence/ValueResources.h"
#include "platform/audio/AudioEngine.h"
#include <algorithm>

namespace navaz {

void GamePage::OnOpendPage() {
    if (IntroGameMusic::instance) IntroGameMusic::instance->End();
}

void GamePage::Update() {
    // ClaimBackKey stands last so that the frame's press is claimed only when this page will act
    // on it.
    if (GetInput().BackKeyDown() && MenuManager::IsCurrentPage(GetNode()) && !MenuManager::IsOpenWindow() &&
        !AdsBridge::IsShowingVideo() && MenuManager::ClaimBackKey(GetTime().frameCount))
        Back();
    Preload();
}

void GamePage::Back() {
    if (OrgManager::instance) OrgManager::instance->Stop();
    const bool menu =
        MenuManager::p && std::any_of(MenuManager::p->pages.begin(), MenuManager::p->pages.end(),
                                      [](Page* p) { return p && p->GetNode().Name() == "MainMenu"; });
    MenuManager::StaticOpenPage(menu ? "MainMenu" : "EnterPage");
}

void GamePage::Preload() {
    OrgManager* m = OrgManager::instance;
    // Returning before the flag is set makes the next frame try again; once set, the requests are
    // never repeated, even for clips that failed.
    if (preloaded || !catalogue || !m || !m->KeyboardReady() || !m->audio) return;
    preloaded = true;
    // After the sound set: the samples share the decoding workers and come first.
    auto preload = [&](ClipAsset& c) {
        if (!c.Authored() || c.clip) return;
        m->audio->LoadClipAsync(m->assetsRoot / c.file, [&c](platform::AudioClipResult r) {
            if (!c.clip) c.clip = r.clip; // a Play that decoded it meanwhile keeps its own
            if (!r) c.error = r.error;
        });
    };
    for (auto& r : catalogue->ritms) {
        preload(r->start);
        preload(r->loop);
    }
    for (auto& a : catalogue->acords)
        preload(a->audioClipLoop);
    for (auto& p : catalogue->pads)
        preload(p->aduioClip);
}

} // namespace navaz
