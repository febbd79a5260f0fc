#pragma once

#include <libpq-fe.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Storage.h"
#include "StoreTables.h"

namespace service {

// The shared back end: a PostgreSQL database, for a service that more than one machine serves
// or that outgrows one file. Tables live in their own schema, so the players' data and the
// development API's data can share one database. Connections come from a pool.
class PostgresStorage : public Storage {
  public:
    // `conninfo` is a libpq connection string; `schema` a plain name (letters, digits, _).
    static std::unique_ptr<PostgresStorage> Open(const std::string& conninfo, const std::string& schema,
                                                 int connections, std::string& error);
    ~PostgresStorage() override;

    Result<std::optional<int64_t>> CreateAccount(const NewAccount& account, const Quota& quota) override;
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
    Result<GameResult> FinishGame(int64_t accountId, int64_t clipId, int64_t stars, double scoreWeight,
                                  int64_t startedNotBefore, int64_t startedNotAfter, int64_t now) override;

    Result<int64_t> PurgeLimitEvents(int64_t before) override;
    Result<int64_t> ChangeMark() override;

    // Copies a whole store into this one, which must be empty, in one transaction; `source` hands
    // each table's rows to the sink it is given (admin migrate).
    Status Import(const std::function<Status(const TableSpec&, const RowSink&)>& source);

    // One pooled connection and the statements prepared on it, by the address of their text.
    struct Connection {
        PGconn* db = nullptr;
        std::map<const char*, std::string> prepared;
    };

  private:
    // A connection on loan from the pool; a broken one is reset before it goes back.
    class Lease {
      public:
        Lease(PostgresStorage& owner, Connection* connection) : owner(owner), connection(connection) {}
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease();
        Connection& operator*() const { return *connection; }

      private:
        PostgresStorage& owner;
        Connection* connection;
    };

    PostgresStorage() = default;
    static bool Upgrade(PGconn* db, const std::string& schema, std::string& error);
    Lease Borrow();

    std::mutex poolLock;
    std::condition_variable poolFree;
    std::vector<Connection*> idle;
    std::vector<std::unique_ptr<Connection>> all;
};

} // namespace service
