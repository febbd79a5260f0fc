#pragma once
// A one-line text entry. It keeps the RAW text (logical order, as typed) and shows its
// shaped form in textComponent. Typing comes from the frame's text input (UTF-8, so
// Persian keyboard layouts work); Backspace and Delete remove whole code points, the
// arrows, Home and End move the caret, Return ends the edit. Main thread only.

#include <string>

#include "engine/ui/PointerEvents.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiEvent.h"

namespace engine::ui {

class Text;
class Image;

class InputField : public Selectable, public IPointerClickHandler, public ISelectHandler {
  public:
    enum class ContentType { Standard, IntegerNumber, DecimalNumber, Alphanumeric };

    Text* textComponent = nullptr;
    // Shown while the text is empty.
    Text* placeholder = nullptr;
    // A thin image moved to the caret and blinked while focused.
    Image* caret = nullptr;
    // Code points; 0 means no limit.
    int characterLimit = 0;
    ContentType contentType = ContentType::Standard;
    UiEvent<const std::string&> onValueChanged;
    UiEvent<const std::string&> onEndEdit;

    const std::string& GetText() const { return text; }
    // Replaces the text (filtered and cut to the limit); the caret goes to the end.
    void SetText(std::string_view value, bool notify = true);
    bool IsFocused() const { return focused; }
    void ActivateInputField();
    void DeactivateInputField();
    // Caret position in code points from the start of the raw text.
    int CaretPosition() const { return caretPosition; }
    void SetCaretPosition(int position);

    // Editing steps; Update feeds them from the frame's input while focused.
    void Insert(std::string_view utf8);
    void Backspace();
    void DeleteForward();

    void OnPointerClick(PointerEventData& data) override;
    void OnSelect() override;
    void OnDeselect() override;
    void Update() override;
    void OnEnable() override { Refresh(); }
    void OnDisable() override;

  private:
    bool Accepts(char32_t c, int position) const;
    int CodePointCount() const;
    size_t ByteOffset(int codePoint) const;
    void Changed();
    void Refresh();

    std::string text;
    int caretPosition = 0;
    bool focused = false;
    double blinkStart = 0;
    // How far the text is slid sideways to keep the caret inside its box.
    float scrolled = 0;
};

} // namespace engine::ui
