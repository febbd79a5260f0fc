/*
 * Picks, for a key, the recorded key whose sample it borrows and the playback rate that brings
 * that recording to the key's pitch.
 */
#include "instrument/KeyboardRange.h"

#include <cmath>
#include <cstdlib>

namespace navaz {

KeyboardRange::SampleChoice KeyboardRange::NearestRoot(int keyId, const std::vector<int>& rootKeyIds) {
    SampleChoice best{keyId, 1.f};
    int bestDistance = -1;
    for (int root : rootKeyIds) {
        const int d = std::abs(keyId - root);
        if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best.rootKeyId = root;
        }
        // The roots ascend, so later ones only lie farther away.
        if (root > keyId) break;
    }
    // Key 27 from root 25 gives 2^(2/12), about 1.122.
    best.customPitch = static_cast<float>(std::pow(2.0, (keyId - best.rootKeyId) / 12.0));
    return best;
}

} // namespace navaz
