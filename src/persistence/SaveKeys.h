#pragma once
// Every key of the save store, in one place. The texts are part of the save file format: never
// change one once players have saves. Composed keys are built by the functions below; <key> is
// the owning object's key, <clipId> an online song id in decimal, <type> a catalogue class name.
#include <cstdint>
#include <string>
#include <string_view>

namespace navaz {

struct SaveKeys {
    // Progression
    static constexpr std::string_view coins = "coins"; // int; -1 means unlimited
    static constexpr std::string_view xp = "xp";       // int
    static constexpr std::string_view level = "level"; // int
    static constexpr std::string_view score = "score"; // int
    static constexpr std::string_view life = "life";   // int, 0 to 3
    static constexpr std::string_view lastSeenGeneratedLife = "lastSeenGeneratedLife"; // date
    static constexpr std::string_view openCount = "openCount";                         // int
    static constexpr std::string_view lastVersion = "lastVersion";                     // float
    static constexpr std::string_view firstDailyGiftNotif = "FirstDailyGiftNotif";     // bool
    static constexpr std::string_view nickname = "nickname";                           // string
    static constexpr std::string_view avatar = "avatar";                               // string (avatar JSON)
    static constexpr std::string_view settingIntroAppMusic = "setting_intro_app_music"; // bool
    static constexpr std::string_view settingKeyEffect = "setting_keyEffect";           // bool
    // Labels on the keys: note names, and the computer keys that play them. Both on when absent.
    static constexpr std::string_view settingNoteNames = "setting_noteNames";   // bool
    static constexpr std::string_view settingKeyLetters = "setting_keyLetters"; // bool
    // MIDI keyboards: the source ("any", "off" or a name) and the velocity curve ("fixed",
    // "light", "normal", "heavy"). "any" and "normal" when absent.
    static constexpr std::string_view settingMidiIn = "setting_midiIn";             // string
    static constexpr std::string_view settingMidiVelocity = "setting_midiVelocity"; // string

    // Main menu and rating request
    static constexpr std::string_view prevDailyGiftTimer = "prevDailyGiftTimer"; // date
    static constexpr std::string_view rate5StarsIgnore = "Rate5StarsIgnore";     // int
    static constexpr std::string_view rate5StarsDone = "Rate5StarsDone";         // bool

    // Free coins; the offers' own done keys are scene-configured, these two are read by the menu.
    static constexpr std::string_view firstVideo = "FirstVideo";   // bool
    static constexpr std::string_view instaFollow = "InstaFollow"; // bool
    static constexpr std::string_view shareLink = "ShareLink";     // bool

    // Instrument, upload, online
    static constexpr std::string_view selectedSaz = "selectedSaz";                       // string
    static constexpr std::string_view bufferSeenUploadVideo = "buffer_seen_uploadVideo"; // bool
    static constexpr std::string_view loginToken = "LoginToken"; // string, "NONE" by default

    // Challenge: milliseconds the player's presses reach the app late (a slow display or sound
    // path), taken off every press before it is scored; 0 when absent.
    static constexpr std::string_view settingTimingCalibration = "setting_timingCalibrationMs"; // int
    // Tuning: the player's own (its text form, twelve offsets and a name) and the depths of koron
    // and sori in cents (10 to 100, 50 by default)
    static constexpr std::string_view tuning = "tuning";                      // string
    static constexpr std::string_view tuningKoronDepth = "tuning_koronDepth"; // float
    static constexpr std::string_view tuningSoriDepth = "tuning_soriDepth";   // float
    // int: the first of the twelve MIDI notes that toggle the tuning's pitch classes (-1: none;
    // 24, C1, by default) and the controller that holds keys koron while down (-1: none; 67)
    static constexpr std::string_view settingMidiTuningKeys = "setting_midiTuningKeys";
    static constexpr std::string_view settingMidiKoronControl = "setting_midiKoronControl";
    // string, one of the player's four stored tunings; slot 0 to 3 is written 1 to 4
    static std::string TuningSlot(int slot) { return "tuning_slot" + std::to_string(slot + 1); }

    // int, 1 when the catalogue item is unlocked
    static std::string IsUnlock(std::string_view type, std::string_view key) {
        return Join("IsUnlock_", type, "_", key);
    }
    // double, seconds counted by an online timer
    static std::string OnlineTimerValue(std::string_view key) { return Join("onlineTimer_", key, "_timer"); }
    // date, when the online timer was last saved
    static std::string OnlineTimerExitTime(std::string_view key) {
        return Join("onlineTimer_", key, "_exitTime");
    }
    // bool, the tutorial step is done
    static std::string Tutorial(std::string_view key) { return Join("tut_", key); }
    // bool, training mode bought for that song
    static std::string TrainingMode(int64_t clipId) { return "TMode_" + std::to_string(clipId); }
    // float, the player's rating of that song (-1 to 1); present means rated
    static std::string RateClip(int64_t clipId) { return "setRateClip_" + std::to_string(clipId); }

  private:
    template <typename... Parts> static std::string Join(const Parts&... parts) {
        std::string out;
        (out.append(parts), ...);
        return out;
    }
};

} // namespace navaz
