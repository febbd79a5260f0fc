#pragma once
// The online page: one list of songs (or of players) at a time, fetched a page of rows at a time
// from the service, shown by the recycled list view. The category column switches lists; the
// player's own list ends with the songs stored on the device. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Component.h"
#include "engine/Routine.h"
#include "online/Profile.h"
#include "recording/RecordClip.h"
#include "screens/Page.h"
#include "sharing/UI_AdaptorList.h"

namespace engine {
class Animator;
}

namespace navaz {

class FText;
class ProfileWindow;

class OnlinePage : public engine::Component, public IOnOpendPage {
  public:
    static inline OnlinePage* instance = nullptr;

    // One row of the list: a published song, a song on the device or a player.
    class ClipRowData : public UI_AdaptorList::AdaptorRowItem,
                        public std::enable_shared_from_this<ClipRowData> {
      public:
        enum class Type : int32_t { Online = 0, Offline = 1, Author = 2 };

        int32_t rank = 0;
        Type type = Type::Online;
        // A clip object (Online) or an author object (Author), as the service sent it.
        nlohmann::json onlineData;
        std::shared_ptr<RecordClip> offlineData;

        // What the row view shows, made once per row (shaped texts), so that scrolling past
        // rows seen before costs no text work; filled by UI_ClipRow::Prepare.
        struct Shown {
            bool ready = false;
            std::string error; // the row's data would not read: shown blank
            std::string title, nickname, rank, rates, length, date, score;
            Avatar avatar;
            float fill = 0;
            bool rated = false, editorChoice = false, removable = false;
        };
        Shown shown;

        // Takes this row out of the page's list and shows the list again.
        void Delete();
    };
    using Row = std::shared_ptr<ClipRowData>;

    struct PageType {
        const char* name;
        const char* title; // null: made from the profile (ProfileMusics)
        const char* method;
        bool authors;
    };
    static const std::vector<PageType>& PageTypes();
    static const PageType* FindType(const std::string& name);

    // Scene-configured.
    FText* title = nullptr;
    ProfileWindow* profileWindow = nullptr;
    Page* page = nullptr;
    UI_AdaptorList* clipsAdaptorList = nullptr;
    engine::Animator* leftButtonAnimator = nullptr;

    std::string type;
    std::string stringData;
    std::optional<Profile> profileData;
    int32_t pageNumber = 1;
    int32_t perPageNumber = 200;

    // Fetch the default list when the page is next opened. Kept on the page, which lives as long
    // as the scene, with the rows on screen: the page, the list view and the rows share them.
    bool autoRefresh = true;
    UI_AdaptorList* _clipsAdaptorList = nullptr;
    std::vector<Row> rows;
    // The last page fetched was full, so another may follow: the next-page control shows.
    bool hasMorePages = false;

    static constexpr const char* noInternetMessage = "اینترنت خود را فعال نمایید";
    static constexpr int32_t listCacheSeconds = 10;

    void OnCreate() override;
    void OnDestroy() override;
    void OnEnable() override;
    void Update() override;

    void GetData(const std::string& type, const std::string& stringData, std::optional<Profile> profileData);
    void GetNextPageData();
    void Back();
    void Close();
    void ClearContainer();
    void OnOpendPage() override;
    // Appends the rows of one answer ("onlineData") and shows them; throws ApiAnswer::MemberError
    // when it holds neither a "clips" nor an "authors" array of objects.
    void OnRefreshData(const nlohmann::json& data);

    // The player's own song list is shown (device songs at its end).
    bool IsOwnProfileList() const;
    // The title of the current list.
    std::string TitleText() const;

  private:
    engine::Routine IEFetch();
    void StartFetch();
    void Leave(bool reloadInstrument);
    void AppendDeviceSongs();
    void Rebind();
};

} // namespace navaz
