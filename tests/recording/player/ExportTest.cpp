// Songs in and out through the programs: navaz-song from-midi, to-midi and render, navaz --midi,
// --midi-text and a file named alone at start-up, and the player page's export with its progress
// bar.
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

#include "RecorderRig.h"
#include "app/scene/ExportWindow.h"
#include "formats/StandardMidiFile.h"
#include "platform/audio/AudioClip.h"
#include "recording/MidiImport.h"

namespace navaz {
namespace {

using testing::RecorderRig;
namespace fs = std::filesystem;

// The code stays -1 if the command could not be started or was ended by a signal, so it cannot be
// confused with an exit status. The text holds standard output and standard error together.
struct Outcome {
    int code = -1;
    std::string out;
};

// Runs the command through the shell and reads its output to the end before pclose waits for it;
// waiting first could block for good once the program had filled the pipe.
Outcome Exec(const std::string& command) {
    Outcome r;
    std::FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;)
        r.out.append(buffer, n);
    const int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Quotes a path for the shell command line, so that spaces and dollar signs stay literal. The path
// itself must contain no single quote.
std::string Q(const fs::path& p) {
    return "'" + p.string() + "'";
}

// The stream is a temporary and closes with the statement, so a program started next finds the
// complete file.
void WriteBytes(const fs::path& p, const std::vector<uint8_t>& b) {
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// A file that is missing or cannot be opened gives an empty vector, so callers check the size
// before they index.
std::vector<uint8_t> ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A short song of four notes and a chord.
RecordClip Song() {
    RecordClip c;
    // The single notes start at 0, 0.5, 1.0 and 1.5 and last 0.4 s each, which leaves a gap before
    // the next. The chord sounds from 2.0 to 2.8 within the 3 s clip. That makes seven notes, with
    // the chord beginning at index 4.
    float t = 0;
    for (int m : {19, 21, 23, 24}) {
        c.AddNote({m, t, 0.4f});
        t += 0.5f;
    }
    for (int m : {19, 23, 26})
        c.AddNote({m, 2.0f, 0.8f});
    c.clipLength = 3;
    return c;
}

// Mean level of a stretch of a decoded clip.
double Level(const platform::AudioClip& clip, double from, double to) {
    const float* s = clip.Data();
    const int ch = clip.Channels();
    const size_t total = static_cast<size_t>(clip.Samples()) * ch;
    // Seconds become whole frames before the channel count is applied, so the range starts at the
    // first channel of a frame: with 48000 Hz and two channels, 2.0 s is 96000 frames and index
    // 192000. The end is clamped to the data, and an empty range gives 0 instead of a division by
    // zero.
    const size_t a = static_cast<size_t>(from * clip.Frequency()) * ch;
    const size_t b = std::min(total, static_cast<size_t>(to * clip.Frequency()) * ch);
    double sum = 0;
    for (size_t i = a; i < b; ++i)
        sum += std::fabs(s[i]);
    return b > a ? sum / double(b - a) : 0;
}

class ExportTest : public ::testing::Test {
  protected:
    TempDir root{"export"};
};

TEST_F(ExportTest, MidiFilesBecomeSongsAndSongsBecomeMidiFiles) {
    const fs::path song = root / "song", mid = root / "song.mid", back = root / "back";
    WriteBytes(song, Song().GetBytes());
    Outcome to = Exec(std::string(NAVAZ_SONG_TOOL) + " to-midi " + Q(song) + " " + Q(mid));
    ASSERT_EQ(to.code, 0) << to.out;
    auto parsed = formats::StandardMidiFile::Read(ReadBytes(mid));
    ASSERT_TRUE(parsed) << parsed.Error().message;
    EXPECT_EQ(parsed->tracks.at(0).notes.size(), 7u);
    Outcome from = Exec(std::string(NAVAZ_SONG_TOOL) + " from-midi " + Q(mid) + " " + Q(back));
    ASSERT_EQ(from.code, 0) << from.out;
    RecordClip clip = RecordClip::Parse(ReadBytes(back));
    ASSERT_EQ(clip.notes.size(), 7u);
    EXPECT_EQ(clip.notes[4].midi, 19);
    // MIDI stores times as whole ticks, so a start time may come back slightly rounded.
    EXPECT_NEAR(clip.notes[4].time, 2.0f, 1e-3f);

    // A damaged file: a clear message, exit 1, nothing written.
    auto bytes = ReadBytes(mid);
    // The track's chunk is now shorter than the length given in its header, which the reader has
    // to notice.
    bytes.resize(bytes.size() - 6);
    WriteBytes(root / "cut.mid", bytes);
    Outcome bad =
        Exec(std::string(NAVAZ_SONG_TOOL) + " from-midi " + Q(root / "cut.mid") + " " + Q(root / "never"));
    EXPECT_EQ(bad.code, 1);
    EXPECT_NE(bad.out.find("cut.mid"), std::string::npos) << bad.out;
    EXPECT_FALSE(fs::exists(root / "never"));
}

TEST_F(ExportTest, RenderPlaysTheSongThroughTheKeyboardIntoAWavOrAnOgg) {
    const fs::path song = root / "song";
    WriteBytes(song, Song().GetBytes());
    for (const char* name : {"out.wav", "out.ogg"}) {
        Outcome r = Exec(std::string(NAVAZ_SONG_TOOL) + " render " + Q(song) + " " + Q(root / name));
        ASSERT_EQ(r.code, 0) << r.out;
        EXPECT_NE(r.out.find("done"), std::string::npos);
    }
    const auto ogg = ReadBytes(root / "out.ogg");
    ASSERT_GT(ogg.size(), 4u);
    // An Ogg stream begins with this capture pattern, so the extension alone must have selected
    // the format.
    EXPECT_EQ(std::string(ogg.begin(), ogg.begin() + 4), "OggS");
    platform::AudioClipResult decoded = platform::AudioClip::LoadOggFile(root / "out.ogg");
    ASSERT_TRUE(decoded) << decoded.error;
    const platform::AudioClip& clip = *decoded.clip;
    EXPECT_EQ(clip.Frequency(), 48000);
    // The song's 3 s and its last notes' release; the first note sounds from the start.
    EXPECT_GT(clip.Length(), 3.0f);
    EXPECT_LT(clip.Length(), 7.5f);
    EXPECT_GT(Level(clip, 0, 0.3), 0.005);
    // Compares three voices at 2.0 to 2.5 s with the fourth note alone at 1.6 to 1.9 s, while that
    // note is still held.
    EXPECT_GT(Level(clip, 2.0, 2.5), Level(clip, 1.6, 1.9)) << "the chord is louder than one note";
    // Another instrument set sounds otherwise; a set that does not exist is named.
    Outcome piano = Exec(std::string(NAVAZ_SONG_TOOL) + " render " + Q(song) + " " + Q(root / "piano.wav") +
                         " --set piano");
    ASSERT_EQ(piano.code, 0) << piano.out;
    EXPECT_NE(ReadBytes(root / "piano.wav"), ReadBytes(root / "out.wav"));
    Outcome none =
        Exec(std::string(NAVAZ_SONG_TOOL) + " render " + Q(song) + " " + Q(root / "x.wav") + " --set organ9");
    EXPECT_EQ(none.code, 1);
    EXPECT_NE(none.out.find("organ9"), std::string::npos);
    EXPECT_FALSE(fs::exists(root / "x.wav"));
    // Neither the final name nor the partial file may be left behind when the instrument set is
    // refused.
    EXPECT_FALSE(fs::exists(root / "x.wav.part"));
}

TEST_F(ExportTest, TheAppOpensAMidiFileOrTextAtStartAndRefusesABadOne) {
    RecordClip c = Song();
    WriteBytes(root / "tune.mid", MidiImport::ToStandardMidi(c));
    {
        // The first track is empty, so the import has to look past it to find the two notes.
        std::ofstream(root / "tune.json")
            << R"({"tracks": [{}, {"notes": [{"midi": 60, "time": 0, "duration": 0.5}, {"midi": 64, "time": 0.5, "duration": 0.5}]}]})";
    }
    // The header is valid: length 6, format 0, one track and 0x01E0 = 480 ticks per quarter note.
    // The track then claims 9 bytes and none follow.
    WriteBytes(root / "bad.mid",
               {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 1, 0xE0, 'M', 'T', 'r', 'k', 0, 0, 9});
    const std::string app = std::string(NAVAZ_BINARY) + " --headless --start-scene App --data-dir " +
                            Q(root / "d") + " --cache-dir " + Q(root / "c") + " --frames 60";
    Outcome bad = Exec(app + " --midi " + Q(root / "bad.mid"));
    EXPECT_EQ(bad.code, 2);
    EXPECT_NE(bad.out.find("bad.mid"), std::string::npos) << bad.out;
    EXPECT_NE(bad.out.find("cut off"), std::string::npos) << bad.out;
    // A file named without a flag (a double click's Exec=navaz %f) is a MIDI file or a song
    // file, told by its bytes: the song folder's takes have no extension.
    WriteBytes(root / "tune.navaz", c.GetBytes());
    WriteBytes(root / "8F14E45FCEEA167A5A36DEDD4BEA2543", c.GetBytes());
    { std::ofstream(root / "notes.txt") << "not a song"; }
    Outcome neither = Exec(app + " " + Q(root / "notes.txt"));
    EXPECT_EQ(neither.code, 2);
    EXPECT_NE(neither.out.find("neither a MIDI file nor a Navaz song"), std::string::npos) << neither.out;
    // A flag and a bare file name each give a song, and the app must refuse the pair rather than
    // pick one.
    Outcome two = Exec(app + " --midi " + Q(root / "tune.mid") + " " + Q(root / "tune.navaz"));
    EXPECT_EQ(two.code, 2);
    EXPECT_NE(two.out.find("more than one song"), std::string::npos) << two.out;
    struct Case {
        const char* flag; // empty: the file alone
        const char* file;
    };
    const Case cases[] = {{"--midi", "tune.mid"},
                          {"--midi-text", "tune.json"},
                          {"", "tune.mid"},
                          {"", "tune.navaz"},
                          {"", "8F14E45FCEEA167A5A36DEDD4BEA2543"}};
    for (const Case& k : cases) {
        // Gives each case a wav of its own: "--midi" loses its dashes and becomes midi.wav, while
        // tune.mid without a flag becomes file-tune.mid.wav. Otherwise a later case could pass on
        // the sound of an earlier one.
        const std::string flag = k.flag, name = flag.empty() ? std::string("file-") + k.file : flag.substr(2);
        const fs::path file = root / k.file;
        const fs::path wav = root / (name + ".wav");
        Outcome ok = Exec(app + " " + flag + " " + Q(file) + " --frames 200 --audio-out " + Q(wav));
        EXPECT_EQ(ok.code, 0) << ok.out;
        const auto bytes = ReadBytes(wav);
        // 44 bytes is the size of a plain WAV header, so the file must hold sound data beyond it.
        ASSERT_GT(bytes.size(), 44u);
        // Sound after the 2 s lead-in of the lane: the song plays.
        double late = 0;
        // A frame is 4 bytes, two channels of 16 bits, so 2.6 s lies at 44 + 124800 * 4 = 499244.
        // With the 2 s lead-in, the window covers about 0.6 to 2.5 s of the song.
        const size_t from = 44 + size_t(48000 * 2.6) * 4,
                     to = std::min(bytes.size(), 44 + size_t(48000 * 4.5) * 4);
        for (size_t i = from; i + 1 < to; i += 2)
            late += std::abs(int16_t(bytes[i] | (bytes[i + 1] << 8)));
        // The number of bytes halved is the number of samples, so this is the mean absolute level,
        // on a scale that reaches 32768.
        EXPECT_GT(late / double((to - from) / 2), 100) << flag << " " << k.file;
    }
}

TEST_F(ExportTest, ThePlayerPageExportsTheSongWithAProgressBar) {
    RecorderRig rig(root.path);
    ASSERT_TRUE(rig.Start());
    rig.Recorder().SetClip(Song());
    rig.Recorder().Play("");
    rig.Step();
    rig.Tap("Canvas/Pages/GamePlayerPage/Header/ExportButton");
    rig.Step(10);
    ExportWindow* w = ExportWindow::instance;
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->GetNode().ActiveSelf());
    // The export runs a separate program to render the song. It has to be named before the button
    // is tapped, since this process is the test and not the app.
    w->renderProgram = NAVAZ_BINARY;
    rig.Tap("Canvas/Windows/ExportWindow/Card/OggButton");
    rig.Step();
    EXPECT_TRUE(w->Busy());
    float seen = 0;
    // The render goes on in its own process while the page is stepped, so the loop waits 2 ms a
    // turn. The limit of 6000 turns, at least 12 s, turns a render that hangs into a failure
    // instead of an endless test.
    for (int i = 0; i < 6000 && w->Busy(); ++i) {
        rig.Step();
        seen = std::max(seen, w->Progress());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    rig.Step();
    EXPECT_FALSE(w->Busy());
    EXPECT_FLOAT_EQ(w->Progress(), 1.f);
    ASSERT_TRUE(fs::exists(w->Output())) << w->Output();
    EXPECT_EQ(w->Output().extension(), ".ogg");
    EXPECT_EQ(w->Output().parent_path(), root / "data" / "exports");
    // Decoding the file shows that it is complete sound and not merely a name with the right
    // extension.
    EXPECT_TRUE(platform::AudioClip::LoadOggFile(w->Output()));
    EXPECT_TRUE(rig.Toasted("فایل صدا ساخته شد"));
}

} // namespace
} // namespace navaz
