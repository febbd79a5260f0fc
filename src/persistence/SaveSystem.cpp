#include "persistence/SaveSystem.h"

#include <bit>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "base/AtomicFile.h"
#include "base/Base64.h"
#include "base/ServiceRegistry.h"
#include "formats/NrbfDotNet.h"
#include "formats/NrbfReader.h"
#include "formats/NrbfWriter.h"
#include "persistence/FormatCulture.h"

namespace navaz {

namespace {

using formats::MemberType;
using formats::NrbfGraph;
using formats::NrbfValue;

constexpr std::string_view library = "Assembly-CSharp, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";
constexpr std::string_view dataClass = "SaveSystem+SaveData";
constexpr std::string_view itemClass = "SaveSystem+SaveData+Item";
constexpr std::string_view itemArrayClass = "SaveSystem+SaveData+Item[]";
constexpr std::string_view listClass =
    "System.Collections.Generic.List`1[[SaveSystem+SaveData+Item, Assembly-CSharp, Version=0.0.0.0, "
    "Culture=neutral, PublicKeyToken=null]]";
constexpr formats::ListShape itemList{listClass, itemArrayClass, itemClass, library};
// The record's primitive members, for streams whose class records leave out member types.
constexpr formats::KnownClass saveClasses[] = {{listClass, {}, formats::listMembers}};
constexpr int maxSaveAttempts = 4;
constexpr size_t maxSaveFileBytes = 64u << 20;

const SaveSystem::Wiring& Wires() {
    return base::ServiceRegistry::CurrentOrDefault<SaveSystem::Wiring>();
}

void Log(const std::string& line) {
    if (Wires().log)
        Wires().log(line);
    else
        std::fprintf(stderr, "SaveSystem: %.*s\n", int(line.size()), line.data());
}

const FormatCulture culture;

// Whether v is a string (or null, when allowed); its text in out.
bool Text(const NrbfGraph& g, const NrbfValue& v, std::string& out, bool nullAllowed) {
    if (v.IsNull()) {
        out.clear();
        return nullAllowed;
    }
    if (!v.IsObject() || g.objects[v.object].Kind() != formats::ObjectKind::String) return false;
    out.assign(g.Text(v.object));
    return true;
}

std::optional<SaveSystem::SaveData>& Record() {
    return SaveSystem::save;
}

SaveSystem::SaveData& RecordForWrite() {
    if (!Record()) Record().emplace();
    return *Record();
}

// Sets a value without touching the file; the one place that keeps items and dicItems in step.
void Put(SaveSystem::SaveData& data, std::string_view key, std::string_view value) {
    auto it = data.dicItems.find(key);
    if (it != data.dicItems.end()) {
        data.items[it->second]._value(value);
        return;
    }
    SaveSystem::SaveData::Item item;
    item._key(key);
    item._value(value);
    data.items.push_back(std::move(item));
    data.dicItems.emplace(std::string(key), data.items.size() - 1);
}

std::string Stamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &local);
    return buf;
}

// Moves an unreadable save file out of the way under a name that is not taken yet.
bool MoveAside(const std::filesystem::path& path) {
    const std::string base = path.string() + ".unreadable-" + Stamp();
    for (int n = 0; n < 100; ++n) {
        std::filesystem::path target = n == 0 ? base : base + "-" + std::to_string(n);
        std::error_code error;
        if (std::filesystem::exists(std::filesystem::symlink_status(target, error))) continue;
        std::filesystem::rename(path, target, error);
        if (!error) {
            Log("the save file could not be loaded; kept as " + target.string());
            return true;
        }
        Log("cannot move the unreadable save file aside: " + error.message());
        return false;
    }
    return false;
}

// Why the store is not loaded, so each cause is logged once and handled its own way.
enum class Trouble {
    None,
    NoFolder,
    CannotRead, // the file system failed or refused: the file may well be sound
    Damaged,    // the content does not parse
};
Trouble trouble = Trouble::None;
bool playerTold = false;
// The folder the record was read from, or is kept for; empty while no folder was known.
std::filesystem::path recordFolder;

void Note(Trouble why, const std::string& line) {
    if (trouble != why) Log(line);
    trouble = why;
}

// A record of another folder is not this one's: the store starts again unloaded. Values set
// while no folder was known stay for the first folder that comes.
void FollowFolder() {
    const std::filesystem::path& folder = Wires().dataFolder;
    if (folder == recordFolder) return;
    if (!recordFolder.empty()) {
        SaveSystem::save.reset();
        SaveSystem::isLoaded = false;
    }
    trouble = Trouble::None;
    playerTold = false;
    recordFolder = folder;
}

} // namespace

std::string SaveSystem::SaveData::Item::_key() const {
    return base::Base64::Decode(key).value_or(std::string());
}
void SaveSystem::SaveData::Item::_key(std::string_view plain) {
    key = base::Base64::Encode(plain);
}
std::string SaveSystem::SaveData::Item::_value() const {
    return base::Base64::Decode(value).value_or(std::string());
}
void SaveSystem::SaveData::Item::_value(std::string_view plain) {
    value = base::Base64::Encode(plain);
}

std::vector<uint8_t> SaveSystem::Encode(const SaveData& data) {
    NrbfGraph g;
    const int32_t lib = g.AddLibrary(std::string(library));
    const uint32_t rootInfo = g.AddClass(formats::MakeClass(
        dataClass, lib,
        {{"dId", MemberType::String()}, {"items", MemberType::SystemClass(std::string(listClass))}}));
    const uint32_t listInfo = formats::AddListClass(g, itemList, lib);
    const uint32_t itemInfo = g.AddClass(
        formats::MakeClass(itemClass, lib, {{"key", MemberType::String()}, {"value", MemberType::String()}}));
    const size_t count = data.items.size();
    // A list's array is its capacity, grown by doubling from 4; the slots past the count are null.
    const size_t capacity = count == 0 ? 0 : std::max<size_t>(4, std::bit_ceil(count));
    g.objects.reserve(4 + 3 * count);
    const uint32_t root = g.NewClassObject(rootInfo);
    g.root = root;
    if (data.dId) g.SetMember(root, 0, NrbfValue::Object(g.NewString(*data.dId)));
    const auto [list, array] = formats::NewList(g, listInfo, itemList, lib, capacity, count, int32_t(count));
    g.SetMember(root, 1, NrbfValue::Object(list));
    for (size_t i = 0; i < count; ++i) {
        const uint32_t item = g.NewClassObject(itemInfo);
        g.SetMember(item, 0, NrbfValue::Object(g.NewString(data.items[i].key)));
        g.SetMember(item, 1, NrbfValue::Object(g.NewString(data.items[i].value)));
        g.SetElement(array, i, NrbfValue::Object(item));
    }
    return formats::NrbfWriter::Write(g);
}

base::Result<SaveSystem::SaveData> SaveSystem::Decode(std::span<const uint8_t> bytes) {
    auto fail = [](std::string message) {
        return base::Error{base::ErrorKind::Malformed, std::move(message)};
    };
    const auto read = formats::NrbfReader::Read(bytes, saveClasses);
    if (!read) return read.Error();
    const NrbfGraph& g = *read;
    if (auto root = formats::RequireClass(g, g.root, dataClass, library, "the root"); !root)
        return fail(root.Error().message + ", not a save record");
    SaveData data;
    const auto dId = formats::FindMember(g, g.root, "dId");
    const auto items = formats::FindMember(g, g.root, "items");
    if (!dId || !items) return fail("the save record lacks dId or items");
    std::string text;
    if (!Text(g, *dId, text, true)) return fail("dId is not a string");
    if (!dId->IsNull()) data.dId = text;
    // The change counter is ignored, as every reader of this file does.
    const auto list = formats::ReadList(g, *items, itemList, formats::ListVersion::Ignored, "items");
    if (!list) return list.Error();
    formats::ListElements elements(g, *list, itemList);
    const uint32_t count = elements.Count();
    data.items.reserve(count);
    data.dicItems.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const auto object = elements.At(i, "item");
        if (!object) return object.Error();
        const auto key = formats::FindMember(g, *object, "key");
        const auto value = formats::FindMember(g, *object, "value");
        SaveData::Item item;
        if (!key || !Text(g, *key, item.key, false)) return fail("item " + std::to_string(i) + " has no key");
        // A null value reads as the empty text; only the key is needed to load.
        if (!value || !Text(g, *value, item.value, true))
            return fail("item " + std::to_string(i) + " has no value");
        auto plain = base::Base64::Decode(item.key);
        if (!plain) return fail("item " + std::to_string(i) + " has a key that is not Base64");
        if (!data.dicItems.emplace(std::move(*plain), data.items.size()).second)
            return fail("the key of item " + std::to_string(i) + " appears twice");
        data.items.push_back(std::move(item));
    }
    return data;
}

void SaveSystem::Load() {
    FollowFolder();
    if (isLoaded) return;
    // Without a data folder the file cannot be looked for; an empty store taken for the loaded one
    // would overwrite the player's file once the folder is known.
    if (Wires().dataFolder.empty()) {
        Note(Trouble::NoFolder, "no data folder set; the store stays unloaded");
        return;
    }
    std::optional<SaveData> pending = std::move(save);
    save.reset();
    auto keepPending = [&](Trouble why, const std::string& line) {
        Note(why, line);
        save = std::move(pending);
    };
    const std::filesystem::path path = SavePath();
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
    if (status.type() == std::filesystem::file_type::none)
        return keepPending(Trouble::CannotRead, "cannot look for " + path.string() + ": " + error.message());
    SaveData loaded;
    if (status.type() != std::filesystem::file_type::not_found) {
        const auto bytes = base::AtomicFile::ReadAll(path, maxSaveFileBytes);
        if (!bytes && bytes.Error().kind == base::ErrorKind::Io)
            return keepPending(Trouble::CannotRead,
                               "cannot read " + path.string() + ": " + bytes.Error().message);
        auto decoded = bytes ? Decode(*bytes) : bytes.Error();
        if (!decoded)
            return keepPending(Trouble::Damaged,
                               "cannot load " + path.string() + ": " + decoded.Error().message);
        loaded = std::move(*decoded);
    }
    // Values set before the load win over the file's. Those set while the file could not be read
    // grew from defaults that stood in for the player's values: the file's win, and only keys it
    // lacks are added.
    const bool fileWins = trouble == Trouble::CannotRead;
    if (pending)
        for (const auto& item : pending->items) {
            const std::string key = item._key();
            if (!fileWins || !loaded.dicItems.contains(key)) Put(loaded, key, item._value());
        }
    save = std::move(loaded);
    trouble = Trouble::None;
    playerTold = false;
    isLoaded = true;
}

bool SaveSystem::Save() {
    FollowFolder();
    if (!isLoaded) Load();
    if (Wires().dataFolder.empty()) {
        Log("no data folder set; nothing saved");
        return false;
    }
    if (!isLoaded && trouble == Trouble::CannotRead) {
        // The file may be sound and only out of reach for now: it is neither moved nor written
        // over, and the next save reads it again first.
        if (!playerTold && Wires().tellPlayer) Wires().tellPlayer(cannotSaveText);
        playerTold = true;
        return false;
    }
    if (!isLoaded) {
        // The file's content does not parse. With nothing of our own to write, leave it; else
        // keep it under another name before our record takes its place.
        if (!save || !MoveAside(SavePath())) return false;
        trouble = Trouble::None;
        isLoaded = true;
    }
    if (!save) return false;
    if (auto made = base::AtomicFile::MakePrivateFolder(Wires().dataFolder); !made) {
        Log("cannot create the data folder: " + made.Error().message);
        return false;
    }
    base::Result<void> written;
    for (int attempt = 0; attempt < maxSaveAttempts; ++attempt) {
        if (Wires().deviceId) save->dId = Wires().deviceId();
        const std::vector<uint8_t> bytes = Encode(*save);
        written = base::AtomicFile::Write(SavePath(), bytes, base::AtomicReplace::Overwrite);
        if (written) return true;
    }
    Log("save failed after " + std::to_string(maxSaveAttempts) + " attempts: " + written.Error().message);
    return false;
}

void SaveSystem::Clear() {
    FollowFolder();
    std::error_code error;
    if (!Wires().dataFolder.empty()) std::filesystem::remove(SavePath(), error);
    if (!isLoaded) trouble = Trouble::None;
    Load();
}

bool SaveSystem::HasHey(std::string_view key) {
    FollowFolder();
    return save && save->dicItems.find(key) != save->dicItems.end();
}

std::string SaveSystem::GetString(std::string_view key, std::string_view alter) {
    FollowFolder();
    if (!isLoaded) Load();
    if (!save) return std::string(alter);
    auto it = save->dicItems.find(key);
    if (it == save->dicItems.end()) return std::string(alter);
    auto value = base::Base64::Decode(save->items[it->second].value);
    if (!value) {
        Log("stored value of \"" + std::string(key) + "\" is not Base64");
        return std::string(alter);
    }
    return std::move(*value);
}

// Without a loaded record the value is still kept, in a record of its own that the next
// successful load merges into what it reads.
void SaveSystem::SetString(std::string_view key, std::string_view value) {
    FollowFolder();
    Put(RecordForWrite(), key, value);
}

int32_t SaveSystem::GetInt(std::string_view key, int32_t alter) {
    const std::string text = GetString(key, culture.FormatInt(alter));
    if (auto v = culture.ParseInt32(text)) return *v;
    Log("stored value of \"" + std::string(key) + "\" is not an int");
    return alter;
}

float SaveSystem::GetFloat(std::string_view key, float alter) {
    const std::string text = GetString(key, culture.FormatFloat(alter));
    if (auto v = culture.ParseFloat(text)) return *v;
    Log("stored value of \"" + std::string(key) + "\" is not a float");
    return alter;
}

double SaveSystem::GetDouble(std::string_view key, double alter) {
    const std::string text = GetString(key, culture.FormatDouble(alter));
    if (auto v = culture.ParseDouble(text)) return *v;
    Log("stored value of \"" + std::string(key) + "\" is not a double");
    return alter;
}

bool SaveSystem::GetBool(std::string_view key, bool alter) {
    const std::string text = GetString(key, culture.FormatBool(alter));
    if (auto v = culture.ParseBool(text)) return *v;
    Log("stored value of \"" + std::string(key) + "\" is not a bool");
    return alter;
}

void SaveSystem::SetInt(std::string_view key, int32_t value) {
    SetString(key, culture.FormatInt(value));
}
void SaveSystem::SetFloat(std::string_view key, float value) {
    SetString(key, culture.FormatFloat(value));
}
void SaveSystem::SetDouble(std::string_view key, double value) {
    SetString(key, culture.FormatDouble(value));
}
void SaveSystem::SetBool(std::string_view key, bool value) {
    SetString(key, culture.FormatBool(value));
}

std::filesystem::path SaveSystem::SavePath() {
    return Wires().dataFolder / "gs.sv";
}

void SaveSystem::Reset() {
    save.reset();
    isLoaded = false;
    trouble = Trouble::None;
    playerTold = false;
    recordFolder.clear();
}

} // namespace navaz
