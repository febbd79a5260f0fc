#include "app/scene/AppScene.h"

#include <string>

#include "app/scene/GameScene.h"
#include "app/scene/OnlineScene.h"
#include "app/scene/ProgressionScene.h"
#include "app/scene/RecorderScene.h"
#include "app/scene/RewardsScene.h"
#include "engine/World.h"

namespace navaz {

const std::vector<NamedBuilder>& AppSceneBuilders() {
    // Order matters: the services come first, so every later builder finds them in the
    // registry; then the layers (the event system must be the first node, so its Update
    // answers "over the UI" before anything asks); pages before windows.
    static const std::vector<NamedBuilder> builders = {
        {"services", BuildServices},       {"layers", BuildLayers},     {"catalogue", BuildCatalogue},
        {"EnterPage", BuildEnterPage},     {"MainMenu", BuildMainMenu}, {"Game", BuildGame},
        {"progression", BuildProgression}, {"rewards", BuildRewards},   {"online", BuildOnline},
        {"Recorder", BuildRecorder},
    };
    return builders;
}

void BuildAppScene(AppContext& context) {
    for (const NamedBuilder& b : AppSceneBuilders()) {
        try {
            b.build(context);
        } catch (const std::exception& e) {
            // One broken area must not take the whole app down with it.
            context.world.Log(engine::LogLevel::Error,
                              std::string("building ") + b.name + " failed: " + e.what());
        }
    }
}

} // namespace navaz
