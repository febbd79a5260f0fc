#include "screens/Window.h"

#include "bridges/AdsBridge.h"
#include "engine/Animator.h"
#include "engine/Input.h"
#include "engine/Node.h"
#include "engine/Time.h"
#include "engine/ui/Image.h"
#include "persistence/GameManager.h"
#include "screens/MenuManager.h"

namespace navaz {

void Window::OnCreate() {
    if (auto* animator = GetComponent<engine::Animator>())
        animator->OnStateEnd("Hide", [this] { HideEvent(); });
    GetNode().SetActive(false);
}

void Window::Show() {
    GameManager::AppVolumeMode_Low();
    // A request that replaces one on screen changes the content, not the window: no second fade-in.
    const bool alreadyOpen = GetNode().ActiveSelf() && !closing;
    closing = false;
    MoveToFrontSiblingIndex();
    GetNode().SetActive(true);
    if (auto* animator = GetComponent<engine::Animator>(); animator && !alreadyOpen) animator->Play("Show");
    RefreshBackdrops(GetNode().Parent());
    OnOpen();
}

void Window::Close() {
    // Already on its way out (a double tap on a close button): OnClose runs once.
    if (closing) return;
    closing = true;
    RestoreVolume();
    RefreshBackdrops(GetNode().Parent());
    auto* animator = GetComponent<engine::Animator>();
    if (animator && GetNode().ActiveInHierarchy()) animator->Play("Hide");
    OnClose();
    // A window without a hide animation (or already hidden) has nothing to wait for.
    if (!animator || !GetNode().ActiveInHierarchy()) HideEvent();
}

void Window::HideEvent() {
    closing = false;
    GetNode().SetActive(false);
    GetNode().SetAsFirstSibling();
    RefreshBackdrops(GetNode().Parent());
}

// A closing window keeps its dim unless an open one lies below it, so the dim fades out with the
// last window and never blinks while one window hands over to the next.
void Window::RefreshBackdrops(engine::Node* parent) {
    if (!parent) return;
    bool openBelow = false;
    for (int i = 0; i < parent->ChildCount(); ++i) {
        engine::Node* node = parent->GetChild(i);
        Window* w = node->GetComponent<Window>();
        if (!w || !node->ActiveSelf()) continue;
        if (w->backdrop) {
            if (w->backdropAlpha < 0) w->backdropAlpha = w->backdrop->color.a;
            w->backdrop->color.a = openBelow ? 0.0f : w->backdropAlpha;
        }
        if (!w->closing) openBelow = true;
    }
}

// The volume stays low while any other window is still open under this one.
void Window::RestoreVolume() {
    const engine::Node* parent = GetNode().Parent();
    for (int i = 0; parent && i < parent->ChildCount(); ++i) {
        const engine::Node* sibling = parent->GetChild(i);
        if (sibling == &GetNode() || !sibling->ActiveSelf()) continue;
        if (const auto* other = sibling->GetComponent<Window>(); other && !other->closing) return;
    }
    GameManager::AppVolumeMode_High();
}

void Window::MoveToFrontSiblingIndex() {
    GetNode().SetAsLastSibling();
}

void Window::Update() {
    // A closing window has had its answer; closing it again would call OnClose twice.
    if (closing || !backWithButton || !GetInput().BackKeyDown() || AdsBridge::IsShowingVideo()) return;
    const engine::Node* parent = GetNode().Parent();
    if (!parent || GetNode().SiblingIndex() != parent->ChildCount() - 1) return;
    // One press closes one window: a window without a hide animation leaves the top at once, and
    // the window it uncovers (or the page under it) must not take the same press.
    if (!MenuManager::ClaimBackKey(GetTime().frameCount)) return;
    Close();
}

} // namespace navaz
