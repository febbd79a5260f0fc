#pragma once
// A recycled vertical list view: a few row views (enough to fill the viewport, plus two) are
// moved as the content scrolls, and a view is bound again only when the row it shows changes.
// Sits on the scroll view; the content's height is the row count times the row height.
// Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/Component.h"
#include "engine/Prefab.h"

namespace engine::ui {
class RectTransform;
}

namespace navaz {

class UI_AdaptorList : public engine::Component {
  public:
    // Base of the rows' data.
    class AdaptorRowItem {
      public:
        virtual ~AdaptorRowItem() = default;
    };
    using Row = std::shared_ptr<AdaptorRowItem>;

    // Base of the row views.
    class UI_AdaptorItem : public engine::Component {
      public:
        static constexpr int32_t NewView = -1;
        static constexpr int32_t Rebind = -100;
        // The row shown.
        int32_t index = NewView;
        engine::ui::RectTransform* rect = nullptr;
        virtual void OnUpdate(AdaptorRowItem& item) { (void)item; }
    };

    // Scene-configured: the template row inside the scroll content, and the prefab it was made
    // from, of which the pool's views are copies.
    engine::Node* sample = nullptr;
    engine::Prefab samplePrefab;
    // Room below the last row (the next-page control), added to the content's height.
    float footerHeight = 0;

    engine::ui::RectTransform* container = nullptr;
    std::vector<UI_AdaptorItem*> adaptorList;
    float containerHeight = 0;
    float sampleHeight = 0;
    float containerYSize = 0;
    int32_t sampleCount = 0;
    std::vector<Row> rows;

    void Start() override;
    void LateUpdate() override;

    // Shows `newRows` (a copy is kept): every view is bound again in the next pass.
    template <class R> void BindData(const std::vector<std::shared_ptr<R>>& newRows) {
        rows.assign(newRows.begin(), newRows.end());
        Rebound();
    }
    // Where view `i` stands and which row it shows for the scroll offset `y`, both as the
    // placement pass computes them; the row may lie past the end of the list.
    struct Placement {
        float y = 0;
        int64_t row = 0;
    };
    static Placement Place(double scrollY, double rowHeight, int32_t views, int32_t i);

    // Makes the pool now (Start does it otherwise); a list built and bound in one frame.
    void Init();

  private:
    void Rebound();
    bool initialised = false;
};

} // namespace navaz
