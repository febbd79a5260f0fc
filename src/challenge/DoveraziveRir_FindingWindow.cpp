#include "challenge/DoveraziveRir_FindingWindow.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "challenge/UISearchingLifeCount.h"
#include "engine/Time.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiContext.h"
#include "online/ApiAnswer.h"
#include "persistence/Avatar.h"
#include "platform/Utf8.h"
#include "screens/Palette.h"

namespace navaz {

namespace {

std::string Trimmed(const std::string& text) {
    const char* blanks = " \t\r\n\v\f";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The first letter of a name, for the author's disc; "؟" for a name without one.
std::string FirstLetter(const std::string& name) {
    const std::u32string codes = platform::DecodeUtf8(name);
    for (char32_t c : codes)
        if (c > U' ') return platform::EncodeUtf8(std::u32string(1, c));
    return "؟";
}

// A disc colour per avatar, so the same player keeps the same colour.
engine::Color DiscColour(const std::string& key) {
    static constexpr engine::Color colours[] = {palette::Turquoise, palette::ChordViolet, palette::PadRose,
                                                palette::Saffron, palette::PanelRaised};
    size_t h = 0;
    for (unsigned char c : key)
        h = h * 31 + c;
    return colours[h % (sizeof colours / sizeof colours[0])];
}

} // namespace

void DoveraziveRir_FindingWindow::OnCreate() {
    Window::OnCreate();
    // The search ends by its cancel button, or by itself.
    backWithButton = false;
}

void DoveraziveRir_FindingWindow::OnOpen() {
    if (lifeCount) lifeCount->LifeRefresh();
}

void DoveraziveRir_FindingWindow::Update() {
    Window::Update();
    if (spinnerDots.empty()) return;
    // Round once a second; the dots behind the bright one fade out.
    turn += GetTime().unscaledDeltaTime;
    const size_t n = spinnerDots.size();
    const float head = (turn - std::floor(turn)) * static_cast<float>(n);
    for (size_t i = 0; i < n; ++i) {
        float behind = head - static_cast<float>(i);
        if (behind < 0) behind += static_cast<float>(n);
        if (spinnerDots[i])
            spinnerDots[i]->color.a = std::max(0.18f, 1 - behind / (static_cast<float>(n) * 0.6f));
    }
}

void DoveraziveRir_FindingWindow::SetData(const nlohmann::json& song) {
    const std::string name = Trimmed(ApiAnswer::Text(song, "nickname"));
    const Avatar avatar = Avatar::Pars(ApiAnswer::Text(song, "avatar"));
    if (avatarLetter) avatarLetter->text = engine::ui::UiContext::Shape(FirstLetter(name));
    if (avatarDisc) avatarDisc->color = DiscColour(avatar.data.empty() ? name : avatar.data);
    if (nickname) nickname->text = engine::ui::UiContext::Shape(name);
    if (musicTitle) musicTitle->text = engine::ui::UiContext::Shape(Trimmed(ApiAnswer::Text(song, "title")));
}

} // namespace navaz
