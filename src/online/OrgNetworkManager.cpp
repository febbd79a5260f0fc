/*
 * Talks to the online service: API calls, uploads and downloads run as routines that await the
 * HTTP client and report through callbacks. API calls go through IECallApi, which registers or
 * logs in first when asked, may answer from Cache, and otherwise posts the request and hands the
 * parsed JSON to the caller's handler. IERegister and IELogin are such calls themselves, and their
 * handlers fill the LoginState record that the static getters read. The static entry points need
 * `instance`, set by OnCreate, to start a routine. The saved login token, "NONE" when there is no
 * account, decides whether to register.
 */
#include "online/OrgNetworkManager.h"

#include <array>

#include "base/Base64.h"
#include "base/ServiceRegistry.h"
#include "bridges/AnalyticsBridge.h"
#include "engine/Pending.h"
#include "engine/Time.h"
#include "online/ApiAnswer.h"
#include "online/Cache.h"
#include "persistence/GameManager.h"
#include "persistence/SaveKeys.h"
#include "persistence/SaveSystem.h"
#include "platform/Device.h"
#include "platform/Log.h"
#include "platform/http/CurlHttpClient.h"
#include "platform/http/HttpClient.h"

namespace navaz {
namespace {

using nlohmann::json;

// Methods whose answer nobody reads: only "status" tells whether the service did it.
constexpr std::array<std::string_view, 9> statusOnlyMethods = {
    "PublishSong",         "SetNickname",     "SetAvatar",        "SetMusicRate", "RemoveSong",
    "SetEditorChoiceSong", "ChangeSongTitle", "SetFirebaseToken", "RemoteParams",
};

bool StatusOnly(std::string_view type) {
    for (std::string_view m : statusOnlyMethods)
        if (m == type) return true;
    return false;
}

// Answers larger than this are no answer of the API.
constexpr size_t maxApiAnswer = 8u << 20;
// 8 MiB, that is 8388608 bytes: the limit IEDownloader sets for one file.
constexpr size_t maxSongFile = 8u << 20;

platform::Log* Log() {
    return base::ServiceRegistry::FindCurrent<platform::Log>();
}

void Warn(const std::string& line) {
    if (platform::Log* log = Log()) log->Warning(line);
}

void Error(const std::string& line) {
    if (platform::Log* log = Log()) log->Error(line);
}

// Null when the current scene's registry holds no record. The getters then fall back to "not
// logged in" values, and the login handlers throw, which turns the call into a failure.
LoginState* State() {
    return base::ServiceRegistry::FindCurrent<LoginState>();
}

platform::HttpClient* Http() {
    return base::ServiceRegistry::FindCurrent<platform::HttpClient>();
}

// A token is sent back in every request and kept in the save file: printable ASCII without
// blanks or quotes, of a sane length, and never the "no account" marker.
bool PlausibleToken(const std::string& token) {
    if (token.empty() || token.size() > 512 || token == "NONE") return false;
    for (unsigned char c : token)
        if (c <= ' ' || c >= 127 || c == '"' || c == '\\') return false;
    return true;
}

// The error text a refused call hands to onFailed: the service's message, or the status.
std::string RefusalText(const platform::HttpResult& result, const json& answer) {
    // A "status" of "error" with the message "taken" and no HTTP error gives: status "error":
    // taken. With an HTTP error, that text takes the place of the status part.
    std::string text = result.error.empty() ? "status \"" + ApiAnswer::Status(answer) + "\"" : result.error;
    auto message = answer.find("message");
    if (message != answer.end() && message->is_string()) text += ": " + message->get<std::string>();
    return text;
}

} // namespace

void OrgNetworkManager::OnCreate() {
    instance = this;
    // Only the flag is reset; the other fields keep what the record holds. The next call with
    // loginCheck set therefore logs in again.
    Services().Get<LoginState>().isLogin = false;
}

void OrgNetworkManager::Start() {
    const std::string token = loginToken();
    // The stored token is made known to the log before the first request, so it is already
    // registered as a secret when calls start to log.
    if (token != "NONE") KeepSecret(token);
    if (!Configured()) {
        Warn("online: no service address or API key; the app runs offline");
        return;
    }
    // IELogin registers first if there is no account yet, so this one start covers both a new and
    // a known device.
    if (loginOnStart) StartRoutine(IELogin(true));
}

void OrgNetworkManager::OnDestroy() {
    if (instance == this) instance = nullptr;
}

void OrgNetworkManager::Update() {
    if (LoginState* s = Services().Find<LoginState>()) s->_elapsedTime += GetTime().unscaledDeltaTime;
}

bool OrgNetworkManager::Configured() const {
    return !apiAddress.empty() && !apiKey.empty() && Services().Find<platform::HttpClient>();
}

void OrgNetworkManager::KeepSecret(const std::string& token) {
    // Calls with the same token stop here, so the log gets each change of token once.
    if (token == secretToken) return;
    secretToken = token;
    if (platform::Log* log = Services().Find<platform::Log>()) log->AddSecret(token);
}

void OrgNetworkManager::Toast(const std::string& text) {
    if (!instance) return;
    // The toast display is a replaceable hook. Without an instance or a hook the text is dropped,
    // so callers need no check of their own.
    const Seams& seams = instance->Services().FindOrDefault<Seams>();
    if (seams.toast) seams.toast(text, 3);
}

std::string OrgNetworkManager::ApiUrl() const {
    return apiAddress + (devMode ? "api-dev.php" : "api.php");
}

std::string OrgNetworkManager::loginToken() {
    // "NONE" is the default for a missing key and serves as the "no account" marker: IECallApi
    // registers on it, SetFirebaseToken holds its token back on it, and PlausibleToken refuses it
    // as a real token.
    return SaveSystem::GetString(SaveKeys::loginToken, "NONE");
}

DateTime OrgNetworkManager::serverOnlineTimeNow() {
    const LoginState* s = State();
    return s ? s->ServerOnlineTimeNow() : DateTime::MinValue();
}

bool OrgNetworkManager::isLogin() {
    const LoginState* s = State();
    return s && s->isLogin;
}

int64_t OrgNetworkManager::accountId() {
    const LoginState* s = State();
    return s ? s->accountId : 0;
}

bool OrgNetworkManager::m() {
    const LoginState* s = State();
    return s && s->m;
}

void OrgNetworkManager::CallApi(ApiRequest _params, OnSucess onSucess, OnFailed onFailed) {
    if (!instance) {
        // Without a client the failure is reported at once, before CallApi returns, and not from a
        // routine later.
        if (onFailed) onFailed(noClient);
        return;
    }
    instance->StartRoutine(
        IECallApi(std::move(_params), std::move(onSucess), std::move(onFailed), true, true, true, -1));
}

void OrgNetworkManager::GetRemoteParams() {
    // No handlers are passed: a failure shows up in the log and as a toast only. The -1 skips
    // reading the cache.
    StartRoutine(IECallApi(ApiRequest("RemoteParams"), {}, {}, true, true, true, -1));
}

engine::Routine OrgNetworkManager::IECallApi(nlohmann::ordered_json _params, OnSucess onSucess,
                                             OnFailed onFailed, bool registerCheck, bool loginCheck,
                                             bool logToast, float useCacheTime) {
    // Conversion happens first, so an object that cannot be a request fails before any
    // registration, login or network traffic.
    base::Result<ApiRequest> request = ApiRequest::FromJson(_params);
    if (!request) {
        Error("API call refused: " + request.Error().message);
        if (onFailed) onFailed(request.Error().message);
        co_return;
    }
    engine::Routine call = IECallApi(std::move(*request), std::move(onSucess), std::move(onFailed),
                                     registerCheck, loginCheck, logToast, useCacheTime);
    co_await std::move(call);
}

engine::Routine OrgNetworkManager::IECallApi(ApiRequest _params, OnSucess onSucess, OnFailed onFailed,
                                             bool registerCheck, bool loginCheck, bool logToast,
                                             float useCacheTime) {
    // Failures of the handlers end the call the way a broken answer does.
    const auto deliver = [&](const json& answer) -> std::optional<std::string> {
        // A handler that throws has its exception turned into text, which the caller of `deliver`
        // passes to `fail`. One call can thus run part of onSucess and then onFailed, so handlers
        // should check what they read before they change state.
        try {
            if (onSucess) onSucess(answer);
            return std::nullopt;
        } catch (const std::exception& e) {
            return std::string(e.what());
        } catch (...) {
            return std::string("unknown error");
        }
    };
    // Copied out because `fail` needs it after later steps have changed `_params`. The lambdas
    // capture by reference, which holds across each co_await since locals and by-value parameters
    // live in the coroutine frame.
    const std::string type = _params.Type();
    const auto fail = [&](const std::string& logged, const std::string& error) {
        Error("API " + type + ": " + logged);
        if (logToast) Toast(problemToast);
        if (onFailed) onFailed(error);
    };

    // 1, 2: an account first, then a login, as the call asks.
    if (registerCheck && loginToken() == "NONE") {
        const platform::Device* device = instance ? instance->Services().Find<platform::Device>() : nullptr;
        engine::Routine registration = IERegister(GameManager::nickName(), GameManager::avatar().ToJson(),
                                                  device ? device->DeviceUniqueIdentifier() : std::string());
        co_await std::move(registration);
    }
    if (loginCheck && !isLogin()) {
        engine::Routine login = IELogin(false);
        co_await std::move(login);
    }

    // 3: the cache key, without the API key and the token.
    const std::string key = _params.ToString();

    // 4
    if (registerCheck && loginToken() == "NONE") {
        if (onFailed) onFailed(registerFailed);
        co_return;
    }

    // 5: a fresh entry answers without a request. One that cannot be read or parsed after all
    // falls back to the service.
    if (useCacheTime != -1 && !Cache::IsExist(key, useCacheTime)) {
        const std::optional<std::string> text = Cache::Get(key);
        const json cached = text ? json::parse(*text, nullptr, false) : json();
        if (cached.is_object()) {
            // A parsed entry settles the call even when the handler rejects it; the service is
            // asked only if the text is no JSON object.
            if (auto error = deliver(cached)) fail(*error, *error);
            co_return;
        }
        Warn("API " + type + ": the cached answer is unreadable; asking the service");
    }

    // Read after the awaits above, because the manager may have been replaced while the routine
    // was suspended. From here to Send nothing suspends, and `self` is not used after the answer
    // arrives; keep it so.
    OrgNetworkManager* self = instance;
    platform::HttpClient* http = Http();
    if (!self || !self->Configured() || !http) {
        const std::string error = self ? "no online service configured" : noClient;
        Warn("API " + type + ": " + error);
        if (logToast) Toast(noInternetToast);
        if (onFailed) onFailed(error);
        co_return;
    }

    // 6, 7
    _params.Add("apikey", self->apiKey);
    _params.Add("logintoken", loginToken());
    platform::HttpRequest post;
    post.method = platform::HttpRequest::Method::Post;
    post.url = self->ApiUrl();
    post.form = {{"inputParams", base::Base64::Encode(_params.ToString())}};
    post.connectSeconds = self->apiTimeout;
    // The same limit covers connecting and the whole exchange, so a slow answer is cut off as
    // well.
    post.totalSeconds = self->apiTimeout;
    post.maxAnswerBytes = maxApiAnswer;
    engine::Pending<platform::HttpResult> answered = http->Send(std::move(post));
    platform::HttpResult result = std::move(co_await answered);

    // 8: no answer at all.
    if (result.kind == platform::HttpResult::Kind::ConnectionError) {
        Warn("API " + type + ": " + result.error);
        if (logToast) Toast(noInternetToast);
        if (onFailed) onFailed(result.error);
        co_return;
    }

    // 9: an answer. A refusal (an error status, or a "status" other than "ok") is never cached;
    // for the methods that only "status" answers, it is a failure. The others hand it to their
    // caller, who reads what it needs ("Login" reads "status": "notfound" so).
    json answer = json::parse(result.body, nullptr, false);
    // With exceptions turned off, parse marks bad input as discarded, which is not an object
    // either. The text below tells that case from valid JSON of another type, such as a list.
    if (!answer.is_object()) {
        const std::string why =
            answer.is_discarded() ? "the answer is not JSON" : "the answer is not a JSON object";
        fail(why + (result.error.empty() ? "" : " (" + result.error + ")"),
             result.error.empty() ? why : result.error);
        co_return;
    }
    const std::string status = ApiAnswer::Status(answer);
    // Worked cases: {"status":"notfound"} is refused, yet for "Login" it passes on to the handler
    // uncached. An answer without "status" is accepted for a list method but refused for
    // "SetAvatar". A "status" that is not a text reads as empty and counts as refused, while a
    // null one counts as absent.
    const bool statusOnly = StatusOnly(type);
    const bool refused =
        result.status >= 400 || (ApiAnswer::Has(answer, "status") ? status != "ok" : statusOnly);
    if (refused && statusOnly) {
        const std::string error = RefusalText(result, answer);
        Warn("API " + type + " refused: " + error);
        if (logToast) Toast(problemToast);
        if (onFailed) onFailed(error);
        co_return;
    }
    // The registration's answer holds the new login token, which is kept in the save file only.
    if (!refused && type != "Register") Cache::Set(key, result.body);
    // Refused answers of the other methods arrive here too. If the handler then throws, the log
    // gets its text, while onFailed gets the HTTP error if there is one, as the likelier cause.
    if (auto error = deliver(answer)) fail(*error, result.error.empty() ? *error : result.error);
}

engine::Routine OrgNetworkManager::IERegister(std::string nickname, std::string avatar,
                                              std::string deviceUniqueID) {
    ApiRequest request("Register");
    request.Add("nickname", std::move(nickname))
        .Add("avatar", std::move(avatar))
        .Add("deviceUniqueID", std::move(deviceUniqueID));
    // Not a routine of its own: the call routine is the registration.
    return IECallApi(
        std::move(request),
        [](const json& answer) {
            // Token, time and login state are all checked before the first assignment, so a broken
            // answer changes neither the record nor the save file.
            const std::string token = ApiAnswer::Text(answer, "loginToken");
            if (!PlausibleToken(token)) throw ApiAnswer::MemberError("\"loginToken\" is no token");
            const DateTime now = ApiAnswer::Time(answer, "now");
            LoginState* s = State();
            if (!s) throw std::runtime_error("no login state");
            s->_serverTimeLogin = now;
            s->isLogin = true;
            if (instance) instance->KeepSecret(token);
            SaveSystem::SetString(SaveKeys::loginToken, token);
            // A failed save is logged but does not fail the registration, as the service has
            // already made the account.
            if (!SaveSystem::Save()) Error("Register: the new account's token could not be saved");
            AnalyticsBridge::NewDesignEvent("Register:Success");
            // Must follow the SetString above: SetFirebaseToken looks at the saved token and would
            // put the push token back into pending while it reads "NONE". The exchange empties the
            // field so that it is sent once.
            if (!s->pendingFirebaseToken.empty())
                SetFirebaseToken(std::exchange(s->pendingFirebaseToken, {}));
        },
        [](const std::string&) { AnalyticsBridge::NewDesignEvent("Register:Error"); }, false, false, true,
        -1);
}

engine::Routine OrgNetworkManager::IELogin(bool logToast) {
    return IECallApi(
        ApiRequest("Login"),
        [](const json& answer) {
            // An unknown account is a normal return, not a failure: isLogin keeps its value and
            // onFailed is not called.
            if (ApiAnswer::Status(answer) == "notfound") {
                Toast(accountNotFoundToast);
                AnalyticsBridge::NewDesignEvent("Login:NotFound");
                return;
            }
            LoginState* s = State();
            if (!s) throw std::runtime_error("no login state");
            s->accountId = ApiAnswer::Int64(answer, "accountId");
            s->_serverTimeLogin = ApiAnswer::Time(answer, "now");
            s->m = ApiAnswer::Int(answer, "m") != 0;
            // Set last. If one of the reads above throws, the flag is left as it was, even though
            // earlier fields may already hold new values.
            s->isLogin = true;
            AnalyticsBridge::NewDesignEvent("Login:Success");
        },
        [](const std::string&) { AnalyticsBridge::NewDesignEvent("Login:Faild"); }, true, false, logToast,
        -1);
}

void OrgNetworkManager::SetFirebaseToken(std::string token) {
    if (!instance || token.empty()) return;
    if (loginToken() == "NONE") {
        // One slot only: a newer push token replaces a waiting one. The registration handler sends
        // it.
        if (LoginState* s = State()) s->pendingFirebaseToken = std::move(token);
        return;
    }
    ApiRequest request("SetFirebaseToken");
    request.Add("firebaseToken", std::move(token));
    // Both checks are off because the account was just confirmed. The toast is off too, so a
    // failure of this background call appears in the log alone.
    instance->StartRoutine(IECallApi(std::move(request), {}, {}, false, false, false, -1));
}

// Unlike an API call, this needs no account or login, and the answer body goes to onUpload as
// plain text without being parsed.
engine::Routine OrgNetworkManager::IEUploader(std::vector<uint8_t> bytes, OnText onUpload, OnFailed error) {
    OrgNetworkManager* self = instance;
    platform::HttpClient* http = Http();
    if (!self || !self->Configured() || !http) {
        if (error) error(self ? "no online service configured" : noClient);
        co_return;
    }
    platform::HttpRequest post;
    post.method = platform::HttpRequest::Method::Post;
    post.url = self->apiAddress + "uploader.php";
    // The string serves as a byte container: built from iterators, it keeps zero bytes.
    post.file = platform::HttpFilePart{"file", "file.dat", "application/octet-stream",
                                       std::string(bytes.begin(), bytes.end())};
    // The whole upload may take a while on a slow line; a stalled one may not.
    post.connectSeconds = self->apiTimeout;
    post.totalSeconds = 0;
    post.stallSeconds = self->apiTimeout;
    // 64 KiB, that is 65536 bytes, for the reply alone; the size of the upload is not limited
    // here.
    post.maxAnswerBytes = 64u << 10;
    engine::Pending<platform::HttpResult> answered = http->Send(std::move(post));
    platform::HttpResult result = std::move(co_await answered);
    // The HTTP client's own verdict decides, and exactly one of the two callbacks can run.
    if (result.Failed()) {
        Warn("upload: " + result.error);
        if (error) error(result.error);
    } else if (onUpload) {
        onUpload(result.body);
    }
}

void OrgNetworkManager::Uploader(std::vector<uint8_t> bytes, OnText onUpload, OnFailed error) {
    if (!instance) {
        if (error) error(noClient);
        return;
    }
    instance->StartRoutine(IEUploader(std::move(bytes), std::move(onUpload), std::move(error)));
}

engine::Routine OrgNetworkManager::IEDownloader(std::string fileId, OnBytes onDownload, OnFailed error) {
    OrgNetworkManager* self = instance;
    if (!self) {
        if (error) error(noClient);
        co_return;
    }
    if (platform::Log* log = Log()) log->Debug("DownloadFromServer");
    AnalyticsBridge::NewDesignEvent("FileDownload:Starting");
    platform::HttpClient* http = Http();
    platform::HttpResult result;
    if (self->Configured() && http) {
        platform::HttpRequest get;
        // The name comes from the service: escaped, it stays one name under "files/" whatever it holds.
        get.url = self->apiAddress + "files/" + platform::CurlHttpClient::EscapePathSegment(fileId);
        get.connectSeconds = self->downloadTimeout;
        // Here the limit spans the whole transfer, unlike the upload, which is ended by a stall.
        get.totalSeconds = self->downloadTimeout;
        get.maxAnswerBytes = maxSongFile;
        engine::Pending<platform::HttpResult> answered = http->Send(std::move(get));
        result = std::move(co_await answered);
    } else {
        result.error = "no online service configured";
    }
    if (result.kind == platform::HttpResult::Kind::ConnectionError) {
        AnalyticsBridge::NewDesignEvent("FileDownload:Error");
        Warn("download: " + result.error);
        if (error) error(result.error);
        co_return;
    }
    AnalyticsBridge::NewDesignEvent("FileDownload:Success");
    // The body arrives as a string and is copied into a byte vector; an empty body gives an empty
    // vector, not an error.
    if (onDownload) onDownload(std::vector<uint8_t>(result.body.begin(), result.body.end()));
}

void OrgNetworkManager::Downloader(std::string fileId, OnBytes onDownload, OnFailed error) {
    if (!instance) {
        if (error) error(noClient);
        return;
    }
    instance->StartRoutine(IEDownloader(std::move(fileId), std::move(onDownload), std::move(error)));
}

engine::Routine OrgNetworkManager::IFileDownloader(std::string fileName, std::shared_ptr<DownloadFile> data) {
    // The handlers below write through `data`, so a null one gets a stand-by record. They share
    // ownership, which keeps it alive even if the caller drops its own pointer.
    if (!data) data = std::make_shared<DownloadFile>();
    engine::Routine download = IEDownloader(
        std::move(fileName), [data](const std::vector<uint8_t>& bytes) { data->bytes = bytes; },
        [data](const std::string&) { data->bytes.reset(); });
    const Seams* seams = instance ? &instance->Services().FindOrDefault<Seams>() : nullptr;
    // When the hook is set, it takes over the download and returns the routine to await in its
    // place. Either way the caller resumes after the awaited routine ends and then looks at
    // `bytes`, which a failure has cleared even if it held an earlier file.
    if (seams && seams->loading) download = seams->loading(std::move(download), true);
    co_await std::move(download);
}

void OrgNetworkManager::PublishSong(std::string filename, std::string title, std::string category,
                                    std::string meta, float length, OnSucess onSucess, OnFailed onFailed) {
    if (!instance) return;
    ApiRequest request("PublishSong");
    request.Add("filename", std::move(filename))
        .Add("title", std::move(title))
        .Add("category", std::move(category))
        .Add("meta", std::move(meta))
        .Add("length", GameManager::formatCultureInfo.FormatFloat(length));
    // The caller's handlers are wrapped so that the analytics event goes out first. "PublishSong"
    // is a status-only method, so a refusal lands in the failure handler. Should the caller's
    // onSucess throw, both events are sent, since IECallApi then calls the failure handler as
    // well.
    CallApi(
        std::move(request),
        [onSucess = std::move(onSucess)](const json& answer) {
            AnalyticsBridge::NewDesignEvent("PublishSong:Success");
            if (onSucess) onSucess(answer);
        },
        [onFailed = std::move(onFailed)](const std::string& error) {
            AnalyticsBridge::NewDesignEvent("PublishSong:Faild");
            if (onFailed) onFailed(error);
        });
}

} // namespace navaz
