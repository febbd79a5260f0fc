/*
 * Gives read access to the one loaded catalogue through a static pointer. Until that pointer is
 * set, the list getters return empty lists and the avatar lookup returns null, so callers need no
 * check of their own.
 */
#include "persistence/ValueResources.h"

namespace navaz {

ValueResources* ValueResources::instance = nullptr;

// The vector is a copy but its entries are shared, so changing a profile through it changes the
// catalogue.
std::vector<std::shared_ptr<OrgProfile>> ValueResources::GetProfiles() {
    return instance ? instance->profiles : std::vector<std::shared_ptr<OrgProfile>>{};
}

std::vector<std::shared_ptr<RitmData>> ValueResources::GetRitms() {
    return instance ? instance->ritms : std::vector<std::shared_ptr<RitmData>>{};
}

std::vector<std::shared_ptr<AcordData>> ValueResources::GetAccords() {
    return instance ? instance->acords : std::vector<std::shared_ptr<AcordData>>{};
}

std::vector<std::shared_ptr<PadData>> ValueResources::GetPads() {
    return instance ? instance->pads : std::vector<std::shared_ptr<PadData>>{};
}

std::vector<std::shared_ptr<AvatarData>> ValueResources::GetAvatars() {
    return instance ? instance->avatars : std::vector<std::shared_ptr<AvatarData>>{};
}

std::shared_ptr<AvatarData> ValueResources::GetAvatarByKey(const std::string& key) {
    if (!instance) return nullptr;
    for (const auto& a : instance->avatars)
        if (a && a->key == key) return a;
    return nullptr;
}

} // namespace navaz
