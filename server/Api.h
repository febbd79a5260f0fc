#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Storage.h"

namespace service {

// One answer of the API script: the HTTP status and the JSON object sent as the body.
struct Answer {
    int status = 200;
    nlohmann::ordered_json body;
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

    Answer Handle(std::string_view inputParams);

    static Answer Error(int status, std::string message);
    static std::string IsoTime(int64_t unixSeconds);

    RatingRule rating;
    ChallengeRule challenge;
    ActivityRule activity;

  private:
    class Request;
    using Method = Answer (Api::*)(Request&, const Account&);

    Answer Register(Request& request);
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

    Answer List(Request& request, ListQuery query);
    // The song a moderation method acts on; an error answer when it is missing or removed.
    std::optional<Clip> LiveSong(int64_t clipId, Answer& error);

    Storage& data;
    Storage& files;
    std::string apiKey;
    Clock clock;
    std::map<std::string, Method, std::less<>> methods;
};

} // namespace service
