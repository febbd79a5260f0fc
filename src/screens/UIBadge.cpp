/*
 * Shows a nonzero count, negative ones included, and updates the text even while hidden.
 */
#include "screens/UIBadge.h"

#include <string>

#include "engine/Node.h"
#include "engine/ui/Text.h"

namespace navaz {

void UIBadge::Set(int count) {
    if (rootView) rootView->SetActive(count != 0);
    if (text) text->text = std::to_string(count);
}

} // namespace navaz
