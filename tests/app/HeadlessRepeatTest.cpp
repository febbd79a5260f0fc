// Headless runs repeat exactly: the sound files decoded on worker threads land in the frame the
// game clock says, whatever the machine's speed, and the offline mix comes out the same.
#include "app/HeadlessApp.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <numbers>
#include <sstream>
#include <thread>

#include "common/TempDir.h"
#include "instrument/OrgManager.h"
#include "persistence/ValueResources.h"
#include "platform/audio/SoundPool.h"
#include "screens/TutorialManager.h"

namespace {

constexpr int Rate = 48000;
constexpr int PerFrame = navaz::HeadlessApp::AudioFramesPerStep;

// The calling thread and every thread it starts from now on share one CPU with two threads
// that never yield it, as on a slow or loaded machine; undone at the end of the scope.
class OneBusyCpu {
  public:
    OneBusyCpu() {
        sched_getaffinity(0, sizeof saved, &saved);
        int cpu = 0;
        while (!CPU_ISSET(cpu, &saved))
            ++cpu;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        sched_setaffinity(0, sizeof one, &one);
        for (int i = 0; i < 2; ++i)
            spinners.emplace_back([this] {
                while (!stop.load(std::memory_order_relaxed)) {
                }
            });
    }
    ~OneBusyCpu() {
        stop = true;
        for (auto& t : spinners)
            t.join();
        sched_setaffinity(0, sizeof saved, &saved);
    }

  private:
    cpu_set_t saved;
    std::atomic<bool> stop{false};
    std::vector<std::thread> spinners;
};

struct Wav {
    int channels = 0, rate = 0, bits = 0;
    std::vector<float> left; // the first channel, −1 … 1
};

Wav ReadWav(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string b((std::istreambuf_iterator<char>(in)), {});
    auto u16 = [&](size_t at) {
        return unsigned(std::uint8_t(b[at])) | unsigned(std::uint8_t(b[at + 1])) << 8;
    };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    Wav w;
    if (b.size() < 44 || b.compare(0, 4, "RIFF") || b.compare(8, 8, "WAVEfmt ") || b.compare(36, 4, "data") ||
        u32(4) != b.size() - 8 || u32(40) != b.size() - 44)
        return w;
    w.channels = int(u16(22));
    w.rate = int(u32(24));
    w.bits = int(u16(34));
    for (size_t at = 44; at + 2 * w.channels <= b.size(); at += 2 * w.channels)
        w.left.push_back(float(std::int16_t(u16(at))) / 32767.0f);
    return w;
}

float Peak(const std::vector<float>& s, size_t from, size_t to) {
    float p = 0;
    for (size_t i = from; i < std::min(to, s.size()); ++i)
        p = std::max(p, std::abs(s[i]));
    return p;
}

// The strongest frequency between 100 and 1000 Hz, by a Hann-windowed DFT (Goertzel) in 0.25 Hz steps.
double StrongestFrequency(const std::vector<float>& s, size_t from, size_t length) {
    std::vector<double> x(length);
    for (size_t i = 0; i < length; ++i)
        x[i] = s[from + i] * (0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / double(length - 1)));
    double best = 0, bestPower = -1;
    for (double f = 100; f <= 1000; f += 0.25) {
        const double k = 2 * std::cos(2 * std::numbers::pi * f / Rate);
        double s1 = 0, s2 = 0;
        for (double v : x) {
            const double s0 = v + k * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
        if (power > bestPower) bestPower = power, best = f;
    }
    return best;
}

navaz::AppSettings InstrumentSettings(const std::filesystem::path& root) {
    navaz::AppSettings s;
    s.dataDir = root / "data";
    s.cacheDir = root / "cache";
    s.devMode = true;     // no menu music
    s.startPage = "Game"; // opens on the keyboard
    s.startScene = "App";
    return s;
}

// A player past the first-run guidance: the play screen plays no welcome rhythm.
void ReturningPlayer(const std::filesystem::path& root) {
    navaz::HeadlessApp app(InstrumentSettings(root));
    app.Step(2);
    for (const char* step : {"first_Menu", "first_Game_music", "Game_firstTouch", "Game_selectRitm"})
        if (navaz::TutorialItem* t = navaz::TutorialManager::GetTutorial(step)) t->SetDone(true);
}

// The "App" scene loads the 16 samples of the default set one after the other from frame 1;
// the upper row's Q plays the C an octave above the lower row's first key (middle C at the
// start). Half a second is three frames after the set is ready.
constexpr const char* PressAfterStartUp = "at 0.5 key q down\n"
                                          "at 1.5 key q up\n";
constexpr long PressFrame = 20;
constexpr long RunFrames = 80;

TEST(HeadlessRepeat, AKeyPressedJustAfterStartUpSoundsInThatFrameOnAnIdleOrABusyMachine) {
    TempDir dirs{"app"};
    const auto script = navaz::InputScript::Parse(PressAfterStartUp);
    ASSERT_TRUE(script) << script.Error().message;
    ASSERT_EQ(navaz::FrameForTime(0.5, navaz::HeadlessApp::FrameSeconds), PressFrame);

    const struct {
        const char* name;
        bool busy;
    } runs[] = {{"idle", false},
                {"idle again", false},
                {"one CPU, two busy threads on it", true},
                {"idle after", false}};
    std::string firstWav;
    for (const auto& r : runs) {
        SCOPED_TRACE(r.name);
        const auto root = dirs.path / r.name;
        ReturningPlayer(root);
        navaz::AppSettings s = InstrumentSettings(root);
        s.audioOut = root / "run.wav";
        std::optional<OneBusyCpu> busy;
        if (r.busy) busy.emplace();
        navaz::HeadlessApp app(s);
        std::vector<platform::AudioEvent> starts;
        app.GetPlatform().audio->onEvent = [&](const platform::AudioEvent& e) {
            if (e.type == platform::AudioEventType::StreamStarted) starts.push_back(e);
        };
        ASSERT_EQ(app.Run(*script, RunFrames, {}), 0);
        busy.reset();
        ASSERT_NE(navaz::OrgManager::instance, nullptr);
        ASSERT_TRUE(navaz::OrgManager::instance->KeyboardReady());
        // One note, started by the sound pool on the first sample of the press's frame.
        ASSERT_EQ(starts.size(), 1u);
        EXPECT_EQ(starts[0].pool, navaz::OrgManager::instance->soundPool->PoolId());
        EXPECT_EQ(starts[0].frame, (PressFrame - 1) * PerFrame);
        app.GetPlatform().audio->onEvent = nullptr;

        const Wav wav = ReadWav(s.audioOut);
        ASSERT_EQ(wav.left.size(), size_t(RunFrames * PerFrame));
        EXPECT_EQ(Peak(wav.left, 0, (PressFrame - 1) * PerFrame), 0.0f) << "silent before the press";
        EXPECT_GT(Peak(wav.left, (PressFrame - 1) * PerFrame, PressFrame * PerFrame), 0.05f);
        std::ifstream in(s.audioOut, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        if (firstWav.empty())
            firstWav = bytes;
        else
            EXPECT_TRUE(bytes == firstWav) << "the mix differs from the first run's";
    }
}

// The command line end to end: a remembered piano set, a scripted middle C, and the WAV the
// run writes sounds at 261.6 Hz from the press's frame on.
TEST(HeadlessRepeat, TheCommandLineWritesAScriptedMiddleCOnThePianoToItsWav) {
    TempDir dirs{"app"};
    ReturningPlayer(dirs.path);
    {
        navaz::HeadlessApp prepare(InstrumentSettings(dirs.path));
        prepare.Step();
        ASSERT_NE(navaz::OrgManager::instance, nullptr);
        const auto& profiles = navaz::ValueResources::instance->profiles;
        const auto piano =
            std::find_if(profiles.begin(), profiles.end(), [](auto& p) { return p->key == "piano"; });
        ASSERT_NE(piano, profiles.end());
        navaz::OrgManager::instance->LoadSaz(*piano, true); // the player's choice is remembered
        for (int i = 0; i < 100 && navaz::OrgManager::instance->currentProfile != *piano; ++i)
            prepare.Step();
        ASSERT_EQ(navaz::OrgManager::instance->currentProfile, *piano);
    }
    const auto scriptFile = dirs.path / "press.txt";
    std::ofstream(scriptFile) << PressAfterStartUp;
    const auto wavFile = dirs.path / "piano.wav";
    std::ostringstream command;
    command << "'" << NAVAZ_BINARY << "' --headless --dev-mode --page Game --start-scene App --data-dir '"
            << (dirs.path / "data").string() << "' --cache-dir '" << (dirs.path / "cache").string()
            << "' --script '" << scriptFile.string() << "' --frames " << RunFrames << " --audio-out '"
            << wavFile.string() << "'";
    const int status = std::system(command.str().c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command.str();
    EXPECT_FALSE(std::filesystem::exists(wavFile.string() + ".part"));

    const Wav wav = ReadWav(wavFile);
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.rate, Rate);
    EXPECT_EQ(wav.bits, 16);
    ASSERT_EQ(wav.left.size(), size_t(RunFrames * PerFrame));
    const size_t press = (PressFrame - 1) * PerFrame;
    EXPECT_EQ(Peak(wav.left, 0, press), 0.0f);
    EXPECT_GT(Peak(wav.left, press, press + PerFrame), 0.05f);
    const double f = StrongestFrequency(wav.left, press + Rate / 10, Rate * 4 / 10);
    EXPECT_NEAR(f, 261.63, 261.63 * 0.02) << "the strongest frequency of the note";
}

TEST(HeadlessRepeat, AWavThatCannotBeWrittenFailsTheRunAndLeavesNothing) {
    TempDir dirs{"app"};
    navaz::AppSettings s;
    s.dataDir = dirs / "data";
    s.cacheDir = dirs / "cache";
    s.audioOut = dirs.path / "no-such-folder" / "run.wav";
    std::ostringstream log;
    navaz::HeadlessApp app(s, log);
    EXPECT_FALSE(app.RecordingAudio());
    EXPECT_EQ(app.Run({}, 3, {}), 1);
    EXPECT_NE(log.str().find("cannot write"), std::string::npos) << log.str();
    EXPECT_FALSE(std::filesystem::exists(dirs.path / "no-such-folder"));
}

} // namespace
