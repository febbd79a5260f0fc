/*
 * Builds the level pages once, at Start, from two templates. The container is widened to hold the
 * pages, each page is placed and given its chapter's texts, and its grid is then filled with
 * numbered buttons. Numbers run on from page to page, and each button is locked or unlocked as
 * soon as it has its number.
 */
#include "challenge/UI_LevelSelect.h"

#include <string>

#include "challenge/ChallengeTexts.h"
#include "challenge/UI_LevelButton.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiContext.h"
#include "engine/ui/Widgets.h"
#include "persistence/ChapterData.h"

namespace navaz {

namespace texts = challenge_texts;

void UI_LevelSelect::Start() {
    // Without the container or either template nothing is built, not even a partial page.
    if (!container || !samplePage.Valid() || !sampleButton.Valid()) return;
    engine::ui::RectTransform& box = engine::ui::RectOf(*container);
    box.sizeDelta = {PageWidth * PageCount, box.sizeDelta.y};
    engine::Scene& scene = GetScene();
    for (int p = 0; p < PageCount; ++p) {
        engine::Node& page = scene.Instantiate(samplePage, container);
        page.SetActive(true);
        page.SetName("Page " + std::to_string(p + 1));
        engine::ui::RectTransform& r = engine::ui::RectOf(page);
        // Pages stand at x = 0, 1104 and 2208, filling the container's width of 3312; y stays as
        // in the template.
        r.anchoredPosition = {p * PageWidth, r.anchoredPosition.y};
        // A page past the end of the list, or with a null entry, keeps the template's own texts.
        if (p < static_cast<int>(chapters.size()) && chapters[static_cast<size_t>(p)]) {
            const ChapterData& chapter = *chapters[static_cast<size_t>(p)];
            if (engine::Node* t = page.Find("Title"))
                if (auto* text = t->GetComponent<engine::ui::Text>())
                    text->text = engine::ui::UiContext::Shape(chapter.uIName);
            if (engine::Node* t = page.Find("Subtitle"))
                if (auto* text = t->GetComponent<engine::ui::Text>())
                    text->text = chapter.requiredLevel > 0
                                     ? engine::ui::UiContext::Shape(texts::FillIn(
                                           texts::fromLevel, std::to_string(chapter.requiredLevel)))
                                     : std::string();
        }
        engine::Node* grid = page.Find("Grid");
        // A template without a grid node gets its buttons directly on the page.
        if (!grid) grid = &page;
        for (int k = 0; k < ButtonsPerPage; ++k) {
            engine::Node& b = scene.Instantiate(sampleButton, grid);
            b.SetActive(true);
            b.SetName("Button " + std::to_string(p + 1));
            // Persian order: the first level on the right of the top row.
            const int column = k % 4, row = k / 4;
            engine::ui::RectTransform& br = engine::ui::RectOf(b);
            br.anchorMin = br.anchorMax = {0.5f, 0.5f};
            br.pivot = {0.5f, 0.5f};
            br.sizeDelta = buttonSize;
            // Offsets are measured from the grid's centre. With the default size and spacing a
            // column step is 240 and a row step 186, so k = 0 lands at (360, 93) and k = 7 at
            // (-360, -93).
            br.anchoredPosition = {(1.5f - column) * (buttonSize.x + buttonSpacing.x),
                                   (0.5f - row) * (buttonSize.y + buttonSpacing.y)};
            auto* level = b.GetComponent<UI_LevelButton>();
            if (!level) continue;
            // Numbers start at 1: p = 1, k = 0 gives 9, and p = 2, k = 7 gives 24.
            level->levelNumber = ButtonsPerPage * p + k + 1;
            if (level->levelNumber == 1)
                level->UnLock();
            else
                level->Lock();
            level->Refresh();
        }
    }
}

} // namespace navaz
