#pragma once
// Shared fixture: a real engine on the offline device, a temporary folder of generated
// Ogg files and helpers to render and measure the mix.

#include "OggWriter.h"
#include "common/TempDir.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioEngine.h"
#include "platform/audio/AudioRenderer.h"
#include "platform/audio/OfflineAudioDevice.h"
#include "platform/audio/SoundPool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

namespace audiotest {

constexpr int Rate = 48000;
constexpr int Buffer = 256;

class AudioFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(dir / "snd");
        auto dev = std::make_unique<platform::OfflineAudioDevice>(Buffer);
        device = dev.get();
        // The mix itself, sample for sample: the output stage has tests of its own.
        engine =
            std::make_unique<platform::AudioEngine>(std::move(dev), nullptr, platform::MixOutput::Unity());
        ASSERT_TRUE(engine->Start());
        engine->onEvent = [this](const platform::AudioEvent& e) { events.push_back(e); };
    }
    void TearDown() override {
        pool.reset();
        engine.reset();
    }

    // Writes snd/<name>.ogg and returns its packaged path.
    std::string Write(const std::string& name, const std::vector<float>& pcm, int channels = 1) {
        std::string error;
        EXPECT_TRUE(WriteOgg(dir / "snd" / (name + ".ogg"), pcm, channels, Rate, &error)) << error;
        return "snd/" + name + ".ogg";
    }

    platform::SoundPool& Pool(int streams = 16) {
        if (!pool) pool = std::make_unique<platform::SoundPool>(*engine, streams, dir.path);
        return *pool;
    }

    // Loads through the pool and waits (draining as a frame would) for the callback.
    int LoadAndWait(const std::string& assetPath, bool* success = nullptr) {
        auto& p = Pool();
        int reported = 0;
        bool ok = false;
        p.onLoadComplete = [&](int id, bool s) {
            reported = id;
            ok = s;
        };
        const int id = p.Load(assetPath);
        for (int i = 0; i < 5000 && reported != id; ++i) {
            engine->DrainCompletions();
            if (reported != id) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        p.onLoadComplete = nullptr;
        EXPECT_EQ(reported, id) << "no completion for " << assetPath;
        if (success) *success = ok;
        return id;
    }

    // Decodes a file the way the pool does, to compare the mix with the source.
    std::shared_ptr<const platform::AudioClip> Decode(const std::string& assetPath) {
        auto r = platform::AudioClip::LoadOggFile(dir / assetPath);
        EXPECT_TRUE(r) << r.error;
        return r.clip;
    }

    std::vector<float> Render(double seconds) {
        auto out = device->Render(static_cast<int>(std::lround(seconds * Rate)));
        engine->DrainCompletions();
        return out;
    }

    // Last frame whose left or right sample exceeds the threshold, in seconds; −1 if none.
    static double LastAudible(const std::vector<float>& stereo, float threshold = 1e-3f) {
        for (std::size_t i = stereo.size() / 2; i-- > 0;)
            if (std::fabs(stereo[2 * i]) > threshold || std::fabs(stereo[2 * i + 1]) > threshold)
                return static_cast<double>(i) / Rate;
        return -1;
    }

    // RMS of the left channel over [from, to) seconds.
    static double Rms(const std::vector<float>& stereo, double from, double to) {
        const auto a = static_cast<std::size_t>(from * Rate),
                   b = std::min(stereo.size() / 2, std::size_t(to * Rate));
        double sum = 0;
        for (std::size_t i = a; i < b; ++i)
            sum += double(stereo[2 * i]) * stereo[2 * i];
        return b > a ? std::sqrt(sum / double(b - a)) : 0;
    }

    int CountEvents(platform::AudioEventType type, int id) const {
        int n = 0;
        for (const auto& e : events)
            n += e.type == type && e.id == id;
        return n;
    }

    TempDir dir{"audio"};
    platform::OfflineAudioDevice* device = nullptr;
    std::unique_ptr<platform::AudioEngine> engine;
    std::unique_ptr<platform::SoundPool> pool;
    std::vector<platform::AudioEvent> events;
};

} // namespace audiotest
