#include "screens/Page.h"

#include "engine/Animator.h"
#include "engine/Node.h"

namespace navaz {

void Page::OnCreate() {
    if (auto* animator = GetComponent<engine::Animator>())
        animator->OnStateEnd("Hide", [this] { OnClosedPage(); });
}

void Page::Show() {
    GetNode().SetActive(true);
    if (auto* animator = GetComponent<engine::Animator>()) animator->Play("Show");
}

void Page::Hide() {
    auto* animator = GetComponent<engine::Animator>();
    // Already on its way out: starting "Hide" again would pop it back to full view first.
    if (animator && animator->IsInState("Hide") && GetNode().ActiveInHierarchy()) return;
    if (animator && GetNode().ActiveInHierarchy())
        animator->Play("Hide");
    else
        OnClosedPage();
}

void Page::OnClosedPage() {
    GetNode().SetActive(false);
}

} // namespace navaz
