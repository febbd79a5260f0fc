/*
 * Copies two animator poses onto a key's nodes each frame: an offset to its picture, an alpha to
 * its strip.
 */
#include "app/scene/KeyDecor.h"

#include "engine/Animator.h"
#include "engine/MeshRenderer.h"
#include "engine/Node.h"

namespace navaz {

void KeyDecor::LateUpdate() {
    if (shake && spin) spin->SetLocalPosition(shake->Pose().offset);
    if (effect && glow) {
        const float a = effect->Pose().alpha;
        const bool visible = a > 0.02f;
        // At an alpha of 0.02 or less the strip is switched off, not drawn almost invisibly.
        if (glow->Enabled() != visible) glow->SetEnabled(visible);
        glow->material.color = glowColor.WithAlpha(a);
    }
}

} // namespace navaz
