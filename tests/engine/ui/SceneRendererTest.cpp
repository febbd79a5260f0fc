#include "engine/render/SceneRenderer.h"

#include <gtest/gtest.h>

#include "engine/Camera.h"
#include "engine/MeshRenderer.h"
#include "engine/Node.h"
#include "engine/World.h"

namespace {

using engine::Color;
using engine::Vector3;

// Colours of the opaque quads in painting order: one entry per face (the faces' soft
// rims are half transparent and left out).
std::vector<Color> FaceColors(const engine::render::DrawList& list) {
    std::vector<Color> out;
    const auto& idx = list.Indices();
    for (const auto& cmd : list.Commands()) {
        if (cmd.type != engine::render::DrawCommandType::Triangles) continue;
        for (uint32_t i = cmd.firstIndex; i < cmd.firstIndex + cmd.indexCount; i += 6) {
            Color c = list.Vertices()[idx[i]].color;
            if (c.a == 1) out.push_back(c);
        }
    }
    return out;
}

bool IsDark(Color c) {
    return c.r < 0.3f;
}

class SceneRendererTest : public ::testing::Test {
  protected:
    void SetUp() override {
        world.SetScreenSize({1280, 720});
        engine::Node& cam = world.GetScene().CreateNode("Camera");
        cam.SetLocalPosition(eye);
        cam.SetLocalEulerAngles({35, 0, 0});
        cam.AddComponent<engine::Camera>();
    }
    engine::MeshRenderer& AddBox(const char* name, Vector3 position, Vector3 size, Color color) {
        engine::Node& n = world.GetScene().CreateNode(name);
        n.SetLocalPosition(position);
        auto& m = n.AddComponent<engine::MeshRenderer>();
        m.size = size;
        m.material.color = color;
        return m;
    }

    engine::World world;
    Vector3 eye{0, 6, -8};
    engine::render::SceneRenderer renderer;
    engine::render::DrawList list;
};

TEST_F(SceneRendererTest, BlackKeyOnAWhiteKeyIsPaintedAfterIt) {
    // A long white key and a short, raised black key over its far end, sunk a little into
    // it: the black key's centre is farther from the camera, yet it lies on top.
    AddBox("White", {0, 0, 0}, {1, 0.4f, 6}, Color(0.95f, 0.95f, 0.9f));
    AddBox("Black", {0, 0.43f, 1.8f}, {0.6f, 0.5f, 2.4f}, Color(0.1f, 0.1f, 0.1f));
    renderer.Build(world.GetScene(), list);
    std::vector<Color> faces = FaceColors(list);
    ASSERT_FALSE(faces.empty());
    auto firstDark = std::find_if(faces.begin(), faces.end(), IsDark);
    ASSERT_NE(firstDark, faces.end());
    EXPECT_TRUE(std::all_of(firstDark, faces.end(), IsDark)) << "no white face after the black key";
    // A convex box shows at most three faces.
    EXPECT_LE(renderer.FacesPainted(), 6);
}

TEST_F(SceneRendererTest, BackFacesCulledAndFacesShadedApart) {
    AddBox("Box", {0, 0, 2}, {2, 2, 2}, Color(1, 1, 1));
    renderer.Build(world.GetScene(), list);
    // Seen from above and in front: top and front only.
    EXPECT_EQ(renderer.FacesPainted(), 2);
    std::vector<Color> faces = FaceColors(list);
    ASSERT_EQ(faces.size(), 2u);
    EXPECT_NE(faces[0], faces[1]) << "directional light tells the faces apart";
    // Hidden and transparent boxes draw nothing.
    list.Clear();
    world.GetScene().Find("Box")->SetActive(false);
    AddBox("Glass", {0, 0, 2}, {1, 1, 1}, Color(1, 1, 1, 0));
    AddBox("Behind", {0, 0, -20}, {1, 1, 1}, Color(1, 0, 0));
    renderer.Build(world.GetScene(), list);
    EXPECT_EQ(renderer.FacesPainted(), 0);
}

TEST_F(SceneRendererTest, FarBoxesFirstInARow) {
    // Three boxes one behind another along the view: painted far to near.
    AddBox("Near", {0, 0, 0}, {1, 1, 1}, Color(0.2f, 0.9f, 0.2f));
    AddBox("Far", {0, 0, 8}, {1, 1, 1}, Color(0.9f, 0.2f, 0.2f));
    AddBox("Middle", {0, 0, 4}, {1, 1, 1}, Color(0.2f, 0.2f, 0.9f));
    renderer.Build(world.GetScene(), list);
    std::vector<Color> faces = FaceColors(list);
    ASSERT_EQ(faces.size(), 6u);
    auto dominant = [](Color c) { return c.r > c.g && c.r > c.b ? 'r' : c.g > c.b ? 'g' : 'b'; };
    std::string order;
    for (size_t i = 0; i < faces.size(); i += 2)
        order += dominant(faces[i]);
    EXPECT_EQ(order, "rbg");
}

} // namespace
