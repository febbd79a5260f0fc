/*
 * Fixes the order in which components are created, enabled, stepped and destroyed, and how that
 * order holds when the tree or scene changes in the middle of a frame. Most tests attach
 * recorders, call Step to run one frame, and compare the shared journal with the exact hooks
 * expected. Activation changes call their hooks immediately, whereas destruction and scene loads
 * wait for a point inside Step. The later tests cover failing hooks, application events, step
 * lists, messages and lookup by type.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "Journal.h"
#include "engine/ManualClock.h"
#include "engine/Prefab.h"
#include "engine/World.h"

using enginetest::Journal;
using enginetest::Recorder;

namespace {

class LifeCycle : public ::testing::Test {
  protected:
    LifeCycle() {
        // Each Step advances 0.025 s, enough for one fixed step of 0.02 s with 0.005 s left over.
        // Those remainders add up, so a test that runs many frames needs a different clock.
        world.SetClock(std::make_unique<engine::ManualClock>(0.025));
        // The text arrives as a view, so it is copied into a string that remains valid after the
        // call.
        world.SetLog([this](engine::LogLevel, std::string_view text) { logged.emplace_back(text); });
    }
    // Declared before the world, which still writes to them while it shuts down.
    Journal journal;
    std::vector<std::string> logged;
    engine::World world;
    engine::Scene& scene() { return world.GetScene(); }
};

TEST_F(LifeCycle, MomentsRunInOrderFromCreationToDestroy) {
    engine::Node& node = scene().CreateNode("n");
    node.AddComponent<Recorder>(journal);
    // On an active node AddComponent runs these two hooks before it returns; Start waits for the
    // next step.
    EXPECT_EQ(journal, (Journal{"create", "enable"}));

    journal.clear();
    world.Step(); // 0.025 s: one fixed step
    EXPECT_EQ(journal, (Journal{"start", "fixed", "update", "late"}));

    journal.clear();
    node.SetActive(false);
    world.Step();
    node.SetActive(true);
    // The step in between left no line, and coming back repeats neither "create" nor "start".
    EXPECT_EQ(journal, (Journal{"disable", "enable"}));

    journal.clear();
    node.Destroy();
    EXPECT_TRUE(journal.empty()) << "destroy waits for the safe point";
    world.Step();
    // Hooks for leaving run inside the step, in the same order as for switching off, with
    // "destroy" last.
    EXPECT_EQ(journal, (Journal{"disable", "destroy"})) << "a destroyed node runs no more steps";
    EXPECT_EQ(scene().Root().ChildCount(), 0);
}

TEST_F(LifeCycle, ComponentOnInactiveNodeIsCreatedAtFirstActivation) {
    engine::Node& parent = scene().CreateNode("p");
    parent.SetActive(false);
    engine::Node& child = parent.CreateChild("c");
    child.AddComponent<Recorder>(journal);
    world.Step();
    // Adding the component and running a frame are not enough to create it while an ancestor is
    // inactive.
    EXPECT_TRUE(journal.empty());

    parent.SetActive(true);
    // Activating the parent reaches down to the child and runs both hooks within the SetActive
    // call.
    EXPECT_EQ(journal, (Journal{"create", "enable"}));
    journal.clear();
    world.Step();
    EXPECT_EQ(journal, (Journal{"start", "fixed", "update", "late"}));
}

TEST_F(LifeCycle, DisabledComponentOrInactiveAncestorRunsNoSteps) {
    engine::Node& top = scene().CreateNode("top");
    engine::Node& mid = top.CreateChild("mid");
    engine::Node& leaf = mid.CreateChild("leaf");
    auto& r = leaf.AddComponent<Recorder>(journal);
    // With 0.02 s a frame no remainder builds up; at 0.025 s a later frame would run "fixed" twice
    // and break the comparisons below.
    world.SetClock(std::make_unique<engine::ManualClock>(0.02)); // one fixed step a frame
    // Uses up the one-time Start, so that the lists expected in the loop need no "start".
    world.Step();
    journal.clear();

    struct Case {
        const char* what;
        std::function<void()> off, on;
    };
    Case cases[] = {
        {"component disabled", [&] { r.SetEnabled(false); }, [&] { r.SetEnabled(true); }},
        {"grandparent inactive", [&] { top.SetActive(false); }, [&] { top.SetActive(true); }},
        {"self inactive", [&] { leaf.SetActive(false); }, [&] { leaf.SetActive(true); }},
    };
    for (auto& c : cases) {
        journal.clear();
        c.off();
        // Two frames, so that a step still running after the switch-off, or a repeated "disable",
        // would show in the journal.
        world.Step();
        world.Step();
        EXPECT_EQ(journal, (Journal{"disable"})) << c.what;
        journal.clear();
        c.on();
        world.Step();
        EXPECT_EQ(journal, (Journal{"enable", "fixed", "update", "late"})) << c.what << ": starts once only";
    }
    // A child that is itself inactive stays inactive when its parent comes back.
    leaf.SetActive(false);
    // Toggling top leaves leaf's own flag false, so mid returns with its parent but leaf does not.
    top.SetActive(false);
    top.SetActive(true);
    EXPECT_FALSE(leaf.ActiveInHierarchy());
    EXPECT_TRUE(mid.ActiveInHierarchy());
}

class Configured : public engine::Component {
  public:
    static inline Configured* instance = nullptr;
    int value = 0;
    // Copied from value in OnCreate, so it shows whether the configuration came before or after
    // that hook. -1 means the hook has not run.
    int valueAtCreate = -1;
    bool otherExistedAtEnable = false;
    void OnCreate() override {
        valueAtCreate = value;
        instance = this;
    }
    // Defined below Other, because the body needs that type to be complete.
    void OnEnable() override;
};
class Other : public engine::Component {
  public:
    static inline Other* instance = nullptr;
    void OnCreate() override { instance = this; }
    void OnDestroy() override { instance = nullptr; }
};
void Configured::OnEnable() {
    otherExistedAtEnable = Other::instance != nullptr;
}

TEST_F(LifeCycle, BuildDefersCreationUntilTheTreeStands) {
    // Static pointers outlive a single test, so this one starts from a known null.
    Other::instance = nullptr;
    world.RegisterScene("App", [](engine::Scene& s) {
        auto& c = s.CreateNode("a").AddComponent<Configured>();
        c.value = 7; // scene-configured after AddComponent
        // Added after Configured on purpose: a's OnEnable can see it only if creation and enabling
        // are two separate passes over the built tree.
        s.CreateNode("b").AddComponent<Other>();
    });
    ASSERT_TRUE(world.LoadScene("App"));
    EXPECT_EQ(Configured::instance, nullptr) << "the load waits for the next frame";
    world.Step();
    ASSERT_NE(Configured::instance, nullptr);
    // AddComponent came before the assignment, so reading 7 rather than 0 proves that OnCreate
    // waited for the builder to finish.
    EXPECT_EQ(Configured::instance->valueAtCreate, 7);
    EXPECT_TRUE(Configured::instance->otherExistedAtEnable)
        << "every OnCreate of a build runs before any OnEnable";

    engine::Prefab prefab("Row", [](engine::Node& top) {
        // Instantiate defers hooks just as a scene build does: value is 3 by the time OnCreate
        // copies it. The new top node takes the prefab's name.
        top.AddComponent<Configured>().value = 3;
        top.CreateChild("icon").AddComponent<Other>();
    });
    engine::Node& row = world.GetScene().Instantiate(prefab, world.GetScene().Find("a"));
    EXPECT_EQ(row.Name(), "Row");
    EXPECT_EQ(row.Parent(), world.GetScene().Find("a"));
    EXPECT_EQ(row.GetComponent<Configured>()->valueAtCreate, 3);
    EXPECT_NE(row.Find("icon"), nullptr);
}

TEST_F(LifeCycle, LoadSceneDuringFrameSwitchesAtItsEnd) {
    struct Loader : engine::Component {
        bool asked = false;
        void Update() override {
            // LoadScene returns true once the request is accepted, which keeps later updates from
            // asking again.
            if (!asked) asked = GetWorld().LoadScene("Next");
        }
    };
    // Tearing down, the old scene is still the current one; a load it asks for then is stale.
    struct Leaver : engine::Component {
        std::string* seen;
        explicit Leaver(std::string& s) : seen(&s) {}
        void OnDestroy() override {
            *seen = GetWorld().GetScene().Name();
            // This request comes during the switch to "Next" and has to be dropped; otherwise a
            // load would still be pending after the step.
            GetWorld().LoadScene("First");
        }
    };
    std::string seenAtDestroy;
    world.RegisterScene("First", [&](engine::Scene& s) {
        auto& n = s.CreateNode("old");
        n.AddComponent<Recorder>(journal, "old");
        n.AddComponent<Loader>();
        n.AddComponent<Leaver>(seenAtDestroy);
    });
    world.RegisterScene(
        "Next", [&](engine::Scene& s) { s.CreateNode("new").AddComponent<Recorder>(journal, "new"); });
    // An unregistered name is refused at once and leaves nothing pending.
    EXPECT_FALSE(world.LoadScene("Missing"));
    world.LoadScene("First");
    world.Step();
    // One Step does it all: "First" is loaded and runs its frame, including LateUpdate after the
    // request made in Update. Then the old scene is torn down before the new one is built. The new
    // component gets no "start", since the frame's steps are already over.
    EXPECT_EQ(journal, (Journal{"old:create", "old:enable", "old:start", "old:fixed", "old:update",
                                "old:late", "old:disable", "old:destroy", "new:create", "new:enable"}));
    EXPECT_EQ(world.GetScene().Name(), "Next");
    EXPECT_EQ(seenAtDestroy, "First");
    EXPECT_FALSE(world.SceneLoadPending());
    EXPECT_NE(world.GetScene().Find("new"), nullptr);
    EXPECT_EQ(world.GetScene().Find("old"), nullptr);
}

TEST_F(LifeCycle, TreeChangesDuringStepsAreSafe) {
    // An updater that destroys a later sibling and adds new nodes mid-walk.
    struct Wrecker : engine::Component {
        // Filled in after AddComponent, which is early enough because Update first runs in the
        // Step below.
        engine::Node* victim = nullptr;
        Journal* journal = nullptr;
        int spawned = 0;
        void Update() override {
            if (victim) victim->Destroy();
            victim = nullptr;
            // Fifty joining nodes and the move to last place both alter the child list while the
            // Update pass is still under way.
            for (int i = 0; i < 50; ++i)
                GetScene().CreateNode("spawn").AddComponent<Recorder>(*journal, "spawn");
            spawned += 50;
            GetNode().SetAsLastSibling();
        }
    };
    auto& w = scene().CreateNode("wrecker").AddComponent<Wrecker>();
    engine::Node& victim = scene().CreateNode("victim");
    victim.AddComponent<Recorder>(journal, "victim");
    w.victim = &victim;
    w.journal = &journal;
    world.Step();
    // The victim started before the walk reached Update, so it ran Start and fixed, but no
    // Update once destroyed; spawned components joined but did not run a step.
    Journal victimLines, spawnSteps;
    // Only the lines of interest are picked out, since each spawned recorder also writes its
    // create and enable lines. Searching backwards from position 0 can match only at the start,
    // which makes rfind a prefix test.
    for (auto& l : journal) {
        if (l.rfind("victim:", 0) == 0) victimLines.push_back(l);
        if (l == "spawn:update" || l == "spawn:start") spawnSteps.push_back(l);
    }
    EXPECT_EQ(victimLines, (Journal{"victim:create", "victim:enable", "victim:start", "victim:fixed",
                                    "victim:disable", "victim:destroy"}));
    EXPECT_TRUE(spawnSteps.empty());
    EXPECT_EQ(scene().Find("victim"), nullptr);
    // The wrecker and its 50 spawned nodes remain, the victim having been removed by the end of
    // the step.
    EXPECT_EQ(scene().Root().ChildCount(), 51);
}

TEST_F(LifeCycle, HookErrorIsLoggedAndEndsOnlyThatHook) {
    struct Faulty : engine::Component {
        void Update() override { throw std::runtime_error("boom"); }
    };
    scene().CreateNode("bad").AddComponent<Faulty>();
    scene().CreateNode("good").AddComponent<Recorder>(journal);
    // Drops the creation lines, leaving only what the step writes.
    journal.clear();
    world.Step();
    EXPECT_EQ(journal, (Journal{"start", "fixed", "update", "late"}));
    // The faulty node comes first, yet the good one still gets all its hooks. A single throw
    // leaves a single log entry, naming the hook, the node and the exception text.
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("Update of 'bad' failed: boom"), std::string::npos) << logged[0];
}

TEST_F(LifeCycle, ApplicationMomentsReachEnabledComponentsOnActiveNodes) {
    scene().CreateNode("on").AddComponent<Recorder>(journal, "on");
    engine::Node& off = scene().CreateNode("off");
    off.AddComponent<Recorder>(journal, "off");
    off.SetActive(false);
    scene().CreateNode("disabled").AddComponent<Recorder>(journal, "dis").SetEnabled(false);
    // Clears the lines from creating and switching off, so only the application hooks are
    // compared.
    journal.clear();
    world.SendApplicationFocus(false);
    world.SendApplicationPause(true);
    world.SendApplicationQuit();
    // The hooks run within the Send calls; no Step is needed to deliver them.
    EXPECT_EQ(journal, (Journal{"on:blur", "on:pause", "on:quit"}));
}

TEST_F(LifeCycle, OnlyOverriddenStepsAreListed) {
    struct UpdateOnly : engine::Component {
        void Update() override {}
    };
    struct NoSteps : engine::Component {
        void OnCreate() override {}
    };
    engine::Node& n = scene().CreateNode("n");
    n.AddComponent<UpdateOnly>();
    n.AddComponent<NoSteps>();
    n.AddComponent<Recorder>(journal);
    // UpdateOnly and Recorder override Update, hence 2. Only Recorder overrides the late and fixed
    // hooks, and NoSteps is in none of these lists.
    EXPECT_EQ(scene().StepListSize(engine::detail::StepUpdate), 2);
    EXPECT_EQ(scene().StepListSize(engine::detail::StepLate), 1);
    EXPECT_EQ(scene().StepListSize(engine::detail::StepFixed), 1);
    n.Destroy();
    world.Step();
    // Destroying the node must also take its components off the lists, or the next walk would
    // reach dead objects.
    EXPECT_EQ(scene().StepListSize(engine::detail::StepUpdate), 0);
}

// Deliberately not a component: messages find receivers by interface, so any component can take
// part by also deriving from this.
struct IDeSelect {
    virtual ~IDeSelect() = default;
    virtual void DeSelect() = 0;
};
struct SelectButton : engine::Component, IDeSelect {
    int deselected = 0;
    engine::Node* destroyOnDeSelect = nullptr;
    void DeSelect() override {
        // Counted before the optional Destroy, so the call is recorded whatever node is then
        // removed.
        ++deselected;
        if (destroyOnDeSelect) destroyOnDeSelect->Destroy();
    }
};

TEST_F(LifeCycle, MessagesReachImplementersOnActiveNodesOnly) {
    engine::Node& list = scene().CreateNode("list");
    auto& a = list.CreateChild("a").AddComponent<SelectButton>();
    engine::Node& bNode = list.CreateChild("b");
    auto& b = bNode.AddComponent<SelectButton>();
    engine::Node& hidden = list.CreateChild("hidden");
    auto& h = hidden.AddComponent<SelectButton>();
    hidden.SetActive(false);
    list.CreateChild("plain").AddComponent<Recorder>(journal);

    // The result is the number of receivers called: a and b. The hidden one is inactive and
    // "plain" does not implement the interface.
    EXPECT_EQ(list.BroadcastMessage<IDeSelect>([](IDeSelect& d) { d.DeSelect(); }), 2);
    EXPECT_EQ(a.deselected, 1);
    EXPECT_EQ(b.deselected, 1);
    EXPECT_EQ(h.deselected, 0);
    // SendMessage looks only at the node's own components, while BroadcastMessage goes down the
    // tree.
    EXPECT_EQ(list.SendMessage<IDeSelect>([](IDeSelect& d) { d.DeSelect(); }), 0)
        << "the list itself has none";

    // A receiver that destroys a later one: the dying one is skipped.
    a.destroyOnDeSelect = &bNode;
    // Removal waits for a step, but b counts as dying as soon as Destroy is called. The broadcast
    // therefore passes it over and returns 1, and b's counter stays at 1.
    EXPECT_EQ(list.BroadcastMessage<IDeSelect>([](IDeSelect& d) { d.DeSelect(); }), 1);
    EXPECT_EQ(b.deselected, 1);
}

TEST_F(LifeCycle, FindObjectOfTypeSkipsInactiveUnlessAsked) {
    engine::Node& n = scene().CreateNode("n");
    auto& o = n.AddComponent<Other>();
    n.SetActive(false);
    EXPECT_EQ(scene().FindObjectOfType<Other>(), nullptr);
    // Passing true includes components on inactive nodes.
    EXPECT_EQ(scene().FindObjectOfType<Other>(true), &o);
    n.SetActive(true);
    EXPECT_EQ(scene().FindObjectOfType<engine::Component>(), &o) << "a base type is found by the walk";
}

} // namespace
