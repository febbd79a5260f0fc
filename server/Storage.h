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
    double clipLength = 0;
};

struct NewSong {
    int64_t accountId = 0;
    std::string filename; // the upload token
    std::string title;
    std::string titleKey;
    std::string category;
    std::string meta;
    double length = 0;
    int64_t noteCount = 0;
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
    double rateSum = 0;
    int64_t rates = 0;
    bool editorChoice = false;
    int64_t noteCount = 0;
    bool removed = false;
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

struct RatingRule {
    // Bayesian average: (sum of ratings + priorMean * priorWeight) / (count + priorWeight).
    double priorMean = 0;
    double priorWeight = 10;
};

struct ChallengeRule {
    int64_t minNotes = 10;
    int64_t minRates = 3;    // first choice: songs rated by at least this many players
    double minAverage = 0.3; // ... with at least this average
};

struct ActivityRule {
    double perSong = 10;      // per song published in the window
    double perRatingBase = 1; // per rating received in the window, plus the rating itself (-1..1)
    double perStar = 1;       // per challenge star won in the window
};

enum class FinishOutcome { Finished, NoOpenGame };

struct GameResult {
    FinishOutcome outcome = FinishOutcome::NoOpenGame;
    int64_t score = 0; // the account's new total when finished
};

// Everything the method handlers need from a database. Each operation is one transaction,
// so an answer is only sent after its change is durable. Safe to call from many threads.
class Storage {
  public:
    virtual ~Storage() = default;

    virtual Result<int64_t> CreateAccount(const NewAccount& account) = 0;
    virtual Result<std::optional<Account>> FindAccountByTokenHash(const std::string& tokenHash) = 0;
    virtual Result<std::optional<Account>> GetAccount(int64_t accountId) = 0;
    virtual Status SetNickname(int64_t accountId, const std::string& nickname,
                               const std::string& nicknameKey) = 0;
    virtual Status SetAvatar(int64_t accountId, const std::string& avatar) = 0;
    virtual Status SetPushToken(int64_t accountId, const std::string& token) = 0;
    virtual Result<bool> SetEditor(int64_t accountId, bool editor) = 0;

    // Uploaded files. A claimed upload is published and served under files/ until withdrawn.
    virtual Status StoreUpload(const std::string& token, const std::string& bytes, const UploadFacts& facts,
                               int64_t now) = 0;
    virtual Result<int64_t> PurgeUploadsBefore(int64_t cutoff) = 0;
    virtual Result<std::optional<UploadFacts>> ClaimUpload(const std::string& token, int64_t notBefore) = 0;
    virtual Status ReleaseUpload(const std::string& token) = 0;
    virtual Status WithdrawFile(const std::string& token) = 0;
    virtual Result<std::optional<std::string>> ReadFile(const std::string& token) = 0;
    virtual Result<int64_t> PendingUploadBytes(int64_t notBefore) = 0;

    virtual Result<int64_t> InsertSong(const NewSong& song) = 0;
    virtual Result<std::optional<Clip>> GetSong(int64_t clipId) = 0;
    virtual Result<std::vector<Clip>> ListSongs(const ListQuery& query, const RatingRule& rating) = 0;
    virtual Status RemoveSong(int64_t clipId, int64_t now) = 0;
    virtual Status SetEditorChoice(int64_t clipId, int64_t now) = 0;
    virtual Status SetTitle(int64_t clipId, const std::string& title, const std::string& titleKey) = 0;
    virtual Status SetRate(int64_t accountId, int64_t clipId, double rate, int64_t now) = 0;

    virtual Result<std::vector<Author>> BestAuthors(int64_t since, const ActivityRule& rule, int64_t limit,
                                                    int64_t offset) = 0;

    // A random playable song for the challenge, never one of the caller's own.
    virtual Result<std::optional<Clip>> PickChallengeSong(int64_t callerId, const ChallengeRule& rule,
                                                          uint64_t randomValue) = 0;
    // Starting a game closes the caller's earlier open games.
    virtual Status StartGame(int64_t accountId, int64_t clipId, int64_t now) = 0;
    virtual Result<GameResult> FinishGame(int64_t accountId, int64_t clipId, int64_t stars,
                                          double scoreWeight, int64_t startedNotBefore, int64_t now) = 0;
};

} // namespace service
