/*
 * Covers the node tree: sibling order, lookup by path, reparenting, and the conversions between
 * local and world placement. Small trees are built in a fresh world, changed through one node, and
 * then read back through the parent, a path or the world transform. Expected positions follow from
 * scaling first, then rotating, then translating by the parent. The last test checks the
 * quaternion and Euler conversions that those placements rest on.
 */
#include <gtest/gtest.h>

#include "engine/World.h"

namespace {

// With one-letter names, a letter's place in the joined string equals that child's sibling index.
std::string ChildNames(const engine::Node& n) {
    std::string s;
    for (int i = 0; i < n.ChildCount(); ++i)
        s += n.GetChild(i)->Name();
    return s;
}

void ExpectNear(engine::Vector3 a, engine::Vector3 b, const char* what, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps) << what;
    EXPECT_NEAR(a.y, b.y, eps) << what;
    EXPECT_NEAR(a.z, b.z, eps) << what;
}

TEST(Hierarchy, SiblingOrder) {
    struct Case {
        const char* child;
        int index;
        std::string expected;
    };
    // The index is the final position after the child has been taken out: a leaves "bcd" and
    // enters at 2, giving "bcad". Out-of-range values are clamped, so 99 means last and -5 means
    // first.
    Case cases[] = {
        {"a", 2, "bcad"}, {"d", 0, "dabc"}, {"b", 99, "acdb"}, {"c", -5, "cabd"}, {"a", 0, "abcd"},
    };
    for (const Case& c : cases) {
        engine::World w;
        engine::Node& p = w.GetScene().CreateNode("p");
        for (const char* n : {"a", "b", "c", "d"})
            p.CreateChild(n);
        engine::Node* child = p.Find(c.child);
        child->SetSiblingIndex(c.index);
        EXPECT_EQ(ChildNames(p), c.expected) << c.child << " to " << c.index;
        EXPECT_EQ(child->SiblingIndex(), static_cast<int>(c.expected.find(c.child[0])));
    }
    engine::World w;
    engine::Node& p = w.GetScene().CreateNode("p");
    for (const char* n : {"a", "b", "c"})
        p.CreateChild(n);
    // Traced from "abc": a goes last for "bca", then c goes first for "cba".
    p.Find("a")->SetAsLastSibling();
    p.Find("c")->SetAsFirstSibling();
    EXPECT_EQ(ChildNames(p), "cba");
    EXPECT_EQ(p.GetChild(3), nullptr);
    EXPECT_EQ(p.GetChild(-1), nullptr);
}

TEST(Hierarchy, FindByPath) {
    engine::World w;
    engine::Scene& s = w.GetScene();
    engine::Node& canvas = s.CreateNode("Canvas");
    engine::Node& page = canvas.CreateChild("Page");
    engine::Node& ok = page.CreateChild("OK");
    page.SetActive(false);
    EXPECT_EQ(s.Find("Canvas/Page/OK"), &ok) << "inactive nodes are found";
    EXPECT_EQ(canvas.Find("Page/OK"), &ok);
    // Empty segments from doubled or trailing slashes are ignored, yet a wholly empty path finds
    // nothing.
    EXPECT_EQ(s.Find("Canvas//Page/OK/"), &ok);
    // Each segment is matched against direct children only; OK sits one level deeper, below Page.
    EXPECT_EQ(s.Find("Canvas/OK"), nullptr);
    EXPECT_EQ(s.Find(""), nullptr);
    EXPECT_EQ(ok.Path(), "Canvas/Page/OK");
}

TEST(Hierarchy, ReparentKeepsWorldPlacementAndRefusesCycles) {
    engine::World w;
    engine::Scene& s = w.GetScene();
    engine::Node& a = s.CreateNode("a");
    a.SetLocalPosition({10, 0, 0});
    a.SetLocalEulerAngles({0, 90, 0});
    a.SetLocalScale({2, 2, 2});
    engine::Node& b = a.CreateChild("b");
    b.SetLocalPosition({1, 0, 0});
    engine::Vector3 world = b.Position();
    // The local (1, 0, 0) is scaled to (2, 0, 0), turned 90 degrees about y to (0, 0, -2), then
    // moved by (10, 0, 0).
    ExpectNear(world, {10, 0, -2}, "child of a rotated, scaled parent");

    engine::Node& c = s.CreateNode("c");
    c.SetLocalPosition({-3, 4, 5});
    // Passing true recomputes the local values so that the node does not move in the world. As c
    // is neither turned nor scaled, the new local position is (10, 0, -2) - (-3, 4, 5) = (13, -4,
    // -7).
    ASSERT_TRUE(b.SetParent(&c, true));
    ExpectNear(b.Position(), world, "world position stays");
    ExpectNear(b.LossyScale(), {2, 2, 2}, "world scale stays");
    EXPECT_LT(engine::Quaternion::Angle(b.Rotation(), engine::Quaternion::Euler(0, 90, 0)), 0.01f);

    // Passing false leaves those local numbers alone and lets the world placement change with the
    // new parent.
    ASSERT_TRUE(b.SetParent(&a, false));
    ExpectNear(b.LocalPosition(), {13, -4, -7}, "local kept when asked");

    // A refused move returns false and changes nothing. Accepting a descendant or the node itself
    // would cut a loop off from the root, and the root can have no parent.
    EXPECT_FALSE(a.SetParent(&b)) << "below its own child";
    EXPECT_FALSE(a.SetParent(&a));
    EXPECT_FALSE(s.Root().SetParent(&a));
    EXPECT_EQ(b.Parent(), &a);

    // Moving under an inactive parent deactivates.
    c.SetActive(false);
    b.SetParent(&c);
    EXPECT_FALSE(b.ActiveInHierarchy());
    // A node's own flag is separate from the effective state, which also depends on its ancestors,
    // so b would come back along with c.
    EXPECT_TRUE(b.ActiveSelf());
}

TEST(Hierarchy, WorldLocalRoundTrips) {
    engine::World w;
    engine::Node& a = w.GetScene().CreateNode("a");
    a.SetLocalPosition({1, 2, 3});
    a.SetLocalRotation(engine::Quaternion::Euler(30, 45, 60));
    // The uneven scale above a rotated child skews b's world space, so the inverse has to undo the
    // parent and child steps in reverse order.
    a.SetLocalScale({1, 2, 0.5f});
    engine::Node& b = a.CreateChild("b");
    b.SetLocalPosition({0.5f, -1, 2});
    b.SetLocalEulerAngles({10, 0, 80});

    for (engine::Vector3 p :
         {engine::Vector3{0, 0, 0}, engine::Vector3{1, -2, 3}, engine::Vector3{-7, 0.25f, 9}}) {
        ExpectNear(b.InverseTransformPoint(b.TransformPoint(p)), p, "point");
        ExpectNear(b.InverseTransformDirection(b.TransformDirection(p)), p, "direction");
    }
    engine::Vector3 target{4, 5, 6};
    b.SetPosition(target);
    ExpectNear(b.Position(), target, "SetPosition");
    engine::Quaternion q = engine::Quaternion::Euler(5, 15, 25);
    b.SetRotation(q);
    // Measured as an angle because q and -q describe the same rotation, which comparing components
    // would miss.
    EXPECT_LT(engine::Quaternion::Angle(b.Rotation(), q), 0.01f);
}

TEST(Hierarchy, EulerAnglesRoundTrip) {
    // 270 and 350 must come back as they are, not as -90 and -10. The 89 stays just short of 90
    // degrees about x, where y and z no longer have separate values.
    engine::Vector3 cases[] = {{0, 0, 0}, {30, 0, 0}, {0, 270, 0}, {10, 20, 30}, {350, 45, 120}, {89, 10, 0}};
    for (engine::Vector3 e : cases) {
        engine::Vector3 back = engine::Quaternion::Euler(e).EulerAngles();
        EXPECT_LT(engine::Quaternion::Angle(engine::Quaternion::Euler(back), engine::Quaternion::Euler(e)),
                  0.05f);
        ExpectNear(back, e, "degrees come back as given", 0.05f);
    }
    // Rotating +z by 90 degrees about y points it at +x.
    ExpectNear(engine::Quaternion::Euler(0, 90, 0) * engine::Vector3::Forward(), {1, 0, 0}, "about y");
    ExpectNear(engine::Quaternion::LookRotation({1, 0, 0}) * engine::Vector3::Forward(), {1, 0, 0}, "look");
}

} // namespace
