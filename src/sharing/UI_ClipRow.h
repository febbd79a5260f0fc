#pragma once
// One row view of the online list: a published song, a song on the device or a player. A tap
// plays the song; a published song is downloaded once into the song cache and played from
// there afterwards. Main thread only.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Routine.h"
#include "persistence/Avatar.h"
#include "recording/RecordClip.h"
#include "sharing/OnlinePage.h"
#include "sharing/UI_AdaptorList.h"

namespace engine {
class Animator;
class Node;
namespace ui {
class Image;
class Text;
} // namespace ui
} // namespace engine

namespace navaz {

class ProfileWindow;
class UI_Avatar;

// Rows hide their selection highlight when a sibling is selected.
class IDeSelected {
  public:
    virtual ~IDeSelected() = default;
    virtual void DeSelected() = 0;
};

class UI_ClipRow : public UI_AdaptorList::UI_AdaptorItem, public IDeSelected {
  public:
    using ClipRowData = OnlinePage::ClipRowData;

    // Scene-configured.
    engine::Node* online = nullptr;
    engine::Node* offline = nullptr;
    engine::Node* aurthor = nullptr;
    engine::Node* selectEffect = nullptr;
    ProfileWindow* profileWindow = nullptr;

    engine::Node* editorChoiceBadge = nullptr;
    UI_Avatar* onlineAvatar = nullptr;
    engine::ui::Text* onlineTitleText = nullptr;
    engine::ui::Text* onlineNickname = nullptr;
    engine::ui::Text* onlineRankNumber = nullptr;
    engine::ui::Text* onlineTimeLenghtText = nullptr;
    engine::ui::Image* onlineFillStar = nullptr;
    engine::ui::Text* onlineRateNumText = nullptr;
    engine::Node* onlineRateObject = nullptr;
    engine::Node* onlineRemoveClipButton = nullptr;

    engine::ui::Text* offlineDateText = nullptr;
    engine::ui::Text* offlineClipLengthText = nullptr;
    // Which device song it is: its title and its place in the list.
    engine::ui::Text* offlineTitleText = nullptr;
    engine::ui::Text* offlineRankNumber = nullptr;

    UI_Avatar* authorAvatar = nullptr;
    engine::ui::Text* authorNickname = nullptr;
    engine::ui::Text* authorScore = nullptr;
    engine::ui::Text* authorRankNumber = nullptr;

    std::shared_ptr<ClipRowData> currenClip;

    static constexpr const char* noName = "بدون نام";
    static constexpr const char* notPlayableToast = "این موسیقی قابل پخش نیست.";

    void OnCreate() override;
    void OnUpdate(UI_AdaptorList::AdaptorRowItem& item) override;

    void Play();
    void EditButton();
    void OpenProfile();
    void Selected();
    void DeSelected() override;

    bool ExistInCache() const;
    std::filesystem::path GetFileInCache() const;
    RecordClip GetClip() const;

    // Accessors of a clip or author object; a missing or malformed member throws
    // ApiAnswer::MemberError.
    static int64_t accountId(const nlohmann::json& data);
    static int64_t clipId(const nlohmann::json& data);
    static std::string title(const nlohmann::json& data);
    static std::string nickname(const nlohmann::json& data);
    static std::string filename(const nlohmann::json& data);
    static float avgRate(const nlohmann::json& data);
    static float score(const nlohmann::json& data);
    static float clipLenght(const nlohmann::json& data);
    static bool isEditorChoice(const nlohmann::json& data);
    static int32_t rates(const nlohmann::json& data);
    static Avatar avatar(const nlohmann::json& data);

    // The texts a row shows, made once per row.
    static void Prepare(ClipRowData& row);
    // "همین آلان", "n دقیقه پیش" … for a song saved `seconds` ago.
    static std::string AgeText(int64_t seconds);
    // 2': 5" for 125 seconds.
    static std::string DurationText(float seconds);
    // A name from the service that may stand as one file name in the cache folder: not empty,
    // no path separator, not a parent-folder reference.
    static bool IsPlainFileName(std::string_view name);
    // The cache file of a published song's file name; empty when the name is not plain.
    static std::filesystem::path CacheFileOf(std::string_view filename);
    // The song of a published row, from its cache file: throws RecordClip::ParseError (or
    // ApiAnswer::MemberError) when it is not one.
    static RecordClip ClipOf(const ClipRowData& row, const std::vector<uint8_t>& bytes);

  private:
    static engine::Routine IEDownloadAndPlay(std::shared_ptr<ClipRowData> row);
    static void ProcessPlay(const ClipRowData& row, const std::vector<uint8_t>* downloaded);
    // The player of the note lane takes the song: a published one with training mode off, under
    // the loading overlay.
    static void PlayOnLane(RecordClip clip, bool online);

    engine::Animator* animator = nullptr;
};

} // namespace navaz
