#pragma once
// Settings a deployment chooses, from the command line (see Flags.cpp) and the
// environment. Later parts read them through the AppContext their scene builder gets.

#include <filesystem>
#include <string>
#include <vector>

namespace navaz {

struct ScreenshotRequest {
    long frame = 0;
    std::filesystem::path file;
};

struct AppSettings {
    // Folders; empty takes the XDG defaults.
    std::filesystem::path dataDir;
    std::filesystem::path cacheDir;
    // Developer switch: no first page is opened, and the development API script is used.
    bool devMode = false;
    // A page to open once the "App" scene is up (--page NAME); empty: the first page only.
    std::string startPage;
    // Frames per audio device buffer; 0 lets the audio engine choose.
    int audioBufferFrames = 0;
    bool audioInfo = false;
    // The MIDI keyboard to play from ("any", "off" or part of a source's name); empty: the choice
    // saved in the settings (any at first) on the desktop, none headless. The MIDI system: "alsa"
    // or "jack".
    std::string midiIn;
    std::string midiApi = "alsa";
    // The online service; the local navaz-service by default. NAVAZ_SERVICE_URL and
    // NAVAZ_API_KEY in the environment set them too (the flags win).
    std::string serviceUrl = "http://127.0.0.1:8080/";
    std::string apiKey;
    // Seconds an API call may take to connect and answer (an upload: without progress).
    double serviceTimeout = 30;
    // The ad network stand-in: "on", "off" (never ready) or "nofill" (every load fails).
    std::string ads = "on";
    // The store this build is distributed through (Cafebazaar, Myket, GooglePlay, …).
    std::string market = "Cafebazaar";

    // Headless runner.
    bool headless = false;
    std::filesystem::path script;
    long frames = 0; // 0: until the script ends (at least one frame)
    std::vector<ScreenshotRequest> screenshots;
    std::filesystem::path audioOut; // WAV of the whole run's mix; empty: none
    // First scene; the splash by default. Tests start at "App" to skip the 2 s wait.
    std::string startScene = "Splash";

    // A song to play once the keyboard is ready: a Standard MIDI File or a MIDI text (JSON);
    // startFile, the file named without a flag, is either a Standard MIDI File or a song file,
    // told apart by its first bytes (the song folder's files have no extension).
    std::filesystem::path startMidi;
    std::filesystem::path startMidiText;
    std::filesystem::path startFile;

    // Render a song file to sound instead of running the app (the player page's export runs
    // this in a process of its own): WAV or OGG by the output's extension, with an instrument
    // set instead of the song's own when renderSet is given; progress lines on stdout.
    std::filesystem::path renderIn, renderOut;
    std::string renderSet;

    bool help = false;
    bool version = false;
};

} // namespace navaz
