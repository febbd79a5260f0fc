#pragma once
// What the challenge says to the player. Raw text: the screens shape it on its way to a text.
//
// Two sentences were handed down in the visual order of a display without bidi (their full stop
// first) and with the lives' name "نت" set off by backquotes. Our shaper orders text itself, so
// the stop goes at the logical end and the name between Persian quotation marks, which is how a
// Persian reader sees them.
#include <string>
#include <utility>

namespace navaz::challenge_texts {

// `pattern` with {0} and {1} replaced.
inline std::string FillIn(std::string pattern, const std::string& first, const std::string& second = {}) {
    for (auto [mark, value] : {std::pair{"{0}", &first}, std::pair{"{1}", &second}})
        if (auto at = pattern.find(mark); at != std::string::npos) pattern.replace(at, 3, *value);
    return pattern;
}

inline constexpr const char* noInternet = "اینترنت خود را فعال نمایید";
inline constexpr const char* askCancel = "آیا برای انصراف مطمئن هستید؟";
inline constexpr const char* needLife = "برای شروع نیاز به «نت» دارید.";
inline constexpr const char* watchToTheEnd = "برای دریافت «نت» باید ویدیو رو تا آخر ببینی";
// {0}: whole minutes.
inline constexpr const char* minutes = "{0} دقیقه";

// The titles over the lane.
inline constexpr const char* nice = "عالی!";
inline constexpr const char* good = "خوب!";
inline constexpr const char* bad = "اشتباه!";

// The searching window.
inline constexpr const char* searching = "در جستجوی آهنگ…";
inline constexpr const char* searchingHint =
    "آهنگی از نوازنده‌های دیگر برایت پیدا می‌کنیم";
inline constexpr const char* found = "آهنگ پیدا شد";
inline constexpr const char* playedBy = "نوازنده";
inline constexpr const char* getReady = "آماده شو!";
inline constexpr const char* cancel = "انصراف";
inline constexpr const char* lives = "نت‌ها";

// The run and its result.
inline constexpr const char* introHint = "با رسیدن هر نت به خط، همان کلید را بزن";
inline constexpr const char* wonTitle = "آفرین!";
inline constexpr const char* lostTitle = "دوباره تلاش کن";
inline constexpr const char* pointsOf = "امتیاز این اجرا: {0} از {1}";
inline constexpr const char* challengeScore = "امتیاز چالش: {0}";
inline constexpr const char* back = "بازگشت";

// The challenge tile.
inline constexpr const char* challenge = "چالش";
inline constexpr const char* levels = "مرحله‌ها";
inline constexpr const char* nextLife = "نت بعدی";

// The level page.
inline constexpr const char* levelsTitle = "مرحله‌های چالش";
inline constexpr const char* fromLevel = "از سطح {0}";
// Under the level page, while its levels have no play of their own.
inline constexpr const char* levelsSoon =
    "مرحله‌ها به‌زودی باز می‌شوند؛ فعلاً چالش روزانه را بزن";

// Timing calibration.
inline constexpr const char* calibrationTitle = "تنظیم زمان ضربه";
inline constexpr const char* calibrationHint = "با هر صدای تیک روی دایره بزن (یا کلید فاصله)";
inline constexpr const char* calibrationStart = "شروع";
inline constexpr const char* calibrationAgain = "دوباره";
inline constexpr const char* calibrationSave = "ذخیره";
inline constexpr const char* calibrationTooFew =
    "ضربه‌ها کافی نبود؛ دوباره امتحان کن";
// {0}: signed milliseconds, as "+40" or "-15".
inline constexpr const char* calibrationValue = "{0} میلی‌ثانیه";
inline constexpr const char* calibrationSetting = "زمان ضربه در چالش";
inline constexpr const char* calibrationSaved = "زمان ضربه ذخیره شد";

} // namespace navaz::challenge_texts
