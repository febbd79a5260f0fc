/*
 * Checks the animator's state ends, transitions, poses and reset by stepping a world whose manual
 * clock adds 0.1 s a frame. The fixture builds five states and two listeners, one for the end of
 * Hide and one for the end of any state; each test then plays states or sets parameters and counts
 * frames. State lengths are multiples of the step, so the frame of each end is known.
 */
#include <gtest/gtest.h>

#include "engine/Animator.h"
#include "engine/ManualClock.h"
#include "engine/World.h"

namespace {

class Animators : public ::testing::Test {
  protected:
    Animators() {
        world.SetClock(std::make_unique<engine::ManualClock>(0.1));
        anim = &world.GetScene().CreateNode("page").AddComponent<engine::Animator>();
        auto& show = anim->AddState("Show", 0.3f, {1, {1, 1, 1}, {}});
        // Show has a first pose of its own, alpha 0 and scale 0.8, which the pose and re-enabling
        // tests measure from.
        show.from = engine::AnimatorPose{0, {0.8f, 0.8f, 1}, {}};
        anim->AddState("Hide", 0.2f, {0, {0.8f, 0.8f, 1}, {}});
        anim->AddState("Hidden", 0, {0, {1, 1, 1}, {}});
        anim->AddState("Effect", 0.5f).next = "Show";
        anim->AddState("Idle", 1.0f, {}, true);
        anim->OnStateEnd("Hide",
                         [this] { ends.push_back("Hide@" + std::to_string(world.GetTime().frameCount)); });
        anim->stateEnded.AddListener([this](const std::string& s) { all.push_back(s); });
    }
    void Steps(int n) {
        for (int i = 0; i < n; ++i)
            world.Step();
    }
    // Declared before the world and so destroyed after it: the listeners write into these through
    // `this`.
    std::vector<std::string> ends, all;
    engine::World world;
    engine::Animator* anim;
};

TEST_F(Animators, StateEndCallbacksFireOnceWhenTheLengthHasPassed) {
    Steps(1);
    EXPECT_EQ(anim->CurrentState(), "Show") << "the first state is the default";
    // Show is left at 0.1 of its 0.3 s, so its end is never reported. Hide then lasts frames 2 and
    // 3.
    anim->Play("Hide");
    Steps(1);
    EXPECT_TRUE(ends.empty());
    Steps(1);
    EXPECT_EQ(ends, (std::vector<std::string>{"Hide@3"}));
    Steps(3);
    EXPECT_EQ(ends.size(), 1u) << "a held state ends once";
    EXPECT_FLOAT_EQ(anim->Pose().alpha, 0.0f);

    // A state with a next state moves on at its end; a looping state never ends.
    anim->Play("Effect");
    // Five steps fill Effect's 0.5 s, and the fifth already lands in Show. Playing Idle straight
    // away cuts Show short, which keeps it out of `all`.
    Steps(5);
    EXPECT_EQ(anim->CurrentState(), "Show");
    anim->Play("Idle");
    // Three full rounds of the 1 s loop, none of which counts as an end.
    Steps(30);
    EXPECT_EQ(anim->CurrentState(), "Idle");
    EXPECT_EQ(all, (std::vector<std::string>{"Hide", "Effect"}))
        << "states left before their end report nothing";
    EXPECT_FALSE(anim->Play("Missing"));
    EXPECT_EQ(anim->CurrentState(), "Idle");
}

TEST_F(Animators, ParametersDriveTransitions) {
    using Mode = engine::Animator::ConditionMode;
    anim->AddTransition({"Hidden", "Show", "show", Mode::If});
    anim->AddTransition({"Show", "Hide", "show", Mode::IfNot});
    anim->AddTransition({"Idle", "Effect", "collect", Mode::If});
    // An empty source state means the transition may start from any state.
    anim->AddTransition({"", "Hidden", "level", Mode::Greater, 2.5f});
    // Has to be true before the first step, as Show leaves for Hide whenever the bool is false.
    anim->AddBool("show", true);
    Steps(1);
    EXPECT_EQ(anim->CurrentState(), "Show");
    anim->SetBool("show", false);
    Steps(1);
    EXPECT_EQ(anim->CurrentState(), "Hide");
    Steps(3);
    EXPECT_EQ(anim->CurrentState(), "Hide") << "a bool holds the state, no re-entry";
    EXPECT_EQ(ends.size(), 1u);

    // A trigger waits until a transition from the current state takes it.
    anim->SetTrigger("collect");
    // Hide has no transition on this trigger, so it stays set through both steps until Idle offers
    // one.
    Steps(2);
    EXPECT_TRUE(anim->IsTriggerSet("collect"));
    anim->Play("Idle");
    Steps(1);
    EXPECT_EQ(anim->CurrentState(), "Effect");
    EXPECT_FALSE(anim->IsTriggerSet("collect")) << "consumed";

    anim->SetFloat("level", 3);
    Steps(1);
    EXPECT_EQ(anim->CurrentState(), "Hidden");
    // The level is still 3, so the transition into Hidden still holds; it must not re-enter Hidden
    // and so block the way to Show. One step only, as the level would then pull Show back.
    anim->SetBool("show", true);
    Steps(1);
    EXPECT_EQ(anim->CurrentState(), "Show");
}

TEST_F(Animators, TriggerFromAnyStateRestartsTheCurrentState) {
    anim->AddTransition({"", "Effect", "shake", engine::Animator::ConditionMode::If});
    anim->AddTransition({"", "Hide", "gone", engine::Animator::ConditionMode::If});
    anim->SetTrigger("shake");
    Steps(3);
    EXPECT_EQ(anim->CurrentState(), "Effect");
    // The step that takes the transition also counts towards the new state: three steps are 0.3 of
    // 0.5 s. After the restart one step gives 0.1 of 0.5, or 0.2.
    EXPECT_NEAR(anim->NormalizedTime(), 0.6f, 1e-4f);
    anim->SetTrigger("shake");
    Steps(1);
    EXPECT_NEAR(anim->NormalizedTime(), 0.2f, 1e-4f) << "restarted by the second trigger";
    EXPECT_FALSE(anim->IsTriggerSet("shake"));
    anim->SetBool("gone", true);
    Steps(1);
    EXPECT_EQ(anim->CurrentState(), "Hide");
    // Hide is now at 0.5. A restart on every frame would hold it there, and the next check would
    // fail.
    float t = anim->NormalizedTime();
    Steps(1);
    EXPECT_GT(anim->NormalizedTime(), t) << "a bool does not restart the state it leads to";
}

TEST_F(Animators, PoseTweensAndCrossFadeBlends) {
    Steps(1); // Show from alpha 0: after 0.1 of 0.3 s
    EXPECT_NEAR(anim->Pose().alpha, 1.0f / 3, 1e-4f);
    EXPECT_NEAR(anim->Pose().scale.x, 0.8f + 0.2f / 3, 1e-4f);
    Steps(3);
    EXPECT_FLOAT_EQ(anim->Pose().alpha, 1.0f);

    // The second argument is a share of the target state's length, so the blend takes two steps.
    anim->CrossFade("Hide", 1.0f); // blend over the whole 0.2 s
    EXPECT_TRUE(anim->IsInTransition());
    Steps(1);
    // The expected value works out to 0.5, and the tolerance admits about 0.24 to 0.76: this pins
    // a blend under way, not its exact curve.
    EXPECT_NEAR(anim->Pose().alpha, 0.5f * 0.5f + 0.5f * 1.0f - 0.25f, 0.26f);
    EXPECT_GT(anim->Pose().alpha, 0.0f);
    EXPECT_LT(anim->Pose().alpha, 1.0f);
    Steps(1);
    EXPECT_FALSE(anim->IsInTransition());
    EXPECT_FLOAT_EQ(anim->Pose().alpha, 0.0f);
}

TEST_F(Animators, ReenablingReturnsToTheDefaultState) {
    anim->SetBool("show", true);
    anim->Play("Hide");
    Steps(3);
    anim->GetNode().SetActive(false);
    Steps(2);
    EXPECT_EQ(ends.size(), 1u) << "an inactive animator does not advance";
    anim->GetNode().SetActive(true);
    // No step runs between enabling and these checks, so the state, the parameters and the pose
    // must be reset by the activation itself.
    EXPECT_EQ(anim->CurrentState(), "Show");
    EXPECT_FALSE(anim->GetBool("show"));
    EXPECT_FLOAT_EQ(anim->Pose().alpha, 0.0f) << "starts from the state's own first pose";
}

} // namespace
