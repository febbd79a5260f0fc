/*
 * Tests raycasts against box colliders and the enter and exit reports of trigger volumes. Boxes
 * are placed in the fixture's scene, and a ray's result is reduced to the name of the node it
 * hits. Distances are worked out from box faces, which lie half a size from the node's position.
 * Raycasts see changes to nodes and colliders straight away, while trigger reports come only from
 * a Step that runs a fixed step.
 */
#include <gtest/gtest.h>

#include "engine/BoxCollider.h"
#include "engine/ManualClock.h"
#include "engine/Physics.h"
#include "engine/World.h"

namespace {

class Physics : public ::testing::Test {
  protected:
    // Size is the full edge length, so the default box reaches 0.5 from its centre along each
    // axis. The collider is returned so that a test can go on to change it or its node.
    engine::BoxCollider& Box(const char* name, engine::Vector3 at, int layer = 0,
                             engine::Vector3 size = {1, 1, 1}) {
        engine::Node& n = world.GetScene().CreateNode(name);
        n.SetLocalPosition(at);
        n.SetLayer(layer);
        auto& c = n.AddComponent<engine::BoxCollider>();
        c.size = size;
        return c;
    }
    // A miss becomes "-", a name no box here uses, so hits and misses fit in one table of strings.
    std::string Hit(engine::Ray ray, float maxDistance, int mask) {
        engine::RaycastHit hit;
        if (!engine::Physics::Raycast(world.GetScene(), ray, hit, maxDistance, mask)) return "-";
        return hit.node->Name();
    }
    engine::World world;
};

TEST_F(Physics, RaycastFindsTheNearestColliderOnTheMask) {
    // Boxes along +z at 5, 10 and 20 (layers 0, 1, 1); the ray runs from the origin along +z.
    Box("near", {0, 0, 5}, 0);
    Box("mid", {0, 0, 10}, 1);
    Box("far", {0, 0, 20}, 1);
    // Closer than the others but off the line: it spans x 2.5 to 3.5, while the ray stays at x =
    // 0.
    Box("aside", {3, 0, 2}, 0);
    engine::Ray ray({0, 0, 0}, {0, 0, 1});
    // Masks are bit sets, so they combine with | to admit several layers.
    const int l0 = engine::Physics::LayerMask(0), l1 = engine::Physics::LayerMask(1);
    struct Case {
        float maxDistance;
        int mask;
        std::string expected;
    };
    Case cases[] = {
        {100, engine::Physics::AllLayers, "near"},
        {100, l1, "mid"},
        {100, l0 | l1, "near"},
        {9.4f, l1, "-"}, // mid's face is at 9.5
        {9.6f, l1, "mid"},
        {4.4f, engine::Physics::AllLayers, "-"},
        {100, engine::Physics::LayerMask(5), "-"},
    };
    // The limit applies to the face, not the centre: "near" starts at 4.5, so 4.4 falls short.
    // Excluded layers do not block the ray either, which is why mask l1 reaches "mid" through
    // "near".
    for (const Case& c : cases)
        EXPECT_EQ(Hit(ray, c.maxDistance, c.mask), c.expected) << c.maxDistance << " mask " << c.mask;

    engine::RaycastHit hit;
    ASSERT_TRUE(world.GetScene().GetPhysics().Raycast(ray, hit));
    EXPECT_NEAR(hit.distance, 4.5f, 1e-4f);
    EXPECT_NEAR(hit.point.z, 4.5f, 1e-4f);
    // The normal points out of the face that was struck, back towards the ray's start.
    EXPECT_NEAR(hit.normal.z, -1.0f, 1e-4f);
    auto all = world.GetScene().GetPhysics().RaycastAll(ray);
    // The three boxes on the line are reported and "aside" is not; "far" has to come last.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[2].node->Name(), "far");
}

TEST_F(Physics, InactiveDisabledAndInsideDoNotHit) {
    auto& a = Box("a", {0, 0, 5});
    auto& b = Box("b", {0, 0, 8});
    engine::Ray ray({0, 0, 0}, {0, 0, 1});
    a.SetEnabled(false);
    // A mask of -1 has every bit set, so only the collider's state decides here.
    EXPECT_EQ(Hit(ray, 100, -1), "b");
    a.SetEnabled(true);
    a.GetNode().SetActive(false);
    EXPECT_EQ(Hit(ray, 100, -1), "b");
    a.GetNode().SetActive(true);
    EXPECT_EQ(Hit(engine::Ray({0, 0, 5}, {0, 0, 1}), 100, -1), "b")
        << "a ray starting inside a box misses it";
    b.GetNode().Destroy();
    // The node is removed during this step; with a skipped from inside and b gone, nothing is left
    // to hit.
    world.Step();
    EXPECT_EQ(Hit(engine::Ray({0, 0, 5}, {0, 0, 1}), 100, -1), "-");
}

TEST_F(Physics, RotatedAndScaledBoxesAreHitWhereTheyAre) {
    // A thin slab 4 wide along its local x, turned 90 degrees about y: it now spans z.
    auto& slab = Box("slab", {0, 0, 10}, 0, {4, 1, 0.2f});
    // Its length now covers z 8 to 12 and its thickness only x -0.1 to 0.1. The middle ray thus
    // hits at 8, and the one at x = 1.5, within the unturned length, misses.
    slab.GetNode().SetLocalEulerAngles({0, 90, 0});
    EXPECT_EQ(Hit(engine::Ray({0, 0, 0}, {0, 0, 1}), 100, -1), "slab");
    EXPECT_EQ(Hit(engine::Ray({1.5f, 0, 0}, {0, 0, 1}), 100, -1), "-") << "thin across x after the turn";
    engine::RaycastHit hit;
    ASSERT_TRUE(world.GetScene().GetPhysics().Raycast(engine::Ray({0, 0, 0}, {0, 0, 1}), hit));
    EXPECT_NEAR(hit.distance, 8.0f, 1e-3f);

    // Scale of a parent stretches the child's box, and distances stay in world units.
    engine::Node& parent = world.GetScene().CreateNode("parent");
    parent.SetLocalScale({1, 1, 3});
    parent.SetLocalPosition({10, 0, 0});
    engine::Node& child = parent.CreateChild("child");
    child.SetLocalPosition({0, 0, 5}); // world z 15, box spans 13.5..16.5
    child.AddComponent<engine::BoxCollider>();
    ASSERT_TRUE(world.GetScene().GetPhysics().Raycast(engine::Ray({10, 0, 0}, {0, 0, 1}), hit));
    EXPECT_EQ(hit.node, &child);
    // The parent's scale turns local z 5 into 15 and the unit box into one 3 long, so its face is
    // at 15 - 1.5. Measured in the parent's unscaled space the distance would read 4.5.
    EXPECT_NEAR(hit.distance, 13.5f, 1e-3f);
}

// Writes its own node first and the other second, so the lines show that each side was told about
// its partner.
struct TriggerLog : engine::Component {
    std::vector<std::string>* log;
    explicit TriggerLog(std::vector<std::string>& l) : log(&l) {}
    void OnTriggerEnter(engine::BoxCollider& other) override {
        log->push_back(GetNode().Name() + " enter " + other.GetNode().Name());
    }
    void OnTriggerExit(engine::BoxCollider& other) override {
        log->push_back(GetNode().Name() + " exit " + other.GetNode().Name());
    }
};

TEST_F(Physics, TriggerVolumesReportEnterAndExitInTheFixedStep) {
    std::vector<std::string> log;
    // Matches the clock to the fixed step, so each Step runs the overlap check once.
    world.SetClock(std::make_unique<engine::ManualClock>(0.02));
    auto& zone = Box("zone", {0, 0, 0}, 0, {2, 2, 2});
    // One trigger in a pair is enough for both nodes to be told, even though the body is a plain
    // collider.
    zone.isTrigger = true;
    zone.GetNode().AddComponent<TriggerLog>(log);
    auto& body = Box("body", {5, 0, 0});
    body.GetNode().AddComponent<TriggerLog>(log);
    Box("wall", {-5, 0, 0}); // two plain colliders never trigger each other
    world.Step();
    EXPECT_TRUE(log.empty());

    // The zone ends at x = 1 and the body begins at 1.4 - 0.5 = 0.9.
    body.GetNode().SetLocalPosition({1.4f, 0, 0}); // faces overlap by 0.1
    world.Step();
    EXPECT_EQ(log, (std::vector<std::string>{"zone enter body", "body enter zone"}));
    world.Step();
    EXPECT_EQ(log.size(), 2u) << "staying inside reports nothing";

    // Rotated boxes: the body turned 45 degrees at 1.6 reaches the zone with its corner.
    log.clear();
    body.GetNode().SetLocalPosition({1.6f, 0, 0});
    // Unturned at 1.6 the body would begin at 1.1, outside the zone. Overlap is judged only in the
    // step, after both changes, so this passing state raises no exit.
    body.GetNode().SetLocalEulerAngles({0, 0, 45});
    world.Step();
    EXPECT_TRUE(log.empty()) << "corner at 1.6 - 0.707 = 0.89 is inside";
    // Turning back moves the nearest face to 1.1, past the zone's edge at 1, and the pair
    // separates.
    body.GetNode().SetLocalEulerAngles({0, 0, 0});
    world.Step();
    EXPECT_EQ(log, (std::vector<std::string>{"zone exit body", "body exit zone"}));

    // A disabled collider leaves without an exit.
    log.clear();
    body.GetNode().SetLocalPosition({0, 0, 0});
    world.Step();
    // The pair is dropped without a report, so code that counts enters against exits cannot rely
    // on an exit here. The overlap count still returns to 0.
    body.SetEnabled(false);
    world.Step();
    EXPECT_EQ(log, (std::vector<std::string>{"zone enter body", "body enter zone"}));
    EXPECT_EQ(world.GetScene().GetPhysics().OverlapCount(), 0);
}

} // namespace
