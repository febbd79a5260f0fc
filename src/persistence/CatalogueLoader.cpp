/*
 * Turns the catalogue's JSON text into a ValueResources object, or into one error that says where
 * the first problem lies. LoadFile reads the bytes and hands them to LoadText, which parses them,
 * lets Build fill the resources through a Reader, and returns them only if the Reader recorded no
 * refusal. Build works in dependency order: effects come before the profiles that name them, and
 * the record lists before the default profile, default avatar and daily gifts, which are looked up
 * by key. The Reader is the shared state of a load: it holds the assets folder that file checks
 * use and the error that decides the result.
 */
#include "persistence/CatalogueLoader.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

namespace navaz {

namespace {

using nlohmann::json;

// Field returns a reference, so a failed lookup needs an object that outlives the call. A static
// null serves: contains() and is_array() are false on it, so callers can go on without a special
// case.
const json& Null() {
    static const json null;
    return null;
}

// Reads fields and keeps the first refusal. After one, every read gives its fallback and
// the builders stop at their next check, so the catalogue is refused as a whole.
class Reader {
  public:
    explicit Reader(std::filesystem::path assetsDir) : assetsDir(std::move(assetsDir)) {}

    // Empty means no refusal so far; Failed tests just that. Refuse writes it once, because later
    // messages are often mere consequences of the first problem.
    std::string error;
    bool Failed() const { return !error.empty(); }
    void Refuse(const std::string& where, const std::string& what) {
        if (error.empty()) error = where + ": " + what;
    }

    // For lists and nested values that must be there: an absent name is a refusal. The result
    // refers into obj, or to the shared null after a refusal, so it must not outlive the parsed
    // document.
    const json& Field(const json& obj, const char* name, const std::string& where) {
        if (!obj.is_object()) {
            Refuse(where, "is not an object");
            return Null();
        }
        auto it = obj.find(name);
        if (it == obj.end()) {
            Refuse(where, std::string("lacks \"") + name + "\"");
            return Null();
        }
        return *it;
    }

    // Without a fallback the field is required. With one, only an absent field takes it quietly: a
    // field that is there but has the wrong type, null included, is still refused. contains() is
    // false for a value that is no object, so such an obj reads as lacking the field.
    int Int(const json& obj, const char* name, const std::string& where, std::optional<int> fallback = {}) {
        if (!obj.contains(name)) {
            if (!fallback) Refuse(where, std::string("lacks \"") + name + "\"");
            return fallback.value_or(0);
        }
        const json& v = obj[name];
        // The test is on the JSON type, not the value: 3 passes, while 3.0 is parsed as a
        // floating-point number and refused.
        if (!v.is_number_integer()) {
            Refuse(where, std::string("\"") + name + "\" is not a whole number");
            return fallback.value_or(0);
        }
        // Read wide first so that the range test sees the value before it is narrowed: 3000000000
        // is refused here instead of wrapping to a negative int.
        const auto n = v.get<long long>();
        if (n < INT32_MIN || n > INT32_MAX) {
            Refuse(where, std::string("\"") + name + "\" is out of range");
            return fallback.value_or(0);
        }
        return static_cast<int>(n);
    }

    // Follows the same fallback rule as Int, but takes whole numbers too, so 1 and 1.0 read alike.
    float Float(const json& obj, const char* name, const std::string& where,
                std::optional<float> fallback = {}) {
        if (!obj.contains(name)) {
            if (!fallback) Refuse(where, std::string("lacks \"") + name + "\"");
            return fallback.value_or(0.f);
        }
        const json& v = obj[name];
        if (!v.is_number()) {
            Refuse(where, std::string("\"") + name + "\" is not a number");
            return fallback.value_or(0.f);
        }
        const float f = v.get<float>();
        // JSON has no infinity, but a number that fits a double can overflow a float: 1e39 becomes
        // infinite in the conversion and is caught here.
        if (!std::isfinite(f)) {
            Refuse(where, std::string("\"") + name + "\" is not finite");
            return fallback.value_or(0.f);
        }
        return f;
    }

    // The fallback is mandatory, so an absent flag is never an error. 0 and 1 do not count as
    // false and true; they are refused.
    bool Bool(const json& obj, const char* name, const std::string& where, bool fallback) {
        if (!obj.contains(name)) return fallback;
        const json& v = obj[name];
        if (!v.is_boolean()) {
            Refuse(where, std::string("\"") + name + "\" is not true or false");
            return fallback;
        }
        return v.get<bool>();
    }

    std::string String(const json& obj, const char* name, const std::string& where,
                       std::optional<std::string> fallback = {}) {
        if (!obj.contains(name)) {
            if (!fallback) Refuse(where, std::string("lacks \"") + name + "\"");
            return fallback.value_or(std::string());
        }
        const json& v = obj[name];
        if (!v.is_string()) {
            Refuse(where, std::string("\"") + name + "\" is not text");
            return fallback.value_or(std::string());
        }
        return v.get<std::string>();
    }

    // A file under assets/: relative, no "..", and present.
    void RequireAsset(const std::string& rel, const std::string& where, const char* what) {
        const std::filesystem::path p(rel);
        if (rel.empty() || p.is_absolute()) {
            Refuse(where, std::string(what) + " path \"" + rel + "\" is not relative to the assets");
            return;
        }
        // Compares whole path components, so "a/../b.wav" is refused while a name such as
        // "take..2.wav" passes.
        for (const auto& part : p)
            if (part == "..") {
                Refuse(where, std::string(what) + " path \"" + rel + "\" leaves the assets folder");
                return;
            }
        // The error_code overload reports a failed lookup as false instead of throwing, so it ends
        // as an ordinary refusal. A folder at that path also counts as missing.
        std::error_code ec;
        if (!std::filesystem::is_regular_file(assetsDir / p, ec))
            Refuse(where, std::string(what) + " \"" + rel + "\" is missing");
    }

    // Null counts as absent, which lets a record spell out that it has no clip. An optional clip
    // that is named must still exist on disk, so a wrong path is refused even where the clip could
    // have been left out.
    ClipAsset Clip(const json& obj, const char* name, const std::string& where, bool required) {
        ClipAsset c;
        if (!obj.contains(name) || obj[name].is_null()) {
            if (required) Refuse(where, std::string("lacks the clip \"") + name + "\"");
            return c;
        }
        c.file = String(obj, name, where);
        RequireAsset(c.file, where, "clip");
        return c;
    }

    // The fields every record shares. `where` gains the key once it is known.
    void Base(const json& obj, DataTypeBase& d, std::string& where, std::set<std::string>& seenKeys) {
        // Only this function stops here; the caller's fill step still runs on the same value. That
        // step therefore has to cope with a value that is no object, which the Reader's methods
        // do.
        if (!obj.is_object()) {
            Refuse(where, "is not an object");
            return;
        }
        d.key = String(obj, "key", where);
        // A missing key also comes through here as empty text, but the message from String was
        // recorded first and stays.
        if (d.key.empty()) Refuse(where, "has an empty key");
        where += " \"" + d.key + "\"";
        // The caller chooses how far uniqueness reaches by the set it passes: List uses a new set
        // for each list, while the levels of all chapters share one.
        if (!seenKeys.insert(d.key).second)
            Refuse(where, std::string("duplicate key among ") + d.ClassName() + " records");
        d.uIName = String(obj, "uIName", where, std::string());
        d.priceStars = Int(obj, "priceStars", where, 0);
        if (d.priceStars < 0) Refuse(where, "has a negative price");
        // -1 is both the default and the lowest value accepted, so a record without "xp" passes
        // the check below.
        d.xp = Int(obj, "xp", where, -1);
        if (d.xp < -1) Refuse(where, "\"xp\" below -1");
        d.requiredLevel = Int(obj, "requiredLevel", where, 0);
        d.defaultUnlock = Bool(obj, "defaultUnlock", where, false);
        d.masterVolume = Float(obj, "masterVolume", where, 1.f);
        if (d.masterVolume < 0.f) Refuse(where, "has a negative master volume");
        d.imgIcon = String(obj, "imgIcon", where, std::string());
        d.imgIconDeActive = String(obj, "imgIconDeActive", where, std::string());
    }

    // Builds one list of records in file order: Base reads the shared fields, then fill reads
    // those special to T. An absent list is valid and gives an empty vector. After a refusal the
    // current record is still finished and added, and the loop stops before the next one.
    template <class T, class Fill>
    std::vector<std::shared_ptr<T>> List(const json& root, const char* name, Fill fill) {
        std::vector<std::shared_ptr<T>> out;
        if (!root.contains(name)) return out;
        const json& arr = root[name];
        if (!arr.is_array()) {
            Refuse(name, "is not a list");
            return out;
        }
        std::set<std::string> seen;
        for (size_t i = 0; i < arr.size() && !Failed(); ++i) {
            auto item = std::make_shared<T>();
            // Made anew for each record because Base appends to it: "ritms[2]" becomes "ritms[2]"
            // followed by the quoted key, and fill then receives the longer form for its own
            // messages.
            std::string where = std::string(name) + "[" + std::to_string(i) + "]";
            Base(arr[i], *item, where, seen);
            fill(arr[i], *item, where);
            out.push_back(std::move(item));
        }
        return out;
    }

    // Every field is optional here, so an effect record with just a key is valid and gets these
    // defaults. Base has already read the shared fields by the time this runs.
    void Effect(const json& obj, OrgEffect& e, const std::string& where) {
        e.allCloseVolume = Float(obj, "allCloseVolume", where, 1.f);
        e.startVolume = Float(obj, "startVolume", where, 1.f);
        e.targetVolume = Float(obj, "targetVolume", where, -1.f);
        e.closeSpeed = Float(obj, "closeSpeed", where, 1.f);
        e.openSpeed = Float(obj, "openSpeed", where, 1.f);
        e.keyUpAudioValue = Float(obj, "keyUpAudioValue", where, 1.f);
        e.echo_speed = Float(obj, "echo_speed", where, 0.f);
        e.echo_power = Float(obj, "echo_power", where, 0.f);
        e.lerpMode = Bool(obj, "lerpMode", where, false);
        e.keyEffectMixer = String(obj, "keyEffectMixer", where, std::string("KeyEffect"));
        // For both speeds -1 is the one negative value let through: 0 and 2.5 pass, -0.5 is
        // refused.
        if (e.closeSpeed < 0.f && e.closeSpeed != -1.f)
            Refuse(where, "\"closeSpeed\" is negative but not -1");
        if (e.openSpeed < 0.f && e.openSpeed != -1.f) Refuse(where, "\"openSpeed\" is negative but not -1");
    }

    // Unlike the record lists, a curve is required: when it is absent, Field refuses and the null
    // it returns fails the array test below.
    KeyPointCurve Curve(const json& root, const char* name) {
        KeyPointCurve c;
        const json& arr = Field(root, name, "catalogue");
        if (!arr.is_array()) {
            Refuse(name, "is not a list of key points");
            return c;
        }
        for (size_t i = 0; i < arr.size(); ++i) {
            const std::string where = std::string(name) + "[" + std::to_string(i) + "]";
            KeyPointCurve::KeyPoint k;
            k.time = Float(arr[i], "time", where);
            k.value = Float(arr[i], "value", where);
            // The tangents are read only when present, so that a missing one keeps the default
            // KeyPoint gives it. Time and value have no default and must be there.
            if (arr[i].contains("inTangent")) k.inTangent = Float(arr[i], "inTangent", where);
            if (arr[i].contains("outTangent")) k.outTangent = Float(arr[i], "outTangent", where);
            c.keys.push_back(k);
        }
        // Rules that concern the points together are left to Validate, which answers with empty
        // text when it has no objection. It runs after all points are in.
        if (std::string bad = c.Validate(); !bad.empty()) Refuse(name, "bad curve: " + bad);
        return c;
    }

    // An absent colour is opaque white. For "#FF8000", byte(1) is 255/255 = 1, byte(3) is 128/255,
    // about 0.5, byte(5) is 0, and alpha is 1 because only nine characters carry one.
    CatalogueColor Color(const json& root, const char* name) {
        const std::string text = String(root, name, "catalogue", std::string("#FFFFFFFF"));
        // This check has to come before the conversion: it guarantees that each pair lies inside
        // the text and is hexadecimal, since std::stoi throws on text it cannot read.
        const bool shapeOk = (text.size() == 7 || text.size() == 9) && text[0] == '#' &&
                             text.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos;
        if (!shapeOk) {
            Refuse(name, "\"" + text + "\" is not a colour of the form #RRGGBB or #RRGGBBAA");
            return {};
        }
        auto byte = [&](size_t at) { return std::stoi(text.substr(at, 2), nullptr, 16) / 255.f; };
        return {byte(1), byte(3), byte(5), text.size() == 9 ? byte(7) : 1.f};
    }

    std::filesystem::path assetsDir;
};

// Fills `v`; a refusal is left in r.error.
void Build(const json& root, Reader& r, ValueResources& v, int keyCount) {
    // The code below looks names up in root directly, so anything but an object has to be turned
    // away first.
    if (!root.is_object()) {
        r.Refuse("catalogue", "is not a JSON object");
        return;
    }

    // Envelopes are shared by key; a profile names one.
    std::map<std::string, std::shared_ptr<OrgEffect>> effects;
    // The map lives only as long as this function. Profiles take shared ownership of the effects
    // they name, so two profiles naming one key point to the same object, and an effect that no
    // profile names is released at the end.
    for (auto& e : r.List<OrgEffect>(
             root, "effects", [&](const json&o, OrgEffect&e, const std::string&w) { r.Effect(o, e, w); }))
        effects[e->key] = e;

    v.profiles =
        r.List<OrgProfile>(root, "profiles", [&](const json& o, OrgProfile& p, const std::string& w) {
            p.forlder = r.String(o, "forlder", w);
            p.isLoop = r.Bool(o, "isLoop", w, false);
            p.hasKeyEffects = r.Bool(o, "hasKeyEffects", w, false);
            // An effect is optional: absent or empty text leaves the profile without one, but a
            // name that is given must be found.
            const std::string effectKey = r.String(o, "effect", w, std::string());
            if (!effectKey.empty()) {
                auto it = effects.find(effectKey);
                if (it == effects.end()) {
                    r.Refuse(w, "names the effect \"" + effectKey + "\", which the catalogue lacks");
                    return;
                }
                p.effect = it->second;
            }
            p.demoAudioClip = r.Clip(o, "demoAudioClip", w, false);
            const json& keys = r.Field(o, "keys", w);
            // A return inside this function ends only the current profile. The refusal recorded
            // just before it is what stops List from reading the next one.
            if (!keys.is_array() || keys.empty()) {
                r.Refuse(w, "\"keys\" is not a list of key entries");
                return;
            }
            // Entry i is key id i + 1: a short table leaves keys without a sound.
            if (keys.size() != size_t(keyCount)) {
                r.Refuse(w, "has " + std::to_string(keys.size()) + " key entries; the keyboard has " +
                                std::to_string(keyCount) + " keys");
                return;
            }
            for (size_t i = 0; i < keys.size(); ++i) {
                const std::string kw = w + " key entry " + std::to_string(i);
                OrgProfile::Key k;
                // Entries may be sparse: without these fields an entry gets reference -1, pitch 1
                // and no file name. Whether the entries fit together is judged by Validate after
                // the loop, once the whole table is filled.
                k._refIndex = r.Int(keys[i], "_refIndex", kw, -1);
                k._customPitch = r.Float(keys[i], "_customPitch", kw, 1.f);
                k.audioFileName = r.String(keys[i], "audioFileName", kw, std::string());
                p.keys.push_back(k);
            }
            if (std::string bad = p.Validate(); !bad.empty()) {
                r.Refuse(w, bad);
                return;
            }
            // Sample files are looked up only after Validate has accepted the table, and only for
            // keys that own a file.
            for (size_t i = 0; i < p.keys.size(); ++i)
                if (p.keys[i].OwnsFile())
                    r.RequireAsset(p.SamplePath(p.keys[i].audioFileName),
                                   w + " key entry " + std::to_string(i), "sample");
            // The clips are read and their files checked even when hasKeyEffects is false; the
            // flag matters only for the count below.
            if (o.contains("keyEffects")) {
                const json& fx = o["keyEffects"];
                if (!fx.is_array()) {
                    r.Refuse(w, "\"keyEffects\" is not a list");
                    return;
                }
                for (size_t i = 0; i < fx.size(); ++i) {
                    OrgProfile::KeyEffect ke;
                    const std::string fw = w + " key effect " + std::to_string(i);
                    if (!fx[i].is_string()) {
                        r.Refuse(fw, "is not a clip path");
                        return;
                    }
                    ke.clip.file = fx[i].get<std::string>();
                    r.RequireAsset(ke.clip.file, fw, "clip");
                    p.keyEffects.push_back(std::move(ke));
                }
            }
            // The flag demands at least one clip for each key: with 36 keys, 35 clips are refused,
            // while 36 or 40 pass.
            if (p.hasKeyEffects && p.keyEffects.size() < p.keys.size())
                r.Refuse(w, "has key effects but fewer effect clips than keys");
        });
    // Tempo, beats a bar and bars: all three or none; a loop's bars are whole.
    auto tempo = [&](const json& o, const std::string& w, bool wholeBars) {
        Tempo t;
        // With none of the three fields the default Tempo is returned without complaint. As soon
        // as one is present, the reads below have no fallback, so a missing partner is refused by
        // name.
        if (!o.contains("bpm") && !o.contains("beatsPerBar") && !o.contains("bars")) return t;
        t.bpm = r.Float(o, "bpm", w);
        t.beatsPerBar = r.Int(o, "beatsPerBar", w);
        t.bars = r.Float(o, "bars", w);
        // After a failed read the values are mere fallbacks, so judging their range would be
        // pointless.
        if (r.Failed()) return t;
        // For a loop, 4 or 4.0 bars pass and 4.5 is refused; pads pass false for wholeBars and may
        // have 4.5.
        if (!(t.bpm > 0) || t.beatsPerBar <= 0 || !(t.bars > 0))
            r.Refuse(w, "\"bpm\", \"beatsPerBar\" and \"bars\" must be above 0");
        else if (wholeBars && t.bars != std::floor(t.bars))
            r.Refuse(w, "a loop's \"bars\" must be whole");
        return t;
    };
    v.ritms = r.List<RitmData>(root, "ritms", [&](const json& o, RitmData& d, const std::string& w) {
        d.start = r.Clip(o, "start", w, false);
        d.loop = r.Clip(o, "loop", w, false);
        // Each clip may be missing on its own, but a record with neither would have nothing to
        // play.
        if (!d.start.Authored() && !d.loop.Authored()) r.Refuse(w, "has neither a start nor a loop clip");
        d.tempo = tempo(o, w, true);
    });
    v.acords = r.List<AcordData>(root, "acords", [&](const json& o, AcordData& d, const std::string& w) {
        d.audioClipLoop = r.Clip(o, "audioClipLoop", w, true);
        d.tempo = tempo(o, w, true);
    });
    v.pads = r.List<PadData>(root, "pads", [&](const json& o, PadData& d, const std::string& w) {
        d.aduioClip = r.Clip(o, "aduioClip", w, true);
        d.tempo = tempo(o, w, false);
    });
    v.intros = r.List<IntroData>(root, "intros", [&](const json& o, IntroData& d, const std::string& w) {
        d.start = r.Clip(o, "start", w, false);
        d.loop = r.Clip(o, "loop", w, false);
        if (!d.start.Authored() && !d.loop.Authored()) r.Refuse(w, "has neither a start nor a loop clip");
    });
    v.avatars = r.List<AvatarData>(root, "avatars", [&](const json& o, AvatarData& d, const std::string& w) {
        // The sprite name is taken as it is: it may be empty and is not checked against the assets
        // folder, unlike clip paths.
        d.avatar = r.String(o, "avatar", w, std::string());
    });
    // A level's key names its unlock state, so it is unique across the chapters.
    std::set<std::string> levelKeys;
    v.chapters =
        r.List<ChapterData>(root, "chapters", [&](const json& o, ChapterData& c, const std::string& w) {
            // A chapter without "levels" is valid and stays empty.
            if (!o.contains("levels")) return;
            if (!o["levels"].is_array()) {
                r.Refuse(w, "\"levels\" is not a list");
                return;
            }
            for (size_t i = 0; i < o["levels"].size(); ++i) {
                auto l = std::make_shared<LevelData>();
                std::string lw = w + " levels[" + std::to_string(i) + "]";
                // Levels call Base directly instead of going through List, because List would
                // start a new key set for each chapter and let two chapters use the same level
                // key.
                r.Base(o["levels"][i], *l, lw, levelKeys);
                l->desc = r.String(o["levels"][i], "desc", lw, std::string());
                c.levels.push_back(std::move(l));
            }
        });

    // A profile that is named must exist. Without a name the first profile in the file is the
    // default, so the order of the list matters then; with no profiles at all the default stays
    // unset.
    if (root.contains("defaultProfile")) {
        const std::string key = r.String(root, "defaultProfile", "catalogue");
        for (const auto& p : v.profiles)
            if (p->key == key) v.defaultProfile = p;
        if (!v.defaultProfile) r.Refuse("defaultProfile", "names \"" + key + "\", which no profile has");
    } else if (!v.profiles.empty()) {
        v.defaultProfile = v.profiles.front();
    }

    if (root.contains("soundEffects")) {
        const json& fx = root["soundEffects"];
        // The names in this object become the map's keys unchanged. As each name comes from the
        // object itself, the required flag can only catch a null value, which is refused.
        if (!fx.is_object())
            r.Refuse("soundEffects", "is not an object of clips by use");
        else
            for (auto it = fx.begin(); it != fx.end(); ++it)
                v.soundEffects[it.key()] =
                    r.Clip(fx, it.key().c_str(), "soundEffects \"" + it.key() + "\"", true);
    }

    // There is no fallback to the first avatar as there is for profiles: without this field no
    // default is chosen here.
    if (root.contains("defaultAvatar")) {
        const std::string key = r.String(root, "defaultAvatar", "catalogue");
        for (const auto& a : v.avatars)
            if (a->key == key) v.defaultAvatar = a;
        if (!v.defaultAvatar) r.Refuse("defaultAvatar", "names \"" + key + "\", which no avatar has");
    }

    if (root.contains("dailyGift")) {
        const json& arr = root["dailyGift"];
        if (!arr.is_array()) r.Refuse("dailyGift", "is not a list");
        // The array test is repeated in the condition because Refuse does not leave the function;
        // a value of another type gives no rounds.
        for (size_t i = 0; arr.is_array() && i < arr.size() && !r.Failed(); ++i) {
            const std::string w = "dailyGift[" + std::to_string(i) + "]";
            GiftData g;
            const std::string type = r.String(arr[i], "type", w);
            if (type == "Coin") {
                g.type = GiftData::Type::Coin;
                g.data = r.String(arr[i], "data", w);
                // The amount stays text, so its form is checked here: "50" passes, while "", "-5"
                // and "1.5" are refused.
                if (g.data.empty() || g.data.find_first_not_of("0123456789") != std::string::npos)
                    r.Refuse(w, "coin amount \"" + g.data + "\" is not a whole number");
            } else if (type == "Item") {
                g.type = GiftData::Type::Item;
                const std::string item = r.String(arr[i], "dataItem", w);
                // The return type is spelled out so that every list, whatever its record type,
                // gives the same pointer type; the braced list below needs that.
                auto find = [&](const auto& list) -> std::shared_ptr<DataTypeBase> {
                    for (const auto& x : list)
                        if (x->GetKey() == item) return x;
                    return nullptr;
                };
                // Keys are unique only within a list, so one key may match in several. The loop
                // does not stop at a match and the last one wins: a key shared by a profile and a
                // pad gives the pad. Intros and chapters are not searched, so they cannot be
                // gifts.
                for (auto found :
                     {find(v.profiles), find(v.ritms), find(v.acords), find(v.pads), find(v.avatars)})
                    if (found) g.dataItem = found;
                if (!g.dataItem) r.Refuse(w, "names the item \"" + item + "\", which the catalogue lacks");
            } else {
                r.Refuse(w, "has the unknown gift type \"" + type + "\"");
            }
            v.dailyGift.push_back(std::move(g));
        }
    }

    const std::string c = "catalogue";
    // The whole numbers and the two curves below have no fallback, so a catalogue without one of
    // them is refused. The notification texts may be absent and are then empty, and the colours
    // fall back to white.
    v.defaultCoins = r.Int(root, "defaultCoins", c);
    v.perVideoValueCoins = r.Int(root, "perVideoValueCoins", c);
    v.videoCoin_videoLengthTimer = r.Int(root, "videoCoin_videoLengthTimer", c);
    v.videoCoin_earnCount = r.Int(root, "videoCoin_earnCount", c);
    v.buy_videoCoin_videoLengthTimer = r.Int(root, "buy_videoCoin_videoLengthTimer", c);
    v.dailyGift_notif_title = r.String(root, "dailyGift_notif_title", c, std::string());
    v.dailyGift_notif_desc = r.String(root, "dailyGift_notif_desc", c, std::string());
    v.uploadEarnXp = r.Int(root, "uploadEarnXp", c);
    v.rateClipEarnXp = r.Int(root, "rateClipEarnXp", c);
    v.levelupGiftCoins = r.Int(root, "levelupGiftCoins", c);
    v.levelToMaxXp = r.Curve(root, "levelToMaxXp");
    v.avgRateToFillStarAmount = r.Curve(root, "avgRateToFillStarAmount");
    v._saz_display_color = r.Color(root, "_saz_display_color");
    v._ritm_display_color = r.Color(root, "_ritm_display_color");
    v._acord_display_color = r.Color(root, "_acord_display_color");
    v._pad_display_color = r.Color(root, "_pad_display_color");
    v._pad_display_deactive_color = r.Color(root, "_pad_display_deactive_color");
}

} // namespace

// The resources belong to this function until the final check. On a refusal the half-filled object
// is destroyed and the caller receives only the error, so a catalogue is never partly loaded.
CatalogueLoader::Result CatalogueLoader::LoadText(const std::string& text,
                                                  const std::filesystem::path& assetsDir, int keyCount) {
    // With exceptions off, a syntax error gives a discarded value, which must be tested before
    // anything else reads root.
    const json root = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (root.is_discarded()) return base::Error{base::ErrorKind::Malformed, "catalogue: not valid JSON"};
    Reader reader(assetsDir);
    auto resources = std::make_unique<ValueResources>();
    Build(root, reader, *resources, keyCount);
    if (reader.Failed()) return base::Error{base::ErrorKind::Malformed, "catalogue refused: " + reader.error};
    return resources;
}

// Only a file that cannot be opened gives an Io error. An empty file opens, but its empty text is
// not valid JSON, so it comes back as Malformed from LoadText.
CatalogueLoader::Result CatalogueLoader::LoadFile(const std::filesystem::path& file,
                                                  const std::filesystem::path& assetsDir, int keyCount) {
    // Binary mode hands the bytes to the parser unchanged, without the line-end translation some
    // platforms do in text mode.
    std::ifstream in(file, std::ios::binary);
    if (!in) return base::Error{base::ErrorKind::Io, "catalogue: cannot read " + file.string()};
    std::ostringstream s;
    s << in.rdbuf();
    return LoadText(s.str(), assetsDir, keyCount);
}

} // namespace navaz
