#include "screens/HandTutorial.h"

#include "engine/Animator.h"
#include "engine/Node.h"

namespace navaz {

void HandTutorial::Start() {
    if (auto* animator = GetComponent<engine::Animator>())
        animator->Play(type == Type::Tap ? "Tap" : "LeftToRight");
}

void HandTutorial::LateUpdate() {
    if (target) GetNode().SetPosition(target->Position() + offsetTarget);
}

} // namespace navaz
