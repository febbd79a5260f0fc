// What the packages put beside the programs, checked with the tools a desktop and Debian check
// them with: the desktop entry, the AppStream metadata, the song file's MIME type (looked up the
// way a file manager does) and the manual pages.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "common/TempDir.h"
#include "recording/RecordClip.h"

namespace {

namespace fs = std::filesystem;
const fs::path Sources = NAVAZ_PACKAGING_DIR;
const fs::path Built = NAVAZ_PACKAGING_BUILD_DIR;

struct Outcome {
    int code = -1;
    std::string out; // standard output and error
};

Outcome Exec(const std::string& command) {
    Outcome r;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return r;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        r.out.append(buffer, n);
    const int status = ::pclose(pipe);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string Q(const fs::path& p) {
    return "'" + p.string() + "'";
}

std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The keys of the [Desktop Entry] group.
std::map<std::string, std::string> DesktopKeys(const fs::path& file) {
    std::map<std::string, std::string> keys;
    std::istringstream in(Read(file));
    for (std::string line; std::getline(in, line);)
        if (size_t eq = line.find('='); eq != std::string::npos && line[0] != '#')
            keys[line.substr(0, eq)] = line.substr(eq + 1);
    return keys;
}

const fs::path DesktopFile = Sources / "ir.navaz.org.desktop";

TEST(Packaging, TheDesktopEntryValidatesAndOpensBothKindsOfSong) {
    const Outcome check = Exec("desktop-file-validate " + Q(DesktopFile));
    EXPECT_EQ(check.code, 0) << check.out;
    EXPECT_EQ(check.out, "") << "no hints either";
    auto keys = DesktopKeys(DesktopFile);
    EXPECT_EQ(keys["Name"], "Navaz");
    EXPECT_EQ(keys["Name[fa]"], "نواز");
    EXPECT_FALSE(keys["Comment"].empty());
    EXPECT_FALSE(keys["Comment[fa]"].empty());
    // One file a start; %f hands it over as the app's file argument.
    EXPECT_EQ(keys["Exec"], "navaz %f");
    EXPECT_EQ(keys["Icon"], "ir.navaz.org");
    // The dock finds the window's entry by the class the window sets.
    EXPECT_EQ(keys["StartupWMClass"], "ir.navaz.org");
    for (const char* type : {"audio/midi;", "application/x-navaz-song;"})
        EXPECT_NE(keys["MimeType"].find(type), std::string::npos) << type;
    EXPECT_NE(Read(Sources / "ir.navaz.org.mime.xml").find("type=\"application/x-navaz-song\""),
              std::string::npos)
        << "the song type the entry names is defined beside it";
}

TEST(Packaging, TheAppStreamMetadataValidatesAndNamesThisRelease) {
    const fs::path file = Built / "ir.navaz.org.metainfo.xml";
    const Outcome check = Exec("appstreamcli validate --no-net --pedantic " + Q(file));
    EXPECT_EQ(check.code, 0) << check.out;
    const std::string xml = Read(file);
    const size_t releases = xml.find("<releases>");
    ASSERT_NE(releases, std::string::npos);
    EXPECT_EQ(xml.find("<release version=\"" NAVAZ_VERSION "\"", releases), xml.find("<release ", releases))
        << "the newest release of CHANGELOG.md is the version the programs show";
    EXPECT_NE(xml.find("<launchable type=\"desktop-id\">ir.navaz.org.desktop</launchable>"),
              std::string::npos);
}

TEST(Packaging, SongFilesAreKnownByTheirNameOrTheirBytesAndMidiFilesStayMidi) {
    TempDir dir{"mime"};
    fs::create_directories(dir / "share/mime/packages");
    fs::copy_file(Sources / "ir.navaz.org.mime.xml", dir / "share/mime/packages/ir.navaz.org.xml");
    const std::string env =
        "XDG_DATA_DIRS=" + Q(dir / "share") + ":/usr/share XDG_DATA_HOME=" + Q(dir / "home");
    const Outcome update = Exec(env + " update-mime-database " + Q(dir / "share/mime"));
    ASSERT_EQ(update.code, 0) << update.out;

    navaz::RecordClip clip;
    clip.AddNote({19, 0, 0.5f});
    clip.clipLength = 1;
    const auto bytes = clip.GetBytes();
    const std::string song(bytes.begin(), bytes.end());
    // Another class in the same serialization format (the save file is one too).
    std::string other = song;
    int renamed = 0;
    for (size_t at = other.find("RecordClip"); at != std::string::npos;
         at = other.find("RecordClip", at + 1)) {
        other[at + 9] = 'q';
        ++renamed;
    }
    ASSERT_GT(renamed, 0);
    struct Case {
        const char* file;
        std::string bytes;
        const char* type; // null: anything but the song type
    };
    const Case cases[] = {
        {"tune.navaz", song, "application/x-navaz-song"},
        // A take of the song folder: no extension.
        {"8F14E45FCEEA167A5A36DEDD4BEA2543", song, "application/x-navaz-song"},
        {"upload.dat", song, "application/x-navaz-song"},
        // Its first bytes are a TrueType font's too, so a desktop that guesses calls it a font.
        {"other.bin", other, nullptr},
        {"tune.mid", std::string("MThd\0\0\0\6\0\0\0\1\0\140MTrk\0\0\0\4\0\377\57\0", 26), "audio/midi"},
    };
    for (const Case& c : cases) {
        std::ofstream(dir / c.file, std::ios::binary) << c.bytes;
        const Outcome type = Exec(env + " gio info -a standard::content-type " + Q(dir / c.file));
        ASSERT_EQ(type.code, 0) << type.out;
        const std::string songType = "standard::content-type: application/x-navaz-song\n";
        if (c.type)
            EXPECT_NE(type.out.find(std::string("standard::content-type: ") + c.type + "\n"),
                      std::string::npos)
                << c.file << ": " << type.out;
        else
            EXPECT_EQ(type.out.find(songType), std::string::npos) << c.file << ": " << type.out;
    }
}

TEST(Packaging, TheManualPagesFormatWithoutWarnings) {
#ifdef NAVAZ_NO_GENERATED_FILES
    GTEST_SKIP() << "sanitized builds make no manual pages";
#else
    struct Case {
        const char* page;
        const char* synopsis; // a line the SYNOPSIS shows
        const char* section;  // a section of the page's own text
    };
    const Case cases[] = {
        {"navaz.1.gz", "navaz [FLAG]... [FILE]", "FILES"},
        {"navaz-song.1.gz", "navaz-song render IN OUT.wav|OUT.ogg [--set NAME]", "EXAMPLES"},
        {"navaz-service.1.gz", "navaz-service admin backup|restore FOLDER [--data DIR]", "FILES"},
    };
    for (const Case& c : cases) {
        const fs::path page = Built / "man" / c.page;
        ASSERT_TRUE(fs::exists(page)) << page;
        const Outcome warnings =
            Exec("MANWIDTH=100 man --warnings -E UTF-8 -l " + Q(page) + " 2>&1 > /dev/null");
        EXPECT_EQ(warnings.out, "") << c.page;
        const Outcome text = Exec("MANWIDTH=200 man -E UTF-8 -l " + Q(page) + " | col -b");
        ASSERT_EQ(text.code, 0) << text.out;
        for (const std::string& wanted : {std::string("SYNOPSIS"), std::string(c.synopsis),
                                          std::string(c.section), std::string(NAVAZ_VERSION)})
            EXPECT_NE(text.out.find(wanted), std::string::npos) << c.page << " lacks " << wanted << "\n"
                                                                << text.out;
    }
#endif
}

} // namespace
