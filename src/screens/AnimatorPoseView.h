#pragma once
// Shows the pose of the animator on the same node: its alpha on the node's canvas group, its
// scale and offset on the node's transform. Add it after the animator, so it reads the pose
// the animator reached this frame. Main thread only.
#include "engine/Component.h"

namespace navaz {

class AnimatorPoseView : public engine::Component {
  public:
    void OnEnable() override { LateUpdate(); }
    void LateUpdate() override;
};

} // namespace navaz
