/*
 * Loads lists of songs or authors page by page and keeps them as rows for the list view. GetData
 * resets the state, opens the page and starts a fetch; IEFetch builds the request from type,
 * stringData, profileData and pageNumber, and OnRefreshData appends the answer and advances the
 * page number. GetNextPageData repeats the fetch with that state, so these fields must keep
 * describing the list on screen. A change to rows is followed by Rebind, which hands them to the
 * view.
 */
#include "sharing/OnlinePage.h"

#include <algorithm>

#include "bridges/AdsBridge.h"
#include "engine/Animator.h"
#include "engine/Input.h"
#include "engine/Node.h"
#include "engine/Time.h"
#include "instrument/OrgManager.h"
#include "online/ApiAnswer.h"
#include "online/OrgNetworkManager.h"
#include "persistence/GameManager.h"
#include "screens/FText.h"
#include "screens/LoadingSystem.h"
#include "screens/MenuManager.h"
#include "screens/MessageWindow.h"
#include "sharing/ProfileWindow.h"
#include "sharing/UI_ClipRow.h"

namespace navaz {

// Each entry starts with the name callers pass to GetData, then the title and the service method,
// which may differ from the name: "NewMusics" calls "GetNewMusics". A null title means that
// TitleText builds it from the profile.
const std::vector<OnlinePage::PageType>& OnlinePage::PageTypes() {
    static const std::vector<PageType> types = {
        {"NewMusics", "موسیقی های تازه", "GetNewMusics", false},
        {"BestMusicsOfDay", "برترین های امروز", "BestMusicsOfDay", false},
        {"BestMusicsOfWeek", "برترین های هفته", "BestMusicsOfWeek", false},
        {"BestMusicsOfMonth", "برترین های ماه", "BestMusicsOfMonth", false},
        {"EditorChoiceSongs", "موسیقی های منتخب", "GetEditorChoiceSongs", false},
        {"SearchSongs", "نتایج جست و جو", "GetSearchSongs", false},
        {"ProfileMusics", nullptr, "GetProfileMusics", false},
        {"BestAuthors", "نوازنده های فعال هفته", "GetBestWeekAuthors", true},
    };
    return types;
}

// The result points into a static table, so it stays valid; an unknown or empty name gives null.
const OnlinePage::PageType* OnlinePage::FindType(const std::string& name) {
    for (const PageType& t : PageTypes())
        if (name == t.name) return &t;
    return nullptr;
}

// The row is found by address, not by song id. If the page is gone or has since loaded another
// list, nothing is removed.
void OnlinePage::ClipRowData::Delete() {
    OnlinePage* p = instance;
    if (!p) return;
    const auto at =
        std::find_if(p->rows.begin(), p->rows.end(), [this](const Row& r) { return r.get() == this; });
    if (at == p->rows.end()) return;
    // Keep this row alive until the list no longer holds it: the caller may be its own view.
    const Row self = *at;
    p->rows.erase(at);
    p->Rebind();
}

void OnlinePage::OnCreate() {
    instance = this;
    _clipsAdaptorList = clipsAdaptorList;
}

void OnlinePage::OnDestroy() {
    if (instance == this) instance = nullptr;
}

void OnlinePage::OnEnable() {
    if (!leftButtonAnimator) return;
    leftButtonAnimator->SetEnabled(true);
    leftButtonAnimator->Play("ButtonsDownToUpAnimation");
}

void OnlinePage::Update() {
    // A window or a video in front takes the back key itself; one press does one thing.
    if (!GetInput().BackKeyDown() || !MenuManager::IsCurrentPage(GetNode()) || MenuManager::IsOpenWindow() ||
        AdsBridge::IsShowingVideo())
        return;
    if (MenuManager::ClaimBackKey(GetTime().frameCount)) Back();
}

bool OnlinePage::IsOwnProfileList() const {
    return type == "ProfileMusics" && profileData && profileData->id == OrgNetworkManager::accountId();
}

// An unknown type, such as the empty one set by Leave, keeps the title already shown.
std::string OnlinePage::TitleText() const {
    const PageType* t = FindType(type);
    if (!t) return title ? title->text() : std::string();
    if (t->title) return t->title;
    if (IsOwnProfileList()) return "موسیقی های من ";
    return "موسیقی های " + (profileData ? profileData->nickname : std::string());
}

void OnlinePage::GetData(const std::string& newType, const std::string& newStringData,
                         std::optional<Profile> newProfileData) {
    pageNumber = 1;
    // Cleared before the page is opened, so an OnOpendPage that runs during opening does not
    // replace the requested list with the weekly one.
    autoRefresh = false;
    // Removes the old rows at once, so they are not shown under the new list while its answer is
    // awaited.
    ClearContainer();
    type = newType;
    stringData = newStringData;
    profileData = std::move(newProfileData);
    // Shown as the current page (its back key, the other pages hidden), without playing its
    // entrance again when a list of the page itself asked.
    if (!GetNode().ActiveSelf() || !MenuManager::IsCurrentPage(GetNode())) {
        if (MenuManager::p)
            MenuManager::p->OpenPage(GetNode().Name());
        else if (page)
            page->Show();
    }
    if (GetNode().ActiveInHierarchy()) StartFetch();
}

// Fetches whatever pageNumber points to, without looking at hasMorePages; that test is the
// caller's.
void OnlinePage::GetNextPageData() {
    if (GetNode().ActiveInHierarchy()) StartFetch();
}

void OnlinePage::StartFetch() {
    if (LoadingSystem::p)
        LoadingSystem::p->Loading(IEFetch(), {}, true);
    else
        StartRoutine(IEFetch());
}

engine::Routine OnlinePage::IEFetch() {
    ApiRequest request;
    if (const PageType* t = FindType(type)) {
        if (title) title->text(TitleText());
        request = ApiRequest(t->method);
        if (type == "SearchSongs") request.Add("searchText", stringData);
        if (type == "ProfileMusics") request.Add("accountId", profileData ? profileData->id : 0);
    }
    request.Add("page", pageNumber).Add("perPage", perPageNumber);
    // The answer cache names its files by the key's ASCII form, so two searches whose texts differ
    // only in Persian letters share one file: such a search is never answered from it.
    const bool persianSearch = type == "SearchSongs" && std::any_of(stringData.begin(), stringData.end(),
                                                                    [](char c) { return c & 0x80; });
    const float cacheTime = persianSearch ? -1.f : float(listCacheSeconds);
    co_await OrgNetworkManager::IECallApi(
        std::move(request),
        [this](const nlohmann::json& answer) { OnRefreshData(ApiAnswer::Object(answer, "onlineData")); },
        [](const std::string&) {
            MessageWindow::showDialog(noInternetMessage);
            if (LoadingSystem::p) LoadingSystem::p->Close();
        },
        true, true, true, cacheTime);
}

// Clips win if an answer holds both lists. An answer with neither counts as an empty page: no
// service rows are added and hasMorePages becomes false.
void OnlinePage::OnRefreshData(const nlohmann::json& data) {
    const bool clips = ApiAnswer::Has(data, "clips");
    const bool authors = !clips && ApiAnswer::Has(data, "authors");
    // Static because list is a reference and needs an object to refer to when the answer has
    // neither member.
    static const nlohmann::json none = nlohmann::json::array();
    const nlohmann::json& list = clips     ? ApiAnswer::Array(data, "clips")
                                 : authors ? ApiAnswer::Array(data, "authors")
                                           : none;
    // Checked whole before any row is added, so a broken page adds nothing.
    for (const nlohmann::json& element : list)
        if (!element.is_object()) throw ApiAnswer::MemberError(clips ? "clips" : "authors");
    rows.reserve(rows.size() + list.size());
    int32_t rank = 0;
    for (const nlohmann::json& element : list) {
        auto row = std::make_shared<ClipRowData>();
        row->rank = ++rank;
        row->onlineData = element;
        row->type = clips ? ClipRowData::Type::Online : ClipRowData::Type::Author;
        UI_ClipRow::Prepare(*row);
        rows.push_back(std::move(row));
    }
    // A full page suggests that another follows. With 20 per page, 20 elements give true and 19
    // give false; a list that ends exactly on a full page costs one more fetch, which comes back
    // empty. Device songs are added afterwards and do not count.
    hasMorePages = int64_t(list.size()) >= perPageNumber;
    if (IsOwnProfileList()) AppendDeviceSongs();
    Rebind();
    // Advanced only after the answer has been taken in, so a failed call or a broken page leaves
    // the number as it was and the next fetch asks for the same page.
    ++pageNumber;
}

// Adds the recordings stored on the device after the service's rows, newest first and with their
// own ranks from 1. Files that do not load as a clip are skipped.
void OnlinePage::AppendDeviceSongs() {
    std::vector<RecordClip> songs;
    for (const std::filesystem::path& path : RecordClip::ListLocal())
        if (std::optional<RecordClip> clip = RecordClip::LocalInLoad(path)) songs.push_back(std::move(*clip));
    std::stable_sort(songs.begin(), songs.end(), [](const RecordClip& a, const RecordClip& b) {
        return a.localDateTime > b.localDateTime;
    });
    int32_t rank = 0;
    for (RecordClip& song : songs) {
        auto row = std::make_shared<ClipRowData>();
        row->rank = ++rank;
        row->type = ClipRowData::Type::Offline;
        row->offlineData = std::make_shared<RecordClip>(std::move(song));
        UI_ClipRow::Prepare(*row);
        rows.push_back(std::move(row));
    }
}

void OnlinePage::ClearContainer() {
    rows.clear();
    hasMorePages = false;
    Rebind();
}

void OnlinePage::Rebind() {
    if (clipsAdaptorList) clipsAdaptorList->BindData(rows);
}

// Loads the weekly list once per request: with the flag down, opening the page keeps whatever list
// it already has.
void OnlinePage::OnOpendPage() {
    if (!autoRefresh) return;
    GetData("BestMusicsOfWeek", "", std::nullopt);
    autoRefresh = false;
}

void OnlinePage::Back() {
    Leave(true);
}

void OnlinePage::Close() {
    Leave(false);
}

// Back and Close share this way out and differ only in whether the player's selected instrument is
// loaded again. A profile list returns to the profile window if there is one; everything else goes
// to the main menu.
void OnlinePage::Leave(bool reloadInstrument) {
    if (type == "ProfileMusics" && profileWindow) {
        // The profile window shows again the player whose songs were listed.
        profileWindow->Show();
        if (page) page->Hide();
    } else {
        MenuManager::StaticOpenPage("MainMenu");
    }
    // Cleared only after the branch above has used it to choose the destination.
    type.clear();
    if (!reloadInstrument) return;
    if (OrgManager* org = OrgManager::instance) org->LoadSaz(org->GetMySelectedSaz(), false);
}

} // namespace navaz
