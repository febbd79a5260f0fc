/*
 * Keeps the service's records, from accounts and uploads to songs, ratings and games, in one
 * SQLite file behind the Storage interface. Open is the way in, since the constructor is private,
 * and it hands back a sole owner or nothing. Changes meet at the single writer connection, while
 * lookups borrow a reader for the length of a scope. Some operations form chains across calls: a
 * claim is followed by a confirm or a release, and a game is started before it is finished.
 */
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ServiceRules.h"
#include "SqliteConnection.h"
#include "Storage.h"
#include "StoreTables.h"

namespace service {

// The embedded back end: one SQLite file in WAL mode. Writes go through one connection under a
// lock (SQLite allows one writer); reads take a connection from a pool and run side by side.
class SqliteStorage : public Storage {
  public:
    // Opens or creates the database file and its tables; on failure `error` says why.
    static std::unique_ptr<SqliteStorage> Open(const std::string& path, int readers, std::string& error);

    Result<std::optional<int64_t>> CreateAccount(const NewAccount& account, const Quota& quota) override;
    // Two layers to test: a failed Result means the database could not answer, a good Result
    // around an empty optional means no account matches.
    Result<std::optional<Account>> FindAccountByTokenHash(const std::string& tokenHash) override;
    Result<std::optional<Account>> GetAccount(int64_t accountId) override;
    Status SetNickname(int64_t accountId, const std::string& nickname,
                       const std::string& nicknameKey) override;
    Status SetAvatar(int64_t accountId, const std::string& avatar) override;
    Status SetPushToken(int64_t accountId, const std::string& token) override;
    Result<bool> SetEditor(int64_t accountId, bool editor) override;

    Result<UploadOutcome> StoreUpload(const NewUpload& upload, const UploadLimits& limits) override;
    Result<int64_t> PurgeUploadsBefore(int64_t cutoff) override;
    Result<PublishResult> PublishSong(const NewSong& song, int64_t uploadedNotBefore,
                                      const Quota& bytesPerDay) override;
    // Only the outcome Published lets the caller go on to InsertSong in the other store. The two
    // are separate transactions, so a crash between them leaves a claim for StaleClaims to list.
    Result<Claim> ClaimUpload(const std::string& token, int64_t uploadedNotBefore, int64_t now) override;
    Status ConfirmUpload(const std::string& token) override;
    Status ReleaseUpload(const std::string& token) override;
    Result<std::vector<std::string>> StaleClaims(int64_t claimedBefore) override;
    Status DropClaim(const std::string& token) override;
    Status WithdrawFile(const std::string& token) override;
    Result<std::optional<std::string>> ReadFile(const std::string& token) override;

    Result<std::optional<int64_t>> InsertSong(const NewSong& song, const Quota& bytesPerDay) override;
    Result<bool> HasSongFile(const std::string& token) override;
    Result<std::optional<Clip>> GetSong(int64_t clipId) override;
    Result<std::vector<Clip>> ListSongs(const ListQuery& query) override;
    Status RemoveSong(int64_t clipId, int64_t now) override;
    Status SetEditorChoice(int64_t clipId, int64_t now) override;
    Status SetTitle(int64_t clipId, const std::string& title, const std::string& titleKey) override;
    Result<bool> SetRate(int64_t accountId, int64_t clipId, double rate, bool counted, int64_t now,
                         const Quota& quota) override;
    Result<int64_t> PromoteRatings(int64_t createdBefore) override;

    Result<std::vector<Author>> BestAuthors(int64_t since, const ActivityRule& rule, int64_t limit,
                                            int64_t offset) override;

    Result<std::optional<Clip>> PickChallengeSong(int64_t callerId, const ChallengeRule& rule,
                                                  uint64_t randomValue) override;
    Result<bool> StartGame(int64_t accountId, int64_t clipId, int64_t now, const Quota& quota) override;
    // With bounds 400 and 970, a game started at 980 gives TooEarly and can still be finished by a
    // later call, while one started at 390 is too old.
    Result<GameResult> FinishGame(int64_t accountId, int64_t clipId, int64_t stars, double scoreWeight,
                                  int64_t startedNotBefore, int64_t startedNotAfter, int64_t now) override;

    Result<int64_t> PurgeLimitEvents(int64_t before) override;
    Result<int64_t> ChangeMark() override;
    std::optional<int64_t> LocalChangeMark() override;

    // Every row of one table, for admin migrate (the service must not be writing meanwhile).
    Status ExportTable(const TableSpec& table, const RowSink& sink);

  private:
    // A reader connection on loan from the pool, returned when it goes out of scope.
    class Lease {
      public:
        Lease(SqliteStorage& owner, std::unique_ptr<SqliteConnection> connection);
        // A connection can be on loan only once, so copying is off. This also suppresses moves, so
        // Borrow has to return a fresh temporary, which C++17 builds in place.
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease();
        SqliteConnection& operator*() { return *connection; }
        SqliteConnection* operator->() { return connection.get(); }

      private:
        // A plain reference: a lease must end before its storage is destroyed.
        SqliteStorage& owner;
        std::unique_ptr<SqliteConnection> connection;
    };

    SqliteStorage() = default;
    bool Upgrade(std::string& error);
    Lease Borrow();
    Failure Fail(SqliteConnection& connection, const char* what);
    // Under writeLock, inside a transaction.
    std::optional<int64_t> InsertSongRow(const NewSong& song);
    void Changed();

    std::string path;
    // Held for a whole transaction, because statements of two threads on the one connection would
    // otherwise land in the same transaction.
    std::mutex writeLock;
    std::unique_ptr<SqliteConnection> writer;
    std::mutex poolLock;
    std::condition_variable poolFree;
    std::vector<std::unique_ptr<SqliteConnection>> readers;
    // Atomic, so a thread can read it without taking writeLock.
    std::atomic<int64_t> changes{1};
};

} // namespace service
