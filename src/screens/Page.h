#pragma once
// A full-screen page; MenuManager shows one at a time. "Show" and "Hide" are states of the
// animator on the page's node; the end of "Hide" calls OnClosedPage. Main thread only.
#include "engine/Component.h"

namespace navaz {

// Components on a page's node that refresh when the page opens implement this.
class IOnOpendPage {
  public:
    virtual ~IOnOpendPage() = default;
    virtual void OnOpendPage() = 0;
};

class Page : public engine::Component, public IOnOpendPage {
  public:
    void OnCreate() override;
    void Show();
    void Hide();
    void OnOpendPage() override {}
    void OnClosedPage();
};

} // namespace navaz
