#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "AnswerCache.h"
#include "ServiceRules.h"
#include "Storage.h"

namespace service {

// One answer of the API script: the HTTP status and the JSON object sent as the body, or the
// body already rendered (list pages, shared by every caller).
struct Answer {
    int status = 200;
    nlohmann::ordered_json body;
    std::shared_ptr<const std::string> text;

    // The body as text, as it goes out.
    std::shared_ptr<const std::string> Text() const;
    // The body as JSON, however it was made.
    nlohmann::ordered_json Json() const;
};

// The methods behind api.php: decodes the envelope (Base64 of a JSON object of text members),
// checks the API key and the login token, and runs the method against the storage.
// Safe to call from many threads at once.
class Api {
  public:
    using Clock = std::function<int64_t()>; // Unix seconds

    // `data` holds accounts and songs; `files` holds uploads (the development API shares the
    // upload script, so its songs point at files in the main database).
    Api(Storage& data, Storage& files, std::string apiKey, Clock clock);

    // `client` is the caller's address, for the quotas per client.
    Answer Handle(std::string_view inputParams, const std::string& client = "");
    // The answer to a list request when it is at hand without waiting for the database: a page
    // already made since the store last changed (as a store in this process knows it), asked by
    // an account already seen. Meant for the I/O threads; nothing sends the request to Handle.
    std::optional<Answer> Cached(std::string_view inputParams);

    static Answer Error(int status, std::string message);
    static std::string IsoTime(int64_t unixSeconds);

    ChallengeRule challenge;
    ActivityRule activity;
    Limits limits;
    // Told of every file a removal withdraws, so a cache of files/ can forget it at once.
    std::function<void(const std::string& token)> onWithdraw;

  private:
    class Request;
    using Method = Answer (Api::*)(Request&, const Account&);

    Answer Register(Request& request, const std::string& client);
    Answer Login(const Account& account);
    Answer SetFirebaseToken(Request& request, const Account& account);
    Answer RemoteParams(Request& request, const Account& account);
    Answer PublishSong(Request& request, const Account& account);
    Answer GetNewMusics(Request& request, const Account& account);
    Answer BestMusicsOfDay(Request& request, const Account& account);
    Answer BestMusicsOfWeek(Request& request, const Account& account);
    Answer BestMusicsOfMonth(Request& request, const Account& account);
    Answer GetEditorChoiceSongs(Request& request, const Account& account);
    Answer GetSearchSongs(Request& request, const Account& account);
    Answer GetProfileMusics(Request& request, const Account& account);
    Answer GetBestWeekAuthors(Request& request, const Account& account);
    Answer GetProfile(Request& request, const Account& account);
    Answer SetNickname(Request& request, const Account& account);
    Answer SetAvatar(Request& request, const Account& account);
    Answer SetMusicRate(Request& request, const Account& account);
    Answer RemoveSong(Request& request, const Account& account);
    Answer SetEditorChoiceSong(Request& request, const Account& account);
    Answer ChangeSongTitle(Request& request, const Account& account);
    Answer StartGame(Request& request, const Account& account);
    Answer GameFinishResult(Request& request, const Account& account);

    // One list page a request asks for and the key it is shared under; `none` for a search
    // that can match nothing. Nothing when a member is wrong (the request says which).
    struct Page {
        ListQuery query;
        std::string key;
        bool none = false;
    };
    std::optional<Page> ListPage(Request& request, std::string_view type);
    Answer List(Request& request, std::string_view type);
    // The request with its envelope read and its API key checked, or nothing with `error` set.
    std::optional<Request> Open(std::string_view inputParams, Answer& error) const;
    // Token hashes of accounts that exist; accounts are never deleted, so one seen stays true.
    void Know(const std::string& tokenHash);
    bool Known(const std::string& tokenHash) const;
    // A list page from the shared cache, made by `make` when it has none for the current mark.
    Answer Shared(const std::string& key, const std::function<Result<Answer>()>& make);
    // The song a moderation method acts on; an error answer when it is missing or removed.
    std::optional<Clip> LiveSong(int64_t clipId, Answer& error);

    Storage& data;
    Storage& files;
    std::string apiKey;
    Clock clock;
    std::map<std::string, Method, std::less<>> methods;
    AnswerCache lists{1024, 64 * 1024 * 1024, 5};
    mutable std::shared_mutex knownLock;
    std::unordered_set<std::string> known;
};

} // namespace service
