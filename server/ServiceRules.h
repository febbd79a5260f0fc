#pragma once

#include <cstdint>

namespace service {

// The numbers behind the service's rules, in one place so README.md and the code agree.
class ServiceRules {
  public:
    static constexpr int64_t maxPerPage = 200;
    static constexpr int64_t maxPage = 2147483647;
    static constexpr int64_t maxSongBytes = 1024 * 1024;
    static constexpr int64_t uploadLifetime = 24 * 3600; // unpublished uploads are dropped after this
    static constexpr int64_t pendingUploadLimit = 512LL * 1024 * 1024; // bytes waiting to be published
    static constexpr int64_t gameLifetime = 24 * 3600; // a started game can be finished this long
    static constexpr int64_t day = 24 * 3600;
    static constexpr double maxSongLength = 6 * 3600; // seconds, for "length" of a publish

    // Level from the challenge score (stars collected): 1 + floor(sqrt(score / 5)),
    // so 5 stars reach level 2, 20 level 3, 45 level 4, 80 level 5.
    static int32_t LevelForScore(int64_t score);

    // The most stars one challenge run of a song with `noteCount` notes can earn: a press is
    // worth at most 5 points and wins at most one star, and a star costs
    // floor(5 * notes * 0.8 / 3) points.
    static int64_t MaxStars(int64_t noteCount);

    // What is left towards the next star as a fraction; below 5 / (points of a star) always.
    static constexpr double maxScoreWeight = 5;
};

} // namespace service
