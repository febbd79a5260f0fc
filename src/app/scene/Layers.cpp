/*
 * Sets up the layers that the rest of the app draws into and hands them out through AppContext: a
 * backdrop canvas behind the scene, the main camera and stage node, and a UI canvas with three
 * full-size slots. Builders such as BuildMainMenu parent their nodes to these pointers, so this
 * has to run before them.
 */
#include "app/scene/AppScene.h"
#include "app/scene/Backdrop.h"
#include "engine/Camera.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Widgets.h"
#include "screens/Palette.h"

namespace navaz {

void BuildLayers(AppContext& ctx) {
    using namespace engine::ui;
    using engine::Node;
    engine::Scene& scene = ctx.scene;
    CreateEventSystem(scene);

    // The keyboard's camera: above and in front of the keys, looking slightly down, so
    // the tilt of a pressed key shows.
    engine::Node& cameraNode = scene.CreateNode("Main Camera");
    cameraNode.SetLocalPosition({0, 6.5f, -9.5f});
    cameraNode.SetLocalEulerAngles({32, 0, 0});
    engine::Camera& camera = cameraNode.AddComponent<engine::Camera>();
    camera.fieldOfView = 40;
    camera.isMain = true;
    camera.backgroundColor = palette::NightLapis;
    ctx.camera = &camera;
    ctx.stage = &scene.CreateNode("Stage");

    Canvas& backdrop = CreateCanvas(scene, "Backdrop", -100);
    backdrop.behindScene = true;
    Node& backdropImage = CreateUiNode(scene, "Pattern", &backdrop.GetNode());
    RectOf(backdropImage).Stretch();
    backdropImage.AddComponent<Backdrop>().focus = {0.5f, 0.75f};
    ctx.backdropCanvas = &backdrop.GetNode();

    Canvas& ui = CreateCanvas(scene, "Canvas", 0);
    ctx.uiCanvas = &ui.GetNode();
    // Creation order is stacking order: Windows lie over Pages, and Overlay lies over both. Each
    // pass stores the new node in its own context pointer.
    for (auto [name, slot] :
         {std::pair{"Pages", &ctx.pages}, {"Windows", &ctx.windows}, {"Overlay", &ctx.overlay}}) {
        Node& n = CreateUiNode(scene, name, ctx.uiCanvas);
        RectOf(n).Stretch();
        *slot = &n;
    }
}

} // namespace navaz
