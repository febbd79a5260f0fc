#pragma once

#include <cstdint>

namespace service {

// Quotas per client address and per account; 0 turns one off. README.md lists the defaults and
// the flags that change them.
struct Limits {
    int64_t registrationsPerHour = 20;                 // per client address
    int64_t uploadsPerHour = 60;                       // per client address
    int64_t waitingBytesPerClient = 8LL * 1024 * 1024; // unpublished upload bytes per client address
    int64_t publishedBytesPerDay = 16LL * 1024 * 1024; // per account
    int64_t ratingsPerHour = 120;                      // per account
    int64_t gamesPerHour = 60;                         // per account

    static Limits None() { return Limits{0, 0, 0, 0, 0, 0}; }
};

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
    static constexpr double maxSongLength = 6 * 3600; // seconds, for "length" of a publish and of a song file

    // Song files: note and event times lie within [-songTimeSlack, length + songTimeSlack]
    // seconds, and note numbers within what a MIDI note imported as text can become (MIDI 0..127
    // less 41), which is well beyond the keyboard's -5..55.
    static constexpr double songTimeSlack = 5;
    static constexpr int32_t minNoteNumber = -41;
    static constexpr int32_t maxNoteNumber = 86;

    // A game result counts once the song's length, less this, has passed since its start (the
    // app's run takes the song's length and about ten seconds of search and intro besides).
    static constexpr double gameMargin = 3;
    // Ratings count toward the rankings from accounts at least this old.
    static constexpr int64_t raterAge = 24 * 3600;
    // A publish into the development store that was claimed but never confirmed is settled this
    // long after its claim.
    static constexpr int64_t claimLifetime = 60;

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
