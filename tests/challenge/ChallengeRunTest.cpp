#include "ChallengeRig.h"

namespace challengetest {
namespace {

struct ChallengeRun : ChallengeRig {};

TEST_F(ChallengeRun, Probe) {
    StartService();
    std::vector<std::pair<int, float>> notes;
    for (int i = 0; i < 12; ++i)
        notes.push_back({10 + i % 5, 0.5f + 0.5f * i});
    Publish(Song(notes, 6.5f), "آهنگ آزمایشی");
    Launch();
    StartRun();
    PressAt(10, 0.5f);
    PressAt(11, 1.1f);
    app->Step(2);
    for (auto s : scored) printf("points %d offset %.5f\n", s.points, s.offset);
    app->Screenshot("/tmp/w17-run.png");
    FinishRun();
    printf("score %d life %d\n", navaz::GameManager::score(), navaz::GameManager::life());
    app->Screenshot("/tmp/w17-result.png");
    for (auto& g : Games()) printf("game %s %d %f\n", g.state.c_str(), g.stars, g.weight);
}

} // namespace
} // namespace challengetest
