/*
 * Fills a row view of the online page and plays the row's song. OnUpdate ties the view to a row
 * and has Prepare read and shape the texts the first time, keeping them on the row rather than on
 * the view. Play hands a device song straight to the player; a published one comes from its cache
 * file, or is downloaded, checked and stored first. ProcessPlay then joins the recording with the
 * service's data and PlayOnLane starts it. Rows are held by shared pointer, so a download keeps
 * its own row after the view has moved on to another.
 */
#include "sharing/UI_ClipRow.h"

#include <cmath>

#include "base/ServiceRegistry.h"
#include "bridges/AnalyticsBridge.h"
#include "engine/Animator.h"
#include "engine/Node.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiContext.h"
#include "online/ApiAnswer.h"
#include "online/OrgNetworkManager.h"
#include "persistence/GameManager.h"
#include "persistence/ValueResources.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "recording/OrgRecordManager.h"
#include "screens/LoadingSystem.h"
#include "screens/MessageWindow.h"
#include "screens/ToastSystem.h"
#include "screens/UI_Avatar.h"
#include "sharing/EditorInfoClipWindow.h"
#include "sharing/ProfileWindow.h"

namespace navaz {

namespace {

using engine::ui::UiContext;

// Strips the six ASCII blanks from both ends and leaves inner ones: "  a b " becomes "a b", and a
// text of blanks alone becomes empty.
std::string Trimmed(std::string_view text) {
    const auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    size_t begin = 0, end = text.size();
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return std::string(text.substr(begin, end - begin));
}

// Trimming serves only the test; a name with visible characters is returned with its outer spaces
// intact.
std::string NamedOrNoName(const std::string& text) {
    return Trimmed(text).empty() ? std::string(UI_ClipRow::noName) : text;
}

// Accepts a null node, and leaves a node alone that is already in the wanted state.
void Show(engine::Node* node, bool shown) {
    if (node && node->ActiveSelf() != shown) node->SetActive(shown);
}

// Assigns only a text that differs, so a label that already reads right is not written to.
void SetText(engine::ui::Text* label, const std::string& text) {
    if (label && label->text != text) label->text = text;
}

// Every label of a row holds a title at most: room for one, so that showing another row's texts
// reuses the label's buffer.
constexpr size_t labelCapacity = 512;

} // namespace

// This and the readers below take one member each from the object the service sent. A member that
// will not read can throw ApiAnswer::MemberError, so callers either catch it or let it end the
// action.
int64_t UI_ClipRow::accountId(const nlohmann::json& data) {
    return ApiAnswer::Int64(data, "accountId");
}
int64_t UI_ClipRow::clipId(const nlohmann::json& data) {
    return ApiAnswer::Int64(data, "clipId");
}
std::string UI_ClipRow::title(const nlohmann::json& data) {
    return NamedOrNoName(ApiAnswer::Text(data, "title"));
}
std::string UI_ClipRow::nickname(const nlohmann::json& data) {
    return NamedOrNoName(ApiAnswer::Text(data, "nickname"));
}
std::string UI_ClipRow::filename(const nlohmann::json& data) {
    return ApiAnswer::Text(data, "filename");
}
float UI_ClipRow::avgRate(const nlohmann::json& data) {
    return ApiAnswer::Float(data, "avgRate");
}
float UI_ClipRow::score(const nlohmann::json& data) {
    return ApiAnswer::Float(data, "score");
}
float UI_ClipRow::clipLenght(const nlohmann::json& data) {
    return ApiAnswer::Float(data, "length");
}
bool UI_ClipRow::isEditorChoice(const nlohmann::json& data) {
    return ApiAnswer::Bool(data, "editorChoice");
}
int32_t UI_ClipRow::rates(const nlohmann::json& data) {
    return ApiAnswer::Int(data, "rates");
}
Avatar UI_ClipRow::avatar(const nlohmann::json& data) {
    return Avatar::Pars(ApiAnswer::Text(data, "avatar"));
}

// Divisions drop the remainder, so the age is rounded down: 3599 seconds give 59 minutes, 7300
// give 2 hours and 90000 give 1 day. A negative age, from a song dated ahead of the clock, falls
// under the first case and reads as just now.
std::string UI_ClipRow::AgeText(int64_t seconds) {
    if (seconds < 60) return "همین آلان";
    if (seconds < 3600) return std::to_string(seconds / 60) + " دقیقه پیش";
    if (seconds < 86400) return std::to_string(seconds / 3600) + " ساعت پیش";
    return std::to_string(seconds / 86400) + " روز پیش";
}

std::string UI_ClipRow::DurationText(float seconds) {
    // Whole minutes, not the minutes within the hour: an hour-long import reads 61': 40".
    const int64_t whole = std::isfinite(seconds) && seconds > 0 ? int64_t(seconds) : 0;
    return std::to_string(whole / 60) + "': " + std::to_string(whole % 60) + "\"";
}

// The name comes from the service and becomes part of a path, so separators and the dot names are
// refused to keep the file inside the cache folder. The length 3 is spelled out because the set
// contains a zero character, at which a plain literal would end.
bool UI_ClipRow::IsPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// An empty path means that there is no file service or that the name was refused, and callers must
// test for it. A name such as "song1" maps to "tmp_song1".
std::filesystem::path UI_ClipRow::CacheFileOf(std::string_view name) {
    const auto* files = base::ServiceRegistry::FindCurrent<platform::Files>();
    if (!files || !IsPlainFileName(name)) return {};
    return files->CachePath() / ("tmp_" + std::string(name));
}

void UI_ClipRow::Prepare(ClipRowData& row) {
    ClipRowData::Shown& s = row.shown;
    s = {};
    // Set before the reading starts, so a row that fails is remembered as failed and is not read
    // again each time it scrolls into view.
    s.ready = true;
    try {
        s.rank = std::to_string(row.rank);
        switch (row.type) {
        case ClipRowData::Type::Author:
            s.avatar = avatar(row.onlineData);
            s.nickname = UiContext::Shape(nickname(row.onlineData));
            s.score = UiContext::Shape(GameManager::formatCultureInfo.FormatFloat(score(row.onlineData)));
            s.removable = OrgNetworkManager::m();
            break;
        case ClipRowData::Type::Offline: {
            const RecordClip* clip = row.offlineData.get();
            // Thrown into the catch below, so a device row without its song is handled like an
            // online row with unreadable data.
            if (!clip) throw RecordClip::ParseError("no song");
            const int64_t age = GameManager::UtcNow() - DateTime::FromTimePoint(clip->localDateTime);
            s.date = UiContext::Shape(AgeText(age));
            s.length = UiContext::Shape(DurationText(clip->clipLength));
            s.title = UiContext::Shape(NamedOrNoName(std::string(RecordClip::TextOf(clip->name))));
            break;
        }
        case ClipRowData::Type::Online: {
            const nlohmann::json& d = row.onlineData;
            s.editorChoice = isEditorChoice(d);
            s.avatar = avatar(d);
            s.title = UiContext::Shape(title(d));
            s.nickname = UiContext::Shape(nickname(d));
            const int32_t count = rates(d);
            s.rated = count > 0;
            const ValueResources* values = ValueResources::instance;
            // The average goes through a configured curve to get the filled part of the star. With
            // no ratings, or no resources loaded, the star stays empty.
            s.fill = count != 0 && values ? values->avgRateToFillStarAmount.Evaluate(avgRate(d)) : 0.f;
            s.rates = std::to_string(count);
            s.removable = accountId(d) == OrgNetworkManager::accountId() || OrgNetworkManager::m();
            s.length = UiContext::Shape(DurationText(clipLenght(d)));
            break;
        }
        }
    } catch (const std::exception& e) {
        // Nothing escapes from here: the message is kept, and OnUpdate throws it again on each
        // binding.
        s.error = e.what();
    }
}

void UI_ClipRow::OnCreate() {
    animator = GetComponent<engine::Animator>();
    for (engine::ui::Text* t : {onlineTitleText, onlineNickname, onlineRankNumber, onlineTimeLenghtText,
                                onlineRateNumText, offlineDateText, offlineClipLengthText, offlineTitleText,
                                offlineRankNumber, authorNickname, authorScore, authorRankNumber})
        if (t) t->text.reserve(labelCapacity);
}

// The row must be owned by a shared pointer, as the list's rows are, or shared_from_this throws. A
// row of another type is ignored and the view keeps what it had.
void UI_ClipRow::OnUpdate(UI_AdaptorList::AdaptorRowItem& item) {
    auto* row = dynamic_cast<ClipRowData*>(&item);
    if (!row) return;
    if (animator) animator->SetTrigger("Show");
    // The view may have been selected for the row it showed before, and the mark must not carry
    // over to this one.
    Show(selectEffect, false);
    currenClip = row->shared_from_this();
    if (!row->shown.ready) Prepare(*row);
    const ClipRowData::Shown& s = row->shown;
    // With an error all three parts are hidden before the throw, so the view is blank instead of
    // showing its former row. The list catches the exception, logs it and goes on with the next
    // view.
    Show(online, s.error.empty() && row->type == ClipRowData::Type::Online);
    Show(offline, s.error.empty() && row->type == ClipRowData::Type::Offline);
    Show(aurthor, s.error.empty() && row->type == ClipRowData::Type::Author);
    if (!s.error.empty()) throw ApiAnswer::MemberError(s.error);

    switch (row->type) {
    case ClipRowData::Type::Author:
        if (authorAvatar) {
            // A view shown again for another player starts from the default picture.
            authorAvatar->ShowDefault();
            authorAvatar->Bind(s.avatar);
        }
        SetText(authorRankNumber, s.rank);
        SetText(authorNickname, s.nickname);
        SetText(authorScore, s.score);
        Show(onlineRemoveClipButton, s.removable);
        break;
    case ClipRowData::Type::Offline:
        SetText(offlineRankNumber, s.rank);
        SetText(offlineTitleText, s.title);
        SetText(offlineDateText, s.date);
        SetText(offlineClipLengthText, s.length);
        break;
    case ClipRowData::Type::Online:
        Show(editorChoiceBadge, s.editorChoice);
        SetText(onlineRankNumber, s.rank);
        if (onlineAvatar) {
            onlineAvatar->ShowDefault();
            onlineAvatar->Bind(s.avatar);
        }
        SetText(onlineTitleText, s.title);
        SetText(onlineNickname, s.nickname);
        Show(onlineRateObject, s.rated);
        if (onlineFillStar) onlineFillStar->fillAmount = s.fill;
        SetText(onlineRateNumText, s.rates);
        Show(onlineRemoveClipButton, s.removable);
        SetText(onlineTimeLenghtText, s.length);
        break;
    }
}

void UI_ClipRow::Selected() {
    // The siblings are cleared first and this row marked afterwards: the broadcast goes to
    // everything under the parent, so in the other order it could take this row's own mark away
    // again.
    if (engine::Node* parent = GetNode().Parent())
        parent->BroadcastMessage<IDeSelected>([](IDeSelected& d) { d.DeSelected(); });
    Show(selectEffect, true);
}

void UI_ClipRow::DeSelected() {
    Show(selectEffect, false);
}

void UI_ClipRow::EditButton() {
    if (currenClip) EditorInfoClipWindow::showDialog(currenClip);
}

void UI_ClipRow::OpenProfile() {
    if (!currenClip) return;
    Selected();
    if (profileWindow) profileWindow->Show(accountId(currenClip->onlineData));
}

bool UI_ClipRow::ExistInCache() const {
    if (!currenClip) return false;
    const std::filesystem::path path = GetFileInCache();
    const auto* files = base::ServiceRegistry::FindCurrent<platform::Files>();
    return !path.empty() && files && files->Exists(path);
}

// Empty when the view has no row, when the file name will not read or when CacheFileOf refuses it;
// ExistInCache counts each of these as not cached.
std::filesystem::path UI_ClipRow::GetFileInCache() const {
    if (!currenClip) return {};
    try {
        return CacheFileOf(filename(currenClip->onlineData));
    } catch (const ApiAnswer::MemberError&) {
        return {};
    }
}

// The recording comes from the bytes, while identity, names and ratings are overwritten with the
// service's current values, so a cached file does not bring back old ones. Bytes that are no song
// throw from Parse before anything is merged.
RecordClip UI_ClipRow::ClipOf(const ClipRowData& row, const std::vector<uint8_t>& bytes) {
    RecordClip clip = RecordClip::Parse(bytes);
    const nlohmann::json& d = row.onlineData;
    clip.asOnlineClip = true;
    clip.onlineClipId = clipId(d);
    clip.accountId = accountId(d);
    clip.accountAvatar = ApiAnswer::Text(d, "avatar");
    clip.name = title(d);
    clip.nickname = nickname(d);
    clip.avgRate = avgRate(d);
    clip.rates = rates(d);
    return clip;
}

// Throws RecordClip::ParseError when the view has no row or the file cannot be read, so callers
// must be ready for it even after ExistInCache said yes.
RecordClip UI_ClipRow::GetClip() const {
    const auto* files = base::ServiceRegistry::FindCurrent<platform::Files>();
    const std::filesystem::path path = GetFileInCache();
    std::optional<std::string> bytes = files && !path.empty() ? files->ReadAll(path) : std::nullopt;
    if (!currenClip || !bytes) throw RecordClip::ParseError("no song in the cache");
    return ClipOf(*currenClip, std::vector<uint8_t>(bytes->begin(), bytes->end()));
}

void UI_ClipRow::Play() {
    AnalyticsBridge::NewDesignEvent("PlaySong:" +
                                    (OnlinePage::instance ? OnlinePage::instance->type : std::string()));
    Selected();
    if (!currenClip) return;
    // Device songs need no download. A player row also lands here and, having no offlineData,
    // plays nothing.
    if (currenClip->type != ClipRowData::Type::Online) {
        if (currenClip->offlineData) PlayOnLane(*currenClip->offlineData, false);
        return;
    }
    if (ExistInCache()) {
        // The null pointer tells ProcessPlay to read the bytes from the cache file.
        ProcessPlay(*currenClip, nullptr);
        return;
    }
    // On the loading overlay's node rather than the row's: a view recycled for another row while
    // the song downloads neither ends the download (and with it the overlay) nor plays that row.
    engine::Routine download = IEDownloadAndPlay(currenClip);
    if (LoadingSystem::p)
        LoadingSystem::p->StartRoutine(std::move(download));
    else
        StartRoutine(std::move(download));
}

// The row is a by-value parameter, so the routine itself keeps it alive across the download, even
// if the list is replaced meanwhile.
engine::Routine UI_ClipRow::IEDownloadAndPlay(std::shared_ptr<ClipRowData> row) {
    std::string name;
    try {
        // A name that will not read stays empty, which CacheFileOf turns into an empty path, so it
        // ends as a failed download.
        name = filename(row->onlineData);
    } catch (const ApiAnswer::MemberError&) {
    }
    // Both results live in the routine's frame, which outlasts the wait; that is why the callbacks
    // may hold them by reference.
    std::optional<std::vector<uint8_t>> downloaded;
    bool refused = false;
    const std::filesystem::path cacheFile = CacheFileOf(name);
    if (cacheFile.empty()) {
        // A name that is no plain file name is a failed download: nothing is fetched or written.
        refused = true;
    } else {
        // Made before the co_await, not inside it (see docs/engine.md: GCC 12 and temporaries).
        engine::Routine download = OrgNetworkManager::IEDownloader(
            name, [&downloaded](const std::vector<uint8_t>& bytes) { downloaded = bytes; },
            [&refused](const std::string&) { refused = true; });
        engine::Routine shown = LoadingSystem::IELoading(std::move(download), true);
        co_await std::move(shown);
    }
    // Also covers a download that ended without calling either callback.
    if (refused || !downloaded) {
        MessageWindow::showDialog(OnlinePage::noInternetMessage);
        co_return;
    }
    // Only a song goes into the cache: an error page served for a song that was removed, or a
    // service that failed for a moment, must not stand for the song on this device for good.
    try {
        (void)RecordClip::Parse(*downloaded);
    } catch (const RecordClip::ParseError&) {
        ToastSystem::Toast(notPlayableToast, 3);
        co_return;
    }
    auto* files = base::ServiceRegistry::FindCurrent<platform::Files>();
    // A view over the downloaded bytes, not a copy; it is valid because the buffer is left
    // unchanged until the routine ends.
    const std::string_view bytes(reinterpret_cast<const char*>(downloaded->data()), downloaded->size());
    if (!files || !files->WriteAll(cacheFile, bytes)) {
        // Played from memory all the same; the next tap downloads it again.
        if (auto* log = base::ServiceRegistry::FindCurrent<platform::Log>())
            log->Warning("song cache: could not write " + cacheFile.string());
    }
    // The bytes in memory are passed on, so playing does not depend on the write having worked.
    ProcessPlay(*row, &*downloaded);
}

// Takes the song from the given bytes, or from the cache file when the pointer is null. Every
// standard exception on the way, be it a missing file, a broken recording or an unreadable member,
// ends in the same toast.
void UI_ClipRow::ProcessPlay(const ClipRowData& row, const std::vector<uint8_t>* downloaded) {
    try {
        if (downloaded) {
            PlayOnLane(ClipOf(row, *downloaded), true);
            return;
        }
        const auto* files = base::ServiceRegistry::FindCurrent<platform::Files>();
        const std::filesystem::path path = CacheFileOf(filename(row.onlineData));
        std::optional<std::string> bytes = files && !path.empty() ? files->ReadAll(path) : std::nullopt;
        if (!bytes) throw RecordClip::ParseError("no song in the cache");
        PlayOnLane(ClipOf(row, std::vector<uint8_t>(bytes->begin(), bytes->end())), true);
    } catch (const std::exception&) {
        // The cache file stays: the same song fails the same way until the cache is cleared.
        ToastSystem::Toast(notPlayableToast, 3);
    }
}

void UI_ClipRow::PlayOnLane(RecordClip clip, bool online) {
    OrgRecordManager* player = OrgRecordManager::P;
    if (!player) return;
    // The clip has to be set before IEPlay is called, since the routine is given no song of its
    // own.
    player->SetClip(std::move(clip));
    if (!online) {
        // Started on the player rather than on the row, so recycling or hiding the view does not
        // stop the song.
        player->StartRoutine(player->IEPlay(std::string("OnlinePage"), true));
        return;
    }
    // Only published songs turn training mode off and start under the loading overlay; a device
    // song leaves the mode as it is. Without an overlay the routine runs on the player directly.
    player->TrainingMode(false);
    engine::Routine play = player->IEPlay(std::string("OnlinePage"), true);
    if (LoadingSystem::p)
        LoadingSystem::p->Loading(std::move(play), {}, true);
    else
        player->StartRoutine(std::move(play));
}

} // namespace navaz
