#pragma once
// A world with one scene holding a full-screen canvas and an event system, stepped by the
// manual clock; touches go in through the engine's input like the front end's do.

#include <gtest/gtest.h>

#include <functional>

#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Widgets.h"

class UiFixture : public ::testing::Test {
  protected:
    // Builds the scene with `build(canvasNode)` and runs one frame so everything started.
    void Build(std::function<void(engine::Node& canvas)> build) {
        world.RegisterScene("Ui", [build](engine::Scene& scene) {
            engine::ui::CreateEventSystem(scene);
            engine::ui::Canvas& canvas = engine::ui::CreateCanvas(scene, "Canvas");
            build(canvas.GetNode());
        });
        world.LoadScene("Ui");
        world.Step();
    }
    engine::Scene& Scene() { return world.GetScene(); }
    engine::ui::EventSystem& Events() { return *Scene().FindObjectOfType<engine::ui::EventSystem>(); }
    void Frame() { world.Step(); }
    void Down(int finger, engine::Vector2 p) {
        world.GetInput().PointerDown(finger, p);
        Frame();
    }
    void Move(int finger, engine::Vector2 p) {
        world.GetInput().PointerMove(finger, p);
        Frame();
    }
    void Up(int finger, engine::Vector2 p) {
        world.GetInput().PointerUp(finger, p);
        Frame();
    }
    void Tap(engine::Vector2 p, int finger = 1) {
        Down(finger, p);
        Up(finger, p);
        Frame();
    }

    engine::World world;
};
