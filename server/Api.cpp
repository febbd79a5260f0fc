/*
 * Answers the app's API calls: each request is one Base64 form field holding a flat JSON object,
 * and each result is an Answer with an HTTP status and a JSON body. Open decodes the envelope and
 * checks the API key, Handle resolves the login token to an account, and a table of member
 * functions picks the handler by the request's "type". Handlers read their members first, test
 * Failed() once, and only then touch storage. List pages are the same for every account, so they
 * go through a shared answer cache guarded by the store's change mark, and Cached can answer a
 * repeat without a database query. Known token hashes are kept under their own lock so such lists
 * skip the account lookup.
 */
#include "Api.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "Secrets.h"
#include "ServiceRules.h"
#include "TextRules.h"
#include "base/Base64.h"

namespace service {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// Applied by Request::Optional to a member's text form, so numbers fall under it too; the readers'
// own limits can tighten it but not raise it.
constexpr size_t maxMemberBytes = 4096;

// The body is an ordered_json, so "status" set here stays the first member whatever a handler adds
// later.
Answer Ok() {
    Answer answer;
    answer.body["status"] = "ok";
    return answer;
}

// The storage detail goes to stderr alone; the client sees a general message. PublishSong also
// calls this just for the log line and drops the returned answer.
Answer StorageError(const base::Error& error) {
    std::fprintf(stderr, "navaz-service: storage failed: %s\n", error.message.c_str());
    return Api::Error(500, "the service could not complete the request");
}

// Decimal texts are en-US: digits, an optional sign and a full stop; no group separators.
std::optional<double> ParseDecimal(std::string_view text) {
    // std::from_chars takes a minus but no leading plus, so the plus is removed by hand. A lone
    // "+" leaves an empty text, which from_chars then refuses.
    if (text.empty() || text.size() > 64) return std::nullopt;
    if (text.front() == '+') text.remove_prefix(1);
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up, so "3.5x" is refused. from_chars also reads "inf" and "nan",
    // hence the finite check; range tests in the handlers rely on it.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Same rules as ParseDecimal for whole numbers: "12.0" stops at the full stop and is refused, and
// a value beyond 64 bits comes back as an error code instead of wrapping.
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
    // For example 3.5 prints as "3.5000" and is trimmed to "3.5", while 4 prints as "4.0000",
    // loses its zeros to become "4." and then its full stop.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.4f", value);
    std::string text = buffer;
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
    // A tiny negative such as -0.00001 rounds to "-0.0000" and is trimmed to "-0", which must not
    // reach the app as a signed zero.
    if (text == "-0" || text.empty()) text = "0";
    return text;
}

// Avatar JSON: an object with "type" (0 a catalogue picture, 1 any other) and "data".
// Stored and answered in one compact form; an empty text reads as a catalogue avatar without data.
std::optional<std::string> CleanAvatar(std::string_view text) {
    // The cleaned text serves only to decide whether there is anything at all; the parse below
    // reads the text as it came.
    if (TextRules::CleanLine(text, 1024).empty()) return std::string(R"({"type":0,"data":""})");
    // With exceptions off, malformed JSON gives a discarded value, which is not an object and so
    // is refused by the next test.
    json avatar = json::parse(text, nullptr, false);
    if (!avatar.is_object()) return std::nullopt;
    auto type = avatar.find("type");
    auto data = avatar.find("data");
    // The end() tests must come before the type tests that dereference the iterators. An integer
    // is required, so 0.0 or "0" as type is refused.
    if (type == avatar.end() || !type->is_number_integer() || data == avatar.end() || !data->is_string()) {
        return std::nullopt;
    }
    int64_t kind = type->get<int64_t>();
    if (kind != 0 && kind != 1) return std::nullopt;
    std::string key = data->get<std::string>();
    if (key.size() > 256) return std::nullopt;
    // Building a new object drops any further members the client sent and fixes the order, type
    // before data. The dump cannot throw on bad UTF-8 because the parse has already refused such
    // text.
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
    // One pass with two states: whether the current character is inside a string, and whether the
    // previous one was a backslash that still waits for its partner.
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

// Ids and the rating count travel as text, while length and editorChoice keep their JSON types;
// the app's readers depend on the member names used here.
ordered_json ClipJson(const Clip& clip) {
    ordered_json out;
    out["clipId"] = std::to_string(clip.clipId);
    out["accountId"] = std::to_string(clip.accountId);
    out["title"] = clip.title;
    out["nickname"] = clip.nickname;
    out["avatar"] = clip.avatar;
    out["filename"] = clip.filename;
    out["length"] = clip.length;
    // A song without ratings answers "0" instead of dividing by zero. A sum of 1.5 over 2 ratings
    // gives "0.75".
    out["avgRate"] = DecimalText(clip.rates > 0 ? clip.rateSum / double(clip.rates) : 0.0);
    out["rates"] = std::to_string(clip.rates);
    out["editorChoice"] = clip.editorChoice;
    return out;
}

// The list starts as an explicit array so that no songs encode as [] and not as null.
Answer Clips(const std::vector<Clip>& clips) {
    Answer answer = Ok();
    ordered_json list = ordered_json::array();
    for (const Clip& clip : clips)
        list.push_back(ClipJson(clip));
    answer.body["onlineData"]["clips"] = std::move(list);
    return answer;
}

} // namespace

// A ready text wins over the body and is shared, not copied, which lets one cached page serve many
// requests. Otherwise the body is dumped compactly, with ill-formed UTF-8 replaced where the
// default handler would throw.
std::shared_ptr<const std::string> Answer::Text() const {
    if (text) return text;
    return std::make_shared<const std::string>(
        body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

// An answer from the cache has only its text, so it is parsed back; callers must not read body
// directly on such an answer.
nlohmann::ordered_json Answer::Json() const {
    if (text) return ordered_json::parse(*text, nullptr, false);
    return body;
}

// The members of one request, read as text. The first problem met is kept and turned into the
// error answer; readers after it return harmless defaults so a handler can read everything first.
class Api::Request {
  public:
    explicit Request(json object) : members(std::move(object)) {}

    // Handlers must test this after their reads and before using the values, since a failed reader
    // returns an ordinary looking default.
    bool Failed() const { return failed; }
    Answer ErrorAnswer() const { return Error(400, problem); }

    // Absent and null both give nullopt without a failure; a wrong type or an overlong text gives
    // nullopt and records one. Callers that need the member therefore have to turn plain absence
    // into a failure themselves.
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

    // Only absence is an error here: an empty text passes, and handlers that need something
    // visible check for it separately.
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

    // Both bounds are inclusive, and min is the value returned on any failure. The member may
    // arrive as a JSON number or as text, since Optional reduces both to text.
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

    // Checks the form only. The caller sets the range: PublishSong and GameFinishResult refuse
    // values outside it, SetMusicRate clamps them.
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

    // The first message stays, so the client is told of the earliest problem even though the
    // handler goes on reading.
    void Fail(std::string message) {
        if (!failed) problem = std::move(message);
        failed = true;
    }

  private:
    // Optional may just have refused the member for its type or length; that more exact message
    // must not give way to "is missing".
    void Missing(const char* name) {
        if (!failed) Fail(std::string("member \"") + name + "\" is missing");
    }

    json members;
    bool failed = false;
    std::string problem;
};

// Both stores are held by reference and must outlive this object. They may be one and the same
// store, which PublishSong detects by address. The clock yields Unix seconds and is the source of
// time for the handlers here.
Api::Api(Storage& dataStore, Storage& fileStore, std::string key, Clock now)
    : data(dataStore), files(fileStore), apiKey(std::move(key)), clock(std::move(now)) {
    // Register and Login are absent because Handle treats them itself, before or without the
    // account that these handlers require. A list method must appear both here and in the table in
    // ListPage, under the same name.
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

// gmtime_r fills a local struct, so concurrent requests do not share a buffer. Zero gives
// "1970-01-01T00:00:00Z", 20 characters, well within the buffer.
std::string Api::IsoTime(int64_t unixSeconds) {
    std::time_t t = std::time_t(unixSeconds);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return buffer;
}

// Either returns a request whose key has matched, or returns nullopt with error filled in; no
// other member is read before the key has passed.
std::optional<Api::Request> Api::Open(std::string_view inputParams, Answer& error) const {
    auto decoded = base::Base64::Decode(inputParams, base::formFieldBase64);
    if (!decoded) {
        error = Error(400, "inputParams is not Base64");
        return std::nullopt;
    }
    // The envelope is flat; anything nested deeper than one level is dropped before it is built.
    json object = json::parse(
        EscapeRawControls(std::move(*decoded)),
        [](int depth, json::parse_event_t, json&) { return depth <= 2; }, false);
    // Covers both a text that did not parse, which gives a discarded value, and valid JSON of
    // another kind such as an array.
    if (!object.is_object()) {
        error = Error(400, "inputParams is not a JSON object");
        return std::nullopt;
    }
    Request request(std::move(object));
    auto key = request.Optional("apikey");
    // A missing key, a key of the wrong type and a wrong key all get the same 403.
    if (!key || !Secrets::SameSecret(*key, apiKey)) {
        error = Error(403, "wrong API key");
        return std::nullopt;
    }
    return request;
}

// The order matters: envelope and key, then the method name, then the token, then the handler. An
// unknown method is turned away before any account lookup is spent on it.
Answer Api::Handle(std::string_view inputParams, const std::string& client) {
    Answer error;
    auto opened = Open(inputParams, error);
    if (!opened) return error;
    Request& request = *opened;
    std::string type = request.Text("type", 64);
    if (request.Failed()) return request.ErrorAnswer();

    // Register comes before the token is read because a new player has none yet.
    if (type == "Register") return Register(request, client);
    auto method = methods.find(type);
    if (type != "Login" && method == methods.end())
        return Error(400, "unknown method \"" + type.substr(0, 64) + "\"");

    auto token = request.Optional("logintoken");
    std::optional<Account> account;
    // An absent, empty or "NONE" token leaves account empty, which becomes 404 for Login and 401
    // for the other methods.
    if (token && !token->empty() && *token != "NONE") {
        // The known set and the storage lookup both use the hash; the plain token is not stored.
        // If ListPage finds a bad member, the shortcut is skipped, and the handler reached through
        // the normal lookup reports the problem kept in the request.
        std::string hash = Secrets::Sha256Hex(*token);
        // Lists are the same for everyone: an account known to exist needs no looking up.
        if (Known(hash) && ListPage(request, type)) return List(request, type);
        auto found = data.FindAccountByTokenHash(hash);
        if (!found) return StorageError(found.Error());
        account = *found;
        // Only a token that storage has matched to an account is remembered, so made-up tokens
        // cannot fill the known set.
        if (account) Know(hash);
    }
    if (type == "Login") {
        if (!account) {
            // Login alone answers "notfound" in place of "error", letting the client tell a token
            // without an account from other failures.
            Answer answer = Error(404, "no account for this login token");
            answer.body["status"] = "notfound";
            return answer;
        }
        return Login(*account);
    }
    if (!account) return Error(401, "unknown login token");
    // method is a valid iterator at this point: Login has returned above, and any other name
    // missing from the table was refused earlier.
    return (this->*(method->second))(request, *account);
}

// A shortcut that answers only from what is already in memory. Every doubt, be it a bad envelope,
// an unknown token or a page not kept, gives nullopt and no error, leaving the caller to run
// Handle for the full answer.
std::optional<Answer> Api::Cached(std::string_view inputParams) {
    auto mark = data.LocalChangeMark();
    // Without a change mark there is no telling whether a kept page is still current, so nothing
    // can be served from the cache.
    if (!mark) return std::nullopt;
    Answer error;
    auto opened = Open(inputParams, error);
    if (!opened) return std::nullopt;
    Request& request = *opened;
    std::string type = request.Text("type", 64);
    auto token = request.Optional("logintoken");
    if (request.Failed() || !token || !Known(Secrets::Sha256Hex(*token))) return std::nullopt;
    auto page = ListPage(request, type);
    // A search that can match nothing has no cache key of its own page; List answers it directly.
    if (!page || page->none) return std::nullopt;
    auto text = lists.Find(page->key, *mark, clock());
    if (!text) return std::nullopt;
    Answer answer;
    answer.text = std::move(text);
    return answer;
}

void Api::Know(const std::string& tokenHash) {
    {
        std::shared_lock lock(knownLock);
        // The usual case is a hash already present, and it is settled under the shared lock so
        // that readers do not wait for each other.
        if (known.count(tokenHash)) return;
    }
    std::unique_lock lock(knownLock);
    // Bounded: forgetting only sends those accounts' next list through a worker again.
    if (known.size() >= 100000) known.clear();
    known.insert(tokenHash);
}

bool Api::Known(const std::string& tokenHash) const {
    std::shared_lock lock(knownLock);
    return known.count(tokenHash) > 0;
}

// Creates the account and hands out its token. The quota is charged to the client's address, as
// there is no account yet to charge.
Answer Api::Register(Request& request, const std::string& client) {
    std::string nickname = TextRules::CleanLine(request.Text("nickname"), TextRules::maxNickname);
    std::string avatarText = request.Text("avatar", 1024);
    std::string deviceId = TextRules::CleanLine(request.Text("deviceUniqueID", 256), 256);
    if (request.Failed()) return request.ErrorAnswer();
    auto avatar = CleanAvatar(avatarText);
    if (!avatar) return Error(400, "member \"avatar\" is not Avatar JSON");
    // The app registers by itself with whatever nickname the player has; one that shows nothing
    // gets the app's own word for a guest rather than a refusal the player cannot see.
    if (!TextRules::HasVisible(nickname)) nickname = TextRules::guestNickname;
    // 256 bits from the CSPRNG; only its hash is kept.
    auto token = Secrets::RandomHex(32);
    // Without random bytes no token is made and no account is created; there is no weaker
    // fallback.
    if (!token) return Error(503, "no random numbers available");
    int64_t now = clock();
    NewAccount account{
        Secrets::Sha256Hex(*token), nickname, TextRules::SearchKey(nickname), *avatar, deviceId, now};
    auto id = data.CreateAccount(account, Quota{"register", client, limits.registrationsPerHour, 3600, 1});
    if (!id) return StorageError(id.Error());
    // Two layers: the outer result says whether storage worked, the inner optional is empty when
    // the hourly quota refused the account.
    if (!*id) return Error(429, "too many accounts from this address; try again later");
    Answer answer = Ok();
    // The only time the plain token leaves the service. It cannot be read back from the stored
    // hash, so a client that loses it loses the account.
    answer.body["loginToken"] = *token;
    answer.body["now"] = IsoTime(now);
    answer.body["accountId"] = std::to_string(**id);
    // The new account's first list request can then take the shortcut in Handle without a lookup.
    Know(account.tokenHash);
    return answer;
}

// Handle has already matched the token, so this only reports. "m" is the editor flag as 1 or 0, a
// number, whereas accountId is text.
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

// An explicit empty object, so that "params" encodes as {} and not as null.
Answer Api::RemoteParams(Request&, const Account&) {
    Answer answer = Ok();
    answer.body["params"] = ordered_json::object();
    return answer;
}

Answer Api::PublishSong(Request& request, const Account& account) {
    std::string filename = request.Text("filename", 128);
    std::string title = TextRules::CleanLine(request.Text("title"), TextRules::maxTitle);
    // These two members may be left out, but one of the wrong type still marks the request as
    // failed and is caught by the check below.
    std::string category = TextRules::CleanLine(request.Optional("category").value_or("none"), 64);
    std::string meta = TextRules::CleanLine(request.Optional("meta").value_or(""), 256);
    double length = request.Decimal("length");
    if (request.Failed()) return request.ErrorAnswer();
    // A NaN would slip through both comparisons; ParseDecimal has refused it before this point.
    if (length < 0 || length > ServiceRules::maxSongLength)
        return Error(400, "member \"length\" is out of range");
    // The app publishes a song under whatever name the player left; the app itself shows an
    // unnamed song as "بدون نام", so that is the title one that shows nothing gets.
    if (!TextRules::HasVisible(title)) title = TextRules::untitled;

    int64_t now = clock();
    // The note count and play length start at zero here. When uploads live in another store, the
    // facts kept with the claimed upload replace them, as does its size for the quota amount.
    NewSong song{account.id, filename, title, TextRules::SearchKey(title), category, meta, length, 0, 0, now};
    Quota bytesPerDay{"publish-bytes", std::to_string(account.id), limits.publishedBytesPerDay,
                      ServiceRules::day, 0};
    int64_t uploadedNotBefore = now - ServiceRules::uploadLifetime;
    int64_t clipId = 0;
    // With a single store, one call checks the upload, charges the quota and publishes. With two,
    // no one transaction spans both, so the steps are separate.
    if (&data == &files) {
        auto published = data.PublishSong(song, uploadedNotBefore, bytesPerDay);
        if (!published) return StorageError(published.Error());
        switch (published->outcome) {
        case PublishOutcome::NoUpload:
            return Error(404, "no unpublished upload with this filename");
        case PublishOutcome::AlreadyPublished:
            return Error(409, "this upload is published already");
        case PublishOutcome::OverQuota:
            return Error(429, "this account published too much today; try again tomorrow");
        case PublishOutcome::Published:
            clipId = published->clipId;
            break;
        }
    } else {
        // The song goes into another store than its upload: claim, insert, confirm. A claim left
        // by a crash in between is settled by the sweep.
        auto claim = files.ClaimUpload(filename, uploadedNotBefore, now);
        if (!claim) return StorageError(claim.Error());
        if (claim->outcome == PublishOutcome::NoUpload)
            return Error(404, "no unpublished upload with this filename");
        if (claim->outcome == PublishOutcome::AlreadyPublished)
            return Error(409, "this upload is published already");
        // From here the upload is claimed: each failure before the song is inserted must release
        // it, or a retry would be told that it is published already.
        song.noteCount = claim->facts.noteCount;
        song.playLength = claim->facts.clipLength;
        bytesPerDay.amount = claim->size;
        auto id = data.InsertSong(song, bytesPerDay);
        if (!id || !*id) {
            // Give the upload back so the player can try again.
            if (auto released = files.ReleaseUpload(filename); !released) StorageError(released.Error());
            // The release comes first and a failure of it is only logged, so the client hears the
            // real cause: a storage error or a used-up quota.
            if (!id) return StorageError(id.Error());
            return Error(429, "this account published too much today; try again tomorrow");
        }
        // The sweep confirms a claim whose song is there, should this fail.
        if (auto confirmed = files.ConfirmUpload(filename); !confirmed) StorageError(confirmed.Error());
        clipId = **id;
    }
    Answer answer = Ok();
    answer.body["clipId"] = std::to_string(clipId);
    return answer;
}

// The mark is read before the query runs. A change landing in between leaves the page filed under
// the older mark, so it is made again at the next request; reading the mark afterwards could pass
// off an old page as current.
Answer Api::Shared(const std::string& key, const std::function<Result<Answer>()>& make) {
    auto mark = data.ChangeMark();
    if (!mark) return StorageError(mark.Error());
    // The cache hands back only a text or null, so the cause of a failure leaves the lambda
    // through this variable.
    base::Error failure;
    auto text = lists.Get(key, *mark, clock(), [&]() -> AnswerCache::Text {
        auto made = make();
        if (!made) {
            failure = made.Error();
            return nullptr;
        }
        return made->Text();
    });
    // Null comes only from this call's own make: callers waiting on another's attempt loop and
    // make the text themselves if it failed. failure is therefore filled in whenever this is
    // reached.
    if (!text) return StorageError(failure);
    Answer answer;
    answer.text = std::move(text);
    return answer;
}

// nullopt has two meanings: the type is no list, in which case no member was read and nothing is
// marked failed, or a member was bad and the request holds the problem.
std::optional<Api::Page> Api::ListPage(Request& request, std::string_view type) {
    struct Kind {
        std::string_view type;
        ListKind kind;
        int64_t days; // BestSince: the window
        const char* key;
    };
    // GetBestWeekAuthors carries ListKind::New only to fill the field; List recognises it by type
    // and passes the window start, not the kind, to BestAuthors.
    static const Kind kinds[] = {
        {"GetNewMusics", ListKind::New, 0, "new"},
        {"BestMusicsOfDay", ListKind::BestSince, 1, "day"},
        {"BestMusicsOfWeek", ListKind::BestSince, 7, "week"},
        {"BestMusicsOfMonth", ListKind::BestSince, 30, "month"},
        {"GetEditorChoiceSongs", ListKind::EditorChoice, 0, "choice"},
        {"GetSearchSongs", ListKind::Search, 0, "search"},
        {"GetProfileMusics", ListKind::ByAuthor, 0, "author"},
        {"GetBestWeekAuthors", ListKind::New, 7, "authors"},
    };
    const Kind* kind = nullptr;
    for (const Kind& k : kinds) {
        if (k.type == type) kind = &k;
    }
    if (!kind) return std::nullopt;
    Page page;
    page.query.kind = kind->kind;
    // The window start moves with the clock but is left out of the cache key, otherwise no two
    // requests would share a page. The cache's age limit bounds how far a kept page can lag.
    page.query.since = clock() - kind->days * ServiceRules::day;
    page.key = kind->key;
    if (kind->kind == ListKind::Search) {
        page.query.searchKey = TextRules::SearchKey(request.Text("searchText", 512));
        if (request.Failed()) return std::nullopt;
        // A text of blanks or marks only (the app lets two blanks through) matches nothing; an
        // empty list says so, where an error would make the app tell the player to check the
        // connection.
        page.none = page.query.searchKey.empty();
        page.key += "\n" + page.query.searchKey;
    } else if (kind->kind == ListKind::ByAuthor) {
        page.query.authorId = request.Integer("accountId", INT64_MIN, INT64_MAX);
        page.key += "\n" + std::to_string(page.query.authorId);
    }
    // Returns before page and perPage are read, so they are not checked for a search that matches
    // nothing.
    if (page.none) return page;
    int64_t number = request.Integer("page", 1, ServiceRules::maxPage);
    int64_t perPage = request.Integer("perPage", 1, INT64_MAX);
    if (request.Failed()) return std::nullopt;
    // Larger pages are cut to the limit rather than refused: the rows asked for still come.
    page.query.limit = std::min(perPage, ServiceRules::maxPerPage);
    // The offset uses the cut limit, so consecutive pages adjoin: with a limit of 200, page 3
    // asked for with perPage 500 starts at (3 - 1) * 200 = 400. The bounds on both factors keep
    // the product small.
    page.query.offset = (number - 1) * page.query.limit;
    // The key holds the cut limit, so requests for 500 and for 200 rows share one entry when the
    // limit is 200. Page 2 of the week with 50 rows has the key "week", "2" and "50" on separate
    // lines.
    page.key += "\n" + std::to_string(number) + "\n" + std::to_string(page.query.limit);
    return page;
}

Answer Api::List(Request& request, std::string_view type) {
    auto page = ListPage(request, type);
    // Callers pass only list types, so an empty page here means a reader failed and the request
    // has a message to give.
    if (!page) return request.ErrorAnswer();
    if (page->none) return Clips({});
    const ListQuery& query = page->query;
    if (type != "GetBestWeekAuthors") {
        // Capturing query by reference is sound because Shared runs the lambda, if at all, before
        // it returns, while page is still alive.
        return Shared(page->key, [&]() -> Result<Answer> {
            auto clips = data.ListSongs(query);
            if (!clips) return clips.Error();
            return Clips(*clips);
        });
    }
    return Shared(page->key, [&]() -> Result<Answer> {
        auto authors = data.BestAuthors(query.since, activity, query.limit, query.offset);
        if (!authors) return authors.Error();
        Answer answer = Ok();
        ordered_json list = ordered_json::array();
        for (const Author& author : *authors) {
            ordered_json item;
            item["accountId"] = std::to_string(author.accountId);
            item["nickname"] = author.nickname;
            item["avatar"] = author.avatar;
            // The score is decimal text here, whereas GetProfile sends an account's score as a
            // JSON number.
            item["score"] = DecimalText(author.score);
            list.push_back(std::move(item));
        }
        answer.body["onlineData"]["authors"] = std::move(list);
        return answer;
    });
}

// This and the other list handlers exist to fit the method table's signature. The account goes
// unused because a page does not depend on who asks, which is what allows it to be shared.
Answer Api::GetNewMusics(Request& request, const Account&) {
    return List(request, "GetNewMusics");
}

Answer Api::BestMusicsOfDay(Request& request, const Account&) {
    return List(request, "BestMusicsOfDay");
}

Answer Api::BestMusicsOfWeek(Request& request, const Account&) {
    return List(request, "BestMusicsOfWeek");
}

Answer Api::BestMusicsOfMonth(Request& request, const Account&) {
    return List(request, "BestMusicsOfMonth");
}

Answer Api::GetEditorChoiceSongs(Request& request, const Account&) {
    return List(request, "GetEditorChoiceSongs");
}

Answer Api::GetSearchSongs(Request& request, const Account&) {
    return List(request, "GetSearchSongs");
}

// The author is the accountId member of the request, not the caller, so any account's songs can be
// listed.
Answer Api::GetProfileMusics(Request& request, const Account&) {
    return List(request, "GetProfileMusics");
}

Answer Api::GetBestWeekAuthors(Request& request, const Account&) {
    return List(request, "GetBestWeekAuthors");
}

Answer Api::GetProfile(Request& request, const Account&) {
    // The full range is accepted, so a number that belongs to no account is answered with 404 and
    // not as a malformed request.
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
    // Unlike Register, which puts in the guest name, a deliberate change to a name that shows
    // nothing is refused and the old name stays.
    if (!TextRules::HasVisible(nickname)) return Error(400, "member \"nickname\" shows nothing");
    // The search key is derived from the nickname and has to be stored along with it, or the two
    // would disagree.
    auto done = data.SetNickname(account.id, nickname, TextRules::SearchKey(nickname));
    if (!done) return StorageError(done.Error());
    return Ok();
}

Answer Api::SetAvatar(Request& request, const Account& account) {
    std::string text = request.Text("avatar", 1024);
    if (request.Failed()) return request.ErrorAnswer();
    // An empty text is accepted and resets the avatar to a catalogue one without data.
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
    // A removed song and one that never existed get the same answer. On nullopt, error is always
    // filled in.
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
    int64_t now = clock();
    // Ratings of accounts younger than a day are kept and shown but move no ranking until the
    // account has aged (the sweep then counts them): a crowd of fresh accounts cannot lift a song.
    bool counted = account.createdAt <= now - ServiceRules::raterAge;
    // A rate outside -1 to 1 is pulled to the nearest bound, not refused: 5 is stored as 1. An
    // account exactly raterAge old already counts.
    auto done = data.SetRate(account.id, clipId, std::clamp(rate, -1.0, 1.0), counted, now,
                             Quota{"rate", std::to_string(account.id), limits.ratingsPerHour, 3600, 1});
    // Ok() tells whether storage worked; the value inside tells whether the hourly quota allowed
    // the rating.
    if (!done.Ok()) return StorageError(done.Error());
    if (!*done) return Error(429, "too many ratings from this account; try again later");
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
    // The song is marked removed before its file is withdrawn; the other way round, a failure in
    // between would leave a live song without its file.
    auto done = data.RemoveSong(clipId, clock());
    if (!done) return StorageError(done.Error());
    auto withdrawn = files.WithdrawFile(song->filename);
    if (!withdrawn) return StorageError(withdrawn.Error());
    // The hook is optional and runs only after both storage steps have succeeded.
    if (onWithdraw) onWithdraw(song->filename);
    return Ok();
}

Answer Api::SetEditorChoiceSong(Request& request, const Account& account) {
    int64_t clipId = request.Integer("clipId", 1, INT64_MAX);
    if (request.Failed()) return request.ErrorAnswer();
    // The members are read first, so a malformed request gets 400 even from someone who is not an
    // editor.
    if (!account.editor) return Error(403, "only editors choose songs");
    Answer error;
    // The song itself is not needed, only the proof that it exists and is not removed.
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
    if (!TextRules::HasVisible(title)) return Error(400, "member \"title\" shows nothing");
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
    // When no song suits the challenge, the answer is an "ok" with an empty list; no game is
    // opened and no quota is used.
    if (*song) {
        auto started =
            data.StartGame(account.id, (*song)->clipId, clock(),
                           Quota{"game", std::to_string(account.id), limits.gamesPerHour, 3600, 1});
        if (!started.Ok()) return StorageError(started.Error());
        if (!*started) return Error(429, "too many games from this account; try again later");
        clips.push_back(**song);
    }
    return Clips(clips);
}

Answer Api::GameFinishResult(Request& request, const Account& account) {
    int64_t clipId = request.Integer("clipId", 1, INT64_MAX);
    double weight = request.Decimal("scoreWeight");
    // Only a coarse bound to keep the number sane; the real maximum depends on the song's notes
    // and is tested once the song is loaded.
    int64_t stars = request.Integer("stars", 0, 1000000);
    if (request.Failed()) return request.ErrorAnswer();
    if (weight < 0 || weight > ServiceRules::maxScoreWeight)
        return Error(400, "member \"scoreWeight\" is out of range");
    // Uses GetSong and not LiveSong, so a player can still finish a game of a song that was
    // removed while it was being played.
    auto song = data.GetSong(clipId);
    if (!song) return StorageError(song.Error());
    if (!*song) return Error(404, "no such song");
    if (stars > ServiceRules::MaxStars((*song)->noteCount))
        return Error(400, "more stars than this song can give");
    int64_t now = clock();
    // A run lasts the song's length; a result that comes sooner was not played.
    auto playSeconds = int64_t(std::ceil(std::max(0.0, (*song)->playLength - ServiceRules::gameMargin)));
    // The two times bound when the game may have started: no earlier than gameLifetime ago and no
    // later than playSeconds ago. With 60.2 seconds of play and a margin of 5, 55.2 rounds up to
    // 56, so at time 1000 the start must be at 944 or before.
    auto result = data.FinishGame(account.id, clipId, stars, weight, now - ServiceRules::gameLifetime,
                                  now - playSeconds, now);
    if (!result) return StorageError(result.Error());
    if (result->outcome == FinishOutcome::NoOpenGame)
        return Error(409, "no started game of this song to finish");
    if (result->outcome == FinishOutcome::TooEarly)
        return Error(409, "the song has not had time to play since the game started");
    Answer answer = Ok();
    answer.body["score"] = result->score;
    return answer;
}

} // namespace service
