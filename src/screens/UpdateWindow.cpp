/*
 * Shows the update message through the current window instance and, when the player accepts, opens
 * the link for the build's market.
 */
#include "screens/UpdateWindow.h"

#include "bridges/BrimoUtil.h"
#include "bridges/ShareResource.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiContext.h"

namespace navaz {

void UpdateWindow::OnCreate() {
    Window::OnCreate();
    instance = this;
}

void UpdateWindow::OnDestroy() {
    if (instance == this) instance = nullptr;
}

void UpdateWindow::showDialog(const std::string& text) {
    // With no window in the scene the request is dropped.
    if (!instance) return;
    if (instance->descText) instance->descText->text = engine::ui::UiContext::Shape(text);
    instance->Show();
}

std::string UpdateWindow::LinkOfMarket() const {
    // Without a ShareResource the market is taken to be Cafebazaar.
    const Market market = ShareResource::instance ? ShareResource::instance->market : Market::Cafebazaar;
    switch (market) {
    case Market::Cafebazaar:
        return cafebazzarLink;
    case Market::Myket:
        return myketLink;
    case Market::Iranapps:
        return iranappsLink;
    default:
        return "";
    }
}

void UpdateWindow::UpdateAct() {
    const std::string link = LinkOfMarket();
    // A market outside the three cases, or a link left blank, makes the tap do nothing; the window
    // stays open either way.
    if (!link.empty()) BrimoUtil::OpenUrl(link);
}

} // namespace navaz
