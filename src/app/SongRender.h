#pragma once
// A song played through the real keyboard — its key voices, sound set and accompaniment — on
// the offline audio device, as fast as the machine renders, into a WAV or Ogg Vorbis file. The
// app runs headless in folders of its own, so the player's save file and songs are not touched.
// The player page's export runs this in a process of its own (navaz --render-song), and so does
// navaz-song render.
#include <filesystem>
#include <functional>
#include <string>

#include "base/Result.h"
#include "recording/RecordClip.h"

namespace navaz {

struct SongRenderResult {
    double songSeconds = 0;   // of sound written
    double renderSeconds = 0; // wall-clock time the render took
};

class SongRender {
  public:
    // `set`: the key of an instrument set to play the song with instead of its own; empty keeps
    // the song's. `progress` gets 0..1 now and then.
    static base::Result<SongRenderResult> Render(RecordClip clip, const std::filesystem::path& out,
                                                 const std::string& set = {},
                                                 std::function<void(float)> progress = {});
    // A song file from disk.
    static base::Result<SongRenderResult> RenderFile(const std::filesystem::path& in,
                                                     const std::filesystem::path& out,
                                                     const std::string& set = {},
                                                     std::function<void(float)> progress = {});
    // The command-line form: progress lines "progress 0.42" and a last "done" on stdout; the
    // reason on stderr. Returns the exit code.
    static int Main(const std::filesystem::path& in, const std::filesystem::path& out,
                    const std::string& set);
};

} // namespace navaz
