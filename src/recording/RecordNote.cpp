#include "recording/RecordNote.h"

#include "engine/Animator.h"
#include "engine/SpriteRenderer.h"

namespace navaz {

void RecordNote::OnCreate() {
    // Runs only while its effect shows.
    SetEnabled(false);
}

void RecordNote::ShowEffect() {
    if (animator) {
        animator->SetEnabled(true);
        animator->SetBool("show", true);
    }
    if (!effect && sprite) baseColor = sprite->color;
    effect = true;
    SetEnabled(true);
}

void RecordNote::Update() {
    if (!effect || !sprite) return;
    // The animator's pose alpha pulses between the bar's colour and the effect colour.
    const float t = animator ? animator->Pose().alpha : 1.f;
    sprite->color = engine::Color::Lerp(baseColor, effectColor, t);
}

} // namespace navaz
