/*
 * Checks how AudioClip turns Ogg files and raw samples into clips, and how it refuses bad input.
 * The fixture's Write encodes generated tones into a temporary folder, and the tests load them
 * back directly or through the engine's asynchronous loader. The loaders report failure in a
 * result that tests as false and carries an error text, while FromInterleaved returns a null
 * pointer.
 */
#include "AudioFixture.h"

#include <fstream>

using namespace audiotest;
using platform::AudioClip;

namespace {

class AudioClipTest : public AudioFixture {};

TEST_F(AudioClipTest, DecodesMonoAndStereoOggWithTheirLength) {
    std::vector<float> stereo;
    for (float v : Sine(300, 1.5, 0.5f))
        stereo.insert(stereo.end(), {v, 0.5f * v});
    struct Case {
        std::string path;
        int channels;
        std::int64_t frames;
    };
    // Write runs while this list is built, so both files exist before the first load. The stereo
    // case has 48000 * 3 / 2 = 72000 frames, or 1.5 s; a frame counts once however many channels
    // it has.
    for (const Case& c : {Case{Write("mono", Sine(440, 1.0, 0.5f)), 1, Rate},
                          Case{Write("stereo", stereo, 2), 2, Rate * 3 / 2}}) {
        SCOPED_TRACE(c.path);
        const auto r = AudioClip::LoadOggFile(dir / c.path);
        ASSERT_TRUE(r) << r.error;
        EXPECT_EQ(r.clip->Channels(), c.channels);
        EXPECT_EQ(r.clip->Frequency(), Rate);
        EXPECT_EQ(r.clip->Samples(), c.frames);
        EXPECT_NEAR(r.clip->Length(), double(c.frames) / Rate, 1e-9);
        // Lossy, but close: the middle sample of the tone is where it should be.
        const auto mid = c.frames / 2;
        // Samples are interleaved, so frame mid starts at mid * channels: in the stereo clip frame
        // 36000 is at index 72000, its left sample.
        EXPECT_NEAR(r.clip->Data()[mid * c.channels], Sine(c.channels == 1 ? 440 : 300, 1.5, 0.5f)[mid],
                    0.05);
    }
}

TEST_F(AudioClipTest, RefusesWhatIsNotASound) {
    std::ofstream(dir / "text.ogg") << "OggS but not really";
    const std::vector<std::uint8_t> zeros(1000, 0);
    EXPECT_FALSE(AudioClip::LoadOggFile(dir / "text.ogg"));
    EXPECT_FALSE(AudioClip::LoadOggFile(dir / "absent.ogg"));
    const auto r = AudioClip::DecodeOgg(zeros, "zeros");
    EXPECT_FALSE(r);
    EXPECT_NE(r.error.find("zeros"), std::string::npos) << "the error names the file: " << r.error;
    // Three samples do not divide into whole stereo frames.
    EXPECT_EQ(AudioClip::FromInterleaved({0, 0, 0}, 2, Rate, "odd"), nullptr);
    EXPECT_EQ(AudioClip::FromInterleaved({0, 0}, 3, Rate, "three"), nullptr);
    EXPECT_EQ(AudioClip::FromInterleaved({0, 0}, 1, 100, "slow"), nullptr);
    EXPECT_EQ(AudioClip::FromInterleaved({}, 1, Rate, "empty"), nullptr);
}

TEST_F(AudioClipTest, LoadClipAsyncDeliversOnTheDrainingThread) {
    const auto path = Write("mono", Sine(440, 0.2, 0.5f));
    std::shared_ptr<const AudioClip> got;
    // A marker that the callback overwrites whether the load succeeds or fails, so the wait below
    // ends early in both cases.
    std::string error = "pending";
    const auto mainThread = std::this_thread::get_id();
    bool onMain = false;
    engine->LoadClipAsync(dir / path, [&](platform::AudioClipResult r) {
        got = r.clip;
        error = r.error;
        onMain = std::this_thread::get_id() == mainThread;
    });
    // The callback runs inside DrainCompletions, which is why the loop must keep draining and why
    // the captured variables need no lock. It gives up after 5000 rounds of at least 1 ms.
    for (int i = 0; i < 5000 && error == "pending"; ++i) {
        engine->DrainCompletions();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(got) << error;
    EXPECT_TRUE(onMain);
    EXPECT_EQ(got->Samples(), Rate / 5);
}

} // namespace
