/*
 * Checks that a camera's conversions between world, viewport and screen space invert each other
 * and agree with its projection matrix, and that rays cast through a pixel strike what is drawn
 * there. Every parameterised case builds its camera through the fixture's Make, in a world the
 * fixture owns. Test points are given in camera space and carried to world space by the camera's
 * node, so the same points serve each pose and projection. The last test works without the fixture
 * and compares the visible width at a depth with plain trigonometry.
 */
#include <gtest/gtest.h>

#include "engine/BoxCollider.h"
#include "engine/Camera.h"
#include "engine/Physics.h"
#include "engine/World.h"

namespace {

// Compares axis by axis with a non-fatal check, so a failure shows which component is off and the
// remaining axes are still tested.
void ExpectNear(engine::Vector3 a, engine::Vector3 b, const std::string& what, float eps = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, eps) << what;
    EXPECT_NEAR(a.y, b.y, eps) << what;
    EXPECT_NEAR(a.z, b.z, eps) << what;
}

// One camera setup. The rect is in fractions of the screen, not pixels: {0.25, 0.1, 0.5, 0.8} on
// the 1280 x 720 screen starts at pixel (320, 72) and is 640 x 576.
struct CameraCase {
    const char* name;
    bool orthographic;
    engine::Rect rect;
    engine::Vector3 position;
    engine::Vector3 euler;
};

class Cameras : public ::testing::TestWithParam<CameraCase> {
  protected:
    // The returned reference points into the fixture's world and is valid only as long as that
    // world keeps the node. Both the field of view and the orthographic size are set, so a case
    // has a fixed view size whichever projection it picks.
    engine::Camera& Make(const CameraCase& c) {
        world.SetScreenSize({1280, 720});
        engine::Node& n = world.GetScene().CreateNode("cam");
        n.SetLocalPosition(c.position);
        n.SetLocalEulerAngles(c.euler);
        auto& cam = n.AddComponent<engine::Camera>();
        cam.orthographic = c.orthographic;
        cam.rect = c.rect;
        cam.fieldOfView = 50;
        cam.orthographicSize = 4;
        return cam;
    }
    engine::World world;
};

TEST_P(Cameras, WorldScreenWorldRoundTrip) {
    engine::Camera& cam = Make(GetParam());
    // Positive z lies in front of the camera. The depths run from 3.6 to 25 and must stay between
    // the clip planes, or the ndc.z checks below fail.
    engine::Vector3 points[] = {{0, 0, 10}, {1.5f, -2, 7}, {-3, 1, 25}, {0.2f, 0.1f, 3.6f}};
    for (engine::Vector3 local : points) {
        engine::Vector3 world = cam.GetNode().TransformPoint(local);
        engine::Vector3 screen = cam.WorldToScreenPoint(world);
        EXPECT_NEAR(screen.z, local.z, 1e-3f) << "z is the depth in front of the camera";
        ExpectNear(cam.ScreenToWorldPoint(screen), world, "screen round trip");
        ExpectNear(cam.ViewportToWorldPoint(cam.WorldToViewportPoint(world)), world, "viewport round trip");

        // The projection matrix the renderer uses lands on the same pixel.
        engine::Vector3 ndc = (cam.ProjectionMatrix() * cam.WorldToCameraMatrix()).MultiplyPoint(world);
        engine::Rect px = cam.PixelRect();
        // Maps -1..1 onto the camera's own pixel rectangle: ndc.x = 0 in a 1280 wide rectangle
        // starting at 0 gives pixel 640. The tolerance is in pixels here, hence wider than for
        // world units.
        EXPECT_NEAR(px.x + (ndc.x + 1) / 2 * px.width, screen.x, 0.05f);
        EXPECT_NEAR(px.y + (ndc.y + 1) / 2 * px.height, screen.y, 0.05f);
        EXPECT_GT(ndc.z, -1.0f);
        EXPECT_LT(ndc.z, 1.0f);
    }
    // The centre of the viewport is straight ahead.
    engine::Vector3 centre = cam.ViewportToWorldPoint({0.5f, 0.5f, 10});
    ExpectNear(centre, cam.GetNode().Position() + cam.GetNode().Forward() * 10, "centre");
}

TEST_P(Cameras, ScreenPointToRayHitsTheBoxUnderThePoint) {
    engine::Camera& cam = Make(GetParam());
    engine::Node& box = world.GetScene().CreateNode("box");
    box.SetPosition(cam.GetNode().TransformPoint({1, -0.5f, 12}));
    // Turned with the camera, so the box shows it a flat face and covers the same area in every
    // pose.
    box.SetRotation(cam.GetNode().Rotation());
    box.AddComponent<engine::BoxCollider>().size = {0.5f, 0.5f, 0.5f};
    engine::Vector3 screen = cam.WorldToScreenPoint(box.Position());
    engine::RaycastHit hit;
    // Only x and y are passed on; the depth in screen.z plays no part in choosing a ray.
    engine::Ray ray = cam.ScreenPointToRay(engine::Vector2{screen.x, screen.y});
    ASSERT_TRUE(engine::Physics::Raycast(world.GetScene(), ray, hit, 40));
    EXPECT_EQ(hit.node, &box);
    EXPECT_NEAR(cam.WorldToScreenPoint(ray.origin).z, cam.nearClipPlane, 1e-3f)
        << "rays start on the near plane";
    // 30 pixels to the side misses the half-unit box.
    EXPECT_FALSE(engine::Physics::Raycast(
        world.GetScene(), cam.ScreenPointToRay(engine::Vector2{screen.x + 60, screen.y}), hit, 40));
}

// The generator's strings become part of the test names, so each must be unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Kinds, Cameras,
    ::testing::Values(CameraCase{"perspective", false, {0, 0, 1, 1}, {0, 0, 0}, {0, 0, 0}},
                      CameraCase{"perspective_turned", false, {0, 0, 1, 1}, {2, 3, -4}, {20, -35, 5}},
                      CameraCase{
                          "perspective_viewport", false, {0.25f, 0.1f, 0.5f, 0.8f}, {0, 1, 0}, {0, 10, 0}},
                      CameraCase{"orthographic", true, {0, 0, 1, 1}, {1, 0, -2}, {0, 0, 0}},
                      CameraCase{"orthographic_turned", true, {0.5f, 0, 0.5f, 1}, {0, 5, 0}, {90, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Camera, ScreenEdgesAtDepthGiveTheVisibleWidth) {
    engine::World w;
    w.SetScreenSize({1280, 720});
    auto& cam = w.GetScene().CreateNode("cam").AddComponent<engine::Camera>();
    cam.fieldOfView = 60;
    engine::Vector3 left = cam.ScreenToWorldPoint({0, 0, 3.6f});
    engine::Vector3 right = cam.ScreenToWorldPoint({1280, 0, 3.6f});
    // Half the height at depth 3.6 is 3.6 * tan(30°) = 2.078. Doubled and multiplied by the aspect
    // ratio 1.778 it gives a width of about 7.39.
    float expected = 2 * 3.6f * std::tan(30 * engine::Deg2Rad) * (1280.0f / 720.0f);
    EXPECT_NEAR(right.x - left.x, expected, 1e-3f);
    EXPECT_NEAR(left.y, -3.6f * std::tan(30 * engine::Deg2Rad), 1e-3f) << "screen y 0 is the bottom edge";
    EXPECT_EQ(engine::Camera::Main(w.GetScene()), &cam);
    // Main considers enabled cameras only, so switching off the sole camera leaves it nothing to
    // return.
    cam.SetEnabled(false);
    EXPECT_EQ(engine::Camera::Main(w.GetScene()), nullptr);
}

} // namespace
