#include "Api.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "base/Base64.h"

#include "Secrets.h"
#include "ServiceRules.h"
#include "TextRules.h"

namespace service {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

constexpr size_t maxMemberBytes = 4096;

Answer Ok() {
    Answer answer;
    answer.body["status"] = "ok";
    return answer;
}

Answer StorageError(const base::Error& error) {
    std::fprintf(stderr, "navaz-service: storage failed: %s\n", error.message.c_str());
    return Api::Error(500, "the service could not complete the request");
}

// Decimal texts are en-US: digits, an optional sign and a full stop; no group separators.
std::optional<double> ParseDecimal(std::string_view text) {
    if (text.empty() || text.size() > 64) return std::nullopt;
    if (text.front() == '+') text.remove_prefix(1);
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<int64_t> ParseInteger(std::string_view text) {
    if (text.empty() || text.size() > 24) return std::nullopt;
    if (text.front() == '+') text.remove_prefix(1);
    int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Ratings and scores travel as decimal text with at most four decimals and no exponent.
std::string DecimalText(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.4f", value);
    std::string text = buffer;
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
    if (text == "-0" || text.empty()) text = "0";
    return text;
}

// Avatar JSON: an object with "type" (0 a catalogue picture, 1 any other) and "data".
// Stored and answered in one compact form; an empty text reads as a catalogue avatar without data.
std::optional<std::string> CleanAvatar(std::string_view text) {
    if (TextRules::CleanLine(text, 1024).empty()) return std::string(R"({"type":0,"data":""})");
    json avatar = json::parse(text, nullptr, false);
    if (!avatar.is_object()) return std::nullopt;
    auto type = avatar.find("type");
    auto data = avatar.find("data");
    if (type == avatar.end() || !type->is_number_integer() || data == avatar.end() || !data->is_string()) {
        return std::nullopt;
    }
    int64_t kind = type->get<int64_t>();
    if (kind != 0 && kind != 1) return std::nullopt;
    std::string key = data->get<std::string>();
    if (key.size() > 256) return std::nullopt;
    ordered_json clean;
    clean["type"] = kind;
    clean["data"] = key;
    return clean.dump();
}

// The app's request writer escapes only backslash, quote, LF, CR, tab, backspace and form feed;
// any other control character typed into a text reaches us raw inside a string, which strict JSON
// refuses. Escape those (inside strings only, so whitespace between members stays whitespace);
// a NUL is never typed and stays refused.
std::string EscapeRawControls(std::string text) {
    std::string out;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (inString && byte > 0 && byte < 0x20) {
            static const char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[byte >> 4];
            out += hex[byte & 15];
            escaped = false;
            continue;
        }
        out += c;
        if (escaped) {
            escaped = false;
        } else if (inString && c == '\\') {
            escaped = true;
        } else if (c == '"') {
            inString = !inString;
        }
    }
    return out;
}

ordered_json ClipJson(const Clip& clip) {
    ordered_json out;
    out["clipId"] = std::to_string(clip.clipId);
    out["accountId"] = std::to_string(clip.accountId);
    out["title"] = clip.title;
    out["nickname"] = clip.nickname;
    out["avatar"] = clip.avatar;
    out["filename"] = clip.filename;
    out["length"] = clip.length;
    out["avgRate"] = DecimalText(clip.rates > 0 ? clip.rateSum / double(clip.rates) : 0.0);
    out["rates"] = std::to_string(clip.rates);
    out["editorChoice"] = clip.editorChoice;
    return out;
}

ListQuery Query(ListKind kind, int64_t since = 0) {
    ListQuery query;
    query.kind = kind;
    query.since = since;
    return query;
}

Answer Clips(const std::vector<Clip>& clips) {
    Answer answer = Ok();
    ordered_json list = ordered_json::array();
    for (const Clip& clip : clips)
        list.push_back(ClipJson(clip));
    answer.body["onlineData"]["clips"] = std::move(list);
    return answer;
}

} // namespace

// The members of one request, read as text. The first problem met is kept and turned into the
// error answer; readers after it return harmless defaults so a handler can read everything first.
class Api::Request {
  public:
    explicit Request(json object) : members(std::move(object)) {}

    bool Failed() const { return failed; }
    Answer ErrorAnswer() const { return Error(400, problem); }

    std::optional<std::string> Optional(const char* name) {
        auto found = members.find(name);
        if (found == members.end() || found->is_null()) return std::nullopt;
        std::string text;
        if (found->is_string()) {
            text = found->get<std::string>();
        } else if (found->is_number() || found->is_boolean()) {
            // The challenge sends JSON numbers turned into text; take plain numbers alike.
            text = found->dump();
        } else {
            Fail(std::string("member \"") + name + "\" must be text");
            return std::nullopt;
        }
        if (text.size() > maxMemberBytes) {
            Fail(std::string("member \"") + name + "\" is too long");
            return std::nullopt;
        }
        return text;
    }

    std::string Text(const char* name, size_t maxBytes = maxMemberBytes) {
        auto text = Optional(name);
        if (!text) {
            Missing(name);
            return {};
        }
        if (text->size() > maxBytes) {
            Fail(std::string("member \"") + name + "\" is too long");
            return {};
        }
        return *text;
    }

    int64_t Integer(const char* name, int64_t min, int64_t max) {
        auto text = Optional(name);
        if (!text) {
            Missing(name);
            return min;
        }
        auto value = ParseInteger(*text);
        if (!value) {
            Fail(std::string("member \"") + name + "\" must be a whole number");
            return min;
        }
        if (*value < min || *value > max) {
            Fail(std::string("member \"") + name + "\" is out of range");
            return min;
        }
        return *value;
    }

    double Decimal(const char* name) {
        auto text = Optional(name);
        if (!text) {
            Missing(name);
            return 0;
        }
        auto value = ParseDecimal(*text);
        if (!value) {
            Fail(std::string("member \"") + name + "\" must be a decimal number");
            return 0;
        }
        return *value;
    }

    void Fail(std::string message) {
        if (!failed) problem = std::move(message);
        failed = true;
    }

  private:
    void Missing(const char* name) {
        if (!failed) Fail(std::string("member \"") + name + "\" is missing");
    }

    json members;
    bool failed = false;
    std::string problem;
};

Api::Api(Storage& dataStore, Storage& fileStore, std::string key, Clock now)
    : data(dataStore), files(fileStore), apiKey(std::move(key)), clock(std::move(now)) {
    methods = {
        {"SetFirebaseToken", &Api::SetFirebaseToken},
        {"RemoteParams", &Api::RemoteParams},
        {"PublishSong", &Api::PublishSong},
        {"GetNewMusics", &Api::GetNewMusics},
        {"BestMusicsOfDay", &Api::BestMusicsOfDay},
        {"BestMusicsOfWeek", &Api::BestMusicsOfWeek},
        {"BestMusicsOfMonth", &Api::BestMusicsOfMonth},
        {"GetEditorChoiceSongs", &Api::GetEditorChoiceSongs},
        {"GetSearchSongs", &Api::GetSearchSongs},
        {"GetProfileMusics", &Api::GetProfileMusics},
        {"GetBestWeekAuthors", &Api::GetBestWeekAuthors},
        {"GetProfile", &Api::GetProfile},
        {"SetNickname", &Api::SetNickname},
        {"SetAvatar", &Api::SetAvatar},
        {"SetMusicRate", &Api::SetMusicRate},
        {"RemoveSong", &Api::RemoveSong},
        {"SetEditorChoiceSong", &Api::SetEditorChoiceSong},
        {"ChangeSongTitle", &Api::ChangeSongTitle},
        {"StartGame", &Api::StartGame},
        {"GameFinishResult", &Api::GameFinishResult},
    };
}

Answer Api::Error(int status, std::string message) {
    Answer answer;
    answer.status = status;
    answer.body["status"] = "error";
    answer.body["message"] = std::move(message);
    return answer;
}

std::string Api::IsoTime(int64_t unixSeconds) {
    std::time_t t = std::time_t(unixSeconds);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return buffer;
}

Answer Api::Handle(std::string_view inputParams) {
    auto decoded = base::Base64::Decode(inputParams, base::formFieldBase64);
    if (!decoded) return Error(400, "inputParams is not Base64");
    // The envelope is flat; anything nested deeper than one level is dropped before it is built.
    json object = json::parse(
        EscapeRawControls(std::move(*decoded)),
        [](int depth, json::parse_event_t, json&) { return depth <= 2; }, false);
    if (!object.is_object()) return Error(400, "inputParams is not a JSON object");
    Request request(std::move(object));

    auto key = request.Optional("apikey");
    if (!key || !Secrets::SameSecret(*key, apiKey)) return Error(403, "wrong API key");
    std::string type = request.Text("type", 64);
    if (request.Failed()) return request.ErrorAnswer();

    if (type == "Register") return Register(request);
    auto method = methods.find(type);
    if (type != "Login" && method == methods.end())
        return Error(400, "unknown method \"" + type.substr(0, 64) + "\"");

    auto token = request.Optional("logintoken");
    std::optional<Account> account;
    if (token && !token->empty() && *token != "NONE") {
        auto found = data.FindAccountByTokenHash(Secrets::Sha256Hex(*token));
        if (!found) return StorageError(found.Error());
        account = *found;
    }
    if (type == "Login") {
        if (!account) {
            Answer answer = Error(404, "no account for this login token");
            answer.body["status"] = "notfound";
            return answer;
        }
        return Login(*account);
    }
    if (!account) return Error(401, "unknown login token");
    return (this->*(method->second))(request, *account);
}

Answer Api::Register(Request& request) {
    std::string nickname = TextRules::CleanLine(request.Text("nickname"), TextRules::maxNickname);
    std::string avatarText = request.Text("avatar", 1024);
    std::string deviceId = TextRules::CleanLine(request.Text("deviceUniqueID", 256), 256);
    if (request.Failed()) return request.ErrorAnswer();
    auto avatar = CleanAvatar(avatarText);
    if (!avatar) return Error(400, "member \"avatar\" is not Avatar JSON");
    // 256 bits from the CSPRNG; only its hash is kept.
    auto token = Secrets::RandomHex(32);
    if (!token) return Error(503, "no random numbers available");
    int64_t now = clock();
    NewAccount account{
        Secrets::Sha256Hex(*token), nickname, TextRules::SearchKey(nickname), *avatar, deviceId, now};
    auto id = data.CreateAccount(account);
    if (!id) return StorageError(id.Error());
    Answer answer = Ok();
    answer.body["loginToken"] = *token;
    answer.body["now"] = IsoTime(now);
    answer.body["accountId"] = std::to_string(*id);
    return answer;
}

Answer Api::Login(const Account& account) {
    Answer answer = Ok();
    answer.body["accountId"] = std::to_string(account.id);
    answer.body["now"] = IsoTime(clock());
    answer.body["m"] = account.editor ? 1 : 0;
    return answer;
}

Answer Api::SetFirebaseToken(Request& request, const Account& account) {
    std::string token = request.Text("firebaseToken");
    if (request.Failed()) return request.ErrorAnswer();
    auto done = data.SetPushToken(account.id, token);
    if (!done) return StorageError(done.Error());
    return Ok();
}

Answer Api::RemoteParams(Request&, const Account&) {
    Answer answer = Ok();
    answer.body["params"] = ordered_json::object();
    return answer;
}

Answer Api::PublishSong(Request& request, const Account& account) {
    std::string filename = request.Text("filename", 128);
    std::string title = TextRules::CleanLine(request.Text("title"), TextRules::maxTitle);
    std::string category = TextRules::CleanLine(request.Optional("category").value_or("none"), 64);
    std::string meta = TextRules::CleanLine(request.Optional("meta").value_or(""), 256);
    double length = request.Decimal("length");
    if (request.Failed()) return request.ErrorAnswer();
    if (length < 0 || length > ServiceRules::maxSongLength)
        return Error(400, "member \"length\" is out of range");

    int64_t now = clock();
    auto claimed = files.ClaimUpload(filename, now - ServiceRules::uploadLifetime);
    if (!claimed) return StorageError(claimed.Error());
    if (!*claimed) return Error(404, "no unpublished upload with this filename");
    NewSong song{account.id, filename, title,  TextRules::SearchKey(title),
                 category,   meta,     length, (*claimed)->noteCount,
                 now};
    auto id = data.InsertSong(song);
    if (!id) {
        // Give the upload back so the player can try again.
        if (auto released = files.ReleaseUpload(filename); !released) StorageError(released.Error());
        return StorageError(id.Error());
    }
    Answer answer = Ok();
    answer.body["clipId"] = std::to_string(*id);
    return answer;
}

Answer Api::List(Request& request, ListQuery query) {
    int64_t page = request.Integer("page", 1, ServiceRules::maxPage);
    int64_t perPage = request.Integer("perPage", 1, INT64_MAX);
    if (request.Failed()) return request.ErrorAnswer();
    // Larger pages are cut to the limit rather than refused: the rows asked for still come.
    query.limit = std::min(perPage, ServiceRules::maxPerPage);
    query.offset = (page - 1) * query.limit;
    auto clips = data.ListSongs(query, rating);
    if (!clips) return StorageError(clips.Error());
    return Clips(*clips);
}

Answer Api::GetNewMusics(Request& request, const Account&) {
    return List(request, Query(ListKind::New));
}

Answer Api::BestMusicsOfDay(Request& request, const Account&) {
    return List(request, Query(ListKind::BestSince, clock() - ServiceRules::day));
}

Answer Api::BestMusicsOfWeek(Request& request, const Account&) {
    return List(request, Query(ListKind::BestSince, clock() - 7 * ServiceRules::day));
}

Answer Api::BestMusicsOfMonth(Request& request, const Account&) {
    return List(request, Query(ListKind::BestSince, clock() - 30 * ServiceRules::day));
}

Answer Api::GetEditorChoiceSongs(Request& request, const Account&) {
    return List(request, Query(ListKind::EditorChoice));
}

Answer Api::GetSearchSongs(Request& request, const Account&) {
    std::string key = TextRules::SearchKey(request.Text("searchText", 512));
    if (request.Failed()) return request.ErrorAnswer();
    // A text of blanks or marks only (the app lets two blanks through) matches nothing; an empty
    // list says so, where an error would make the app tell the player to check the connection.
    if (key.empty()) return Clips({});
    ListQuery query = Query(ListKind::Search);
    query.searchKey = key;
    return List(request, query);
}

Answer Api::GetProfileMusics(Request& request, const Account&) {
    ListQuery query = Query(ListKind::ByAuthor);
    query.authorId = request.Integer("accountId", INT64_MIN, INT64_MAX);
    return List(request, query);
}

Answer Api::GetBestWeekAuthors(Request& request, const Account&) {
    int64_t page = request.Integer("page", 1, ServiceRules::maxPage);
    int64_t perPage = request.Integer("perPage", 1, INT64_MAX);
    if (request.Failed()) return request.ErrorAnswer();
    int64_t limit = std::min(perPage, ServiceRules::maxPerPage);
    auto authors = data.BestAuthors(clock() - 7 * ServiceRules::day, activity, limit, (page - 1) * limit);
    if (!authors) return StorageError(authors.Error());
    Answer answer = Ok();
    ordered_json list = ordered_json::array();
    for (const Author& author : *authors) {
        ordered_json item;
        item["accountId"] = std::to_string(author.accountId);
        item["nickname"] = author.nickname;
        item["avatar"] = author.avatar;
        item["score"] = DecimalText(author.score);
        list.push_back(std::move(item));
    }
    answer.body["onlineData"]["authors"] = std::move(list);
    return answer;
}

Answer Api::GetProfile(Request& request, const Account&) {
    int64_t id = request.Integer("accountId", INT64_MIN, INT64_MAX);
    if (request.Failed()) return request.ErrorAnswer();
    auto found = data.GetAccount(id);
    if (!found) return StorageError(found.Error());
    if (!*found) return Error(404, "no such account");
    const Account& account = **found;
    Answer answer = Ok();
    auto& profile = answer.body["profile"];
    profile["id"] = std::to_string(account.id);
    profile["nickname"] = account.nickname;
    profile["avatar"] = account.avatar;
    profile["level"] = ServiceRules::LevelForScore(account.score);
    // Following does not exist yet.
    profile["followers"] = 0;
    profile["following"] = 0;
    profile["score"] = account.score;
    return answer;
}

Answer Api::SetNickname(Request& request, const Account& account) {
    std::string nickname = TextRules::CleanLine(request.Text("nickname"), TextRules::maxNickname);
    if (request.Failed()) return request.ErrorAnswer();
    auto done = data.SetNickname(account.id, nickname, TextRules::SearchKey(nickname));
    if (!done) return StorageError(done.Error());
    return Ok();
}

Answer Api::SetAvatar(Request& request, const Account& account) {
    std::string text = request.Text("avatar", 1024);
    if (request.Failed()) return request.ErrorAnswer();
    auto avatar = CleanAvatar(text);
    if (!avatar) return Error(400, "member \"avatar\" is not Avatar JSON");
    auto done = data.SetAvatar(account.id, *avatar);
    if (!done) return StorageError(done.Error());
    return Ok();
}

std::optional<Clip> Api::LiveSong(int64_t clipId, Answer& error) {
    auto song = data.GetSong(clipId);
    if (!song) {
        error = StorageError(song.Error());
        return std::nullopt;
    }
    if (!*song || (*song)->removed) {
        error = Error(404, "no such song");
        return std::nullopt;
    }
    return **song;
}

Answer Api::SetMusicRate(Request& request, const Account& account) {
    int64_t clipId = request.Integer("clipId", 1, INT64_MAX);
    double rate = request.Decimal("rateScore");
    if (request.Failed()) return request.ErrorAnswer();
    Answer error;
    auto song = LiveSong(clipId, error);
    if (!song) return error;
    if (song->accountId == account.id) return Error(403, "a song cannot be rated by its author");
    auto done = data.SetRate(account.id, clipId, std::clamp(rate, -1.0, 1.0), clock());
    if (!done) return StorageError(done.Error());
    return Ok();
}

Answer Api::RemoveSong(Request& request, const Account& account) {
    int64_t clipId = request.Integer("clipId", 1, INT64_MAX);
    if (request.Failed()) return request.ErrorAnswer();
    Answer error;
    auto song = LiveSong(clipId, error);
    if (!song) return error;
    if (song->accountId != account.id && !account.editor) {
        return Error(403, "only the author or an editor can remove a song");
    }
    auto done = data.RemoveSong(clipId, clock());
    if (!done) return StorageError(done.Error());
    auto withdrawn = files.WithdrawFile(song->filename);
    if (!withdrawn) return StorageError(withdrawn.Error());
    return Ok();
}

Answer Api::SetEditorChoiceSong(Request& request, const Account& account) {
    int64_t clipId = request.Integer("clipId", 1, INT64_MAX);
    if (request.Failed()) return request.ErrorAnswer();
    if (!account.editor) return Error(403, "only editors choose songs");
    Answer error;
    if (!LiveSong(clipId, error)) return error;
    auto done = data.SetEditorChoice(clipId, clock());
    if (!done) return StorageError(done.Error());
    return Ok();
}

Answer Api::ChangeSongTitle(Request& request, const Account& account) {
    int64_t clipId = request.Integer("clipId", 1, INT64_MAX);
    std::string title = TextRules::CleanLine(request.Text("title"), TextRules::maxTitle);
    if (request.Failed()) return request.ErrorAnswer();
    if (!account.editor) return Error(403, "only editors change titles");
    if (title.empty()) return Error(400, "member \"title\" is empty");
    Answer error;
    if (!LiveSong(clipId, error)) return error;
    auto done = data.SetTitle(clipId, title, TextRules::SearchKey(title));
    if (!done) return StorageError(done.Error());
    return Ok();
}

Answer Api::StartGame(Request&, const Account& account) {
    auto random = Secrets::RandomNumber();
    if (!random) return Error(503, "no random numbers available");
    auto song = data.PickChallengeSong(account.id, challenge, *random);
    if (!song) return StorageError(song.Error());
    std::vector<Clip> clips;
    if (*song) {
        auto started = data.StartGame(account.id, (*song)->clipId, clock());
        if (!started) return StorageError(started.Error());
        clips.push_back(**song);
    }
    return Clips(clips);
}

Answer Api::GameFinishResult(Request& request, const Account& account) {
    int64_t clipId = request.Integer("clipId", 1, INT64_MAX);
    double weight = request.Decimal("scoreWeight");
    int64_t stars = request.Integer("stars", 0, 1000000);
    if (request.Failed()) return request.ErrorAnswer();
    if (weight < 0 || weight > ServiceRules::maxScoreWeight)
        return Error(400, "member \"scoreWeight\" is out of range");
    auto song = data.GetSong(clipId);
    if (!song) return StorageError(song.Error());
    if (!*song) return Error(404, "no such song");
    if (stars > ServiceRules::MaxStars((*song)->noteCount))
        return Error(400, "more stars than this song can give");
    int64_t now = clock();
    auto result = data.FinishGame(account.id, clipId, stars, weight, now - ServiceRules::gameLifetime, now);
    if (!result) return StorageError(result.Error());
    if (result->outcome == FinishOutcome::NoOpenGame)
        return Error(409, "no started game of this song to finish");
    Answer answer = Ok();
    answer.body["score"] = result->score;
    return answer;
}

} // namespace service
