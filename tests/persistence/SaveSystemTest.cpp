/*
 * Drives the static save store through a real temporary folder: values set and read as text, the
 * exact bytes of the file, and what becomes of a file that is damaged, out of reach or impossible
 * to write. The fixture puts a Wiring with folder, device id and log into a service registry, and
 * the store is used through its static calls. Getters load the file on demand, setters change
 * memory only, and Save brings both together on disk. Restart drops the store's state, so what a
 * test reads after it must have come from the file.
 */
#include "persistence/SaveSystem.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>

#include "base/Base64.h"
#include "base/ServiceRegistry.h"
#include "common/SaveBytes.h"
#include "common/TempDir.h"
#include "formats/NrbfGraph.h"
#include "formats/NrbfWriter.h"
#include "persistence/FormatCulture.h"
#include "persistence/SaveKeys.h"

namespace fs = std::filesystem;
using navaz::SaveKeys;
using navaz::SaveSystem;
using savebytes::SaveStream;

namespace {

// A file that cannot be opened reads as an empty vector, so a comparison with non-empty bytes
// fails instead of throwing. The streambuf iterators also keep whitespace bytes, which formatted
// reading would skip.
std::vector<uint8_t> ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The stream is a temporary that closes at the end of the statement, so the bytes are on disk
// before the store looks for them. The folder must exist already.
void WriteFile(const fs::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Gives the permission bits without the file type. The struct starts zeroed, so a missing file
// gives 0, which matches none of the expected modes.
unsigned Mode(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
}

// The members are declared in the order they depend on each other: the folder and the log come
// before the services whose wiring refers to them, and so are destroyed after them.
class SaveStore : public ::testing::Test {
  protected:
    TempDir root{"save"};
    fs::path data = root / "navaz"; // made by the store itself
    std::vector<std::string> log;
    // What a scene would hand the store.
    base::ServiceRegistry services;
    // A reference into the registry, so a test can change the wiring while it runs, as when it
    // clears the folder or adds tellPlayer.
    SaveSystem::Wiring& wiring = services.Emplace<SaveSystem::Wiring>();

    void SetUp() override {
        wiring.dataFolder = data;
        wiring.deviceId = [] { return std::string("device-1"); };
        wiring.log = [this](std::string_view line) { log.emplace_back(line); };
    }
    // A fresh process reading the same folder.
    static void Restart() { SaveSystem::Reset(); }

    // Finds the files the store has moved out of its way, by the start of their names. rfind with
    // position 0 matches at the front only. The folder must exist, since the iterator throws
    // otherwise, and its order is unspecified, so tests rely on the count and on a single entry.
    std::vector<fs::path> Aside() const {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(data))
            if (e.path().filename().string().rfind("gs.sv.unreadable-", 0) == 0) out.push_back(e.path());
        return out;
    }

    // Decodes the file without touching the store's loaded state. A list of pairs rather than a
    // map keeps the order of the items and would show a repeated key. A file that does not decode
    // gives an empty list.
    static std::vector<std::pair<std::string, std::string>> Stored(const fs::path& file) {
        auto decoded = SaveSystem::Decode(ReadFile(file));
        std::vector<std::pair<std::string, std::string>> out;
        if (decoded)
            for (const auto& item : decoded->items)
                out.emplace_back(item._key(), item._value());
        return out;
    }
};

} // namespace

// A value that was set but not saved is lost on restart; a saved one comes back.
TEST_F(SaveStore, FirstStartThenSaveAndRestart) {
    EXPECT_EQ(SaveSystem::GetInt(SaveKeys::level, 1), 1);
    // A missing file counts as a successful load of an empty store, unlike a damaged one, which
    // leaves this false.
    EXPECT_TRUE(SaveSystem::isLoaded);
    SaveSystem::SetInt(SaveKeys::level, 2);
    EXPECT_EQ(SaveSystem::GetInt(SaveKeys::level, 1), 2);
    EXPECT_FALSE(fs::exists(SaveSystem::SavePath()));
    Restart();
    EXPECT_EQ(SaveSystem::GetInt(SaveKeys::level, 1), 1);

    SaveSystem::SetInt(SaveKeys::level, 2);
    ASSERT_TRUE(SaveSystem::Save());
    EXPECT_EQ(Mode(SaveSystem::SavePath()), 0600u);
    EXPECT_EQ(Mode(data), 0700u);
    // The save goes through a neighbouring .tmp file, and none may remain after a success.
    EXPECT_FALSE(fs::exists(SaveSystem::SavePath().string() + ".tmp"));
    Restart();
    EXPECT_EQ(SaveSystem::GetInt(SaveKeys::level, 1), 2);
    EXPECT_EQ(SaveSystem::save->dId, "device-1");
    EXPECT_TRUE(SaveSystem::HasHey(SaveKeys::level));
    EXPECT_FALSE(SaveSystem::HasHey(SaveKeys::coins));
}

TEST_F(SaveStore, ExactTextsSurviveTheFile) {
    // Each pair is a text that careless storage would change or confuse. An empty value must come
    // back as empty and not as the default "absent", an empty key is a key like others, and
    // "Coins" and "coins" are two entries.
    const std::pair<std::string, std::string> entries[] = {
        {"nickname", "نوازنده‌ی شب"},
        {"کلید فارسی", "مقدار"},
        {"with space", "  two  spaces "},
        {"quotes\"'", "\"{\\\"type\\\":\\\"Inner\\\"}\""},
        {"empty", ""},
        {"", "empty key"},
        {"Coins", "case differs from coins"},
        {"coins", "-1"},
    };
    SaveSystem::Load();
    for (const auto& [k, v] : entries)
        SaveSystem::SetString(k, v);
    ASSERT_TRUE(SaveSystem::Save());
    Restart();
    for (const auto& [k, v] : entries)
        EXPECT_EQ(SaveSystem::GetString(k, "absent"), v) << k;
    // Stored as Base64 of UTF-8.
    EXPECT_EQ(SaveSystem::save->items[0].key, base::Base64::Encode("nickname"));
    // "nickname" was set first and items keep the order in which keys were first set, so it is at
    // index 0.
    EXPECT_EQ(SaveSystem::save->items[0].value, base::Base64::Encode("نوازنده‌ی شب"));
}

// Setting a key that exists changes its item where it stands, and a new key goes to the end. So b
// stays second with 20 and d comes fourth, although b was set again after c.
TEST_F(SaveStore, UpdatingAKeyKeepsItsPlace) {
    SaveSystem::Load();
    SaveSystem::SetInt("a", 1);
    SaveSystem::SetInt("b", 2);
    SaveSystem::SetInt("c", 3);
    ASSERT_TRUE(SaveSystem::Save());
    SaveSystem::SetInt("b", 20);
    SaveSystem::SetInt("d", 4);
    ASSERT_TRUE(SaveSystem::Save());
    using Entries = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(Stored(SaveSystem::SavePath()), (Entries{{"a", "1"}, {"b", "20"}, {"c", "3"}, {"d", "4"}}));
}

// Values are kept as text, so the form each setter writes is part of the file format. Floats show
// up to 7 significant digits and doubles up to 15, which is why a third ends after fifteen threes.
// The exponent form begins below 0.0001 and, for floats, at 1E+07, with at least two exponent
// digits.
TEST_F(SaveStore, TypedTextForms) {
    SaveSystem::Load();
    struct Case {
        std::function<void()> set;
        const char* key;
        const char* text;
    };
    const Case cases[] = {
        {[] { SaveSystem::SetInt("i", 150); }, "i", "150"},
        {[] { SaveSystem::SetInt("n", -1); }, "n", "-1"},
        {[] { SaveSystem::SetFloat("f1", 0.1f); }, "f1", "0.1"},
        {[] { SaveSystem::SetFloat("f2", 1.5f); }, "f2", "1.5"},
        {[] { SaveSystem::SetFloat("f3", 0.0001f); }, "f3", "0.0001"},
        {[] { SaveSystem::SetFloat("f4", 0.00001f); }, "f4", "1E-05"},
        {[] { SaveSystem::SetFloat("f5", 1e7f); }, "f5", "1E+07"},
        {[] { SaveSystem::SetDouble("d1", 12.75); }, "d1", "12.75"},
        {[] { SaveSystem::SetDouble("d2", 1.0 / 3.0); }, "d2", "0.333333333333333"},
        {[] { SaveSystem::SetBool("b", true); }, "b", "True"},
        {[] {
             // 17:07:09 on 17 December 2024 is written month first on a twelve-hour clock: the
             // hour 17 becomes 5 without padding, while minute and second keep two digits.
             SaveSystem::SetString("date", navaz::FormatCulture().FormatDate(
                                               navaz::DateTime::FromCivil(2024, 12, 17, 17, 7, 9)));
         },
         "date", "12/17/2024 5:07:09 PM"},
    };
    for (const auto& c : cases) {
        c.set();
        // GetString returns the stored text as it is, whichever setter wrote it.
        EXPECT_EQ(SaveSystem::GetString(c.key, ""), c.text) << c.key;
    }
    // The exponent form must also be readable, so "1E-05" parses back to the float it came from.
    EXPECT_FLOAT_EQ(SaveSystem::GetFloat("f4", 0), 0.00001f);
    EXPECT_DOUBLE_EQ(SaveSystem::GetDouble("d1", 0), 12.75);
    EXPECT_EQ(navaz::FormatCulture().ParseDate(SaveSystem::GetString("date", "")),
              navaz::DateTime::FromCivil(2024, 12, 17, 17, 7, 9));
    // Absent keys give the default through its own text form.
    EXPECT_FLOAT_EQ(SaveSystem::GetFloat("missing", 0.25f), 0.25f);
    EXPECT_EQ(SaveSystem::GetInt("missing", -7), -7);
}

// Only "true" and "false" are truth values, in any letter case and with whitespace around them
// ignored. Any other text gives the caller's default, and so does a number that does not parse as
// a whole.
TEST_F(SaveStore, BoolReadingAndUnparsableTexts) {
    SaveSystem::Load();
    const std::pair<const char*, bool> texts[] = {{"true", true},       {"TRUE", true},   {" True ", true},
                                                  {"\tfalse\n", false}, {"False", false}, {"yes", false}};
    for (const auto& [text, expected] : texts) {
        SaveSystem::SetString("flag", text);
        EXPECT_EQ(SaveSystem::GetBool("flag", false), expected) << text;
    }
    // With a default of false, the last row above cannot tell a parsed false from a fallback. A
    // default of true shows that "yes" is not parsed at all.
    SaveSystem::SetString("flag", "yes");
    EXPECT_TRUE(SaveSystem::GetBool("flag", true));
    // The leading 12 is not taken: a number with trailing letters gives the default 5.
    SaveSystem::SetString(SaveKeys::coins, "12abc");
    EXPECT_EQ(SaveSystem::GetInt(SaveKeys::coins, 5), 5);
    // Larger than 2147483647, so it does not fit an int and gives the default rather than a
    // wrapped or clipped value.
    SaveSystem::SetString(SaveKeys::coins, "99999999999");
    EXPECT_EQ(SaveSystem::GetInt(SaveKeys::coins, 5), 5);
}

TEST_F(SaveStore, DuplicateKeysRefuseToLoadAndTheFileIsKeptAside) {
    // Built by hand, because the setters update an existing key in place and could not produce the
    // same key twice.
    SaveSystem::SaveData twice;
    for (const char* value : {"100", "200"}) {
        SaveSystem::SaveData::Item item;
        item._key("coins");
        item._value(value);
        twice.items.push_back(item);
    }
    fs::create_directories(data);
    const auto original = SaveSystem::Encode(twice);
    WriteFile(SaveSystem::SavePath(), original);

    // This read triggers the load, which refuses the whole file: the answer is the default 7, not
    // the 100 or 200 of either item.
    EXPECT_EQ(SaveSystem::GetInt(SaveKeys::coins, 7), 7);
    EXPECT_FALSE(SaveSystem::isLoaded);
    EXPECT_FALSE(log.empty());
    // Nothing of our own to write: the file stays where it is.
    EXPECT_FALSE(SaveSystem::Save());
    EXPECT_EQ(ReadFile(SaveSystem::SavePath()), original);

    // Now the store has a value to write. Save moves the refused file to a gs.sv.unreadable- name
    // before it writes its own, so the original bytes survive.
    SaveSystem::SetInt(SaveKeys::level, 3);
    ASSERT_TRUE(SaveSystem::Save());
    const auto aside = Aside();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadFile(aside[0]), original);
    Restart();
    EXPECT_EQ(SaveSystem::GetInt(SaveKeys::level, 1), 3);
}

TEST_F(SaveStore, GarbageFileIsKeptAsideAndValuesSetMeanwhileSurvive) {
    fs::create_directories(data);
    const std::vector<uint8_t> garbage = {'P', 'K', 3, 4, 0, 0};
    WriteFile(SaveSystem::SavePath(), garbage);
    SaveSystem::SetInt(SaveKeys::xp, 40); // before any load, as a setter may run
    // The read tries to load, fails on the garbage, and still finds the 40 that was set before. A
    // failed load must not empty what is in memory.
    EXPECT_EQ(SaveSystem::GetInt(SaveKeys::xp, 0), 40);
    EXPECT_FALSE(SaveSystem::isLoaded);
    ASSERT_TRUE(SaveSystem::Save());
    ASSERT_EQ(Aside().size(), 1u);
    EXPECT_EQ(ReadFile(Aside()[0]), garbage);
    Restart();
    EXPECT_EQ(SaveSystem::GetInt(SaveKeys::xp, 0), 40);
}

TEST_F(SaveStore, ValuesSetBeforeALoadMergeIntoTheFile) {
    SaveSystem::Load();
    SaveSystem::SetInt(SaveKeys::coins, 500);
    SaveSystem::SetInt(SaveKeys::level, 4);
    ASSERT_TRUE(SaveSystem::Save());
    Restart();
    SaveSystem::SetInt(SaveKeys::level, 5); // the store is not loaded yet
    // Save has to read the file first and lay the waiting values over it. Coins 500 comes from the
    // file, and level 5 replaces the file's 4. Writing memory alone would lose the coins.
    ASSERT_TRUE(SaveSystem::Save());
    Restart();
    EXPECT_EQ(SaveSystem::GetInt(SaveKeys::coins, 0), 500);
    EXPECT_EQ(SaveSystem::GetInt(SaveKeys::level, 0), 5);
}

// Clear removes the file and leaves memory alone, so 9 can still be read in this run and is gone
// only after a restart.
TEST_F(SaveStore, ClearDeletesTheFileButKeepsTheLoadedValues) {
    SaveSystem::SetInt(SaveKeys::coins, 9);
    SaveSystem::Load();
    ASSERT_TRUE(SaveSystem::Save());
    SaveSystem::Clear();
    EXPECT_FALSE(fs::exists(SaveSystem::SavePath()));
    EXPECT_EQ(SaveSystem::GetInt(SaveKeys::coins, 0), 9);
    Restart();
    EXPECT_EQ(SaveSystem::GetInt(SaveKeys::coins, 0), 0);
}

// A save that fails, before or during the write, must leave the old file byte for byte and keep
// the new values in memory for a later try.
TEST_F(SaveStore, FailedSaveLeavesThePreviousFile) {
    SaveSystem::Load();
    SaveSystem::SetInt(SaveKeys::coins, 100);
    ASSERT_TRUE(SaveSystem::Save());
    const auto before = ReadFile(SaveSystem::SavePath());

    // The temporary file cannot be created: its name is taken by a folder.
    fs::create_directory(SaveSystem::SavePath().string() + ".tmp");
    SaveSystem::SetInt(SaveKeys::coins, 200);
    EXPECT_FALSE(SaveSystem::Save());
    EXPECT_EQ(ReadFile(SaveSystem::SavePath()), before);
    EXPECT_EQ(SaveSystem::GetInt(SaveKeys::coins, 0), 200); // the record in memory keeps the change
    // With the folder still there, the second part would fail for the first reason again and never
    // reach the size limit.
    fs::remove(SaveSystem::SavePath().string() + ".tmp");

    // The disk fills up in the middle of the write: a file size limit makes write() fail there.
    for (int i = 0; i < 300; ++i)
        SaveSystem::SetString("k" + std::to_string(i), std::string(40, 'v'));
    ::signal(SIGXFSZ, SIG_IGN);
    // By default SIGXFSZ ends the process. While it is ignored, a write beyond the limit returns
    // an error that the store has to handle.
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    // Only the soft limit is lowered. The hard limit stays, so the old value can be restored
    // without privileges.
    rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked once the limit is lifted, because the limit applies to every
    // file this process writes, not only to the save.
    const bool saved = SaveSystem::Save();
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, SIG_DFL);
    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadFile(SaveSystem::SavePath()), before);
    EXPECT_FALSE(fs::exists(SaveSystem::SavePath().string() + ".tmp"));

    // With room again, the same values in memory go out: the 200 from the first failed save and
    // all 300 keys from the second.
    ASSERT_TRUE(SaveSystem::Save());
    Restart();
    EXPECT_EQ(SaveSystem::GetInt(SaveKeys::coins, 0), 200);
    EXPECT_EQ(SaveSystem::GetString("k299", ""), std::string(40, 'v'));
}

TEST_F(SaveStore, FileBytesFollowTheDocumentedGraph) {
    // The layout of docs/formats.md, "Save file", as SaveStream assembles it.
    // Keys and values as Base64 of UTF-8; a repeated value text is a reference to its record.
    const std::vector<std::pair<std::string, std::string>> entries = {{"coins", "75"},
                                                                      {"tut_play", "True"},
                                                                      {"nickname", "سارا"},
                                                                      {"Rate5StarsDone", "True"},
                                                                      {"life", "3"}};
    SaveSystem::Load();
    for (const auto& [k, v] : entries)
        SaveSystem::SetString(k, v);
    ASSERT_TRUE(SaveSystem::Save());
    // SaveStream builds the expected bytes separately from the store's encoder, so a change in the
    // encoder's layout shows up here.
    SaveStream expected;
    expected.dId = "device-1";
    expected.items = entries;
    // Five entries do not fit into 4, so the capacity doubles once.
    expected.capacity = 8;                      // grown by doubling from 4
    expected.version = int32_t(entries.size()); // a change counter readers ignore
    EXPECT_EQ(ReadFile(SaveSystem::SavePath()), expected.Bytes());

    SaveStream empty;
    // A list that never held an item has no room reserved, so its capacity is 0 and not the first
    // step of 4.
    empty.capacity = 0;
    EXPECT_EQ(SaveSystem::Encode({}), empty.Bytes());
}

// Files that hold the same entries but are laid out differently must decode to the same result.
// Each case differs from a common base in the settings its name tells.
TEST_F(SaveStore, OtherWritersLibertiesLoad) {
    const std::vector<std::pair<std::string, std::string>> entries = {
        {"coins", "75"}, {"tut_play", "True"}, {"FirstVideo", "True"}, {"nickname", "سارا"}};
    // Makes the base stream, whose capacity of 4 just fits the four entries, and applies the
    // case's change to it.
    auto with = [&](auto change) {
        SaveStream s;
        s.dId = "other";
        s.items = entries;
        s.capacity = 4;
        change(s);
        return s;
    };
    const std::pair<const char*, SaveStream> cases[] = {
        {"null dId", with([](SaveStream& s) { s.dId.reset(); })},
        {"strings never reused", with([](SaveStream& s) { s.reuseStrings = false; })},
        {"metadata repeated per item", with([](SaveStream& s) { s.repeatMetadata = true; })},
        {"spare capacity and a change counter", with([](SaveStream& s) {
             // 96 of the 100 slots are empty: the reader has to go by the list's size and not by
             // the array's length.
             s.capacity = 100;
             s.version = 977;
         })},
        {"sparse ids counting down", with([](SaveStream& s) {
             // The ids run 5000, 4997, 4994 and so on, so a reader may not expect them to start at
             // 1, rise or be adjacent.
             s.idStart = 5000;
             s.idStep = -3;
         })},
        {"class records without member types, counts raw", with([](SaveStream& s) { s.untyped = true; })},
        {"untyped, metadata repeated, spare capacity", with([](SaveStream& s) {
             s.untyped = true;
             s.repeatMetadata = true;
             s.capacity = 7;
             s.version = 8; // raw 08 00 00 00: the record type of a boxed primitive, read as a number
         })},
    };
    for (const auto& [what, stream] : cases) {
        auto decoded = SaveSystem::Decode(stream.Bytes());
        ASSERT_TRUE(decoded) << what << ": " << decoded.Error().message;
        std::vector<std::pair<std::string, std::string>> got;
        for (const auto& item : decoded->items)
            got.emplace_back(item._key(), item._value());
        EXPECT_EQ(got, entries) << what;
        // A null dId has to stay an absent value and not turn into an empty text.
        EXPECT_EQ(decoded->dId, stream.dId) << what;
    }
}

TEST_F(SaveStore, ReadsOtherValidEncodingsOfTheRecord) {
    // No member types (values as typed primitive records), each item repeating its class record,
    // a capacity of 8 with a null run, a null dId.
    formats::NrbfGraph g;
    const int32_t lib =
        g.AddLibrary("Assembly-CSharp, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null");
    // With hasTypes off, the class record lists only member names, and each value has to carry its
    // own type. Every call adds another class record, even for a name used before.
    auto untyped = [&](std::string name, int32_t library, std::vector<std::string> members) {
        formats::ClassInfo c;
        c.name = std::move(name);
        c.library = library;
        c.memberNames = std::move(members);
        c.hasTypes = false;
        return g.AddClass(std::move(c));
    };
    // Members are set by their index in the name list: 0 is dId and 1 is items.
    const uint32_t root = g.NewClassObject(untyped("SaveSystem+SaveData", lib, {"dId", "items"}));
    const uint32_t list = g.NewClassObject(untyped("System.Collections.Generic.List`1[[SaveSystem+SaveData+"
                                                   "Item, Assembly-CSharp, Version=0.0.0.0, Culture=neutral, "
                                                   "PublicKeyToken=null]]",
                                                   formats::systemLibrary, {"_items", "_size", "_version"}));
    // Eight slots for three items: the other five are never set and are written as nulls.
    formats::ArrayInfo a;
    a.lengths = {8};
    a.element = formats::MemberType::Class("SaveSystem+SaveData+Item", lib);
    const uint32_t array = g.NewArray(a);
    g.root = root;
    // Member 0, dId, is left unset on purpose and so is null, which the last expectation checks.
    g.SetMember(root, 1, formats::NrbfValue::Object(list));
    g.SetMember(list, 0, formats::NrbfValue::Object(array));
    g.SetMember(list, 1, formats::NrbfValue::Int32(3));
    g.SetMember(list, 2, formats::NrbfValue::Int32(41));
    const std::pair<const char*, const char*> entries[] = {
        {"coins", "75"}, {"tut_play", "True"}, {"nickname", "سارا"}};
    for (size_t i = 0; i < 3; ++i) {
        // Calling untyped inside the loop gives each item a class record of its own instead of one
        // they share.
        const uint32_t item = g.NewClassObject(untyped("SaveSystem+SaveData+Item", lib, {"key", "value"}));
        g.SetMember(item, 0, formats::NrbfValue::Object(g.NewString(base::Base64::Encode(entries[i].first))));
        g.SetMember(item, 1,
                    formats::NrbfValue::Object(g.NewString(base::Base64::Encode(entries[i].second))));
        g.SetElement(array, i, formats::NrbfValue::Object(item));
    }
    fs::create_directories(data);
    // The graph goes to disk through the general writer, not the store's encoder, and is then read
    // by an ordinary first access.
    WriteFile(SaveSystem::SavePath(), formats::NrbfWriter::Write(g));
    EXPECT_EQ(SaveSystem::GetInt(SaveKeys::coins, 0), 75);
    EXPECT_TRUE(SaveSystem::GetBool(SaveKeys::Tutorial("play"), false));
    EXPECT_EQ(SaveSystem::GetString(SaveKeys::nickname, ""), "سارا");
    EXPECT_FALSE(SaveSystem::save->dId.has_value());
}

TEST_F(SaveStore, DecodeRefusesWhatIsNotASaveRecord) {
    SaveSystem::SaveData good;
    SaveSystem::SaveData::Item item;
    item._key("coins");
    item._value("1");
    good.items.push_back(item);
    auto notBase64 = good;
    // The asterisk is outside the Base64 alphabet. Encode writes the key as it stands, so the bad
    // text reaches Decode, which has to name the problem.
    notBase64.items[0].key = "c*ins";
    const auto bytes = SaveSystem::Encode(good);
    const auto decoded = SaveSystem::Decode(bytes);
    EXPECT_TRUE(decoded) << decoded.Error().message;
    const auto badKey = SaveSystem::Decode(SaveSystem::Encode(notBase64));
    ASSERT_FALSE(badKey);
    EXPECT_NE(badKey.Error().message.find("Base64"), std::string::npos);
    // Tries each shorter length, from no bytes to one byte missing. A cut-off file must be
    // refused, never taken for a smaller save.
    for (size_t n = 0; n < bytes.size(); ++n)
        EXPECT_FALSE(SaveSystem::Decode(std::span(bytes).first(n))) << n;
    // A song is a valid stream, but not a save record.
    auto wrongRoot = bytes;
    const std::string cls = "SaveSystem+SaveData";
    // One letter is changed in place, so the name keeps its length and the stream stays well
    // formed. Only the check of the root's class can refuse it.
    auto it = std::search(wrongRoot.begin(), wrongRoot.end(), cls.begin(), cls.end());
    ASSERT_NE(it, wrongRoot.end());
    *(it + 2) = 'X';
    const auto notSave = SaveSystem::Decode(wrongRoot);
    ASSERT_FALSE(notSave);
    EXPECT_NE(notSave.Error().message.find("root"), std::string::npos);
}

TEST_F(SaveStore, NothingLoadsOrSavesBeforeTheDataFolderIsKnown) {
    SaveSystem::Load();
    SaveSystem::SetInt(SaveKeys::coins, 1);
    ASSERT_TRUE(SaveSystem::Save());
    Restart();
    // Stands for a store that is used before its folder has been set.
    wiring.dataFolder.clear();
    EXPECT_EQ(SaveSystem::GetInt(SaveKeys::coins, 0), 0);
    EXPECT_FALSE(SaveSystem::isLoaded);
    SaveSystem::SetInt(SaveKeys::xp, 5);
    EXPECT_FALSE(SaveSystem::Save());
    // The next read loads the file now that the folder is known: coins 1 comes from disk, and the
    // xp set in between is still there.
    wiring.dataFolder = data;
    EXPECT_EQ(SaveSystem::GetInt(SaveKeys::coins, 0), 1); // the file was not replaced by an empty store
    EXPECT_EQ(SaveSystem::GetInt(SaveKeys::xp, 0), 5);
}

// A file that cannot be read for a while (an I/O error, a data folder that cannot be looked
// into) is the player's progress all the same: nothing is moved aside or written over, saves
// are refused with one notice, and the next save after the file is back reads it first. Real
// failures of the file system, both also for root, who may read any file.
TEST_F(SaveStore, AFileOutOfReachForAWhileKeepsEveryValue) {
    struct Case {
        const char* name;
        std::function<void()> breakIt, mend;
    };
    const fs::path hidden = root / "navaz.away";
    // Holds the file's bytes while a link takes its place; mending writes them back.
    std::vector<uint8_t> held;
    const Case cases[] = {
        {"the read fails with an I/O error",
         [&] {
             // The kernel answers a read at address 0 of the process's own memory with EIO.
             held = ReadFile(SaveSystem::SavePath());
             fs::remove(SaveSystem::SavePath());
             fs::create_symlink("/proc/self/mem", SaveSystem::SavePath());
         },
         [&] {
             fs::remove(SaveSystem::SavePath());
             WriteFile(SaveSystem::SavePath(), held);
         }},
        {"the data folder cannot be looked into",
         [&] {
             fs::rename(data, hidden);
             // The target is the bare name "navaz", resolved inside the same folder, so the link
             // leads to itself and each lookup fails with ELOOP. Permission bits would not stop
             // root.
             fs::create_directory_symlink(data.filename(), data); // a link to itself
         },
         [&] {
             // remove takes away the link itself and follows nothing. It has to come first, since
             // a folder cannot be renamed onto a link.
             fs::remove(data);
             fs::rename(hidden, data);
         }},
    };
    std::vector<std::string> told;
    wiring.tellPlayer = [&](std::string_view text) { told.emplace_back(text); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty folder and a reset store, so nothing carries over from
        // the case before.
        fs::remove_all(data);
        Restart();
        SaveSystem::Load();
        SaveSystem::SetInt(SaveKeys::coins, 500);
        SaveSystem::SetInt(SaveKeys::level, 7);
        SaveSystem::SetString(SaveKeys::nickname, "نوازنده‌ی شب");
        ASSERT_TRUE(SaveSystem::Save());
        const auto before = ReadFile(SaveSystem::SavePath());
        // The store must not be loaded when the file goes out of reach, and only notices from the
        // failure itself are to be counted.
        Restart();
        told.clear();

        c.breakIt();
        // The game goes on with the defaults it is given, and saves what it makes of them.
        const int coins = SaveSystem::GetInt(SaveKeys::coins, 100);
        const bool loaded = SaveSystem::isLoaded;
        // This stores 120, worked out from the default 100. It must not replace the 500 in the
        // file later, while the tut key, which the file lacks, must be added.
        SaveSystem::SetInt(SaveKeys::coins, coins + 20);
        SaveSystem::SetBool("tut_Game_firstTouch", true);
        const bool saved = SaveSystem::Save();
        const bool savedAgain = SaveSystem::Save();
        // The file is put back before the checks, because they read it and list its folder.
        c.mend();
        EXPECT_EQ(coins, 100);
        EXPECT_FALSE(loaded);
        EXPECT_FALSE(saved);
        EXPECT_FALSE(savedAgain);
        // Two refused saves, but exactly one notice to the player.
        EXPECT_EQ(told, std::vector<std::string>{std::string(SaveSystem::cannotSaveText)});
        EXPECT_EQ(ReadFile(SaveSystem::SavePath()), before);
        EXPECT_TRUE(Aside().empty());

        // Readable again: the next save reads the file first and keeps all of it.
        ASSERT_TRUE(SaveSystem::Save());
        Restart();
        // The file's 500 wins over the 120 made from a default. A value set before any load was
        // tried does replace the file's, as ValuesSetBeforeALoadMergeIntoTheFile shows.
        EXPECT_EQ(SaveSystem::GetInt(SaveKeys::coins, 0), 500);
        EXPECT_EQ(SaveSystem::GetInt(SaveKeys::level, 1), 7);
        EXPECT_EQ(SaveSystem::GetString(SaveKeys::nickname, ""), "نوازنده‌ی شب");
        // A key the file lacked is added.
        EXPECT_TRUE(SaveSystem::GetBool("tut_Game_firstTouch", false));
        EXPECT_TRUE(Aside().empty());
    }
}
