#include "screens/AdVideoOverlay.h"

#include <cmath>
#include <string>

#include "engine/Node.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiContext.h"
#include "engine/ui/Widgets.h"
#include "platform/ads/StandInAdNetwork.h"
#include "screens/Palette.h"

namespace navaz {

using namespace engine::ui;

void AdVideoOverlay::Update() {
    const auto& showing = network ? network->Showing() : std::nullopt;
    if (view && view->ActiveSelf() != showing.has_value()) view->SetActive(showing.has_value());
    if (!showing) return;
    // Rounded up, so 4.2 seconds left reads 5 and 0 appears only when the time is over; a negative
    // rest counts as 0.
    const int seconds = int(std::ceil(std::max(0.0, showing->remaining)));
    if (countdown) countdown->text = std::to_string(seconds);
    // The share already played: 2 seconds left of 5 fill 0.6 of the bar. A length of 0 is left out
    // because it would divide by zero.
    if (progress && showing->length > 0)
        progress->fillAmount = float(1.0 - showing->remaining / showing->length);
}

AdVideoOverlay& AdVideoOverlay::Build(engine::Node& parent, platform::StandInAdNetwork& net) {
    namespace pal = palette;
    engine::Node& host = CreateUiNode(parent.GetScene(), "AdVideo", &parent);
    RectOf(host).Stretch();
    auto& overlay = host.AddComponent<AdVideoOverlay>();
    overlay.network = &net;

    Image& screen = CreateImage(host, "Screen", pal::NightLapis);
    RectOf(screen.GetNode()).Stretch();
    // Update hides this child and not the host, so the node carrying the component stays active
    // and can bring the screen back.
    overlay.view = &screen.GetNode();
    Text& label = CreateText(screen.GetNode(), "Label", UiContext::Shape("ویدیوی تبلیغاتی"), pal::BodySize,
                             pal::IvoryMuted);
    RectOf(label.GetNode()).Place({0.5f, 0.5f}, {600, 40}, {0, 130});
    Image& ring = CreateImage(screen.GetNode(), "Ring", pal::Saffron, 74);
    RectOf(ring.GetNode()).Place({0.5f, 0.5f}, {148, 148}, {0, 10});
    // Centred on the ring and 16 smaller, so a rim 8 wide stays visible around the number.
    Image& face = CreateImage(ring.GetNode(), "Face", pal::Panel, 66);
    RectOf(face.GetNode()).Place({0.5f, 0.5f}, {132, 132});
    // Along the bottom edge, as a video player shows how far it is.
    Image& track = CreateImage(screen.GetNode(), "Track", pal::Panel);
    // Anchored by its own bottom centre to that of the screen, so the strip sits on the edge and
    // does not hang half below it.
    RectOf(track.GetNode()).Place({0.5f, 0}, {1280, 8}, {0, 0}, {0.5f, 0});
    Image& bar = CreateImage(track.GetNode(), "Progress", pal::Saffron);
    RectOf(bar.GetNode()).Stretch();
    bar.type = Image::Type::Filled;
    bar.fillMethod = Image::FillMethod::Horizontal;
    bar.fillOrigin = Image::FillOrigin::Right; // the player's reading direction
    bar.fillAmount = 0;
    overlay.progress = &bar;
    // The "5" is only a starting text; Update overwrites it while an ad is showing.
    Text& count = CreateText(face.GetNode(), "Count", "5", 56, pal::Ivory);
    overlay.countdown = &count;
    Button& skip = CreateButton(screen.GetNode(), "Skip", UiContext::Shape("رد کردن"), pal::Turquoise,
                                pal::Ivory, pal::ButtonSize, 26);
    RectOf(skip.GetNode()).Place({0.5f, 0.5f}, {220, 52}, {0, -150});
    // Holds the network by reference, as the overlay holds its address: the network must outlive
    // both.
    skip.onClick.AddListener([&net] { net.Skip(); });
    Text& note =
        CreateText(screen.GetNode(), "Note", UiContext::Shape("برای گرفتن جایزه ویدیو را تا پایان ببینید"),
                   pal::SmallSize, pal::IvoryMuted);
    RectOf(note.GetNode()).Place({0.5f, 0.5f}, {700, 30}, {0, -210});
    // Starts hidden, until an Update finds an ad showing.
    screen.GetNode().SetActive(false);
    return overlay;
}

} // namespace navaz
