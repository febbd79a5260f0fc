#pragma once
// The recorder's and the player's messages to the player. Raw text: the seams shape it.
namespace navaz::recorder_texts {

inline constexpr const char* levelLocked = "قابلیت ضبط موسیقی در سطح 2 باز میشه";
inline constexpr const char* tooFewNotes = "شما که چیزی نزدید!";
inline constexpr const char* tooShort = "کلیپ های کمتر از 10 ثانیه ضبط نمیشوند";
inline constexpr const char* saved = "موسیقی با موفقیت ذخیره شد";
// The song folder could not be written (a full disk, a read-only folder); the take stays in hand.
inline constexpr const char* saveFailed = "موسیقی ذخیره نشد؛ فضای خالی حافظه را بررسی کنید";
inline constexpr const char* needsUpdate = "برای پخش این موزیک نیاز به آخرین ورژن برنامه میباشد.";
inline constexpr const char* playing = "موسیقی در حال پخش";
inline constexpr const char* askRemove = "آیا مایل به خذف این کلیپ هستید ؟";
inline constexpr const char* removed = "کلیپ با موفقیت حذف شد";
inline constexpr const char* removeFailed = "این کلیپ حذف نشد";
inline constexpr const char* trainingOn = "حالت تمرین فعال شد";
inline constexpr const char* buyTraining = "فعال شدن حالت تمرین برای این موسیقی";
// A MIDI file or MIDI text that does not read; the details go to the log.
inline constexpr const char* midiUnreadable = "این فایل MIDI خوانده نشد";

} // namespace navaz::recorder_texts
