#pragma once
// The key-value save store: every persisted value of the game, kept in memory and written as a
// whole to "<data folder>/gs.sv" (an MS-NRBF graph; keys and values as Base64 of UTF-8). Static,
// main thread only, no locking. Key names are in SaveKeys.h.
//
// Safety beyond the plain store: a save replaces the file atomically (temporary file, rename),
// owner-only; a file whose content does not parse is moved aside ("gs.sv.unreadable-<date>")
// before the first save writes a new record, so a player's progress is never silently lost. A
// file that cannot be read for the moment (an I/O or permission error) is left alone: saves are
// refused, and the player told once, until a read finds the file or finds it absent.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/Result.h"

namespace navaz {

class SaveSystem {
  public:
    class SaveData {
      public:
        class Item {
          public:
            std::string key;   // Base64 of the key's UTF-8 bytes
            std::string value; // Base64 of the value's UTF-8 bytes

            std::string _key() const;
            void _key(std::string_view plain);
            std::string _value() const;
            void _value(std::string_view plain);
        };

        struct TextHash {
            using is_transparent = void;
            size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
        };

        std::optional<std::string> dId;
        std::vector<Item> items;
        // Plain key -> index into items; rebuilt on every load.
        std::unordered_map<std::string, size_t, TextHash, std::equal_to<>> dicItems;
    };

    // The loaded record. Setters used before a successful load keep their values here too (see
    // SetString), so nothing set in a session is lost while the file cannot be read.
    static inline std::optional<SaveData> save;
    static inline bool isLoaded = false;

    static void Load();
    // Up to four attempts; returns whether the file was written. Failures are otherwise silent.
    static bool Save();
    static void Clear();

    static bool HasHey(std::string_view key);
    static std::string GetString(std::string_view key, std::string_view alter);
    static void SetString(std::string_view key, std::string_view value);
    // A stored text that does not parse as the type asked for gives alter (and a log line): a
    // damaged value must not end the step that reads it.
    static int32_t GetInt(std::string_view key, int32_t alter);
    static float GetFloat(std::string_view key, float alter);
    static double GetDouble(std::string_view key, double alter);
    static bool GetBool(std::string_view key, bool alter);
    static void SetInt(std::string_view key, int32_t value);
    static void SetFloat(std::string_view key, float value);
    static void SetDouble(std::string_view key, double value);
    static void SetBool(std::string_view key, bool value);

    // What the store needs from the app, found in the current scene's registry (see
    // docs/engine.md). The record belongs to the folder it was read from: under another folder
    // the store starts unloaded again, so a scene with its own folder sees only its own file.
    // Values set while no folder was known yet are kept for the first folder that comes.
    struct Wiring {
        std::filesystem::path dataFolder;
        // The platform's unique device identifier, written as dId before every save.
        std::function<std::string()> deviceId;
        // Where warnings go (the platform log); stderr when empty.
        std::function<void(std::string_view)> log;
        // Shows the player a short Persian notice (cannotSaveText).
        std::function<void(std::string_view)> tellPlayer;
    };
    // "Your progress is not being saved at the moment."
    static constexpr std::string_view cannotSaveText =
        "در حال حاضر پیشرفت شما ذخیره نمی‌شود";
    static std::filesystem::path SavePath();
    // Back to the state of a fresh process: no record, not loaded.
    static void Reset();

    // The byte form of a record, and back. Decode fails on anything that is not a valid stream of
    // the record's graph, including a key that appears twice.
    static std::vector<uint8_t> Encode(const SaveData& data);
    static base::Result<SaveData> Decode(std::span<const uint8_t> bytes);
};

} // namespace navaz
