#pragma once
// The low-latency sound pool: short samples loaded ahead, played as streams with their
// own volume, priority, loop count and rate. Main thread only. Every call returns at
// once; the sound changes at the start of the next device buffer.
//
// Ids: file ids and stream ids are positive and never reused while the engine lives;
// 0 means "none" (what Play returns when it cannot play). Calls with an id that is
// unknown, stopped or finished do nothing.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace platform {

class AudioClip;
class AudioEngine;

class SoundPool {
  public:
    // fileId; success false when the file could not be loaded (missing, not Ogg Vorbis,
    // damaged, not a packaged path), with the reason in LoadError(fileId) and the log.
    using LoadComplete = std::function<void(int fileId, bool success)>;

    // "Create for N streams". Files are looked up under assetsRoot (the packaged assets).
    SoundPool(AudioEngine& engine, int maxStreams, std::filesystem::path assetsRoot);
    ~SoundPool(); // Release()
    SoundPool(const SoundPool&) = delete;
    SoundPool& operator=(const SoundPool&) = delete;

    // The completion callback; it runs on the main thread inside DrainCompletions.
    LoadComplete onLoadComplete;

    // Starts decoding a packaged file, e.g. "Sonavir/santur/n60.ogg", on a worker thread;
    // returns its file id at once. The path must be relative and stay inside the assets.
    int Load(std::string_view assetPath);
    bool IsLoaded(int fileId) const;
    const std::string& LoadError(int fileId) const;

    // Starts a stream and returns its id at once, or 0 when the file is not loaded or the
    // pool was released. Volumes 0 … 1; rightVolume −1 means the same as leftVolume.
    // priority: higher wins; beyond maxStreams the oldest stream of the lowest priority
    // stops (a new stream of lower priority than every playing one is not started).
    // loop: −1 endless, 0 once, n = n more times. rate 0.5 … 2 (1 = as recorded).
    int Play(int fileId, float leftVolume, float rightVolume, int priority, int loop, float rate);
    // Ends a stream (with a short fade, so it does not click).
    void Stop(int streamId);
    // Glides over the time since the stream's previous level (start or SetVolume), 2.7 ms
    // at least; a change more than 150 ms after the previous one takes the 2.7 ms.
    // rightVolume −1 means the same as leftVolume.
    void SetVolume(int streamId, float leftVolume, float rightVolume = -1);
    // A sounding stream glides to the new rate over 5 ms (a retuned note bends, it does not tick).
    void SetRate(int streamId, float rate);
    // Every stream of this pool holds still (position kept) / goes on.
    void PauseAll();
    void ResumeAll();
    // Forgets a file; its streams stop. False for an unknown id.
    bool Unload(int fileId);
    // Stops every stream and forgets every file; later calls do nothing and Play returns 0.
    void Release();

    int MaxStreams() const { return maxStreams; }
    int PoolId() const { return poolId; }

  private:
    struct File {
        std::shared_ptr<const AudioClip> clip;
        std::string error;
        bool done = false;
    };

    AudioEngine& engine;
    int maxStreams;
    int poolId;
    std::filesystem::path assetsRoot;
    bool released = false;
    int nextFileId = 1;
    std::unordered_map<int, File> files;
    // Loads finishing after Unload/Release or the pool's end must find out and do nothing.
    std::shared_ptr<SoundPool*> self;
};

} // namespace platform
