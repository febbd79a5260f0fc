/*
 * Points one image at a picture from the avatar catalogue, by key or by default.
 */
#include "screens/UI_Avatar.h"

#include "engine/ui/Image.h"
#include "persistence/AvatarData.h"
#include "persistence/ValueResources.h"

namespace navaz {

void UI_Avatar::Bind(const Avatar& avatar) {
    if (!avatarImage || avatar.type != Avatar::Type::Inner) return;
    if (const std::shared_ptr<AvatarData> item = ValueResources::GetAvatarByKey(avatar.data))
        avatarImage->sprite = item->avatar;
}

void UI_Avatar::ShowDefault() {
    const ValueResources* values = ValueResources::instance;
    // Without a catalogue, or a default avatar in it, the image keeps its present picture.
    if (avatarImage && values && values->defaultAvatar) avatarImage->sprite = values->defaultAvatar->avatar;
}

} // namespace navaz
