#include "platform/audio/AudioInfo.h"

#include "platform/Log.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioDevice.h"
#include "platform/audio/AudioEngine.h"
#include "platform/audio/SoundPool.h"

#include <chrono>
#include <iomanip>
#include <sstream>
#include <thread>

namespace platform {

namespace {

// Keeps SDL's and the null device's own complaint out of the report: we print the outcome.
class QuietLog final : public Log {
  public:
    std::string lines;

  protected:
    void WriteLine(LogLevel, std::string_view text) override { lines.append(text).append("\n"); }
};

} // namespace

bool PrintAudioInfo(std::ostream& out, int bufferFrames) {
    QuietLog log;
    AudioOutputOptions options;
    // 0 (or anything unusable) means the default, as for the app itself.
    if (!IsValidBufferFrames(bufferFrames)) bufferFrames = AudioDevice::DefaultBufferFrames;
    options.bufferFrames = bufferFrames;
    AudioEngine engine(OpenAudioOutput(options, &log), &log);
    out << std::fixed << std::setprecision(2);
    out << "audio driver:        " << engine.Device().DriverName() << "\n";
    out << "audio device:        " << engine.Device().DeviceName() << "\n";
    // The fallback to another buffer size, or to the null device, is said here.
    if (!log.lines.empty()) out << "note:                " << log.lines;
    out << "sample rate:         " << AudioDevice::SampleRate << " Hz, stereo float\n";
    out << "buffer:              " << bufferFrames << " frames asked, " << engine.Device().BufferFrames()
        << " frames used (" << 1000.0 * engine.Device().BufferFrames() / AudioDevice::SampleRate << " ms)\n";

    out << "device latency:      " << 1000.0 * engine.Device().OutputLatencySeconds() << " ms\n";
    if (!engine.Start()) {
        out << "play to first sample: not measured (the device did not start)\n";
        return false;
    }

    // A silent click played through the real pool path, as a key press would.
    auto clip =
        AudioClip::FromInterleaved(std::vector<float>(480, 0.0f), 1, AudioDevice::SampleRate, "probe");
    SoundPool pool(engine, 16, {});
    const int plays = 24;
    for (int i = 0; i < plays; ++i) {
        AudioCommand c;
        c.type = AudioCommandType::PlayStream;
        c.pool = pool.PoolId();
        c.id = engine.NextStreamId();
        c.clip = clip.get();
        c.limit = pool.MaxStreams();
        c.priority = 1;
        c.issuedNs = AudioEngine::NowNs();
        engine.Send(c, clip);
        // Uneven spacing so the plays fall at different points of the device period.
        std::this_thread::sleep_for(std::chrono::microseconds(17000 + 1300 * (i % 7)));
        engine.DrainCompletions();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    engine.DrainCompletions();
    const LatencyStats& s = engine.PlayToFirstSample();
    if (s.count == 0) {
        out << "play to first sample: not measured (no buffer was pulled)\n";
        return false;
    }
    out << "play to first sample: mean " << s.meanMs << " ms, min " << s.minMs << " ms, max " << s.maxMs
        << " ms (" << s.count << " plays)\n";
    out << "mix cost:            " << 100.0 * engine.MixLoad() << " % of real time, longest buffer "
        << engine.LongestMixMs() << " ms of "
        << 1000.0 * engine.Device().BufferFrames() / AudioDevice::SampleRate << " ms\n";
    if (engine.Device().DriverName() == "null") {
        out << "key to speaker:      no sound card, nothing is heard\n";
        return true;
    }
    out << "key to speaker:      about " << s.meanMs + 1000.0 * engine.Device().OutputLatencySeconds()
        << " ms (mean play to first sample + device latency)\n";
    return true;
}

} // namespace platform
