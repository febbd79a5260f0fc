// The recycled list view's arithmetic: how many views it makes, which row each shows at a scroll
// offset, where it stands, and that a view is bound again only when its row changes.
#include "sharing/UI_AdaptorList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

#include "engine/ManualClock.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Widgets.h"

namespace {

using navaz::UI_AdaptorList;

// Runs the list in a small world of its own and reads back which row each view holds. ListRig
// builds the viewport, content and template; its constructor and ScrollTo step the world, but Bind
// does not, so a test must step or scroll before it looks at the views. An Item's id equals its
// index and a Probe records the ids it is given, which lets the tests compare the row a view
// claims with the row it was bound to, and count the binds.
struct Item : UI_AdaptorList::AdaptorRowItem {
    explicit Item(int id) : id(id) {}
    int id;
};

struct Probe : UI_AdaptorList::UI_AdaptorItem {
    std::vector<int> bound;
    void OnUpdate(UI_AdaptorList::AdaptorRowItem& row) override {
        // The cast holds because Bind hands the list nothing but Item objects.
        bound.push_back(static_cast<Item&>(row).id);
    }
};

// A viewport of `viewport` units over content anchored to its top, with a template row.
struct ListRig {
    engine::World world;
    UI_AdaptorList* list = nullptr;
    std::vector<std::shared_ptr<Item>> rows;

    ListRig(float viewport, float rowHeight) {
        world.SetClock(std::make_unique<engine::ManualClock>(0.025));
        engine::Scene& scene = world.GetScene();
        engine::Node& view = engine::ui::CreateUiNode(scene, "Viewport", nullptr);
        engine::ui::RectOf(view).Place({0.5f, 0.5f}, {600, viewport});
        engine::Node& content = engine::ui::CreateUiNode(scene, "Content", &view);
        auto& c = engine::ui::RectOf(content);
        // Pinned by its top edge, the content moves up as its y grows, so y reads as the distance
        // scrolled.
        c.anchorMin = {0, 1};
        c.anchorMax = {1, 1};
        c.pivot = {0.5f, 1};
        c.sizeDelta = {0, 0};
        list = &view.AddComponent<UI_AdaptorList>();
        // The height is captured by value because the list keeps this function after the
        // constructor's parameter is gone.
        list->samplePrefab = engine::Prefab("Row", [rowHeight](engine::Node& top) {
            auto& r = top.AddComponent<engine::ui::RectTransform>();
            r.anchorMin = {0, 1};
            r.anchorMax = {1, 1};
            r.sizeDelta = {0, rowHeight};
            top.AddComponent<Probe>();
        });
        list->sample = &scene.Instantiate(list->samplePrefab, &content);
        world.Step();
    }

    void Bind(int count) {
        rows.clear();
        for (int i = 0; i < count; ++i)
            rows.push_back(std::make_shared<Item>(i));
        list->BindData(rows);
    }
    void ScrollTo(float y) {
        list->container->anchoredPosition.y = y;
        world.Step();
    }
    Probe& View(int i) const { return static_cast<Probe&>(*list->adaptorList[size_t(i)]); }
    int Views() const { return list->sampleCount; }
    // Totals the binds since the rig was built; nothing resets them, so tests compare with an
    // earlier total.
    int Binds() const {
        int n = 0;
        for (int i = 0; i < Views(); ++i)
            n += int(View(i).bound.size());
        return n;
    }
};

TEST(AdaptorList, MakesEnoughViewsToFillTheViewportPlusTwo) {
    // The count is the viewport over the row height, rounded up, plus two: 1000 / 120 is 8.33, so
    // 9 + 2 = 11, and a row taller than the viewport still gives 1 + 2 = 3.
    struct Case {
        float viewport, row;
        int views;
    } cases[] = {{1000, 120, 11}, {600, 88, 9}, {240, 120, 4}, {1000, 100, 12}, {50, 120, 3}};
    for (const Case& c : cases) {
        ListRig rig(c.viewport, c.row);
        EXPECT_EQ(rig.Views(), c.views) << c.viewport << "/" << c.row;
        EXPECT_FLOAT_EQ(rig.list->sampleHeight, c.row);
        EXPECT_FALSE(rig.list->sample->ActiveSelf()) << "the template stays hidden";
    }
}

TEST(AdaptorList, FewRowsLeaveTheOtherViewsHidden) {
    ListRig rig(1000, 120);
    rig.Bind(3);
    rig.world.Step();
    int shown = 0;
    for (int i = 0; i < rig.Views(); ++i)
        shown += rig.View(i).GetNode().ActiveSelf() ? 1 : 0;
    EXPECT_EQ(shown, 3);
    EXPECT_FLOAT_EQ(engine::ui::RectOf(rig.list->container->GetNode()).sizeDelta.y, 360);
}

TEST(AdaptorList, TheViewThatShowedRowZeroMovesToRowNOnceOneAndAHalfRowsHavePassed) {
    ListRig rig(1000, 120);
    const int n = rig.Views();
    rig.Bind(100);
    rig.world.Step();
    // Rows are dealt out in reverse: of 11 views, view 0 starts on row 10 and view 10 on row 0.
    EXPECT_EQ(rig.View(0).index, n - 1);
    EXPECT_EQ(rig.View(n - 1).index, 0);
    const int before = rig.Binds();
    // 179 units is just short of one and a half rows (180); at 181 row 0 is dropped and its view
    // takes row 11, the single new bind.
    rig.ScrollTo(1.5f * 120 - 1);
    EXPECT_EQ(rig.Binds(), before) << "not yet";
    rig.ScrollTo(1.5f * 120 + 1);
    EXPECT_EQ(rig.Binds(), before + 1);
    EXPECT_EQ(rig.View(n - 1).index, n);
    EXPECT_EQ(rig.View(n - 1).bound.back(), n);
}

// At any offset the views show the N rows from the first one whose middle is less than a row
// above the viewport's top edge, each drawn with its middle r + 1/2 rows below the content's top.
TEST(AdaptorList, EveryOffsetShowsConsecutiveRowsEachInItsPlace) {
    const float h = 88;
    ListRig rig(600, h);
    const int n = rig.Views();
    for (int count : {0, 1, 5, 9, 10, 1000}) {
        rig.Bind(count);
        for (float y : {-50.f, 0.f, 1.f, 43.f, 44.f, 131.9f, 132.1f, 500.f, 7777.f, 87000.f}) {
            rig.ScrollTo(y);
            std::set<int> shown;
            for (int i = 0; i < n; ++i) {
                Probe& v = rig.View(i);
                if (!v.GetNode().ActiveSelf()) continue;
                shown.insert(v.index);
                // With nine views, view 8 takes rows 0, 9, 18 and view 0 takes rows 8, 17, 26.
                EXPECT_EQ((v.index + i + 1) % n, 0)
                    << "view " << i << " shows rows r with r + i + 1 a multiple of N";
                EXPECT_NEAR(v.rect->anchoredPosition.y, -(v.index + 0.5f) * h, 0.01f);
                ASSERT_FALSE(v.bound.empty());
                EXPECT_EQ(v.bound.back(), v.index) << "bound to the row it shows";
            }
            // At 131.9 units, 131.9 / 88 - 1.5 is just below 0, so floor gives -1 and first is 0;
            // at 132.1 first is 1. The max holds the overscroll of -50 at row 0.
            const int first = std::max(0, int(std::floor(y / h - 1.5f)) + 1);
            std::set<int> expected;
            for (int r = first; r < std::min(count, first + n); ++r)
                expected.insert(r);
            EXPECT_EQ(shown, expected) << count << " rows at " << y;
        }
    }
}

TEST(AdaptorList, ScrollingBindsAViewOnlyWhenItsRowChangesAndBindDataRebindsAll) {
    const float h = 100;
    ListRig rig(1000, h);
    const int n = rig.Views();
    rig.Bind(1000);
    rig.world.Step();
    EXPECT_EQ(rig.Binds(), n);
    // Down through the whole list a few units a frame: each row entering is one bind.
    for (float y = 0; y <= 999 * h; y += 37)
        rig.ScrollTo(y);
    rig.ScrollTo(999 * h);
    // The first 12 rows were bound at the start and the other 988 enter one at a time, since a
    // step of 37 cannot skip a row of 100.
    EXPECT_EQ(rig.Binds(), n + (1000 - n));
    for (int i = 0; i < 5; ++i)
        rig.world.Step();
    EXPECT_EQ(rig.Binds(), 1000) << "standing still binds nothing";
    // At the end of the list only rows 998 and 999 were in view; back in the middle all the views
    // are in use, so the rebind below counts n.
    rig.ScrollTo(500 * h);
    const int before = rig.Binds();
    rig.list->BindData(rig.rows);
    // BindData only marks the views; the binding itself waits for the next step.
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(rig.View(i).index, UI_AdaptorList::UI_AdaptorItem::Rebind);
    rig.world.Step();
    EXPECT_EQ(rig.Binds(), before + n) << "the same rows again: every view bound anew";
}

} // namespace
