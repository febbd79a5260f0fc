/*
 * Builds sample paths and checks an instrument's key table, where an entry either owns a file or
 * borrows another entry's by index. Validate stops at the first fault and returns it as text.
 */
#include "persistence/OrgProfile.h"

#include <cmath>

namespace navaz {

std::string OrgProfile::SamplePath(const std::string& fileName) const {
    return "Sonavir/" + forlder + "/" + fileName + ".ogg";
}

int OrgProfile::OwningEntryCount() const {
    int n = 0;
    for (const Key& k : keys)
        n += k.OwnsFile() ? 1 : 0;
    return n;
}

std::string OrgProfile::Validate() const {
    for (size_t i = 0; i < keys.size(); ++i) {
        const Key& k = keys[i];
        const std::string where = "key entry " + std::to_string(i);
        // Written as a negated comparison so that NaN is rejected too.
        if (!(k._customPitch > 0.f) || !std::isfinite(k._customPitch))
            return where + " has a playback rate that is not positive";
        if (k.OwnsFile()) {
            if (k.audioFileName.empty()) return where + " owns no file name";
            continue;
        }
        if (k._refIndex < 0 || static_cast<size_t>(k._refIndex) >= keys.size())
            return where + " shares entry " + std::to_string(k._refIndex) + ", which does not exist";
        // Sharing goes one step only: if entry 2 shares 1 and 1 shares 0, entry 2 is refused.
        if (!keys[k._refIndex].OwnsFile())
            return where + " shares entry " + std::to_string(k._refIndex) + ", which owns no file";
    }
    // Surplus effect clips are accepted; only a shortage is an error.
    if (hasKeyEffects && keyEffects.size() < keys.size())
        return "has key effects but fewer effect clips than keys";
    return {};
}

} // namespace navaz
