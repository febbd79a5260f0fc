/*
 * Copies the animator's current pose onto the node each late update, overwriting the node's own
 * scale and position, and does nothing when the node has no animator.
 */
#include "screens/AnimatorPoseView.h"

#include "engine/Animator.h"
#include "engine/Node.h"
#include "engine/ui/CanvasGroup.h"

namespace navaz {

void AnimatorPoseView::LateUpdate() {
    auto* animator = GetComponent<engine::Animator>();
    if (!animator) return;
    const engine::AnimatorPose pose = animator->Pose();
    if (auto* group = GetComponent<engine::ui::CanvasGroup>()) group->alpha = pose.alpha;
    GetNode().SetLocalScale(pose.scale);
    GetNode().SetLocalPosition(pose.offset);
}

} // namespace navaz
