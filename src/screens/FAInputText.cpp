/*
 * Shapes the field's raw text into a separate label on each call to Fix, finding the field itself
 * if none was assigned.
 */
#include "screens/FAInputText.h"

#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiContext.h"

namespace navaz {

void FAInputText::Start() {
    if (!iF) iF = GetComponent<engine::ui::InputField>();
}

void FAInputText::Fix() {
    if (!iF) iF = GetComponent<engine::ui::InputField>();
    if (iF && fixdText) fixdText->text = engine::ui::UiContext::Shape(iF->GetText());
}

} // namespace navaz
