/*
 * Tests how coroutine routines wait, resume, nest, stop and fail inside an engine::World that is
 * stepped by hand. Host supplies small routines that append an event and the current frameCount to
 * a trace; a test typically starts some, steps the world and compares the trace, which pins down
 * both the order and the frame of each event. The fixture's clock advances 0.1 s per Step, so the
 * expected frame follows from the length of a wait. Other checks read the routine handles, the
 * scene's count of running routines, a flag set when a frame is destroyed, and the captured log.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include <thread>

#include "engine/CompletionQueue.h"
#include "engine/ManualClock.h"
#include "engine/Pending.h"
#include "engine/Routine.h"
#include "engine/World.h"

namespace {

// Sets a flag when the routine's frame is destroyed, to see that locals are released.
struct FrameGuard {
    // Borrowed from the test. It must outlive the coroutine frame, because the destructor writes
    // through it.
    bool* destroyed;
    ~FrameGuard() { *destroyed = true; }
};

// Component whose routines record what happened and when: "game@5" means the game-time wait ended
// in frame 5.
class Host : public engine::Component {
  public:
    // Shared so a test can still read it after the host is destroyed.
    std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();
    // Bound to the vector when the host is built, so it has to be declared after log. A test that
    // destroys the host must copy log first and read through that copy.
    std::vector<std::string>& trace = *log;

    engine::Routine AfterGameSeconds(double s) {
        co_await engine::WaitForSeconds(s);
        trace.push_back("game@" + std::to_string(GetTime().frameCount));
    }
    engine::Routine AfterRealSeconds(double s) {
        co_await engine::WaitForSecondsRealtime(s);
        trace.push_back("real@" + std::to_string(GetTime().frameCount));
    }
    // Logs n frames and then the end, with one wait after each logged frame. With n = 0 it logs
    // the end at once and never suspends.
    engine::Routine FrameByFrame(int n) {
        for (int i = 0; i < n; ++i) {
            trace.push_back("frame@" + std::to_string(GetTime().frameCount));
            co_await engine::NextFrame{};
        }
        trace.push_back("done@" + std::to_string(GetTime().frameCount));
    }
    // With frames = 0 the loop is skipped, yet the co_await inside still makes this a coroutine,
    // one that ends without suspending.
    engine::Routine Child(int frames) {
        trace.push_back("child begins");
        for (int i = 0; i < frames; ++i)
            co_await engine::NextFrame{};
        trace.push_back("child ends@" + std::to_string(GetTime().frameCount));
    }
    engine::Routine Parent(int childFrames) {
        trace.push_back("parent begins");
        // The child is awaited directly instead of being given to StartRoutine, which ties its
        // life to this routine: stopping the parent ends it too.
        co_await Child(childFrames);
        trace.push_back("parent resumes@" + std::to_string(GetTime().frameCount));
    }
    engine::Routine AwaitHandle(engine::RoutineHandle h) {
        co_await h;
        trace.push_back("handle ended@" + std::to_string(GetTime().frameCount));
    }
    // The parameter is copied into the coroutine frame. Completing the caller's Pending still
    // wakes this routine, so copies share one result.
    engine::Routine AwaitPending(engine::Pending<std::string> p) {
        std::string& body = co_await p;
        trace.push_back("got " + body + "@" + std::to_string(GetTime().frameCount));
    }
    engine::Routine Guarded(bool* destroyed, double seconds) {
        // Lives in the coroutine frame across the wait, so its destructor runs either when the
        // body ends or when the suspended frame is destroyed.
        FrameGuard guard{destroyed};
        trace.push_back("before wait");
        co_await engine::WaitForSeconds(seconds);
        trace.push_back("after wait"); // must never run once the node is deactivated
    }
    engine::Routine DeactivatesItself() {
        trace.push_back("a");
        GetNode().SetActive(false);
        trace.push_back("b"); // runs on to the next wait, as the routine is still on the stack
        co_await engine::NextFrame{};
        trace.push_back("c");
    }
    engine::Routine Throws() {
        // Waiting first makes the throw happen on a resume inside World::Step and not inside the
        // StartRoutine call.
        co_await engine::NextFrame{};
        throw std::runtime_error("routine fault");
    }
};

class Routines : public ::testing::Test {
  protected:
    // Installs the 0.1 s clock and the log sink before any routine starts, then builds the host on
    // an active node of its own.
    Routines() {
        world.SetClock(std::make_unique<engine::ManualClock>(0.1));
        world.SetLog([this](engine::LogLevel, std::string_view t) { logged.emplace_back(t); });
        host = &world.GetScene().CreateNode("host").AddComponent<Host>();
    }
    void Steps(int n) {
        for (int i = 0; i < n; ++i)
            world.Step();
    }
    // Declared before world so that it is destroyed after it; the log sink writes here for as long
    // as the world lives.
    std::vector<std::string> logged;
    engine::World world;
    Host* host;
};

TEST_F(Routines, TimedWaitsUnderTheManualClock) {
    // 0.1 s frames. Started before frame 1, so a wait of s ends at the first frame whose
    // clock reaches s.
    struct Case {
        const char* what;
        float timeScale;
        bool real;
        double seconds;
        std::string expected;
    };
    // A frame adds 0.1 s times timeScale of game time. At half speed 0.5 s takes ten frames of
    // 0.05 s; at double speed two frames give only 0.4 s, so the wait ends in the third, at 0.6 s.
    Case cases[] = {
        {"game seconds", 1.0f, false, 0.5, "game@5"},
        {"game seconds at half speed", 0.5f, false, 0.5, "game@10"},
        {"game seconds at double speed", 2.0f, false, 0.5, "game@3"},
        {"zero seconds still waits a frame", 1.0f, false, 0.0, "game@1"},
        {"real seconds ignore time scale", 0.25f, true, 0.5, "real@5"},
        {"real seconds run while the game is paused", 0.0f, true, 0.3, "real@3"},
    };
    for (const Case& c : cases) {
        engine::World w;
        w.SetClock(std::make_unique<engine::ManualClock>(0.1));
        w.GetTime().timeScale = c.timeScale;
        auto& h = w.GetScene().CreateNode("h").AddComponent<Host>();
        h.StartRoutine(c.real ? h.AfterRealSeconds(c.seconds) : h.AfterGameSeconds(c.seconds));
        // Stops at the first event. The cap of 12 lies above the longest expected wait of 10
        // frames, so a wait that never ends fails the comparison below instead of hanging the
        // test.
        for (int i = 0; i < 12 && h.trace.empty(); ++i)
            w.Step();
        EXPECT_EQ(h.trace, (std::vector<std::string>{c.expected})) << c.what;
    }
    // Paused game time never ends a game-time wait.
    world.GetTime().timeScale = 0;
    host->StartRoutine(host->AfterGameSeconds(0.1));
    Steps(20);
    EXPECT_TRUE(host->trace.empty());
}

TEST_F(Routines, NextFrameResumesEveryFrame) {
    host->StartRoutine(host->FrameByFrame(3));
    EXPECT_EQ(host->trace, (std::vector<std::string>{"frame@0"})) << "runs at once up to its first wait";
    Steps(3);
    EXPECT_EQ(host->trace, (std::vector<std::string>{"frame@0", "frame@1", "frame@2", "done@3"}));
}

TEST_F(Routines, AnotherRoutineEndsAndTheWaiterGoesOnInTheSameFrame) {
    // The child starts in frame 0 and waits twice, so it ends in frame 2. The parent must log in
    // that same frame, not one later.
    host->StartRoutine(host->Parent(2));
    Steps(2);
    EXPECT_EQ(host->trace, (std::vector<std::string>{"parent begins", "child begins", "child ends@2",
                                                     "parent resumes@2"}));

    // A child that never waits does not suspend the parent at all.
    host->trace.clear();
    // No Step follows, so frameCount is still 2 and the whole trace is written inside
    // StartRoutine.
    host->StartRoutine(host->Parent(0));
    EXPECT_EQ(host->trace, (std::vector<std::string>{"parent begins", "child begins", "child ends@2",
                                                     "parent resumes@2"}));

    // Waiting on a handle of a routine that runs elsewhere.
    host->trace.clear();
    auto& other = world.GetScene().CreateNode("other").AddComponent<Host>();
    // Starts in frame 2 and waits twice, so it ends in frame 4, where the waiter on its handle
    // must also go on.
    engine::RoutineHandle h = other.StartRoutine(other.FrameByFrame(2));
    host->StartRoutine(host->AwaitHandle(h));
    Steps(2);
    EXPECT_FALSE(h.IsRunning());
    EXPECT_EQ(host->trace, (std::vector<std::string>{"handle ended@4"}));
}

TEST_F(Routines, StoppingAParentEndsTheChildItAwaits) {
    bool childFrameGone = false;
    // The coroutine reaches its captures through the closure object, so this lambda must stay
    // alive until the routine has ended. The host comes in as a parameter.
    auto parent = [&](Host& h) -> engine::Routine {
        co_await h.Guarded(&childFrameGone, 1.0);
        h.trace.push_back("parent after child");
    };
    engine::RoutineHandle p = host->StartRoutine(parent(*host));
    Steps(2);
    // The awaited child counts as a routine of its own, next to its parent.
    EXPECT_EQ(world.GetScene().Routines().RunningCount(), 2);
    host->StopRoutine(p);
    // Checked with no Step in between: stopping the parent destroys the child's frame during the
    // call.
    EXPECT_TRUE(childFrameGone);
    EXPECT_EQ(world.GetScene().Routines().RunningCount(), 0);
    // 2 s of game time, well past the child's 1 s wait, so a leftover resume would show up in the
    // trace.
    Steps(20);
    EXPECT_EQ(host->trace, (std::vector<std::string>{"before wait"}));
}

TEST_F(Routines, PendingResultResumesAfterTheCompletionDrain) {
    engine::Pending<std::string> answer;
    host->StartRoutine(host->AwaitPending(answer));
    bool arrived = false;
    // Runs during every Step. The result it delivers in frame 4 is seen by the routine in frame 4,
    // so the drain has to come before routines are resumed.
    world.AddCompletionDrain([&] {
        if (arrived) answer.Complete("ok");
    });
    Steps(3);
    EXPECT_TRUE(host->trace.empty());
    arrived = true;
    world.Step();
    EXPECT_EQ(host->trace, (std::vector<std::string>{"got ok@4"}));

    // Already complete: no suspension.
    host->trace.clear();
    engine::Pending<std::string> done;
    done.Complete("early");
    // The first result stands; completing again neither replaces it nor fails.
    done.Complete("ignored");
    host->StartRoutine(host->AwaitPending(done));
    EXPECT_EQ(host->trace, (std::vector<std::string>{"got early@4"}));
}

TEST_F(Routines, WorkerThreadResultReachesTheRoutineThroughTheCompletionQueue) {
    engine::CompletionQueue queue;
    world.AddCompletionDrain([&] { queue.Drain(); });
    engine::Pending<std::string> loaded;
    host->StartRoutine(host->AwaitPending(loaded));
    std::thread worker([&] {
        std::string decoded = "samples"; // work done off the main thread
        // Both values are captured by copy, because decoded is local to the worker and is gone by
        // the time the main thread runs this callback.
        queue.Post([loaded, decoded] { loaded.Complete(decoded); });
    });
    // Joining first guarantees that the callback has been posted, so the check below shows that
    // posting alone does not complete the result.
    worker.join();
    EXPECT_FALSE(loaded.IsDone()) << "nothing touches the routine's state before the drain";
    world.Step();
    EXPECT_EQ(host->trace, (std::vector<std::string>{"got samples@1"}));
}

TEST_F(Routines, DeactivationOrDestructionEndsSilently) {
    struct Case {
        const char* what;
        std::function<void(engine::Node&, Host&, engine::RoutineHandle&)> end;
    };
    Case cases[] = {
        {"node deactivated", [](engine::Node& n, Host&, engine::RoutineHandle&) { n.SetActive(false); }},
        {"parent deactivated",
         [](engine::Node& n, Host&, engine::RoutineHandle&) { n.Parent()->SetActive(false); }},
        {"node destroyed", [](engine::Node& n, Host&, engine::RoutineHandle&) { n.Destroy(); }},
        {"StopRoutine", [](engine::Node&, Host& h, engine::RoutineHandle& r) { h.StopRoutine(r); }},
        {"StopAllRoutines", [](engine::Node&, Host& h, engine::RoutineHandle&) { h.StopAllRoutines(); }},
    };
    for (const Case& c : cases) {
        engine::World w;
        w.SetClock(std::make_unique<engine::ManualClock>(0.1));
        engine::Node& parent = w.GetScene().CreateNode("parent");
        engine::Node& n = parent.CreateChild("n");
        auto& h = n.AddComponent<Host>();
        // Keeps the vector alive for the case that destroys the node, and the host with it.
        auto trace = h.log;
        bool frameDestroyed = false;
        engine::RoutineHandle r = h.StartRoutine(h.Guarded(&frameDestroyed, 0.2));
        // One step covers 0.1 s of the 0.2 s wait, so the routine is still suspended when it is
        // ended.
        w.Step();
        c.end(n, h, r);
        EXPECT_TRUE(frameDestroyed) << c.what << ": the frame goes at once";
        EXPECT_FALSE(r.IsRunning()) << c.what;
        // Activating the nodes again must not revive the routine. The five steps below cover 0.5
        // s, more than was left of its wait.
        n.SetActive(true);
        parent.SetActive(true);
        for (int i = 0; i < 5; ++i)
            w.Step();
        EXPECT_EQ(*trace, (std::vector<std::string>{"before wait"})) << c.what;
    }
}

TEST_F(Routines, DisablingTheComponentKeepsItsRoutines) {
    host->StartRoutine(host->AfterGameSeconds(0.2));
    // Disabling the component differs from deactivating its node: the wait goes on and ends in
    // frame 2 as usual.
    host->SetEnabled(false);
    Steps(2);
    EXPECT_EQ(host->trace, (std::vector<std::string>{"game@2"}));
}

TEST_F(Routines, SelfDeactivationRunsToTheNextWaitThenEnds) {
    host->StartRoutine(host->DeactivatesItself());
    // The node is active again before the first Step, yet "c" must not appear: the routine ended
    // at its first wait and does not come back.
    host->GetNode().SetActive(true);
    Steps(3);
    EXPECT_EQ(host->trace, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(world.GetScene().Routines().RunningCount(), 0);
}

TEST_F(Routines, StartOnInactiveNodeIsRefused) {
    host->GetNode().SetActive(false);
    // Calling FrameByFrame runs none of its body; only StartRoutine does. A refused start
    // therefore leaves no "frame@0" in the trace.
    engine::RoutineHandle h = host->StartRoutine(host->FrameByFrame(1));
    EXPECT_FALSE(h.IsRunning());
    EXPECT_TRUE(host->trace.empty());
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("inactive"), std::string::npos);
}

TEST_F(Routines, FaultEndsTheRoutineAndIsLogged) {
    engine::RoutineHandle h = host->StartRoutine(host->Throws());
    // The first step resumes the routine and makes it throw; the second shows that the fault is
    // logged only once.
    Steps(2);
    EXPECT_FALSE(h.IsRunning());
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("routine fault"), std::string::npos);
}

TEST_F(Routines, WaitUntilChecksOncePerFrame) {
    int checks = 0;
    bool ready = false;
    auto body = [&](Host& h) -> engine::Routine {
        co_await engine::WaitUntil([&] {
            ++checks;
            return ready;
        });
        h.trace.push_back("ready@" + std::to_string(h.GetTime().frameCount));
    };
    host->StartRoutine(body(*host));
    Steps(3);
    ready = true;
    world.Step();
    EXPECT_EQ(host->trace, (std::vector<std::string>{"ready@4"}));
    EXPECT_EQ(checks, 5); // once at the start, then once in each of the four frames
}

} // namespace
