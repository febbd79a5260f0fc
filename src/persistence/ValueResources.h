#pragma once

#include "persistence/AcordData.h"
#include "persistence/AvatarData.h"
#include "persistence/CatalogueColor.h"
#include "persistence/ChapterData.h"
#include "persistence/GiftData.h"
#include "persistence/IntroData.h"
#include "persistence/KeyPointCurve.h"
#include "persistence/OrgProfile.h"
#include "persistence/PadData.h"
#include "persistence/RitmData.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace navaz {

// The catalogue and the economy's tuning values, read from assets/catalogue.json at start-up
// (CatalogueLoader) and only read afterwards. Main thread only.
class ValueResources {
  public:
    // Set by the scene when the catalogue has been loaded; null before.
    static ValueResources* instance;

    std::vector<std::shared_ptr<OrgProfile>> profiles;
    std::vector<std::shared_ptr<RitmData>> ritms;
    std::vector<std::shared_ptr<AcordData>> acords;
    std::vector<std::shared_ptr<PadData>> pads;
    std::vector<std::shared_ptr<ChapterData>> chapters;
    std::vector<std::shared_ptr<AvatarData>> avatars;
    std::shared_ptr<AvatarData> defaultAvatar;
    // Not listed on the panel: the menu's background pieces.
    std::vector<std::shared_ptr<IntroData>> intros;
    // The instrument of a player who chose none yet.
    std::shared_ptr<OrgProfile> defaultProfile;
    // Shared interface sounds by their use ("alertAudioClip", "buyAudioClip" …).
    std::map<std::string, ClipAsset> soundEffects;

    int defaultCoins = 0;
    std::vector<GiftData> dailyGift;
    int perVideoValueCoins = 0;
    int videoCoin_videoLengthTimer = 0; // seconds
    int videoCoin_earnCount = 0;
    int buy_videoCoin_videoLengthTimer = 0; // seconds
    std::string dailyGift_notif_title;
    std::string dailyGift_notif_desc;
    int uploadEarnXp = 0;
    int rateClipEarnXp = 0;
    int levelupGiftCoins = 0;
    KeyPointCurve levelToMaxXp;
    KeyPointCurve avgRateToFillStarAmount;

    CatalogueColor _saz_display_color;
    CatalogueColor _ritm_display_color;
    CatalogueColor _acord_display_color;
    CatalogueColor _pad_display_color;
    CatalogueColor _pad_display_deactive_color;

    // New lists in authored order; empty when no catalogue is loaded.
    static std::vector<std::shared_ptr<OrgProfile>> GetProfiles();
    static std::vector<std::shared_ptr<RitmData>> GetRitms();
    static std::vector<std::shared_ptr<AcordData>> GetAccords();
    static std::vector<std::shared_ptr<PadData>> GetPads();
    static std::vector<std::shared_ptr<AvatarData>> GetAvatars();
    // First avatar whose key equals `key` exactly, or null.
    static std::shared_ptr<AvatarData> GetAvatarByKey(const std::string& key);
};

} // namespace navaz
