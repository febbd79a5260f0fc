#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/Result.h"

namespace service {

// A database operation either gives its value or says why it failed (disk full, corrupt file,
// lost connection); the handlers turn a failure into an error answer with nothing changed.
using base::Result;
using Status = Result<void>;
inline Status Done() {
    return {};
}
struct Failure : base::Error {
    explicit Failure(std::string message) : base::Error{base::ErrorKind::Io, std::move(message)} {}
};

// Records the storage hands to the method handlers. Times are Unix seconds (UTC).
struct Account {
    int64_t id = 0;
    std::string nickname;
    std::string avatar; // Avatar JSON text, as it is sent back in answers
    bool editor = false;
    int64_t score = 0; // challenge stars collected
    int64_t createdAt = 0;
};

struct NewAccount {
    std::string tokenHash; // SHA-256 of the login token; the token itself is never stored
    std::string nickname;
    std::string nicknameKey; // search form of the nickname
    std::string avatar;
    std::string deviceId;
    int64_t now = 0;
};

struct UploadFacts {
    int64_t noteCount = 0;
    double clipLength = 0; // seconds a run of the song lasts
};

struct NewUpload {
    std::string token;
    std::string bytes;
    UploadFacts facts;
    std::string client; // the uploading client's address, for its quota
    int64_t now = 0;
};

struct NewSong {
    int64_t accountId = 0;
    std::string filename; // the upload token
    std::string title;
    std::string titleKey;
    std::string category;
    std::string meta;
    double length = 0;     // as the app sent it
    int64_t noteCount = 0; // from the upload
    double playLength = 0; // from the upload: how long a run of the song lasts
    int64_t now = 0;
};

// One song as a list shows it, author fields joined in.
struct Clip {
    int64_t clipId = 0;
    int64_t accountId = 0;
    std::string title;
    std::string nickname;
    std::string avatar;
    std::string filename;
    double length = 0;
    double rateSum = 0; // every rating, for the plain mean the clip shows
    int64_t rates = 0;
    bool editorChoice = false;
    int64_t noteCount = 0;
    bool removed = false;
    double playLength = 0;
};

struct Author {
    int64_t accountId = 0;
    std::string nickname;
    std::string avatar;
    double score = 0;
};

enum class ListKind { New, BestSince, EditorChoice, Search, ByAuthor };

struct ListQuery {
    ListKind kind = ListKind::New;
    int64_t since = 0;     // BestSince: published at or after
    std::string searchKey; // Search: already in search form, non-empty
    int64_t authorId = 0;  // ByAuthor
    int64_t limit = 200;
    int64_t offset = 0;
};

struct ChallengeRule {
    int64_t minNotes = 10;
    int64_t minRates = 3;    // first choice: songs rated by at least this many counted players
    double minAverage = 0.3; // ... with at least this average
};

struct ActivityRule {
    double perSong = 10;      // per song published in the window
    double perRatingBase = 1; // per counted rating received in the window, plus the rating itself (-1..1)
    double perStar = 1;       // per challenge star won in the window
};

// How much of something one client or account may do in a sliding window. The storage checks
// and records it inside the transaction of the action it guards, so a refused action changes
// nothing and two instances on one database share the count.
struct Quota {
    std::string kind;    // what is counted ("register", "upload", …)
    std::string subject; // whose: a client address or an account id
    int64_t limit = 0;   // the most `amount` within the window; 0: no limit, nothing recorded
    int64_t window = 0;  // seconds
    int64_t amount = 1;  // this action's share; 0 for the guarded stores' own sizes (see each method)
    bool Limited() const { return limit > 0; }
};

enum class UploadOutcome { Stored, OverQuota, ClientFull, ServiceFull };

struct UploadLimits {
    Quota perClient;              // uploads per client
    int64_t waitingPerClient = 0; // unpublished bytes of one client; 0: no limit
    int64_t waitingTotal = 0;     // unpublished bytes of all clients; 0: no limit
};

enum class PublishOutcome { Published, NoUpload, AlreadyPublished, OverQuota };

struct PublishResult {
    PublishOutcome outcome = PublishOutcome::NoUpload;
    int64_t clipId = 0;
};

struct Claim {
    PublishOutcome outcome = PublishOutcome::NoUpload; // Published: claimed for this caller
    UploadFacts facts;
    int64_t size = 0;
};

enum class FinishOutcome { Finished, NoOpenGame, TooEarly };

struct GameResult {
    FinishOutcome outcome = FinishOutcome::NoOpenGame;
    int64_t score = 0; // the account's new total when finished
};

// Everything the method handlers need from a database. Each operation is one transaction,
// so an answer is only sent after its change is durable. Safe to call from many threads.
class Storage {
  public:
    virtual ~Storage() = default;

    // Nothing when the quota refuses.
    virtual Result<std::optional<int64_t>> CreateAccount(const NewAccount& account, const Quota& quota) = 0;
    virtual Result<std::optional<Account>> FindAccountByTokenHash(const std::string& tokenHash) = 0;
    virtual Result<std::optional<Account>> GetAccount(int64_t accountId) = 0;
    virtual Status SetNickname(int64_t accountId, const std::string& nickname,
                               const std::string& nicknameKey) = 0;
    virtual Status SetAvatar(int64_t accountId, const std::string& avatar) = 0;
    virtual Status SetPushToken(int64_t accountId, const std::string& token) = 0;
    virtual Result<bool> SetEditor(int64_t accountId, bool editor) = 0;

    // Uploaded files: pending (0), published and served under files/ (1), withdrawn (2), or claimed
    // by a publish into another store that has not confirmed yet (3).
    virtual Result<UploadOutcome> StoreUpload(const NewUpload& upload, const UploadLimits& limits) = 0;
    virtual Result<int64_t> PurgeUploadsBefore(int64_t cutoff) = 0;
    // Turns a pending upload of this store into a song of this store, in one transaction; the
    // quota's amount is the upload's size.
    virtual Result<PublishResult> PublishSong(const NewSong& song, int64_t uploadedNotBefore,
                                              const Quota& bytesPerDay) = 0;
    // A publish into another store (the development API's songs of the players' uploads): claim
    // here, InsertSong there, then confirm or release here. A claim never confirmed is settled
    // by the sweep (StaleClaims).
    virtual Result<Claim> ClaimUpload(const std::string& token, int64_t uploadedNotBefore, int64_t now) = 0;
    virtual Status ConfirmUpload(const std::string& token) = 0;
    virtual Status ReleaseUpload(const std::string& token) = 0;
    virtual Result<std::vector<std::string>> StaleClaims(int64_t claimedBefore) = 0;
    virtual Status DropClaim(const std::string& token) = 0;
    virtual Status WithdrawFile(const std::string& token) = 0;
    virtual Result<std::optional<std::string>> ReadFile(const std::string& token) = 0;

    // Nothing when the quota (its amount: the song's size in bytes) refuses.
    virtual Result<std::optional<int64_t>> InsertSong(const NewSong& song, const Quota& bytesPerDay) = 0;
    virtual Result<bool> HasSongFile(const std::string& token) = 0;
    virtual Result<std::optional<Clip>> GetSong(int64_t clipId) = 0;
    virtual Result<std::vector<Clip>> ListSongs(const ListQuery& query) = 0;
    virtual Status RemoveSong(int64_t clipId, int64_t now) = 0;
    virtual Status SetEditorChoice(int64_t clipId, int64_t now) = 0;
    virtual Status SetTitle(int64_t clipId, const std::string& title, const std::string& titleKey) = 0;
    // `counted`: the rating counts toward the rankings. False when the quota refuses.
    virtual Result<bool> SetRate(int64_t accountId, int64_t clipId, double rate, bool counted, int64_t now,
                                 const Quota& quota) = 0;
    // Makes the ratings of accounts created at or before `createdBefore` count; how many.
    virtual Result<int64_t> PromoteRatings(int64_t createdBefore) = 0;

    virtual Result<std::vector<Author>> BestAuthors(int64_t since, const ActivityRule& rule, int64_t limit,
                                                    int64_t offset) = 0;

    // A random playable song for the challenge, never one of the caller's own.
    virtual Result<std::optional<Clip>> PickChallengeSong(int64_t callerId, const ChallengeRule& rule,
                                                          uint64_t randomValue) = 0;
    // Starting a game closes the caller's earlier open games. False when the quota refuses.
    virtual Result<bool> StartGame(int64_t accountId, int64_t clipId, int64_t now, const Quota& quota) = 0;
    // Finishes the newest open game of that song started in [startedNotBefore, startedNotAfter];
    // TooEarly (and the game stays open) when it started later.
    virtual Result<GameResult> FinishGame(int64_t accountId, int64_t clipId, int64_t stars,
                                          double scoreWeight, int64_t startedNotBefore,
                                          int64_t startedNotAfter, int64_t now) = 0;

    virtual Result<int64_t> PurgeLimitEvents(int64_t before) = 0;

    // A number that changes after every committed change a list can show, in this process or
    // (PostgreSQL) in any instance on the database: answers made at one mark stay right until
    // it moves.
    virtual Result<int64_t> ChangeMark() = 0;
    // The same mark when this process knows it without asking the database (it alone writes the
    // store); nothing otherwise.
    virtual std::optional<int64_t> LocalChangeMark() { return std::nullopt; }
};

} // namespace service
