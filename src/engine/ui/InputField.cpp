#include "engine/ui/InputField.h"

#include <algorithm>
#include <cmath>

#include "engine/Input.h"
#include "engine/Node.h"
#include "engine/Time.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiContext.h"

namespace engine::ui {
namespace {

size_t SequenceLength(unsigned char c) {
    return c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
}

// Decodes one code point; a malformed byte is skipped as U+FFFD, so outside text never
// stalls the loop.
char32_t Next(std::string_view s, size_t& i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t len = SequenceLength(c);
    if (i + len > s.size()) {
        ++i;
        return 0xFFFD;
    }
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k < len; ++k) {
        unsigned char cc = static_cast<unsigned char>(s[i + k]);
        if ((cc >> 6) != 2) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    i += len;
    return cp;
}

void Append(std::string& out, char32_t c) {
    if (c < 0x80)
        out += char(c);
    else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

bool IsDigit(char32_t c) {
    // Persian (U+06F0..) and Arabic-Indic (U+0660..) digits count: players type with either keyboard.
    return (c >= '0' && c <= '9') || (c >= 0x06F0 && c <= 0x06F9) || (c >= 0x0660 && c <= 0x0669);
}

bool IsLetter(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= 0x0600 && c <= 0x06FF && !IsDigit(c)) ||
           c == 0x200C;
}

char32_t GlyphAt(std::string_view display, int index) {
    size_t i = 0;
    for (int n = 0; n < index && i < display.size(); ++n)
        Next(display, i);
    return i < display.size() ? Next(display, i) : 0;
}

bool IsLamAlef(char32_t c) {
    return c >= 0xFEF5 && c <= 0xFEFC;
}

} // namespace

int InputField::CodePointCount() const {
    int n = 0;
    for (size_t i = 0; i < text.size();) {
        Next(text, i);
        ++n;
    }
    return n;
}

size_t InputField::ByteOffset(int codePoint) const {
    size_t i = 0;
    for (int n = 0; n < codePoint && i < text.size(); ++n)
        Next(text, i);
    return i;
}

bool InputField::Accepts(char32_t c, int position) const {
    if (c < 0x20 || c == 0x7F || c == 0xFFFD) return false; // controls, newlines, broken bytes
    switch (contentType) {
    case ContentType::Standard:
        return true;
    case ContentType::IntegerNumber:
        return IsDigit(c) || (c == '-' && position == 0);
    case ContentType::DecimalNumber:
        return IsDigit(c) || (c == '-' && position == 0) || (c == '.' && text.find('.') == std::string::npos);
    case ContentType::Alphanumeric:
        return IsDigit(c) || IsLetter(c);
    }
    return false;
}

void InputField::SetText(std::string_view value, bool notify) {
    std::string old = std::move(text);
    text.clear();
    caretPosition = 0;
    for (size_t i = 0; i < value.size();) {
        char32_t c = Next(value, i);
        if (characterLimit > 0 && caretPosition >= characterLimit) break;
        if (!Accepts(c, caretPosition)) continue;
        Append(text, c);
        ++caretPosition;
    }
    Refresh();
    if (notify && text != old) onValueChanged.Invoke(text);
}

void InputField::SetCaretPosition(int position) {
    caretPosition = Clamp(position, 0, CodePointCount());
    blinkStart = GetTime().unscaledTime;
    Refresh();
}

void InputField::Insert(std::string_view utf8) {
    bool changed = false;
    int count = CodePointCount();
    for (size_t i = 0; i < utf8.size();) {
        char32_t c = Next(utf8, i);
        if (characterLimit > 0 && count >= characterLimit) break;
        if (!Accepts(c, caretPosition)) continue;
        std::string piece;
        Append(piece, c);
        text.insert(ByteOffset(caretPosition), piece);
        ++caretPosition;
        ++count;
        changed = true;
    }
    if (changed) Changed();
}

void InputField::Backspace() {
    if (caretPosition <= 0) return;
    size_t from = ByteOffset(caretPosition - 1), to = ByteOffset(caretPosition);
    text.erase(from, to - from);
    --caretPosition;
    Changed();
}

void InputField::DeleteForward() {
    if (caretPosition >= CodePointCount()) return;
    size_t from = ByteOffset(caretPosition), to = ByteOffset(caretPosition + 1);
    text.erase(from, to - from);
    Changed();
}

void InputField::Changed() {
    blinkStart = GetTime().unscaledTime;
    Refresh();
    onValueChanged.Invoke(text);
}

void InputField::ActivateInputField() {
    if (focused || !IsInteractable()) return;
    focused = true;
    caretPosition = CodePointCount();
    blinkStart = GetTime().unscaledTime;
    Refresh();
}

void InputField::DeactivateInputField() {
    if (!focused) return;
    focused = false;
    Refresh();
    onEndEdit.Invoke(text);
}

void InputField::OnPointerClick(PointerEventData&) {
    ActivateInputField();
}
void InputField::OnSelect() {
    ActivateInputField();
}
void InputField::OnDeselect() {
    DeactivateInputField();
}

void InputField::OnDisable() {
    Selectable::OnDisable();
    DeactivateInputField();
}

void InputField::Update() {
    Selectable::Update();
    if (!focused) return;
    Input& in = GetInput();
    if (!in.InputString().empty()) Insert(in.InputString());
    if (in.GetKeyDown(KeyCode::Backspace)) Backspace();
    if (in.GetKeyDown(KeyCode::Delete)) DeleteForward();
    if (in.GetKeyDown(KeyCode::LeftArrow) || in.GetKeyDown(KeyCode::RightArrow)) {
        // The arrows move the way they point: in a right-to-left line, left is onwards.
        const int onwards = UiContext::ShapeLine(text).baseRightToLeft ? 1 : -1;
        SetCaretPosition(caretPosition + (in.GetKeyDown(KeyCode::LeftArrow) ? onwards : -onwards));
    }
    if (in.GetKeyDown(KeyCode::Home)) SetCaretPosition(0);
    if (in.GetKeyDown(KeyCode::End)) SetCaretPosition(CodePointCount());
    if (in.GetKeyDown(KeyCode::Return)) {
        DeactivateInputField();
        return;
    }
    if (caret) {
        // Half a second on, half off; a fresh keystroke shows it at once.
        double t = GetTime().unscaledTime - blinkStart;
        caret->SetEnabled(std::fmod(t, 1.0) < 0.5);
    }
}

void InputField::Refresh() {
    if (textComponent) textComponent->text = UiContext::Shape(text);
    if (placeholder) placeholder->SetEnabled(text.empty() && !focused);
    RectTransform* textRect = textComponent ? textComponent->Rect() : nullptr;
    // Out of editing the line shows from its start again.
    if (textRect && (!focused || !caret) && scrolled != 0) {
        textRect->anchoredPosition.x -= scrolled;
        scrolled = 0;
    }
    if (!caret) return;
    caret->SetEnabled(focused);
    RectTransform* caretRect = caret->Rect();
    if (!focused || !textRect || !caretRect) return;
    const ShapedLine line = UiContext::ShapeLine(text);
    render::TextMetrics& m = UiContext::Metrics();
    const float size = textComponent->fontSize;
    const float full = m.Width(line.display, size, textComponent->bold);
    const Rect r = textRect->GetRect();
    const int column = static_cast<int>(textComponent->alignment) % 3;
    const float left = column == 0 ? r.x : column == 1 ? r.x + (r.width - full) / 2 : r.XMax() - full;
    // Width of the first `glyphs` display code points: the display text is already in its
    // final forms, so a cut through it measures exactly what is painted.
    auto leftOf = [&](int glyphs) {
        size_t end = 0;
        for (int n = 0; n < glyphs && end < line.display.size(); ++n)
            Next(line.display, end);
        return m.Width(std::string_view(line.display).substr(0, end), size, textComponent->bold);
    };
    float x;
    if (line.visualIndex.empty()) {
        x = column == 2 ? r.XMax() : left;
    } else {
        // The caret hugs the letter before it (the first letter's leading side at the start):
        // its left side when that letter reads right to left, else its right side.
        const bool atStart = caretPosition == 0;
        const size_t i =
            std::min(line.visualIndex.size() - 1, atStart ? 0 : static_cast<size_t>(caretPosition - 1));
        const int v = line.visualIndex[i];
        const bool leftSide = line.rightToLeft[i] != atStart;
        x = left + leftOf(leftSide || !line.hasGlyph[i] ? v : v + 1);
        // Between the lam and the alef of their ligature (one glyph for both): its middle.
        if (!atStart && i + 1 < line.hasGlyph.size() && line.hasGlyph[i] != line.hasGlyph[i + 1]) {
            const int g = line.hasGlyph[i] ? v : line.visualIndex[i + 1];
            if (IsLamAlef(GlyphAt(line.display, g))) x = left + (leftOf(g) + leftOf(g + 1)) / 2;
        }
    }
    // A line wider than the box slides under the mask so the caret stays in view, and never
    // further than to bring either end of the line to its edge.
    const float overflow = std::max(0.0f, full - r.width);
    float scroll = scrolled;
    if (overflow == 0) {
        scroll = 0;
    } else {
        const float margin = 2;
        if (x + scroll < r.x + margin) scroll = r.x + margin - x;
        if (x + scroll > r.XMax() - margin) scroll = r.XMax() - margin - x;
        const float lo = column == 0 ? -overflow : column == 1 ? -overflow / 2 : 0;
        scroll = Clamp(scroll, lo - margin, lo + overflow + margin);
    }
    textRect->anchoredPosition.x += scroll - scrolled;
    scrolled = scroll;
    // The caret is a sibling of the text, placed in the coordinates they share.
    caretRect->anchorMin = caretRect->anchorMax = {0.5f, 0.5f};
    caretRect->pivot = {0.5f, 0.5f};
    // Kept a caret's half-width inside, so the mask never cuts it at the box's edge.
    const float shown = Clamp(x + scroll, r.x + 1, r.XMax() - 1);
    caretRect->anchoredPosition = {shown - (r.x + r.width / 2), 0};
    caretRect->sizeDelta = {2, textComponent->fontSize * 1.2f};
}

} // namespace engine::ui
