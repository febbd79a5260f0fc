#include "persistence/SaveSystem.h"

#include <bit>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "base/AtomicFile.h"
#include "formats/NrbfReader.h"
#include "formats/NrbfWriter.h"
#include "persistence/FormatCulture.h"
#include "persistence/Util.h"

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
// The record's primitive members, for streams whose class records leave out member types.
constexpr formats::KnownClass saveClasses[] = {{listClass, {}, formats::listMembers}};
constexpr int maxSaveAttempts = 4;
constexpr size_t maxSaveFileBytes = 64u << 20;

struct Wiring {
    std::filesystem::path folder;
    std::function<std::string()> deviceId;
    std::function<void(std::string_view)> log = [](std::string_view line) {
        std::fprintf(stderr, "SaveSystem: %.*s\n", int(line.size()), line.data());
    };
};

Wiring& Wires() {
    static Wiring wiring;
    return wiring;
}

void Log(const std::string& line) {
    if (Wires().log) Wires().log(line);
}

const FormatCulture culture;

formats::ClassInfo MakeClass(std::string_view name, int32_t lib,
                             std::initializer_list<std::pair<std::string_view, MemberType>> members) {
    formats::ClassInfo info;
    info.name = name;
    info.library = lib;
    for (const auto& [memberName, type] : members) {
        info.memberNames.emplace_back(memberName);
        info.memberTypes.push_back(type);
    }
    return info;
}

std::optional<NrbfValue> Member(const NrbfGraph& g, uint32_t object, std::string_view name) {
    const int index = g.MemberIndex(object, name);
    if (index < 0) return std::nullopt;
    return g.Member(object, size_t(index));
}

bool IsClass(const NrbfGraph& g, uint32_t object, std::string_view name, bool system) {
    const formats::ClassInfo* info = g.ClassOf(object);
    if (!info || info->name != name) return false;
    return system ? info->library == formats::systemLibrary : g.LibraryName(info->library) == library;
}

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

bool fileUnreadable = false;

} // namespace

std::string SaveSystem::SaveData::Item::_key() const {
    return Util::FromBase64(key).value_or(std::string());
}
void SaveSystem::SaveData::Item::_key(std::string_view plain) {
    key = Util::ToBase64(plain);
}
std::string SaveSystem::SaveData::Item::_value() const {
    return Util::FromBase64(value).value_or(std::string());
}
void SaveSystem::SaveData::Item::_value(std::string_view plain) {
    value = Util::ToBase64(plain);
}

std::vector<uint8_t> SaveSystem::Encode(const SaveData& data) {
    NrbfGraph g;
    const int32_t lib = g.AddLibrary(std::string(library));
    const uint32_t rootInfo = g.AddClass(MakeClass(
        dataClass, lib,
        {{"dId", MemberType::String()}, {"items", MemberType::SystemClass(std::string(listClass))}}));
    const uint32_t listInfo =
        g.AddClass(MakeClass(listClass, formats::systemLibrary,
                             {{"_items", MemberType::Class(std::string(itemArrayClass), lib)},
                              {"_size", MemberType::Primitive(formats::PrimitiveType::Int32)},
                              {"_version", MemberType::Primitive(formats::PrimitiveType::Int32)}}));
    const uint32_t itemInfo = g.AddClass(
        MakeClass(itemClass, lib, {{"key", MemberType::String()}, {"value", MemberType::String()}}));
    const size_t count = data.items.size();
    // A list's array is its capacity, grown by doubling from 4; the slots past the count are null.
    const size_t capacity = count == 0 ? 0 : std::max<size_t>(4, std::bit_ceil(count));
    g.objects.reserve(4 + 3 * count);
    const uint32_t root = g.NewClassObject(rootInfo);
    g.root = root;
    if (data.dId) g.SetMember(root, 0, NrbfValue::Object(g.NewString(*data.dId)));
    const uint32_t list = g.NewClassObject(listInfo);
    formats::ArrayInfo a;
    a.lengths = {int32_t(capacity)};
    a.element = MemberType::Class(std::string(itemClass), lib);
    const uint32_t array = g.NewArray(std::move(a));
    g.SetMember(root, 1, NrbfValue::Object(list));
    g.SetMember(list, 0, NrbfValue::Object(array));
    g.SetMember(list, 1, NrbfValue::Int32(int32_t(count)));
    g.SetMember(list, 2, NrbfValue::Int32(int32_t(count)));
    for (size_t i = 0; i < count; ++i) {
        const uint32_t item = g.NewClassObject(itemInfo);
        g.SetMember(item, 0, NrbfValue::Object(g.NewString(data.items[i].key)));
        g.SetMember(item, 1, NrbfValue::Object(g.NewString(data.items[i].value)));
        g.SetElement(array, i, NrbfValue::Object(item));
    }
    return formats::NrbfWriter::Write(g);
}

std::optional<SaveSystem::SaveData> SaveSystem::Decode(std::span<const uint8_t> bytes, std::string* error) {
    auto fail = [error](std::string message) -> std::optional<SaveData> {
        if (error) *error = std::move(message);
        return std::nullopt;
    };
    NrbfGraph g;
    formats::NrbfError nrbfError;
    if (!formats::NrbfReader::Read(bytes, g, nrbfError, saveClasses)) return fail(nrbfError.Describe());
    if (!IsClass(g, g.root, dataClass, false)) return fail("the root is not a save record");
    SaveData data;
    const auto dId = Member(g, g.root, "dId");
    const auto items = Member(g, g.root, "items");
    if (!dId || !items) return fail("the save record lacks dId or items");
    std::string text;
    if (!Text(g, *dId, text, true)) return fail("dId is not a string");
    if (!dId->IsNull()) data.dId = text;
    if (!items->IsObject() || !IsClass(g, items->object, listClass, true))
        return fail("items is not the item list");
    const auto array = Member(g, items->object, "_items");
    const auto size = Member(g, items->object, "_size");
    if (!array || !size || !array->IsObject() || !size->Is(formats::PrimitiveType::Int32))
        return fail("the item list lacks _items or _size");
    const formats::ArrayInfo* info = g.ArrayOf(array->object);
    if (!info || info->lengths.size() != 1 || info->element.binaryType != formats::BinaryType::Class ||
        info->element.className != itemClass || g.LibraryName(info->element.library) != library ||
        info->lowerBounds.front() != 0)
        return fail("the item list's array is not an array of items");
    const int32_t count = size->AsInt32();
    if (count < 0 || uint32_t(count) > g.objects[array->object].size)
        return fail("the item count does not fit its array");
    data.items.reserve(size_t(count));
    data.dicItems.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        const NrbfValue v = g.Element(array->object, size_t(i));
        if (!v.IsObject() || !IsClass(g, v.object, itemClass, false))
            return fail("item " + std::to_string(i) + " is not an item");
        const auto key = Member(g, v.object, "key");
        const auto value = Member(g, v.object, "value");
        SaveData::Item item;
        if (!key || !Text(g, *key, item.key, false)) return fail("item " + std::to_string(i) + " has no key");
        // A null value reads as the empty text; only the key is needed to load.
        if (!value || !Text(g, *value, item.value, true))
            return fail("item " + std::to_string(i) + " has no value");
        auto plain = Util::FromBase64(item.key);
        if (!plain) return fail("item " + std::to_string(i) + " has a key that is not Base64");
        if (!data.dicItems.emplace(std::move(*plain), data.items.size()).second)
            return fail("the key of item " + std::to_string(i) + " appears twice");
        data.items.push_back(std::move(item));
    }
    return data;
}

void SaveSystem::Load() {
    if (isLoaded) return;
    // Values set before the load (or while the file could not be read) win over the file's.
    // Without a data folder the file cannot be looked for; an empty store taken for the loaded one
    // would overwrite the player's file once the folder is known.
    if (Wires().folder.empty()) {
        if (!fileUnreadable) Log("no data folder set; the store stays unloaded");
        fileUnreadable = true;
        return;
    }
    std::optional<SaveData> pending = std::move(save);
    save.reset();
    const std::filesystem::path path = SavePath();
    std::error_code error;
    const bool exists = std::filesystem::exists(std::filesystem::symlink_status(path, error));
    SaveData loaded;
    if (exists) {
        std::vector<uint8_t> bytes;
        std::string reason;
        std::optional<SaveData> decoded;
        if (std::error_code readError = base::AtomicFile::ReadAll(path, bytes, maxSaveFileBytes)) {
            reason = readError.message();
        } else {
            decoded = Decode(bytes, &reason);
        }
        if (!decoded) {
            if (!fileUnreadable) Log("cannot load " + path.string() + ": " + reason);
            fileUnreadable = true;
            save = std::move(pending);
            return;
        }
        loaded = std::move(*decoded);
    }
    if (pending)
        for (const auto& item : pending->items)
            Put(loaded, item._key(), item._value());
    save = std::move(loaded);
    fileUnreadable = false;
    isLoaded = true;
}

bool SaveSystem::Save() {
    if (!isLoaded) Load();
    if (Wires().folder.empty()) {
        Log("no data folder set; nothing saved");
        return false;
    }
    if (!isLoaded) {
        // The file is there but cannot be loaded. With nothing of our own to write, leave it; else
        // keep it under another name before our record takes its place.
        if (!save || !MoveAside(SavePath())) return false;
        fileUnreadable = false;
        isLoaded = true;
    }
    if (!save) return false;
    if (std::error_code error = base::AtomicFile::MakePrivateFolder(Wires().folder)) {
        Log("cannot create the data folder: " + error.message());
        return false;
    }
    std::error_code error;
    for (int attempt = 0; attempt < maxSaveAttempts; ++attempt) {
        if (Wires().deviceId) save->dId = Wires().deviceId();
        const std::vector<uint8_t> bytes = Encode(*save);
        error = base::AtomicFile::Write(SavePath(), bytes, base::AtomicReplace::Overwrite);
        if (!error) return true;
    }
    Log("save failed after " + std::to_string(maxSaveAttempts) + " attempts: " + error.message());
    return false;
}

void SaveSystem::Clear() {
    std::error_code error;
    if (!Wires().folder.empty()) std::filesystem::remove(SavePath(), error);
    if (!isLoaded) fileUnreadable = false;
    Load();
}

bool SaveSystem::HasHey(std::string_view key) {
    return save && save->dicItems.find(key) != save->dicItems.end();
}

std::string SaveSystem::GetString(std::string_view key, std::string_view alter) {
    if (!isLoaded) Load();
    if (!save) return std::string(alter);
    auto it = save->dicItems.find(key);
    if (it == save->dicItems.end()) return std::string(alter);
    auto value = Util::FromBase64(save->items[it->second].value);
    if (!value) {
        Log("stored value of \"" + std::string(key) + "\" is not Base64");
        return std::string(alter);
    }
    return std::move(*value);
}

// Without a loaded record the value is still kept, in a record of its own that the next
// successful load merges into what it reads.
void SaveSystem::SetString(std::string_view key, std::string_view value) {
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

void SaveSystem::SetDataFolder(const std::filesystem::path& dataFolder) {
    Wires().folder = dataFolder;
    if (!isLoaded) fileUnreadable = false;
}

std::filesystem::path SaveSystem::SavePath() {
    return Wires().folder / "gs.sv";
}

void SaveSystem::SetDeviceIdProvider(std::function<std::string()> provider) {
    Wires().deviceId = std::move(provider);
}

void SaveSystem::SetLogger(std::function<void(std::string_view)> logger) {
    Wires().log = std::move(logger);
}

void SaveSystem::Reset() {
    save.reset();
    isLoaded = false;
    fileUnreadable = false;
}

} // namespace navaz
