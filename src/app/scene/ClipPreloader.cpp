#include "app/scene/ClipPreloader.h"

#include "instrument/OrgManager.h"
#include "persistence/ValueResources.h"
#include "platform/audio/AudioEngine.h"

namespace navaz {

void ClipPreloader::Update() {
    OrgManager* m = OrgManager::instance;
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
