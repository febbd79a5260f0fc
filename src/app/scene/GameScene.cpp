#include "app/scene/GameScene.h"

#include "accompaniment/IntroGameMusic.h"
#include "app/AppContext.h"
#include "app/AppSettings.h"
#include "app/scene/ClipPreloader.h"
#include "app/scene/GameStarter.h"
#include "app/scene/KeyLabels.h"
#include "app/scene/KeyboardNavigation.h"
#include "app/scene/KeyboardScene.h"
#include "app/scene/LoadingScreenLink.h"
#include "app/scene/PanelScene.h"
#include "base/ServiceRegistry.h"
#include "engine/Camera.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Scrollbar.h"
#include "engine/ui/Widgets.h"
#include "instrument/KeyboardRange.h"
#include "instrument/KeyboardTouchManager.h"
#include "instrument/MidiKeyboard.h"
#include "instrument/OrgManager.h"
#include "persistence/CatalogueLoader.h"
#include "platform/Files.h"
#include "platform/Platform.h"
#include "screens/MenuManager.h"
#include "screens/OrgMenuManager.h"
#include "screens/Palette.h"

#include <memory>

namespace navaz {

namespace {
// Read once for the process: it is authored content, the same for every scene, and the records
// the scene's components hold point into it.
std::unique_ptr<ValueResources> catalogue;

std::filesystem::path AssetsOf(const AppContext& ctx) {
    return ctx.platform.files ? ctx.platform.files->AssetsPath() : platform::DefaultAssetsDir();
}
} // namespace

void BuildCatalogue(AppContext& ctx) {
    if (!catalogue) {
        const std::filesystem::path assets = AssetsOf(ctx);
        auto result = CatalogueLoader::LoadFile(assets / "catalogue.json", assets, KeyboardRange::KeyCount);
        if (!result) {
            // Refused as a whole, naming the entry; what needs the catalogue is not built.
            ctx.world.Log(engine::LogLevel::Error, result.Error().message);
            return;
        }
        catalogue = *std::move(result);
    }
    ctx.services.Publish(ValueResources::instance, *catalogue);
}

void BuildGame(AppContext& ctx) {
    using namespace engine::ui;
    if (!catalogue) {
        ctx.world.Log(engine::LogLevel::Error, "no catalogue: the keyboard is not built");
        return;
    }
    engine::Scene& scene = ctx.scene;
    const std::filesystem::path assets = AssetsOf(ctx);
    KeyboardScene::Services services{ctx.platform.audio.get(), ctx.platform.log.get(), assets,
                                     ctx.settings.devMode};
    OrgManager& manager = KeyboardScene::Build(scene, services, *catalogue, ctx.stage, ctx.camera);
    if (ctx.camera) ctx.camera->clearBackground = false; // the backdrop shows around the case
    ctx.services.Emplace<OrgLoadingLink, LoadingScreenLink>();

    // Intro music: the menu's pieces, decoded in the background.
    engine::Node& musicNode = scene.CreateNode("IntroMusic");
    auto& music = musicNode.AddComponent<IntroGameMusic>();
    music.audio = ctx.platform.audio.get();
    music.devMode = ctx.settings.devMode;
    for (auto& intro : catalogue->intros) {
        ClipAsset& c = intro->loop.Authored() ? intro->loop : intro->start;
        const size_t index = music.musics.size();
        music.musics.push_back(nullptr);
        if (ctx.platform.audio)
            ctx.platform.audio->LoadClipAsync(assets / c.file,
                                              [m = &music, index](platform::AudioClipResult r) {
                                                  if (IntroGameMusic::instance == m)
                                                      m->musics[index] = r.clip;
                                              });
    }

    // After the sound set: the clips of the accompaniment decode in the background, so the
    // first rhythm, chord or pad the player picks starts at once.
    musicNode.AddComponent<ClipPreloader>().catalogue = catalogue.get();

    // The page over the keyboard: transparent, so touches below its controls reach the keys.
    if (ctx.pages) {
        engine::Node& page = CreateUiNode(scene, "Game", ctx.pages);
        RectOf(page).Stretch();
        OrgMenuManager& panel = BuildPlayScreen(ctx, page, manager, *catalogue);
        auto listening = [p = &page] { return p->ActiveInHierarchy() && !MenuManager::IsOpenWindow(); };
        auto* touch = manager.GetNode().GetComponent<KeyboardTouchManager>();
        if (touch) touch->desktopKeysListening = listening;
        if (auto* midi = manager.GetNode().GetComponent<MidiKeyboard>()) {
            midi->listening = listening;
            midi->choiceFromFlag = !ctx.settings.midiIn.empty();
        }

        // The labels lie on the keys, under every control of the page.
        engine::Node& labelLayer = CreateUiNode(scene, "KeyLabels", &page);
        RectOf(labelLayer).Stretch();
        labelLayer.SetAsFirstSibling();
        auto& labels = labelLayer.AddComponent<KeyLabels>();
        labels.manager = &manager;
        labels.touch = touch;
        labels.layer = &labelLayer;

        auto& navigation = page.AddComponent<KeyboardNavigation>();
        navigation.manager = &manager;
        navigation.touch = touch;
        navigation.scrollbar = panel.keyboardScrollbar;
        navigation.listening = listening;
        page.SetActive(false); // the menu opens it
    }
    auto& starter = scene.CreateNode("GameStarter").AddComponent<GameStarter>();
    starter.pages = ctx.pages;
    starter.startPage = ctx.settings.startPage;
}

} // namespace navaz
