/*
 * Builds draw lists from small scenes of coloured boxes and checks the triangles that come out:
 * their depth, order, colour and use of the depth buffer. A test adds boxes, steps the world,
 * calls Build and reads the list back through Vertices. Where several boxes are drawn together,
 * they are told apart by their strongest colour channel. Build can run again into the same list,
 * and the new result replaces the old one.
 */
#include "engine/render/SceneRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "engine/Animator.h"
#include "engine/Camera.h"
#include "engine/MeshRenderer.h"
#include "engine/Node.h"
#include "engine/World.h"

namespace {

using engine::Color;
using engine::Vector3;
using engine::render::DepthMode;
using engine::render::DrawCommandType;

// The vertices of the triangle commands, in command order, with each command's depth mode.
struct Drawn {
    engine::render::DrawVertex vertex;
    DepthMode depth;
};
// Follows the index buffer, so a vertex shared by several triangles appears once per use and each
// triangle gives three entries. Commands of other types are skipped.
std::vector<Drawn> Vertices(const engine::render::DrawList& list) {
    std::vector<Drawn> out;
    for (const auto& cmd : list.Commands())
        if (cmd.type == DrawCommandType::Triangles)
            for (uint32_t i = cmd.firstIndex; i < cmd.firstIndex + cmd.indexCount; ++i)
                out.push_back({list.Vertices()[list.Indices()[i]], cmd.depth});
    return out;
}

// Compares channels rather than exact values, so a box is still recognised when lighting has
// dimmed its colour evenly. Ties fall through to a later channel: white gives 'b'.
char Dominant(Color c) {
    return c.r > c.g && c.r > c.b ? 'r' : c.g > c.b ? 'g' : 'b';
}

class SceneRendererTest : public ::testing::Test {
  protected:
    // The camera stands above and in front of the origin and looks along +z, 35 degrees downwards,
    // so a larger z is farther away and the boxes show their top and front.
    void SetUp() override {
        world.SetScreenSize({1280, 720});
        engine::Node& cam = world.GetScene().CreateNode("Camera");
        cam.SetLocalPosition(eye);
        cam.SetLocalEulerAngles({35, 0, 0});
        camera = &cam.AddComponent<engine::Camera>();
    }
    engine::MeshRenderer& AddBox(const char* name, Vector3 position, Vector3 size, Color color,
                                 engine::Node* parent = nullptr) {
        engine::Node& n = parent ? parent->CreateChild(name) : world.GetScene().CreateNode(name);
        n.SetLocalPosition(position);
        auto& m = n.AddComponent<engine::MeshRenderer>();
        m.size = size;
        m.material.color = color;
        return m;
    }
    // Depth a point of the world takes through the camera, as the draw list must carry it.
    float DepthOf(Vector3 world) const {
        const engine::Vector4 c =
            camera->ProjectionMatrix() * camera->WorldToCameraMatrix() * engine::Vector4(world, 1);
        return c.z / c.w;
    }

    engine::World world;
    engine::Camera* camera = nullptr;
    Vector3 eye{0, 6, -8};
    engine::render::SceneRenderer renderer;
    engine::render::DrawList list;
};

TEST_F(SceneRendererTest, OpaqueBoxesCarryTheirDepthForTheDepthBuffer) {
    // Three boxes one behind another, added out of order: the depth buffer orders them, so
    // each vertex must carry its corner's projected depth and the boxes write depth.
    AddBox("Near", {0, 0, 0}, {1, 1, 1}, Color(0.2f, 0.9f, 0.2f));
    AddBox("Far", {0, 0, 8}, {1, 1, 1}, Color(0.9f, 0.2f, 0.2f));
    AddBox("Middle", {0, 0, 4}, {1, 1, 1}, Color(0.2f, 0.2f, 0.9f));
    world.Step();
    renderer.Build(world.GetScene(), list);
    const auto& commands = list.Commands();
    ASSERT_GE(commands.size(), 3u);
    EXPECT_EQ(commands[0].type, DrawCommandType::PushClip);
    EXPECT_EQ(commands[1].type, DrawCommandType::ClearDepth) << "each camera starts on a clear depth buffer";
    std::map<char, std::pair<float, float>> range; // nearest and farthest depth of each box
    for (const Drawn& d : Vertices(list)) {
        EXPECT_EQ(d.depth, DepthMode::TestAndWrite);
        // emplace inserts only when the colour is new and otherwise returns the existing entry, so
        // the first vertex seeds both ends and later ones widen them.
        auto [it, first] = range.emplace(Dominant(d.vertex.color), std::pair{d.vertex.depth, d.vertex.depth});
        it->second.first = std::min(it->second.first, d.vertex.depth);
        it->second.second = std::max(it->second.second, d.vertex.depth);
    }
    // This has to hold before the lookups below, because operator[] on a missing colour would add
    // a range of zeros.
    ASSERT_EQ(range.size(), 3u);
    // The farthest vertex of one box must be nearer than the nearest vertex of the next, so the
    // ranges may not even touch.
    EXPECT_LT(range['g'].second, range['b'].first);
    EXPECT_LT(range['b'].second, range['r'].first);
    // The near box's top front edge, y = 0.5 and z = -0.5: the camera's own projection.
    EXPECT_NEAR(range['g'].first, DepthOf({0.5f, 0.5f, -0.5f}), 1e-4f);
    EXPECT_GT(range['g'].first, -1.0f);
    EXPECT_LT(range['r'].second, 1.0f);
}

TEST_F(SceneRendererTest, BackFacesCulledAndFacesShadedApart) {
    AddBox("Box", {0, 0, 2}, {2, 2, 2}, Color(1, 1, 1));
    world.Step();
    renderer.Build(world.GetScene(), list);
    // Seen from above and in front: top and front only.
    EXPECT_EQ(renderer.FacesPainted(), 2);
    const std::vector<Drawn> v = Vertices(list);
    // Two faces of two triangles each give 12 vertices, so index 0 opens the first face and index
    // 6 the second.
    ASSERT_EQ(v.size(), 12u);
    EXPECT_NE(v[0].vertex.color, v[6].vertex.color) << "directional light tells the faces apart";
    // Hidden and fully transparent boxes draw nothing.
    world.GetScene().Find("Box")->SetActive(false);
    AddBox("Glass", {0, 0, 2}, {1, 1, 1}, Color(1, 1, 1, 0));
    // The camera is at z = -8 and faces +z, so a box at z = -20 is behind it.
    AddBox("Behind", {0, 0, -20}, {1, 1, 1}, Color(1, 0, 0));
    world.Step();
    renderer.Build(world.GetScene(), list);
    EXPECT_EQ(renderer.FacesPainted(), 0);
}

TEST_F(SceneRendererTest, SeeThroughBoxesFollowTheOpaqueOnesFarToNear) {
    AddBox("NearGlass", {0, 0, 0}, {1, 1, 1}, Color(0.2f, 0.9f, 0.2f, 0.5f));
    AddBox("Solid", {0, 0, 4}, {1, 1, 1}, Color(0.2f, 0.2f, 0.9f));
    AddBox("FarGlass", {0, 0, 8}, {1, 1, 1}, Color(0.9f, 0.2f, 0.2f, 0.5f));
    world.Step();
    renderer.Build(world.GetScene(), list);
    // Only a change of colour adds a letter, so the faces of one box count once and interleaved
    // boxes would give more than three letters. The boxes were added near, solid, far; drawing
    // them in that order would give "gbr".
    std::string order;
    for (const Drawn& d : Vertices(list)) {
        const char c = Dominant(d.vertex.color);
        if (order.empty() || order.back() != c) order += c;
        // Glass tests depth (a solid box in front hides it) but writes none (what is behind shows).
        EXPECT_EQ(d.depth, d.vertex.color.a < 1 ? DepthMode::Test : DepthMode::TestAndWrite) << c;
    }
    EXPECT_EQ(order, "brg");
}

TEST_F(SceneRendererTest, AnAnimatorsPoseMovesAndFadesWhatIsDrawnNotTheTransform) {
    engine::Node& key = world.GetScene().CreateNode("Key");
    // The mesh hangs under the node that later gets the animator, so the pose has to reach it from
    // its parent.
    AddBox("Mesh", {0, 0, 2}, {1, 1, 1}, Color(1, 1, 1), &key);
    world.Step();
    renderer.Build(world.GetScene(), list);
    const std::vector<Drawn> rest = Vertices(list);
    ASSERT_FALSE(rest.empty());

    auto& animator = key.AddComponent<engine::Animator>();
    animator.AddState("Lifted", 0, engine::AnimatorPose{0.5f, {1, 1, 1}, {0, 1, 0}});
    world.Step();
    renderer.Build(world.GetScene(), list);
    const std::vector<Drawn> lifted = Vertices(list);
    // Equal counts are needed before the vertices can be compared index by index.
    ASSERT_EQ(lifted.size(), rest.size());
    for (size_t i = 0; i < rest.size(); ++i) {
        EXPECT_GT(lifted[i].vertex.position.y, rest[i].vertex.position.y + 10)
            << "drawn higher up the screen";
        EXPECT_FLOAT_EQ(lifted[i].vertex.color.a, 0.5f);
        EXPECT_EQ(lifted[i].depth, DepthMode::Test) << "faded by the pose: drawn as see-through";
    }
    EXPECT_EQ(key.Position(), Vector3(0, 0, 0)) << "the transform (and any collider) stays put";

    animator.SetEnabled(false);
    // No step runs in between, so Build itself must notice that the animator is disabled.
    renderer.Build(world.GetScene(), list);
    EXPECT_EQ(Vertices(list)[0].vertex.position, rest[0].vertex.position)
        << "a stopped animator shows no pose";
}

} // namespace
