// A MIDI keyboard playing the whole headless app. These machines have no ALSA sequencer, so the
// tests reach the app through RtMidi's JACK back end: each test starts a JACK server of its own
// (jackd, dummy back end, no real-time) and stops it by its id; a virtual port plays into the app
// as a keyboard would, and the keys, the voices and the mix are checked.
#include "app/HeadlessApp.h"

#include "common/KeyboardReady.h"
#include "common/TempDir.h"
#include "engine/Node.h"
#include "instrument/MidiKeyboard.h"
#include "instrument/OrgKey.h"
#include "instrument/OrgKeyAudio.h"
#include "instrument/OrgManager.h"
#include "instrument/OrgTuning.h"
#include "persistence/SaveKeys.h"
#include "persistence/SaveSystem.h"
#include "platform/Platform.h"
#include "platform/audio/AudioEngine.h"
#include "platform/midi/MidiInput.h"
#include "screens/MenuManager.h"
#include "screens/TutorialManager.h"

#include <RtMidi.h>
#include <fcntl.h>
#include <jack/jack.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>

extern char** environ;

namespace navaz {
namespace {

TEST(MidiKeyboard, VelocityCurvesRiseFromSoftToFull) {
    using V = MidiKeyboard::Velocity;
    for (V curve : {V::Fixed, V::Light, V::Normal, V::Heavy}) {
        SCOPED_TRACE(std::string(MidiKeyboard::Name(curve)));
        EXPECT_EQ(MidiKeyboard::FromName(MidiKeyboard::Name(curve)), curve);
        EXPECT_FLOAT_EQ(MidiKeyboard::PressVolume(127, curve), 1.0f);
        float last = 0;
        for (int v = 1; v <= 127; ++v) {
            const float volume = MidiKeyboard::PressVolume(v, curve);
            EXPECT_GE(volume, last);
            EXPECT_GT(volume, 0.0f);
            last = volume;
        }
    }
    // Half way: a light touch is already loud, a heavy one still soft.
    EXPECT_FLOAT_EQ(MidiKeyboard::PressVolume(64, V::Fixed), 1.0f);
    EXPECT_GT(MidiKeyboard::PressVolume(64, V::Light), MidiKeyboard::PressVolume(64, V::Normal));
    EXPECT_GT(MidiKeyboard::PressVolume(64, V::Normal), MidiKeyboard::PressVolume(64, V::Heavy));
    EXPECT_EQ(MidiKeyboard::FromName("loud"), V::Normal);
}

TEST(MidiKeyboard, OnlyNotesAndControllersArePlayed) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        bool playable;
    };
    const std::vector<Case> cases = {
        {{0x90, 60, 100}, true},
        {{0x8F, 60, 0}, true},
        {{0xB0, 64, 127}, true},
        {{0xC0, 5}, false},
        {{0xE0, 0, 64}, false},
        {{0x90, 60}, false},
        {{0x90, 128, 1}, false},
        {{0x90, 60, 200}, false},
        {{0xF0, 0x7E, 0xF7}, false},
        {{0x90, 60, 1, 2}, false},
        {{}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::IsPlayableMidi(c.bytes.data(), c.bytes.size()), c.playable)
            << std::hex << (c.bytes.empty() ? 0 : int(c.bytes[0]));
}

// A JACK server of the test's own, on a name no other run uses. JACK 2 servers of one user
// share a metadata store in /dev/shm, which two of them starting at once can break: starts are
// taken one at a time (a lock file), and a server that dies starting is started again.
class JackServer {
  public:
    JackServer() {
        name = "navaz-midi-" + std::to_string(::getpid());
        setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
        setenv("JACK_NO_START_SERVER", "1", 1);
        const int lock = ::open((std::filesystem::temp_directory_path() / "navaz-jackd-start.lock").c_str(),
                                O_RDWR | O_CREAT, 0600);
        if (lock >= 0) ::flock(lock, LOCK_EX);
        // Until it is up, a client's attempts to reach it complain on stderr.
        jack_set_error_function([](const char*) {});
        jack_set_info_function([](const char*) {});
        for (int attempt = 0; attempt < 5 && !ready; ++attempt)
            ready = Start();
        jack_set_error_function([](const char* text) { std::fprintf(stderr, "jack: %s\n", text); });
        if (lock >= 0) ::close(lock); // and with it the lock
    }
    ~JackServer() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    bool ready = false;

  private:
    bool Start() {
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        // Synchronous, with a client late by less than 20 s waited for rather than thrown out:
        // asynchronous, a cycle a client is late for on a loaded machine is overwritten by the
        // next one, and the notes sent in it are lost.
        // clang-format off
        const char* argv[] = {"jackd", "-n", name.c_str(), "--no-realtime", "--sync", "-t", "20000",
                              "-d", "dummy", "-r", "48000", "-p", "256", nullptr};
        // clang-format on
        const bool spawned =
            posix_spawnp(&pid, "jackd", &quiet, nullptr, const_cast<char**>(argv), environ) == 0;
        posix_spawn_file_actions_destroy(&quiet);
        if (!spawned) {
            pid = 0;
            return false;
        }
        for (int i = 0; i < 200; ++i) {
            if (waitpid(pid, nullptr, WNOHANG) == pid) { // it gave up
                pid = 0;
                return false;
            }
            jack_status_t status;
            if (jack_client_t* probe = jack_client_open("navaz-probe", JackNoStartServer, &status)) {
                jack_client_close(probe);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return false;
    }

    std::string name;
    pid_t pid = 0;
};

void Quiet(RtMidiError::Type, const std::string&, void*) {}

class MidiKeyboardTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(jack.ready) << "jackd did not start (is jackd2 installed?)"; }
    void TearDown() override {
        app.reset(); // the app's MIDI clients go before the server
        phrase.reset();
    }

    void Plug() {
        phrase = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "navaz-phrase");
        phrase->setErrorCallback(&Quiet);
        phrase->openVirtualPort("keys");
    }
    void Unplug() { phrase.reset(); }

    void Launch() {
        AppSettings s = KeyboardSettings(dir.path);
        s.midiApi = "jack";
        s.midiIn = "navaz-phrase";
        app = std::make_unique<HeadlessApp>(s);
        // A player past the first-run guidance (no welcome rhythm under the notes), on the
        // keyboard's page, where MIDI plays.
        app->Step(2);
        for (const char* step : {"first_Menu", "first_Game_music", "Game_firstTouch", "Game_selectRitm"})
            if (TutorialItem* t = TutorialManager::GetTutorial(step)) t->SetDone(true);
        if (MenuManager::p) MenuManager::p->GoToOffline();
        ASSERT_TRUE(Until([] { return OrgManager::instance && OrgManager::instance->KeyboardReady(); }));
        app->Step(90);
    }

    platform::MidiInput& Midi() { return *app->GetPlatform().midi; }
    std::string Listed() {
        std::string all = "sources:";
        for (const std::string& name : Midi().Sources())
            all += " '" + name + "'";
        return all;
    }

    // Steps frames (the MIDI thread delivers in real time) until `done`, for up to 10 s of a
    // loaded machine.
    bool Until(const std::function<bool()>& done) {
        for (int i = 0; i < 2000 && !done(); ++i) {
            app->Step();
            if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }

    void Send(std::vector<unsigned char> bytes) { phrase->sendMessage(&bytes); }

    // Until the app plays from the port and a note really comes through: JACK may take a cycle
    // or two after the connection to carry messages, and what is sent before is lost.
    bool Connected() {
        if (!Until([&] { return !Midi().Connected().empty(); })) return false;
        for (int attempt = 0; attempt < 100; ++attempt) {
            Send({0x90, 96, 1});
            for (int f = 0; f < 20 && !Down(96); ++f) {
                app->Step();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            if (Down(96)) break;
        }
        Send({0x80, 96, 0});
        return Until([&] { return !Down(96); }) && Midi().Connected() == "navaz-phrase:keys";
    }
    OrgKey& Key(int midiNote) { return *OrgManager::instance->MidiIdToOrgKey(midiNote - 41); }
    bool Down(int note) { return Key(note).isDown; }

    float Peak(int frames) {
        float peak = 0;
        for (int f = 0; f < frames; ++f) {
            app->Step();
            for (float v : app->LastAudio())
                peak = std::max(peak, std::fabs(v));
        }
        return peak;
    }

    JackServer jack;
    TempDir dir;
    std::unique_ptr<HeadlessApp> app;
    std::unique_ptr<RtMidiOut> phrase;
};

// A phrase of three notes at three velocities: each key sounds with its velocity's volume, and
// a harder note is louder in the mix.
TEST_F(MidiKeyboardTest, APhraseFromAVirtualPortPlaysTheKeysAtItsVelocities) {
    Plug();
    Launch();
    ASSERT_TRUE(Connected()) << Listed();
    struct Note {
        int note, velocity;
    };
    std::vector<float> peaks;
    for (Note n : {Note{60, 30}, {64, 100}, {67, 127}}) {
        SCOPED_TRACE(n.note);
        Send({0x90, static_cast<unsigned char>(n.note), static_cast<unsigned char>(n.velocity)});
        ASSERT_TRUE(Until([&] { return Down(n.note); }));
        EXPECT_FLOAT_EQ(Key(n.note).keyAudio->cVolume, n.velocity / 127.0f);
        peaks.push_back(Peak(8));
        Send({0x80, static_cast<unsigned char>(n.note), 0});
        EXPECT_TRUE(Until([&] { return !Down(n.note); }));
        app->Step(60);
    }
    EXPECT_GT(peaks[0], 0.001f);
    EXPECT_GT(peaks[1], 2 * peaks[0]);
    // A note-on with velocity 0 is a note-off; the heavy curve the player chose is used.
    SaveSystem::SetString(SaveKeys::settingMidiVelocity, "heavy");
    Send({0x91, 62, 64});
    ASSERT_TRUE(Until([&] { return Down(62); }));
    EXPECT_FLOAT_EQ(Key(62).keyAudio->cVolume, (64 / 127.0f) * (64 / 127.0f));
    Send({0x91, 62, 0});
    EXPECT_TRUE(Until([&] { return !Down(62); }));
}

// The tuning from the keyboard: the octave below the keys toggles pitch classes as the strip
// does, and with the soft pedal down a struck key sounds koron until it is let go of.
TEST_F(MidiKeyboardTest, TheOctaveBelowTheKeysTogglesTheTuningAndTheSoftPedalPlaysKoron) {
    Plug();
    Launch();
    ASSERT_TRUE(Connected()) << Listed();
    OrgTuning& t = *OrgTuning::instance;
    t.SetDepths(50, 50);
    t.Apply(Tuning{});
    // E1 (28): E koron, then sori; nothing plays.
    Send({0x90, 28, 90});
    ASSERT_TRUE(Until([&] { return t.StateOf(4) == OrgTuning::Accidental::Koron; }));
    Send({0x80, 28, 0});
    Send({0x90, 28, 90});
    ASSERT_TRUE(Until([&] { return t.StateOf(4) == OrgTuning::Accidental::Sori; }));
    Send({0x80, 28, 0});
    Send({0x90, 38, 90}); // D2, the first D of the keys: played, not a toggle
    ASSERT_TRUE(Until([&] { return Down(38); }));
    EXPECT_EQ(t.StateOf(2), OrgTuning::Accidental::Natural);
    Send({0x80, 38, 0});
    ASSERT_TRUE(Until([&] { return !Down(38); }));

    // Soft pedal down, A4 struck: koron while it is held, back after.
    Send({0xB0, 67, 127});
    Send({0x90, 69, 90});
    ASSERT_TRUE(Until([&] { return Down(69); }));
    EXPECT_EQ(t.Current().cents[9], -50.f);
    EXPECT_EQ(t.Base().cents[9], 0.f) << "held, not set";
    Send({0xB0, 67, 0}); // the pedal may lift first: the note keeps its koron
    app->Step(4);
    EXPECT_EQ(t.Current().cents[9], -50.f);
    Send({0x80, 69, 0});
    ASSERT_TRUE(Until([&] { return !Down(69); }));
    EXPECT_EQ(t.Current().cents[9], 0.f);

    // Turned off in the settings: E1 is a key beyond the keyboard again and does nothing.
    SaveSystem::SetInt(SaveKeys::settingMidiTuningKeys, -1);
    Send({0x90, 28, 90});
    Send({0x90, 96, 1}); // a marker that everything before has arrived
    ASSERT_TRUE(Until([&] { return Down(96); }));
    EXPECT_EQ(t.StateOf(4), OrgTuning::Accidental::Sori);
    Send({0x80, 96, 0});
    // A choice that would take keys of the keyboard is refused.
    EXPECT_FALSE(MidiKeyboard::TuningKeysAllowed(30));
    EXPECT_TRUE(MidiKeyboard::TuningKeysAllowed(97));
    EXPECT_FALSE(MidiKeyboard::KoronControllerAllowed(64));
}

TEST_F(MidiKeyboardTest, TheSustainPedalHoldsReleasedNotesUntilItLifts) {
    Plug();
    Launch();
    ASSERT_TRUE(Connected()) << Listed();
    Send({0xB0, 64, 127});
    Send({0x90, 60, 90});
    Send({0x90, 64, 90});
    ASSERT_TRUE(Until([&] { return Down(60) && Down(64); }));
    Send({0x80, 60, 0});
    Send({0x80, 64, 0});
    app->Step(20);
    EXPECT_TRUE(Down(60));
    EXPECT_TRUE(Down(64));
    // Struck again under the pedal: the note starts anew.
    const int stream = Key(60).keyAudio->streamId;
    Send({0x90, 60, 90});
    ASSERT_TRUE(Until([&] { return Key(60).keyAudio->streamId != stream; }));
    Send({0x80, 60, 0});
    app->Step(4);
    Send({0xB0, 64, 0});
    EXPECT_TRUE(Until([&] { return !Down(60) && !Down(64); }));
}

TEST_F(MidiKeyboardTest, AllNotesOffAndAnUnpluggedKeyboardLetGoOfEveryNote) {
    Plug();
    Launch();
    ASSERT_TRUE(Connected()) << Listed();
    Send({0x90, 60, 90});
    Send({0x90, 67, 90});
    ASSERT_TRUE(Until([&] { return Down(60) && Down(67); }));
    Send({0xB0, 123, 0});
    EXPECT_TRUE(Until([&] { return !Down(60) && !Down(67); }));

    Send({0x90, 62, 90});
    Send({0xB0, 64, 127});
    ASSERT_TRUE(Until([&] { return Down(62); }));
    Unplug();
    EXPECT_TRUE(Until([&] { return !Down(62) && Midi().Connected().empty(); }));
}

// Plugged in after the start, the keyboard is found; its notes beyond the 61 keys, and
// messages that are no notes, do nothing: no key, no sound, no scroll.
TEST_F(MidiKeyboardTest, AKeyboardPluggedInLaterPlaysAndNotesBeyondTheKeysDoNothing) {
    Launch();
    app->Step(20);
    EXPECT_TRUE(Midi().Connected().empty());
    Plug();
    ASSERT_TRUE(Connected()) << Listed();
    OrgManager& m = *OrgManager::instance;
    const engine::Vector3 camera = m.cameraKeyboardTransform->Position();
    platform::AudioEngine& audio = *app->GetPlatform().audio;
    int started = 0;
    audio.onEvent = [&](const platform::AudioEvent& e) {
        started += e.type == platform::AudioEventType::StreamStarted;
    };
    for (unsigned char note : {35, 97, 120, 0})
        Send({0x90, note, 100});
    Send({0xC0, 5});       // a program change
    Send({0xE0, 0, 100});  // a pitch bend
    Send({0x90, 96, 100}); // C7, the last key: a marker that everything before has arrived
    ASSERT_TRUE(Until([&] { return Down(96); }));
    app->Step(4);
    EXPECT_EQ(started, 1);
    int down = 0;
    for (OrgKey* k : m.keys)
        down += k->isDown;
    EXPECT_EQ(down, 1);
    EXPECT_EQ(m.cameraKeyboardTransform->Position(), camera);
    Send({0x80, 96, 0});
    EXPECT_TRUE(Until([&] { return !Down(96); }));
    audio.onEvent = nullptr;
}

} // namespace
} // namespace navaz
