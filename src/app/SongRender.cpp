/*
 * Renders a recorded song to a WAV or Ogg file by playing it in a headless app of its own and
 * writing the mix of each frame. RenderFile reads and parses the song, Render plays and writes it,
 * and Main adds console output and an exit code. The order in Render matters: the app has to load
 * its keyboard before a set is looked up or the clip started, and the writer is finished only
 * after the last notes have died away. The managers are reached through static pointers.
 */
#include "app/SongRender.h"

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <sstream>
#include <thread>

#include "app/HeadlessApp.h"
#include "base/AtomicFile.h"
#include "instrument/OrgManager.h"
#include "persistence/OrgProfile.h"
#include "persistence/ValueResources.h"
#include "platform/audio/SoundFileWriter.h"
#include "recording/OrgRecordManager.h"

namespace navaz {
namespace {

constexpr size_t MaxSongFileBytes = 64u << 20;

// Errors are Invalid unless told otherwise; Main gives Io errors a different exit code from the
// rest.
base::Error Fail(std::string message, base::ErrorKind kind = base::ErrorKind::Invalid) {
    return {kind, std::move(message)};
}

// Folders of the render's own, removed with it.
struct ScratchFolder {
    // Stays empty when the folder could not be made, which Render checks before going on.
    std::filesystem::path path;
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "navaz-render-XXXXXX").string();
        // mkdtemp replaces the six X in place, so `pattern` holds the real name afterwards.
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~ScratchFolder() {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
};

// The first profile whose key or uIName equals the name exactly, upper and lower case included;
// null when there is none.
std::shared_ptr<OrgProfile> FindSet(const std::string& name) {
    for (const auto& p : ValueResources::GetProfiles())
        if (p && (p->key == name || p->uIName == name)) return p;
    return nullptr;
}

} // namespace

base::Result<SongRenderResult> SongRender::Render(RecordClip clip, const std::filesystem::path& out,
                                                  const std::string& set,
                                                  std::function<void(float)> progress) {
    const auto started = std::chrono::steady_clock::now();
    platform::SoundFileWriter::Format format;
    if (!platform::SoundFileWriter::FormatOf(out, format))
        return Fail(out.string() + ": the output must end in .wav or .ogg");
    // Declared before the app, so it is destroyed after it and the folders outlive their user.
    ScratchFolder scratch;
    if (scratch.path.empty()) return Fail("no temporary folder for the render", base::ErrorKind::Io);

    AppSettings s;
    s.headless = true;
    s.devMode = true; // no pages, no intro music
    s.startScene = "App";
    s.dataDir = scratch.path / "data";
    s.cacheDir = scratch.path / "cache";
    std::ostringstream log;
    HeadlessApp app(s, log);
    if (!app.Ready()) return Fail("the app could not start: " + log.str(), base::ErrorKind::Io);
    // Steps the app until the condition holds, for at most 20000 frames, and tells whether it did.
    // The first 201 frames run at full speed; later ones sleep 200 µs each, which leaves real time
    // for work on other threads. The condition is tested once more at the end, so the last step
    // counts too.
    auto ready = [&](auto condition) {
        for (int i = 0; i < 20000 && !condition(); ++i) {
            app.Step();
            if (i > 200) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return condition();
    };
    if (!ready([] {
            return OrgManager::instance && OrgManager::instance->KeyboardReady() && OrgRecordManager::P;
        }))
        return Fail("the keyboard's sounds did not load: " + log.str(), base::ErrorKind::Io);
    OrgManager& org = *OrgManager::instance;
    OrgRecordManager& rec = *OrgRecordManager::P;

    if (!set.empty()) {
        auto profile = FindSet(set);
        if (!profile) {
            std::string known;
            for (const auto& p : ValueResources::GetProfiles())
                known += (known.empty() ? "" : ", ") + p->key;
            return Fail("no instrument set \"" + set + "\"; there are " + known);
        }
        // The song's own choice gives way to the one asked for.
        bool had = false;
        // Every such event is rewritten, not just the first, so a later one cannot switch the song
        // back to another set.
        for (auto& e : clip.events)
            if (RecordClip::TextOf(e.name) == "SAZ") {
                e.value = profile->key;
                had = true;
            }
        if (!had) clip.events.insert(clip.events.begin(), RecordClip::Event{0, "SAZ", profile->key});
    }

    // Starts at 0, so only notes with negative times move it. Notes at -0.3 and 2 give -0.3,
    // unless PreRoll is shorter; notes at 1.5 and 2 give 0, and the silence before them is kept.
    // Times that are not finite are skipped.
    float first = 0;
    for (const auto& n : clip.notes)
        if (std::isfinite(n.time)) first = std::min(first, n.time);
    first = std::max(first, -OrgRecordManager::PreRoll);

    platform::SoundFileWriter writer;
    if (!writer.Open(out, format, 48000)) return Fail(writer.Error(), base::ErrorKind::Io);

    rec.SetClip(std::move(clip));
    rec.StartRoutine(rec.IEPlay(std::nullopt, false));
    if (!ready([&] { return rec.status == OrgRecordManager::Status::Playing; }))
        return Fail("the song did not start (its instrument or content is missing)",
                    base::ErrorKind::Invalid);
    // Read from the manager because `clip` was moved into it. A length of 0 turns off the progress
    // reports during play.
    const float length = std::max(rec.currentClip.clipLength, 0.f);
    int frame = 0;
    // From the frame the first note sounds in to the song's end, then its last notes' release.
    while (rec.status == OrgRecordManager::Status::Playing) {
        // Taken before Step, which moves the song on, so the frame that begins at `first` is
        // written as well. The small margin absorbs rounding in the timer.
        const bool sounding = rec.timer >= first - 1e-4f;
        app.Step();
        if (sounding && !writer.Write(app.LastAudio())) return Fail(writer.Error(), base::ErrorKind::Io);
        // Reports once every 40 frames, a second of song. Half way through gives 0.5 * 0.98 =
        // 0.49; the rest is left for the tail, and 1 is sent only once the file is finished.
        if (progress && ++frame % 40 == 0 && length > 0)
            progress(std::clamp(rec.timer / length, 0.f, 1.f) * 0.98f);
    }
    // Writes at most 160 frames (4 s) after the song, and at least 21 (about half a second), so a
    // short gap at the start does not end it. After that the first frame with a peak below 0.0001
    // is the last.
    for (int tail = 0; tail < 40 * 4; ++tail) {
        app.Step();
        const auto audio = app.LastAudio();
        if (!writer.Write(audio)) return Fail(writer.Error(), base::ErrorKind::Io);
        float peak = 0;
        for (float v : audio)
            peak = std::max(peak, std::fabs(v));
        if (tail >= 20 && peak < 1e-4f) break;
    }
    (void)org;
    if (!writer.Finish()) return Fail(writer.Error(), base::ErrorKind::Io);
    if (progress) progress(1);
    SongRenderResult r;
    r.songSeconds = static_cast<double>(writer.FramesWritten()) / 48000.0;
    // Includes starting the app and loading its sounds, not just the playing.
    r.renderSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return r;
}

base::Result<SongRenderResult> SongRender::RenderFile(const std::filesystem::path& in,
                                                      const std::filesystem::path& out,
                                                      const std::string& set,
                                                      std::function<void(float)> progress) {
    auto bytes = base::AtomicFile::ReadAll(in, MaxSongFileBytes);
    if (!bytes) return Fail(in.string() + ": " + bytes.Error().message, base::ErrorKind::Io);
    RecordClip clip;
    // Parse reports a bad song by exception; it is turned into an Error here, so callers of
    // RenderFile have one way to check.
    try {
        clip = RecordClip::Parse(*bytes);
    } catch (const RecordClip::ParseError& e) {
        return Fail(in.string() + ": not a song file: " + e.what(), base::ErrorKind::Malformed);
    }
    return Render(std::move(clip), out, set, std::move(progress));
}

// Returns 0 when done, 3 for an Io error and 1 for others, such as an unknown set. Progress lines
// are flushed one by one, so a program reading the output sees them as they come.
int SongRender::Main(const std::filesystem::path& in, const std::filesystem::path& out,
                     const std::string& set) {
    auto r = RenderFile(in, out, set, [](float p) { std::cout << "progress " << p << std::endl; });
    if (!r) {
        std::cerr << "render: " << r.Error().message << "\n";
        return r.Error().kind == base::ErrorKind::Io ? 3 : 1;
    }
    std::cout << "done " << r->songSeconds << " s of sound in " << r->renderSeconds << " s" << std::endl;
    return 0;
}

} // namespace navaz
