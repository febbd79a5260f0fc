#pragma once
// The loading overlay: a card with a thin progress bar, shown while a routine runs. The bar
// creeps towards 80 % by itself; callers that know their real progress set it, and the bar shows
// whichever is further, so it never runs backwards. Main thread only.
#include <functional>

#include "engine/Component.h"
#include "engine/Routine.h"

namespace engine {
class Animator;
class Node;
} // namespace engine

namespace navaz {

class LoadingSystem : public engine::Component {
  public:
    static inline LoadingSystem* p = nullptr;

    engine::Animator* _animator = nullptr;
    bool fakeLoading = false;
    engine::Node* progressTransform = nullptr;
    float fakeProgress = 0;

    void OnCreate() override;
    void OnDestroy() override;
    void Update() override;

    // `progress` is never called (no caller passes one); kept for the callers' sake.
    void Loading(engine::Routine process, std::function<void(float)> progress = {}, bool fakeLoading = false);
    static engine::Routine IELoading(engine::Routine process, bool fakeLoading);
    void SetProgress(float value);
    void Close();

    bool Shown() const;
    float ShownProgress() const { return shownProgress; }

  private:
    void Show(float value);
    float realProgress = 0;
    float shownProgress = 0;
};

} // namespace navaz
