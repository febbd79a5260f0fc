#pragma once
// The one road to the online service: the API call routine with its answer cache, registration
// and login with the service's clock, uploads, downloads and publishing. A component on a node
// that lives as long as the app; callers whose own node may close at once run their calls on it
// (CallApi, Uploader, Downloader), the others co_await the routines inside their own, which then
// end with them, without a callback.
//
// Callbacks run on the main thread inside the routine, after the answer has arrived. The
// transfers themselves run in the platform's HTTP client; a frame never waits for one.
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Component.h"
#include "engine/Routine.h"
#include "online/ApiRequest.h"
#include "online/DownloadFile.h"
#include "online/LoginState.h"
#include "persistence/DateTime.h"

namespace navaz {

class OrgNetworkManager : public engine::Component {
  public:
    static inline OrgNetworkManager* instance = nullptr;

    using OnSucess = std::function<void(const nlohmann::json& answer)>;
    using OnFailed = std::function<void(const std::string& error)>;
    using OnBytes = std::function<void(const std::vector<uint8_t>& bytes)>;
    using OnText = std::function<void(const std::string& text)>;

    // Scene-configured. Without an address or a key the app is offline: no start-up login, and
    // every call fails as a connection failure would.
    std::string apiAddress; // ends with '/'
    std::string apiKey;
    bool devMode = false; // "api-dev.php" instead of "api.php"
    // Seconds. An API call gets this long to connect and answer; an upload fails after this long
    // without progress; a download gets 10 s in all.
    double apiTimeout = 30;
    double downloadTimeout = 10;
    // The start-up login (before the first frame); a tool or a bench that drives the account
    // itself turns it off.
    bool loginOnStart = true;

    // Calls into the screens, in the scene's registry; without them no toast is shown and
    // downloads run without the loading overlay.
    struct Seams {
        std::function<void(const std::string& text, float duration)> toast;
        // The loading overlay around `process` (LoadingSystem::IELoading).
        std::function<engine::Routine(engine::Routine process, bool fakeLoading)> loading;
    };

    static constexpr const char* noInternetToast = "اینترنت در دسترس نیست.";
    static constexpr const char* problemToast = "مشکلی پیش آمد.";
    static constexpr const char* accountNotFoundToast = "اکانت شما موجود نیست";
    static constexpr const char* registerFailed = "Register faild";
    static constexpr const char* noClient = "Login error";

    void OnCreate() override;
    void Start() override;
    void OnDestroy() override;
    void Update() override;

    // The call routine on the manager's node, with registration, login and toasts on and no cache.
    static void CallApi(ApiRequest _params, OnSucess onSucess = {}, OnFailed onFailed = {});
    // The call routine. `useCacheTime` in seconds; -1 never reads the cache. Either callback may
    // be empty.
    static engine::Routine IECallApi(ApiRequest _params, OnSucess onSucess, OnFailed onFailed,
                                     bool registerCheck, bool loginCheck, bool logToast, float useCacheTime);
    // The same for a general JSON object (numbers and booleans travel as their text); an object
    // that is no JSON object fails at once.
    static engine::Routine IECallApi(nlohmann::ordered_json _params, OnSucess onSucess, OnFailed onFailed,
                                     bool registerCheck, bool loginCheck, bool logToast, float useCacheTime);
    // "RemoteParams"; the answer and any failure are ignored.
    void GetRemoteParams();

    // The stored login token, "NONE" before the device has an account.
    static std::string loginToken();
    // The service's clock while logged in: the time of the last login advanced by the app's
    // running time.
    static DateTime serverOnlineTimeNow();
    static bool isLogin();
    static int64_t accountId();
    static bool m();

    // The registration routine; `avatar` is Avatar JSON.
    static engine::Routine IERegister(std::string nickname, std::string avatar, std::string deviceUniqueID);
    // The login routine (registers first on a device without a token).
    static engine::Routine IELogin(bool logToast);
    // Sends the push-messaging token, once the device has an account (the service refuses it
    // before); the answer and any failure are ignored.
    static void SetFirebaseToken(std::string token);

    // Uploads a song's bytes; `onUpload` receives the service's name for the file.
    static engine::Routine IEUploader(std::vector<uint8_t> bytes, OnText onUpload, OnFailed error);
    static void Uploader(std::vector<uint8_t> bytes, OnText onUpload, OnFailed error);
    // Downloads "files/" + `fileId`. An answer with an error status is delivered as bytes too:
    // the caller finds out when the song does not parse.
    static engine::Routine IEDownloader(std::string fileId, OnBytes onDownload, OnFailed error);
    static void Downloader(std::string fileId, OnBytes onDownload, OnFailed error);
    // Downloads under the loading overlay; `data->bytes` is empty afterwards when it failed.
    static engine::Routine IFileDownloader(std::string fileName, std::shared_ptr<DownloadFile> data);
    static void PublishSong(std::string filename, std::string title, std::string category, std::string meta,
                            float length, OnSucess onSucess, OnFailed onFailed);

    // The API script's address for the current `devMode`.
    std::string ApiUrl() const;

  private:
    bool Configured() const;
    void KeepSecret(const std::string& token);
    static void Toast(const std::string& text);
    std::string secretToken;
};

} // namespace navaz
