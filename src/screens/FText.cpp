/*
 * Stores the unshaped string and writes its shaped form to the node's text element, remembered
 * once found.
 */
#include "screens/FText.h"

#include "engine/Node.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiContext.h"

namespace navaz {

void FText::text(const std::string& value) {
    _text = value;
    if (!label) label = GetComponent<engine::ui::Text>();
    if (label) label->text = engine::ui::UiContext::Shape(value);
}

} // namespace navaz
