/*
 * Keeps the loaded clips by file id and turns each playback call into an AudioCommand for the
 * engine; no sound is mixed here and no list of playing streams is kept. Load registers an id,
 * hands the path to the engine's loader, and its completion stores the clip that Play needs.
 * Stream commands carry a stream id, while pool-wide ones carry poolId. Release marks the pool as
 * finished, stops its streams and forgets the clips.
 */
#include "platform/audio/SoundPool.h"

#include "platform/Log.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioEngine.h"
#include "platform/audio/AudioRenderer.h"

#include <algorithm>

namespace platform {

namespace {

// A packaged asset name: relative, no "..", no root, no empty parts.
bool IsPackagedPath(std::string_view text) {
    if (text.empty() || text.find('\0') != std::string_view::npos ||
        text.find('\\') != std::string_view::npos)
        return false;
    const std::filesystem::path path(text);
    if (path.is_absolute() || path.has_root_name() || path.has_root_directory()) return false;
    // Iterating a path with a trailing slash, such as "a/", yields an empty last part, so
    // directory names are refused too.
    for (const auto& part : path)
        if (part == ".." || part == "." || part.empty()) return false;
    return true;
}

// Only NaN differs from itself; clamp would let it through, so it becomes silence here and normal
// speed in Rate.
float Volume(float v) {
    return v == v ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
}

float Rate(float r) {
    return r == r ? std::clamp(r, 0.5f, 2.0f) : 1.0f;
}

} // namespace

SoundPool::SoundPool(AudioEngine& e, int streams, std::filesystem::path root)
    : engine(e), maxStreams(std::clamp(streams, 1, AudioRenderer::MaxStreams / 2)), poolId(e.NextPoolId()),
      assetsRoot(std::move(root)), self(std::make_shared<SoundPool*>(this)) {}

SoundPool::~SoundPool() {
    Release();
}

// The id is entered before anything is submitted, so even a refused path has an entry to hold its
// error. The completion holds only a weak reference to self: once the pool is destroyed the lock
// fails and nothing is touched.
int SoundPool::Load(std::string_view assetPath) {
    const int fileId = nextFileId++;
    files[fileId] = File{};
    const std::weak_ptr<SoundPool*> alive = self;
    const auto finish = [alive, fileId](AudioClipResult result) {
        auto pool = alive.lock();
        if (!pool || !*pool) return;
        SoundPool& p = **pool;
        auto it = p.files.find(fileId);
        if (it == p.files.end()) return; // unloaded meanwhile
        it->second.done = true;
        it->second.clip = result.clip;
        it->second.error = result.error;
        if (!result && p.engine.Logger()) p.engine.Logger()->Warning("sound pool: " + result.error);
        // Called last, when the entry is complete, so a handler can already play the file.
        if (p.onLoadComplete) p.onLoadComplete(fileId, result.clip != nullptr);
    };
    if (released || !IsPackagedPath(assetPath)) {
        // Reported like any other failure, through the callback at the next drain.
        const std::string why = released ? "the sound pool was released"
                                         : "not a packaged sound path: \"" + std::string(assetPath) + "\"";
        // The loader's own result for the empty path is ignored and replaced by the reason found
        // here.
        engine.Loader().Submit({}, [finish, why](AudioClipResult) { finish({nullptr, why}); });
        return fileId;
    }
    engine.Loader().Submit(assetsRoot / std::filesystem::path(assetPath), finish);
    return fileId;
}

bool SoundPool::IsLoaded(int fileId) const {
    auto it = files.find(fileId);
    return it != files.end() && it->second.clip != nullptr;
}

// Empty while the load is pending. The reference points into the entry and dies with Unload or
// Release; the unknown text is static so that it outlives the call.
const std::string& SoundPool::LoadError(int fileId) const {
    static const std::string unknown = "unknown file id";
    auto it = files.find(fileId);
    return it == files.end() ? unknown : it->second.error;
}

// A returned id means the request was sent, not that the stream sounds: the limit and priority
// travel with the command and are not judged here.
int SoundPool::Play(int fileId, float leftVolume, float rightVolume, int priority, int loop, float rate) {
    if (released) return 0;
    auto it = files.find(fileId);
    if (it == files.end() || !it->second.clip) return 0;
    AudioCommand c;
    c.type = AudioCommandType::PlayStream;
    c.pool = poolId;
    c.id = engine.NextStreamId();
    c.clip = it->second.clip.get();
    c.a = Volume(leftVolume);
    // Only exactly -1 copies the left level: with left 0.8, right -1 gives 0.8 but right -0.5 is
    // clamped to 0.
    c.b = rightVolume == -1 ? c.a : Volume(rightVolume);
    c.c = Rate(rate);
    c.priority = priority;
    c.loop = std::max(loop, -1);
    c.limit = maxStreams;
    c.issuedNs = AudioEngine::NowNs();
    engine.Send(c, it->second.clip);
    return c.id;
}

void SoundPool::Stop(int streamId) {
    if (streamId <= 0) return;
    AudioCommand c;
    c.type = AudioCommandType::StopStream;
    c.id = streamId;
    engine.Send(c);
}

void SoundPool::SetVolume(int streamId, float leftVolume, float rightVolume) {
    if (streamId <= 0) return;
    AudioCommand c;
    c.type = AudioCommandType::SetStreamVolume;
    c.id = streamId;
    c.a = Volume(leftVolume);
    c.b = rightVolume == -1 ? c.a : Volume(rightVolume);
    engine.Send(c);
}

void SoundPool::SetRate(int streamId, float rate) {
    if (streamId <= 0) return;
    AudioCommand c;
    c.type = AudioCommandType::SetStreamRate;
    c.id = streamId;
    c.c = Rate(rate);
    engine.Send(c);
}

void SoundPool::PauseAll() {
    AudioCommand c;
    c.type = AudioCommandType::PausePool;
    c.pool = poolId;
    engine.Send(c);
}

void SoundPool::ResumeAll() {
    AudioCommand c;
    c.type = AudioCommandType::ResumePool;
    c.pool = poolId;
    engine.Send(c);
}

// The stop command goes out before the erase, while the entry still holds the clip. A file still
// loading has no streams to stop; its completion later finds no entry and returns without calling
// onLoadComplete.
bool SoundPool::Unload(int fileId) {
    auto it = files.find(fileId);
    if (it == files.end()) return false;
    if (it->second.clip) {
        AudioCommand c;
        c.type = AudioCommandType::StopClipStreams;
        c.pool = poolId;
        c.clip = it->second.clip.get();
        engine.Send(c, it->second.clip);
    }
    files.erase(it);
    return true;
}

void SoundPool::Release() {
    // The destructor calls this again after an explicit Release, so a second call must send
    // nothing.
    if (released) return;
    released = true;
    AudioCommand c;
    c.type = AudioCommandType::StopPool;
    c.pool = poolId;
    engine.Send(c);
    files.clear();
}

} // namespace platform
