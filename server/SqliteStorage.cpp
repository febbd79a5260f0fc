/*
 * Keeps accounts, uploads, songs, ratings, games and quota records in one SQLite file. Changes go
 * through a single writer connection under writeLock, and those of several steps run in a
 * Transaction that rolls back unless it was committed. Queries borrow a read-only connection from
 * a pool and give it back when the Lease ends, so they run beside each other and beside the
 * writer. Changes that show in lists or rankings also raise a counter, by which callers can tell
 * that earlier results are out of date.
 */
#include "SqliteStorage.h"

#include <cstdio>

namespace service {

namespace {

// The first schema, as stores made by earlier versions hold it; Upgrade brings it up to date.
const char* const schemaV1 = R"SQL(
CREATE TABLE IF NOT EXISTS accounts(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  token_hash TEXT NOT NULL UNIQUE,
  nickname TEXT NOT NULL,
  nickname_key TEXT NOT NULL,
  avatar TEXT NOT NULL,
  device_id TEXT NOT NULL,
  push_token TEXT,
  editor INTEGER NOT NULL DEFAULT 0,
  score INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS uploads(
  token TEXT PRIMARY KEY,
  bytes BLOB NOT NULL,
  size INTEGER NOT NULL,
  note_count INTEGER NOT NULL,
  clip_length REAL NOT NULL,
  created_at INTEGER NOT NULL,
  state INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS uploads_pending ON uploads(state, created_at);
CREATE TABLE IF NOT EXISTS songs(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  filename TEXT NOT NULL UNIQUE,
  title TEXT NOT NULL,
  title_key TEXT NOT NULL,
  category TEXT NOT NULL,
  meta TEXT NOT NULL,
  length REAL NOT NULL,
  note_count INTEGER NOT NULL,
  published_at INTEGER NOT NULL,
  rate_sum REAL NOT NULL DEFAULT 0,
  rate_count INTEGER NOT NULL DEFAULT 0,
  editor_choice INTEGER NOT NULL DEFAULT 0,
  choice_at INTEGER,
  removed INTEGER NOT NULL DEFAULT 0,
  removed_at INTEGER);
CREATE INDEX IF NOT EXISTS songs_live ON songs(removed, id);
CREATE INDEX IF NOT EXISTS songs_published ON songs(published_at);
CREATE INDEX IF NOT EXISTS songs_author ON songs(account_id, id);
CREATE INDEX IF NOT EXISTS songs_choice ON songs(editor_choice, choice_at);
CREATE TABLE IF NOT EXISTS rates(
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  clip_id INTEGER NOT NULL REFERENCES songs(id),
  rate REAL NOT NULL,
  rated_at INTEGER NOT NULL,
  PRIMARY KEY(account_id, clip_id)) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS rates_time ON rates(rated_at);
CREATE TABLE IF NOT EXISTS games(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  clip_id INTEGER NOT NULL,
  started_at INTEGER NOT NULL,
  state INTEGER NOT NULL DEFAULT 0,
  stars INTEGER,
  score_weight REAL,
  finished_at INTEGER);
CREATE INDEX IF NOT EXISTS games_open ON games(account_id, state);
CREATE INDEX IF NOT EXISTS games_finished ON games(state, finished_at);
)SQL";

// Version 2: quotas, the client of an upload, claims across stores, the length a run of a song
// lasts, and ranking totals of counted ratings only. Existing ratings start uncounted and are
// promoted by the first sweep; claimed uploads without a song here become claims for the sweep to
// settle against the development store.
const char* const upgradeToV2 = R"SQL(
ALTER TABLE uploads ADD COLUMN client TEXT NOT NULL DEFAULT '';
ALTER TABLE uploads ADD COLUMN claimed_at INTEGER;
ALTER TABLE songs ADD COLUMN play_length REAL NOT NULL DEFAULT 0;
ALTER TABLE songs ADD COLUMN rank_sum REAL NOT NULL DEFAULT 0;
ALTER TABLE songs ADD COLUMN rank_count INTEGER NOT NULL DEFAULT 0;
ALTER TABLE rates ADD COLUMN counted INTEGER NOT NULL DEFAULT 0;
CREATE TABLE limit_events(
  kind TEXT NOT NULL,
  subject TEXT NOT NULL,
  at INTEGER NOT NULL,
  amount INTEGER NOT NULL);
CREATE INDEX limit_events_subject ON limit_events(kind, subject, at);
CREATE INDEX limit_events_time ON limit_events(at);
CREATE INDEX uploads_client ON uploads(client, state, created_at);
CREATE INDEX songs_rank ON songs(rank_sum / (rank_count + 10.0) DESC, rank_count DESC, id DESC)
  WHERE removed = 0;
CREATE INDEX rates_uncounted ON rates(account_id) WHERE counted = 0;
UPDATE songs SET play_length = COALESCE((SELECT clip_length FROM uploads WHERE token = songs.filename), length);
UPDATE uploads SET state = 3, claimed_at = 0
  WHERE state = 1 AND NOT EXISTS (SELECT 1 FROM songs WHERE filename = uploads.token);
PRAGMA user_version = 2;
)SQL";

// Must equal the user_version that the last upgrade script sets, or Upgrade would run the scripts
// again on the next start.
constexpr int64_t schemaVersion = 2;

// Upload states, written as numbers in the statements: 0 pending, 1 published, 2 withdrawn,
// 3 claimed. Game states: 0 open, 1 finished, 2 abandoned.

// BEGIN IMMEDIATE takes the write lock at once, so a transaction never fails half-way on a busy file.
class Transaction {
  public:
    // Check Began before the first statement: without an open transaction each statement would
    // commit on its own.
    explicit Transaction(SqliteConnection& connection) : db(connection) {
        began = db.Execute("BEGIN IMMEDIATE");
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    // Any early return undoes the work. In "return Fail(...)" the message is built before this
    // destructor runs, so it still describes the statement that failed and not the ROLLBACK.
    // Declare the Transaction after the lock_guard, so that the rollback happens while the writer
    // is still locked.
    ~Transaction() {
        if (began && !committed) db.Execute("ROLLBACK");
    }
    bool Began() const { return began; }
    bool Commit() {
        // A failed COMMIT, for example on a full disk, leaves committed false, and the destructor
        // then rolls back.
        committed = db.Execute("COMMIT");
        return committed;
    }

  private:
    SqliteConnection& db;
    bool began = false;
    bool committed = false;
};

// ReadClip reads these by position, so a column added or moved here must be added or moved there
// too. The names need the aliases s and a from CLIP_FROM.
#define CLIP_COLUMNS                                                                                         \
    "s.id, s.account_id, s.title, a.nickname, a.avatar, s.filename, s.length, s.rate_sum, "                  \
    "s.rate_count, s.editor_choice, s.note_count, s.removed, s.play_length"
// The join drops no songs, as account_id is a required reference to an account.
#define CLIP_FROM " FROM songs s JOIN accounts a ON a.id = s.account_id "
// Read by position in ReadAccount; keep the two in step.
#define ACCOUNT_COLUMNS "id, nickname, avatar, editor, score, created_at"

// The values are copied out of the row, so the Clip outlives the next Step and the statement
// itself.
Clip ReadClip(const SqliteConnection::Statement& row) {
    Clip clip;
    clip.clipId = row.Int(0);
    clip.accountId = row.Int(1);
    clip.title = row.Text(2);
    clip.nickname = row.Text(3);
    clip.avatar = row.Text(4);
    clip.filename = row.Text(5);
    clip.length = row.Real(6);
    clip.rateSum = row.Real(7);
    clip.rates = row.Int(8);
    clip.editorChoice = row.Int(9) != 0;
    clip.noteCount = row.Int(10);
    clip.removed = row.Int(11) != 0;
    clip.playLength = row.Real(12);
    return clip;
}

Account ReadAccount(const SqliteConnection::Statement& row) {
    Account account;
    account.id = row.Int(0);
    account.nickname = row.Text(1);
    account.avatar = row.Text(2);
    account.editor = row.Int(3) != 0;
    account.score = row.Int(4);
    account.createdAt = row.Int(5);
    return account;
}

// Inside the caller's transaction: whether `quota` has room for `amount` more, recording it when
// it has. Nothing for a failed statement.
std::optional<bool> Charge(SqliteConnection& db, const Quota& quota, int64_t amount, int64_t now) {
    // A quota that is turned off is not recorded either, so turning it on later starts from an
    // empty history.
    if (!quota.Limited()) return true;
    {
        // The inner block resets this query before the insert below touches the same table.
        auto used = db.Prepare(
            "SELECT COALESCE(SUM(amount), 0) FROM limit_events WHERE kind = ?1 AND subject = ?2 AND at > ?3");
        used.Bind(1, quota.kind).Bind(2, quota.subject).Bind(3, now - quota.window);
        if (used.Step() != SQLITE_ROW) return std::nullopt;
        // With a limit of 60 and 59 used, one more makes 60 and passes; the next would make 61 and
        // is refused. A record exactly one window old no longer counts, because the query asks for
        // at > now - window.
        if (used.Int(0) + amount > quota.limit) return false;
    }
    // The record belongs to the caller's transaction: if a later step fails, the rollback gives
    // the allowance back.
    auto record = db.Prepare("INSERT INTO limit_events(kind, subject, at, amount) VALUES(?1, ?2, ?3, ?4)");
    record.Bind(1, quota.kind).Bind(2, quota.subject).Bind(3, now).Bind(4, amount);
    if (record.Step() != SQLITE_DONE) return std::nullopt;
    return true;
}

} // namespace

// The writer comes first because it creates the file and brings the schema up to date; the readers
// are opened without the create flag and expect both to be there.
std::unique_ptr<SqliteStorage> SqliteStorage::Open(const std::string& path, int readerCount,
                                                   std::string& error) {
    std::unique_ptr<SqliteStorage> storage(new SqliteStorage());
    storage->path = path;
    storage->writer = std::make_unique<SqliteConnection>();
    if (!storage->writer->Open(path, true, error)) return nullptr;
    if (!storage->Upgrade(error)) return nullptr;
    // At least one reader is made whatever the caller asks for, as Borrow would otherwise wait
    // forever.
    for (int i = 0; i < (readerCount < 1 ? 1 : readerCount); ++i) {
        auto reader = std::make_unique<SqliteConnection>();
        if (!reader->Open(path, false, error)) return nullptr;
        // A statement that writes by mistake through a reader fails instead of going around
        // writeLock.
        reader->Execute("PRAGMA query_only=ON");
        storage->readers.push_back(std::move(reader));
    }
    return storage;
}

// Runs on the writer before the storage is handed out, so it needs no lock.
bool SqliteStorage::Upgrade(std::string& error) {
    int64_t version = 0;
    {
        // The block resets the query, and with it ends the read, before the transaction below
        // begins.
        auto query = writer->Prepare("PRAGMA user_version");
        if (query.Step() != SQLITE_ROW) {
            error = writer->LastError();
            return false;
        }
        version = query.Int(0);
    }
    // A newer schema is refused before anything is written, since this code cannot know what its
    // tables mean.
    if (version > schemaVersion) {
        error = path + " was written by a newer navaz-service (schema " + std::to_string(version) + ")";
        return false;
    }
    if (version == schemaVersion) return true;
    // A new file reports version 0 and gets the first schema and then the upgrade; an older store
    // keeps its tables, because the first script creates only what is absent. The version number
    // is set inside the same transaction, so a failure half-way leaves the store as it was and the
    // next start tries again.
    Transaction transaction(*writer);
    if (!transaction.Began() || !writer->Execute(schemaV1) || !writer->Execute(upgradeToV2) ||
        !transaction.Commit()) {
        error = "cannot bring " + path + " up to date: " + writer->LastError();
        return false;
    }
    return true;
}

SqliteStorage::Lease::Lease(SqliteStorage& pool, std::unique_ptr<SqliteConnection> borrowed)
    : owner(pool), connection(std::move(borrowed)) {}

// In the query methods the Lease is declared before the statement, so the statement is reset first
// and the connection returns to the pool idle. Keep that order: afterwards another thread may be
// using the connection.
SqliteStorage::Lease::~Lease() {
    {
        std::lock_guard lock(owner.poolLock);
        owner.readers.push_back(std::move(connection));
    }
    owner.poolFree.notify_one();
}

// Blocks until a reader is free. A thread that already holds a Lease must not borrow again, for
// with one reader it would wait for itself.
SqliteStorage::Lease SqliteStorage::Borrow() {
    std::unique_lock lock(poolLock);
    poolFree.wait(lock, [this] { return !readers.empty(); });
    // Taken from the end, where the last one was put back, so a quiet service keeps using the same
    // connection with its warm caches.
    auto connection = std::move(readers.back());
    readers.pop_back();
    return Lease(*this, std::move(connection));
}

// Call it right after the failed step, as the message is that of the latest call on the
// connection.
Failure SqliteStorage::Fail(SqliteConnection& connection, const char* what) {
    return Failure{std::string(what) + ": " + connection.LastError()};
}

void SqliteStorage::Changed() {
    // Called after the change is committed, so whoever sees the new count can also read the new
    // data. Raised earlier, it could mark an old result as current.
    changes.fetch_add(1, std::memory_order_release);
}

// An empty value means that the quota is used up; a failure means that the database did not do its
// part.
Result<std::optional<int64_t>> SqliteStorage::CreateAccount(const NewAccount& account, const Quota& quota) {
    std::lock_guard lock(writeLock);
    Transaction transaction(*writer);
    if (!transaction.Began()) return Fail(*writer, "create account");
    auto room = Charge(*writer, quota, quota.amount, account.now);
    if (!room) return Fail(*writer, "create account");
    if (!*room) return std::optional<int64_t>();
    auto insert = writer->Prepare(
        "INSERT INTO accounts(token_hash, nickname, nickname_key, avatar, device_id, created_at) "
        "VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
    insert.Bind(1, account.tokenHash).Bind(2, account.nickname).Bind(3, account.nicknameKey);
    insert.Bind(4, account.avatar).Bind(5, account.deviceId).Bind(6, account.now);
    // A token hash that exists already breaks the UNIQUE rule and ends here, and the rollback
    // takes back the quota record as well.
    if (insert.Step() != SQLITE_DONE) return Fail(*writer, "create account");
    int64_t id = writer->LastInsertId();
    if (!transaction.Commit()) return Fail(*writer, "create account");
    return std::optional<int64_t>(id);
}

Result<std::optional<Account>> SqliteStorage::FindAccountByTokenHash(const std::string& tokenHash) {
    auto db = Borrow();
    auto query = db->Prepare("SELECT " ACCOUNT_COLUMNS " FROM accounts WHERE token_hash = ?1");
    query.Bind(1, tokenHash);
    int step = query.Step();
    // The three outcomes are kept apart: a row is the account, SQLITE_DONE means there is none,
    // and anything else is a failure. One step is enough, as token_hash is unique.
    if (step == SQLITE_ROW) return std::optional<Account>(ReadAccount(query));
    if (step == SQLITE_DONE) return std::optional<Account>();
    return Fail(*db, "find account");
}

Result<std::optional<Account>> SqliteStorage::GetAccount(int64_t accountId) {
    auto db = Borrow();
    auto query = db->Prepare("SELECT " ACCOUNT_COLUMNS " FROM accounts WHERE id = ?1");
    query.Bind(1, accountId);
    int step = query.Step();
    if (step == SQLITE_ROW) return std::optional<Account>(ReadAccount(query));
    if (step == SQLITE_DONE) return std::optional<Account>();
    return Fail(*db, "get account");
}

// A single statement commits by itself, so no Transaction is needed. An unknown account changes no
// row and still counts as done.
Status SqliteStorage::SetNickname(int64_t accountId, const std::string& nickname,
                                  const std::string& nicknameKey) {
    std::lock_guard lock(writeLock);
    // The key is what the song search compares with, so name and key have to change together.
    auto update = writer->Prepare("UPDATE accounts SET nickname = ?2, nickname_key = ?3 WHERE id = ?1");
    update.Bind(1, accountId).Bind(2, nickname).Bind(3, nicknameKey);
    if (update.Step() != SQLITE_DONE) return Fail(*writer, "set nickname");
    // Song lists and the author ranking carry the nickname, so results made before this are out of
    // date.
    Changed();
    return Done();
}

Status SqliteStorage::SetAvatar(int64_t accountId, const std::string& avatar) {
    std::lock_guard lock(writeLock);
    auto update = writer->Prepare("UPDATE accounts SET avatar = ?2 WHERE id = ?1");
    update.Bind(1, accountId).Bind(2, avatar);
    if (update.Step() != SQLITE_DONE) return Fail(*writer, "set avatar");
    Changed();
    return Done();
}

Status SqliteStorage::SetPushToken(int64_t accountId, const std::string& token) {
    std::lock_guard lock(writeLock);
    auto update = writer->Prepare("UPDATE accounts SET push_token = ?2 WHERE id = ?1");
    update.Bind(1, accountId).Bind(2, token);
    // No Changed here: the push token is in none of the lists or rankings.
    if (update.Step() != SQLITE_DONE) return Fail(*writer, "set push token");
    return Done();
}

Result<bool> SqliteStorage::SetEditor(int64_t accountId, bool editor) {
    std::lock_guard lock(writeLock);
    auto update = writer->Prepare("UPDATE accounts SET editor = ?2 WHERE id = ?1");
    update.Bind(1, accountId).Bind(2, int64_t(editor ? 1 : 0));
    if (update.Step() != SQLITE_DONE) return Fail(*writer, "set editor");
    // SQLite counts the rows matched, even when the value was the same already, so false means
    // there is no such account.
    return writer->Changes() == 1;
}

// The sums, the quota and the insert share one transaction that holds the write lock from the
// start, so two uploads cannot both take the last free space.
Result<UploadOutcome> SqliteStorage::StoreUpload(const NewUpload& upload, const UploadLimits& limits) {
    std::lock_guard lock(writeLock);
    Transaction transaction(*writer);
    if (!transaction.Began()) return Fail(*writer, "store upload");
    auto size = int64_t(upload.bytes.size());
    // Uploads past their lifetime no longer take up space here, even when the sweep has not
    // deleted them yet.
    int64_t notBefore = upload.now - ServiceRules::uploadLifetime;
    if (limits.waitingPerClient > 0) {
        auto waiting = writer->Prepare("SELECT COALESCE(SUM(size), 0) FROM uploads "
                                       "WHERE client = ?1 AND state = 0 AND created_at >= ?2");
        waiting.Bind(1, upload.client).Bind(2, notBefore);
        if (waiting.Step() != SQLITE_ROW) return Fail(*writer, "store upload");
        // With a limit of 8 MiB, a client with seven files of 1 MiB waiting can add one more of
        // that size, as exactly 8 MiB passes. After that even one byte is too much until something
        // is published or expires.
        if (waiting.Int(0) + size > limits.waitingPerClient) return UploadOutcome::ClientFull;
    }
    if (limits.waitingTotal > 0) {
        auto waiting = writer->Prepare(
            "SELECT COALESCE(SUM(size), 0) FROM uploads WHERE state = 0 AND created_at >= ?1");
        waiting.Bind(1, notBefore);
        if (waiting.Step() != SQLITE_ROW) return Fail(*writer, "store upload");
        if (waiting.Int(0) + size > limits.waitingTotal) return UploadOutcome::ServiceFull;
    }
    // Charged after the space checks, so an upload refused for lack of space does not use up the
    // hourly allowance.
    auto room = Charge(*writer, limits.perClient, limits.perClient.amount, upload.now);
    if (!room) return Fail(*writer, "store upload");
    if (!*room) return UploadOutcome::OverQuota;
    auto insert = writer->Prepare(
        "INSERT INTO uploads(token, bytes, size, note_count, clip_length, created_at, state, client) "
        "VALUES(?1, ?2, ?3, ?4, ?5, ?6, 0, ?7)");
    insert.Bind(1, upload.token).BindBlob(2, upload.bytes).Bind(3, size).Bind(4, upload.facts.noteCount);
    insert.Bind(5, upload.facts.clipLength).Bind(6, upload.now).Bind(7, upload.client);
    if (insert.Step() != SQLITE_DONE) return Fail(*writer, "store upload");
    if (!transaction.Commit()) return Fail(*writer, "store upload");
    return UploadOutcome::Stored;
}

// Touches pending uploads only; published, withdrawn and claimed ones stay whatever their age. The
// comparison is strict, so an upload exactly at the cutoff is kept, which matches the >= in
// StoreUpload.
Result<int64_t> SqliteStorage::PurgeUploadsBefore(int64_t cutoff) {
    std::lock_guard lock(writeLock);
    auto purge = writer->Prepare("DELETE FROM uploads WHERE state = 0 AND created_at < ?1");
    purge.Bind(1, cutoff);
    if (purge.Step() != SQLITE_DONE) return Fail(*writer, "purge uploads");
    return int64_t(writer->Changes());
}

// For a song whose upload lies in this same store. Taking the upload and adding the song are one
// transaction, so neither can exist without the other.
Result<PublishResult> SqliteStorage::PublishSong(const NewSong& song, int64_t uploadedNotBefore,
                                                 const Quota& bytesPerDay) {
    std::lock_guard lock(writeLock);
    Transaction transaction(*writer);
    if (!transaction.Began()) return Fail(*writer, "publish");
    int64_t size = 0;
    // Note count and play length are replaced below by what was measured at upload; the values the
    // caller put there are not used. The length stays as the caller gave it.
    NewSong row = song;
    {
        auto upload = writer->Prepare(
            "SELECT state, created_at, size, note_count, clip_length FROM uploads WHERE token = ?1");
        upload.Bind(1, song.filename);
        int step = upload.Step();
        if (step == SQLITE_DONE) return PublishResult{PublishOutcome::NoUpload};
        if (step != SQLITE_ROW) return Fail(*writer, "publish");
        int64_t state = upload.Int(0);
        // Published, withdrawn and claimed uploads all end here, so one upload cannot become two
        // songs.
        if (state != 0) return PublishResult{PublishOutcome::AlreadyPublished};
        // An expired upload is treated as absent, whether or not the sweep has removed it.
        if (upload.Int(1) < uploadedNotBefore) return PublishResult{PublishOutcome::NoUpload};
        size = upload.Int(2);
        row.noteCount = upload.Int(3);
        row.playLength = upload.Real(4);
    }
    // The charge is the stored size in bytes, not a count: a 300000-byte song takes 300000 from
    // the account's allowance.
    auto room = Charge(*writer, bytesPerDay, size, song.now);
    if (!room) return Fail(*writer, "publish");
    if (!*room) return PublishResult{PublishOutcome::OverQuota};
    {
        auto claim = writer->Prepare("UPDATE uploads SET state = 1, claimed_at = ?2 WHERE token = ?1");
        claim.Bind(1, song.filename).Bind(2, song.now);
        if (claim.Step() != SQLITE_DONE) return Fail(*writer, "publish");
    }
    auto id = InsertSongRow(row);
    if (!id) return Fail(*writer, "publish");
    if (!transaction.Commit()) return Fail(*writer, "publish");
    Changed();
    return PublishResult{PublishOutcome::Published, *id};
}

// The caller holds writeLock and an open transaction. An empty result means the insert failed, for
// example because another song already has this filename; the caller then reports the error and
// rolls back.
std::optional<int64_t> SqliteStorage::InsertSongRow(const NewSong& song) {
    auto insert = writer->Prepare(
        "INSERT INTO songs(account_id, filename, title, title_key, category, meta, length, note_count, "
        "published_at, play_length) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
    insert.Bind(1, song.accountId).Bind(2, song.filename).Bind(3, song.title).Bind(4, song.titleKey);
    insert.Bind(5, song.category).Bind(6, song.meta).Bind(7, song.length).Bind(8, song.noteCount);
    insert.Bind(9, song.now).Bind(10, song.playLength);
    if (insert.Step() != SQLITE_DONE) return std::nullopt;
    return writer->LastInsertId();
}

// First step of publishing into another store. No transaction spans both databases, so the upload
// is set aside here, the song is inserted there, and then ConfirmUpload or ReleaseUpload finishes
// the matter. If neither comes, the claim grows stale and Service::Sweep settles it.
Result<Claim> SqliteStorage::ClaimUpload(const std::string& token, int64_t uploadedNotBefore, int64_t now) {
    std::lock_guard lock(writeLock);
    Transaction transaction(*writer);
    if (!transaction.Began()) return Fail(*writer, "claim upload");
    Claim claim;
    {
        auto upload = writer->Prepare(
            "SELECT state, created_at, size, note_count, clip_length FROM uploads WHERE token = ?1");
        upload.Bind(1, token);
        int step = upload.Step();
        // Absent and expired uploads return the claim as it was constructed.
        if (step == SQLITE_DONE) return claim;
        if (step != SQLITE_ROW) return Fail(*writer, "claim upload");
        if (upload.Int(0) != 0) {
            claim.outcome = PublishOutcome::AlreadyPublished;
            return claim;
        }
        if (upload.Int(1) < uploadedNotBefore) return claim;
        // Size and facts travel with the claim, since the other store has no row for this upload.
        claim.size = upload.Int(2);
        claim.facts = UploadFacts{upload.Int(3), upload.Real(4)};
    }
    auto update = writer->Prepare("UPDATE uploads SET state = 3, claimed_at = ?2 WHERE token = ?1");
    update.Bind(1, token).Bind(2, now);
    if (update.Step() != SQLITE_DONE) return Fail(*writer, "claim upload");
    if (!transaction.Commit()) return Fail(*writer, "claim upload");
    // Set after the commit, so the caller is not told to go on with a claim that was not saved.
    claim.outcome = PublishOutcome::Published;
    return claim;
}

Status SqliteStorage::ConfirmUpload(const std::string& token) {
    std::lock_guard lock(writeLock);
    // The state check makes a repeated or late call harmless: an upload withdrawn or dropped
    // meanwhile is not brought back.
    auto confirm = writer->Prepare("UPDATE uploads SET state = 1 WHERE token = ?1 AND state = 3");
    confirm.Bind(1, token);
    if (confirm.Step() != SQLITE_DONE) return Fail(*writer, "confirm upload");
    return Done();
}

// Makes the upload pending again so that it can be published once more. created_at is untouched,
// so its lifetime runs on from the original upload.
Status SqliteStorage::ReleaseUpload(const std::string& token) {
    std::lock_guard lock(writeLock);
    auto release =
        writer->Prepare("UPDATE uploads SET state = 0, claimed_at = NULL WHERE token = ?1 AND state = 3");
    release.Bind(1, token);
    if (release.Step() != SQLITE_DONE) return Fail(*writer, "release upload");
    return Done();
}

Result<std::vector<std::string>> SqliteStorage::StaleClaims(int64_t claimedBefore) {
    auto db = Borrow();
    // Rows turned into claims by the schema upgrade have claimed_at 0, so the first sweep picks
    // them up.
    auto query = db->Prepare("SELECT token FROM uploads WHERE state = 3 AND claimed_at < ?1");
    query.Bind(1, claimedBefore);
    std::vector<std::string> tokens;
    int step;
    while ((step = query.Step()) == SQLITE_ROW)
        tokens.push_back(query.Text(0));
    if (step != SQLITE_DONE) return Fail(*db, "stale claims");
    return tokens;
}

Status SqliteStorage::DropClaim(const std::string& token) {
    std::lock_guard lock(writeLock);
    // If the claim was confirmed or released after StaleClaims listed it, the state no longer
    // matches and the bytes are kept.
    auto drop = writer->Prepare("DELETE FROM uploads WHERE token = ?1 AND state = 3");
    drop.Bind(1, token);
    if (drop.Step() != SQLITE_DONE) return Fail(*writer, "drop claim");
    return Done();
}

Status SqliteStorage::WithdrawFile(const std::string& token) {
    std::lock_guard lock(writeLock);
    // The row stays, in state 2: ReadFile stops returning it, while a later attempt to publish the
    // same token finds it already used.
    auto withdraw = writer->Prepare("UPDATE uploads SET state = 2 WHERE token = ?1");
    withdraw.Bind(1, token);
    if (withdraw.Step() != SQLITE_DONE) return Fail(*writer, "withdraw file");
    return Done();
}

Result<std::optional<std::string>> SqliteStorage::ReadFile(const std::string& token) {
    auto db = Borrow();
    auto query = db->Prepare("SELECT bytes FROM uploads WHERE token = ?1 AND state = 1");
    query.Bind(1, token);
    int step = query.Step();
    // Text returns the raw bytes of a blob, zero bytes included.
    if (step == SQLITE_ROW) return std::optional<std::string>(query.Text(0));
    if (step == SQLITE_DONE) return std::optional<std::string>();
    return Fail(*db, "read file");
}

// Second step for a song whose upload was claimed in another store. There is no upload row to
// consult here, so the size to charge comes in the quota and the measured facts come in the song,
// both from the caller.
Result<std::optional<int64_t>> SqliteStorage::InsertSong(const NewSong& song, const Quota& bytesPerDay) {
    std::lock_guard lock(writeLock);
    Transaction transaction(*writer);
    if (!transaction.Began()) return Fail(*writer, "insert song");
    auto room = Charge(*writer, bytesPerDay, bytesPerDay.amount, song.now);
    if (!room) return Fail(*writer, "insert song");
    if (!*room) return std::optional<int64_t>();
    auto id = InsertSongRow(song);
    if (!id) return Fail(*writer, "insert song");
    if (!transaction.Commit()) return Fail(*writer, "insert song");
    Changed();
    return id;
}

Result<bool> SqliteStorage::HasSongFile(const std::string& token) {
    auto db = Borrow();
    // Removed songs count as well, so a song taken down soon after publishing does not make the
    // sweep treat its upload as abandoned.
    auto query = db->Prepare("SELECT 1 FROM songs WHERE filename = ?1");
    query.Bind(1, token);
    int step = query.Step();
    if (step == SQLITE_ROW) return true;
    if (step == SQLITE_DONE) return false;
    return Fail(*db, "find song file");
}

// Finds removed songs too; the caller has to look at the clip's removed flag.
Result<std::optional<Clip>> SqliteStorage::GetSong(int64_t clipId) {
    auto db = Borrow();
    auto query = db->Prepare("SELECT " CLIP_COLUMNS CLIP_FROM "WHERE s.id = ?1");
    query.Bind(1, clipId);
    int step = query.Step();
    if (step == SQLITE_ROW) return std::optional<Clip>(ReadClip(query));
    if (step == SQLITE_DONE) return std::optional<Clip>();
    return Fail(*db, "get song");
}

Result<std::vector<Clip>> SqliteStorage::ListSongs(const ListQuery& query) {
    // Each list has its own constant statement so the indexes that serve it are planned once.
    static const char* const newest =
        "SELECT " CLIP_COLUMNS CLIP_FROM "WHERE s.removed = 0 ORDER BY s.id DESC LIMIT ?1 OFFSET ?2";
    // The Bayesian average with ten neutral votes, written as songs_rank indexes it.
    static const char* const best =
        "SELECT " CLIP_COLUMNS CLIP_FROM "WHERE s.removed = 0 AND s.published_at >= ?3 "
        "ORDER BY s.rank_sum / (s.rank_count + 10.0) DESC, s.rank_count DESC, s.id DESC LIMIT ?1 OFFSET ?2";
    // The id breaks ties between equal times. Without a fixed order, a song could show up on two
    // pages or on none.
    static const char* const choices =
        "SELECT " CLIP_COLUMNS CLIP_FROM "WHERE s.removed = 0 AND s.editor_choice = 1 "
        "ORDER BY s.choice_at DESC, s.id DESC LIMIT ?1 OFFSET ?2";
    // instr, not LIKE: the search text needs no escaping of % and _.
    static const char* const search =
        "SELECT " CLIP_COLUMNS CLIP_FROM "WHERE s.removed = 0 AND (instr(s.title_key, ?3) > 0 OR "
        "instr(a.nickname_key, ?3) > 0) ORDER BY s.id DESC LIMIT ?1 OFFSET ?2";
    static const char* const byAuthor =
        "SELECT " CLIP_COLUMNS CLIP_FROM "WHERE s.removed = 0 AND s.account_id = ?3 "
        "ORDER BY s.id DESC LIMIT ?1 OFFSET ?2";
    const char* sql = newest;
    switch (query.kind) {
    case ListKind::New:
        sql = newest;
        break;
    case ListKind::BestSince:
        // Five ratings that add up to 20 score 20 / 15 = 1.33, while a single 5 scores 5 / 11 =
        // 0.45, so one high rating does not lead the list.
        sql = best;
        break;
    case ListKind::EditorChoice:
        sql = choices;
        break;
    case ListKind::Search:
        sql = search;
        break;
    case ListKind::ByAuthor:
        sql = byAuthor;
        break;
    }
    auto db = Borrow();
    auto list = db->Prepare(sql);
    list.Bind(1, query.limit).Bind(2, query.offset);
    // The third parameter exists in three of the statements and has another meaning in each: a
    // time, a search text or an account.
    if (query.kind == ListKind::BestSince) list.Bind(3, query.since);
    if (query.kind == ListKind::Search) list.Bind(3, query.searchKey);
    if (query.kind == ListKind::ByAuthor) list.Bind(3, query.authorId);
    std::vector<Clip> clips;
    int step;
    while ((step = list.Step()) == SQLITE_ROW)
        clips.push_back(ReadClip(list));
    // The loop also ends on an error, and a list cut short must not pass for a complete one.
    if (step != SQLITE_DONE) return Fail(*db, "list songs");
    return clips;
}

// The song is hidden, not deleted, because ratings refer to it and HasSongFile still has to find
// it. Removing it twice keeps the time of the first removal.
Status SqliteStorage::RemoveSong(int64_t clipId, int64_t now) {
    std::lock_guard lock(writeLock);
    auto update =
        writer->Prepare("UPDATE songs SET removed = 1, removed_at = ?2 WHERE id = ?1 AND removed = 0");
    update.Bind(1, clipId).Bind(2, now);
    if (update.Step() != SQLITE_DONE) return Fail(*writer, "remove song");
    Changed();
    return Done();
}

Status SqliteStorage::SetEditorChoice(int64_t clipId, int64_t now) {
    std::lock_guard lock(writeLock);
    // A song chosen again keeps the time of its first choice.
    auto update = writer->Prepare(
        "UPDATE songs SET editor_choice = 1, choice_at = ?2 WHERE id = ?1 AND editor_choice = 0");
    update.Bind(1, clipId).Bind(2, now);
    if (update.Step() != SQLITE_DONE) return Fail(*writer, "set editor choice");
    Changed();
    return Done();
}

Status SqliteStorage::SetTitle(int64_t clipId, const std::string& title, const std::string& titleKey) {
    std::lock_guard lock(writeLock);
    // The search looks at title_key, so it has to follow the title.
    auto update = writer->Prepare("UPDATE songs SET title = ?2, title_key = ?3 WHERE id = ?1");
    update.Bind(1, clipId).Bind(2, title).Bind(3, titleKey);
    if (update.Step() != SQLITE_DONE) return Fail(*writer, "set title");
    Changed();
    return Done();
}

// False means that the quota is used up. The songs row carries two pairs of totals: one over all
// ratings, and one for the rankings over counted ratings only.
Result<bool> SqliteStorage::SetRate(int64_t accountId, int64_t clipId, double rate, bool counted, int64_t now,
                                    const Quota& quota) {
    std::lock_guard lock(writeLock);
    Transaction transaction(*writer);
    if (!transaction.Began()) return Fail(*writer, "rate");
    auto room = Charge(*writer, quota, quota.amount, now);
    if (!room) return Fail(*writer, "rate");
    if (!*room) return false;
    double old = 0;
    bool had = false, oldCounted = false;
    {
        // Read before the upsert overwrites it, as the totals below are changed by the difference
        // between old and new.
        auto query =
            writer->Prepare("SELECT rate, counted FROM rates WHERE account_id = ?1 AND clip_id = ?2");
        query.Bind(1, accountId).Bind(2, clipId);
        int step = query.Step();
        if (step == SQLITE_ROW) {
            had = true;
            old = query.Real(0);
            oldCounted = query.Int(1) != 0;
        } else if (step != SQLITE_DONE) {
            return Fail(*writer, "rate");
        }
    }
    {
        auto upsert = writer->Prepare(
            "INSERT INTO rates(account_id, clip_id, rate, rated_at, counted) VALUES(?1, ?2, ?3, ?4, ?5) "
            "ON CONFLICT(account_id, clip_id) DO UPDATE SET rate = excluded.rate, rated_at = "
            "excluded.rated_at, "
            "counted = excluded.counted");
        upsert.Bind(1, accountId)
            .Bind(2, clipId)
            .Bind(3, rate)
            .Bind(4, now)
            .Bind(5, int64_t(counted ? 1 : 0));
        if (upsert.Step() != SQLITE_DONE) return Fail(*writer, "rate");
    }
    {
        auto totals =
            writer->Prepare("UPDATE songs SET rate_sum = rate_sum + ?2, rate_count = rate_count + ?3, "
                            "rank_sum = rank_sum + ?4, rank_count = rank_count + ?5 WHERE id = ?1");
        // Changing a counted 3 to a counted 5 adds 2 to both sums and nothing to the counts. A
        // first rating of 4 that is not counted adds 4 and 1 to the first pair and nothing to the
        // second. An uncounted 4 that becomes a counted 5 adds 1 to rate_sum, 5 to rank_sum and 1
        // to rank_count.
        totals.Bind(1, clipId).Bind(2, rate - old).Bind(3, int64_t(had ? 0 : 1));
        totals.Bind(4, (counted ? rate : 0.0) - (oldCounted ? old : 0.0));
        totals.Bind(5, int64_t(counted ? 1 : 0) - int64_t(oldCounted ? 1 : 0));
        if (totals.Step() != SQLITE_DONE) return Fail(*writer, "rate");
    }
    if (!transaction.Commit()) return Fail(*writer, "rate");
    Changed();
    return true;
}

// Lets the ratings of accounts created at or before the given time count in the rankings, and
// returns how many were added.
Result<int64_t> SqliteStorage::PromoteRatings(int64_t createdBefore) {
    std::lock_guard lock(writeLock);
    Transaction transaction(*writer);
    if (!transaction.Began()) return Fail(*writer, "promote ratings");
    {
        // Must run before the ratings are marked, since it picks them by counted = 0. Two waiting
        // ratings of 4 and 5 on one song add 9 to rank_sum and 2 to rank_count.
        auto totals = writer->Prepare(
            "UPDATE songs SET rank_sum = rank_sum + p.total, rank_count = rank_count + p.n FROM "
            "(SELECT r.clip_id, SUM(r.rate) AS total, COUNT(*) AS n FROM rates r JOIN accounts a ON a.id = "
            "r.account_id WHERE r.counted = 0 AND a.created_at <= ?1 GROUP BY r.clip_id) AS p "
            "WHERE songs.id = p.clip_id");
        totals.Bind(1, createdBefore);
        if (totals.Step() != SQLITE_DONE) return Fail(*writer, "promote ratings");
    }
    // The same condition and cutoff as above, inside the same transaction, so a rating is marked
    // exactly when it was added and is not added twice.
    auto mark = writer->Prepare("UPDATE rates SET counted = 1 WHERE counted = 0 AND account_id IN "
                                "(SELECT id FROM accounts WHERE created_at <= ?1)");
    mark.Bind(1, createdBefore);
    if (mark.Step() != SQLITE_DONE) return Fail(*writer, "promote ratings");
    auto promoted = int64_t(writer->Changes());
    if (!transaction.Commit()) return Fail(*writer, "promote ratings");
    // The sweep comes by every ten minutes; without this check it would make results look outdated
    // when nothing had changed.
    if (promoted > 0) Changed();
    return promoted;
}

// Points come from songs published, counted ratings received and stars won since the given time. A
// rating credits the author of the song, not the one who rated. With weights of 10 per song, 1 per
// rating and 2 per star, one song, one rating of 4 and a run of 3 stars make 10 + 5 + 6 = 21.
Result<std::vector<Author>> SqliteStorage::BestAuthors(int64_t since, const ActivityRule& rule, int64_t limit,
                                                       int64_t offset) {
    auto db = Borrow();
    auto query =
        db->Prepare("WITH activity(account_id, points) AS ("
                    "  SELECT account_id, ?2 FROM songs WHERE removed = 0 AND published_at >= ?1"
                    "  UNION ALL"
                    "  SELECT s.account_id, ?3 + r.rate FROM rates r JOIN songs s ON s.id = r.clip_id"
                    "    WHERE s.removed = 0 AND r.rated_at >= ?1 AND r.counted = 1"
                    "  UNION ALL"
                    "  SELECT account_id, ?4 * stars FROM games WHERE state = 1 AND finished_at >= ?1)"
                    "SELECT a.id, a.nickname, a.avatar, SUM(points) AS total FROM activity"
                    "  JOIN accounts a ON a.id = activity.account_id"
                    "  GROUP BY a.id HAVING total > 0 ORDER BY total DESC, a.id ASC LIMIT ?5 OFFSET ?6");
    // UNION ALL in the query matters: a plain UNION would merge equal rows, and two songs by one
    // author would count once.
    query.Bind(1, since).Bind(2, rule.perSong).Bind(3, rule.perRatingBase).Bind(4, rule.perStar);
    query.Bind(5, limit).Bind(6, offset);
    std::vector<Author> authors;
    int step;
    while ((step = query.Step()) == SQLITE_ROW) {
        authors.push_back(Author{query.Int(0), query.Text(1), query.Text(2), query.Real(3)});
    }
    if (step != SQLITE_DONE) return Fail(*db, "best authors");
    return authors;
}

// Songs by the caller are left out in both tiers. The texts are static because Prepare finds its
// statements by address.
Result<std::optional<Clip>> SqliteStorage::PickChallengeSong(int64_t callerId, const ChallengeRule& rule,
                                                             uint64_t randomValue) {
    auto db = Borrow();
    // First the songs that counted players liked; when there are none yet, any song not disliked
    // on balance. The second tier names ?3 and ?4 without using them, so both tiers bind alike.
    static const char* const tiers[2][2] = {
        {"SELECT count(*) FROM songs s WHERE s.removed = 0 AND s.account_id <> ?1 AND s.note_count >= ?2 "
         "AND s.rank_count >= ?3 AND s.rank_sum >= ?4 * s.rank_count",
         "SELECT " CLIP_COLUMNS CLIP_FROM
         "WHERE s.removed = 0 AND s.account_id <> ?1 AND s.note_count >= ?2 AND s.rank_count >= ?3 "
         "AND s.rank_sum >= ?4 * s.rank_count ORDER BY s.id LIMIT 1 OFFSET ?5"},
        {"SELECT count(*) FROM songs s WHERE s.removed = 0 AND s.account_id <> ?1 AND s.note_count >= ?2 "
         "AND s.rank_sum >= 0 AND ?3 IS NOT NULL AND ?4 IS NOT NULL",
         "SELECT " CLIP_COLUMNS CLIP_FROM
         "WHERE s.removed = 0 AND s.account_id <> ?1 AND s.note_count >= ?2 AND s.rank_sum >= 0 "
         "AND ?3 IS NOT NULL AND ?4 IS NOT NULL ORDER BY s.id LIMIT 1 OFFSET ?5"}};
    // Counting first and then skipping a random number of rows gives each matching song its turn
    // without loading them all.
    for (auto& tier : tiers) {
        int64_t count = 0;
        {
            auto counting = db->Prepare(tier[0]);
            counting.Bind(1, callerId).Bind(2, rule.minNotes).Bind(3, rule.minRates).Bind(4, rule.minAverage);
            if (counting.Step() != SQLITE_ROW) return Fail(*db, "pick song");
            count = counting.Int(0);
        }
        if (count == 0) continue;
        auto pick = db->Prepare(tier[1]);
        pick.Bind(1, callerId).Bind(2, rule.minNotes).Bind(3, rule.minRates).Bind(4, rule.minAverage);
        // With 7 songs and a random value of 23 the offset is 2, the third song by id. The count
        // is not zero here, so the remainder is defined.
        pick.Bind(5, int64_t(randomValue % uint64_t(count)));
        int step = pick.Step();
        if (step == SQLITE_ROW) return std::optional<Clip>(ReadClip(pick));
        // Count and pick are separate reads, so songs may vanish in between and leave the offset
        // past the end. That is no failure: the search goes on with the next tier, or ends with no
        // song.
        if (step != SQLITE_DONE) return Fail(*db, "pick song");
    }
    return std::optional<Clip>();
}

// False means that the quota is used up, and then an open game stays open.
Result<bool> SqliteStorage::StartGame(int64_t accountId, int64_t clipId, int64_t now, const Quota& quota) {
    std::lock_guard lock(writeLock);
    Transaction transaction(*writer);
    if (!transaction.Began()) return Fail(*writer, "start game");
    auto room = Charge(*writer, quota, quota.amount, now);
    if (!room) return Fail(*writer, "start game");
    if (!*room) return false;
    {
        // Runs before the insert, or it would abandon the new game as well. An account thus has at
        // most one open game.
        auto close = writer->Prepare("UPDATE games SET state = 2 WHERE account_id = ?1 AND state = 0");
        close.Bind(1, accountId);
        if (close.Step() != SQLITE_DONE) return Fail(*writer, "start game");
    }
    {
        auto insert = writer->Prepare(
            "INSERT INTO games(account_id, clip_id, started_at, state) VALUES(?1, ?2, ?3, 0)");
        insert.Bind(1, accountId).Bind(2, clipId).Bind(3, now);
        if (insert.Step() != SQLITE_DONE) return Fail(*writer, "start game");
    }
    if (!transaction.Commit()) return Fail(*writer, "start game");
    return true;
}

// Closes the game and adds its stars to the account in one transaction, so a run cannot be paid
// twice or closed without being paid.
Result<GameResult> SqliteStorage::FinishGame(int64_t accountId, int64_t clipId, int64_t stars,
                                             double scoreWeight, int64_t startedNotBefore,
                                             int64_t startedNotAfter, int64_t now) {
    std::lock_guard lock(writeLock);
    Transaction transaction(*writer);
    if (!transaction.Began()) return Fail(*writer, "finish game");
    int64_t gameId = 0;
    {
        auto open = writer->Prepare("SELECT id, started_at FROM games WHERE account_id = ?1 AND clip_id = ?2 "
                                    "AND state = 0 AND started_at >= ?3 ORDER BY id DESC LIMIT 1");
        open.Bind(1, accountId).Bind(2, clipId).Bind(3, startedNotBefore);
        int step = open.Step();
        if (step == SQLITE_DONE) return GameResult{FinishOutcome::NoOpenGame, 0};
        if (step != SQLITE_ROW) return Fail(*writer, "finish game");
        // If the latest allowed start is 993, a game started at 1000 is too early. It stays open,
        // so the same game can still be finished later.
        if (open.Int(1) > startedNotAfter) return GameResult{FinishOutcome::TooEarly, 0};
        gameId = open.Int(0);
    }
    {
        auto finish = writer->Prepare("UPDATE games SET state = 1, stars = ?2, score_weight = ?3, "
                                      "finished_at = ?4 WHERE id = ?1 AND state = 0");
        finish.Bind(1, gameId).Bind(2, stars).Bind(3, scoreWeight).Bind(4, now);
        if (finish.Step() != SQLITE_DONE) return Fail(*writer, "finish game");
    }
    GameResult result{FinishOutcome::Finished, 0};
    {
        auto add = writer->Prepare("UPDATE accounts SET score = score + ?2 WHERE id = ?1 RETURNING score");
        add.Bind(1, accountId).Bind(2, stars);
        // No row comes back when the account does not exist; the rollback then leaves the game
        // open.
        if (add.Step() != SQLITE_ROW) return Fail(*writer, "finish game");
        result.score = add.Int(0);
        // Runs the statement to its end, because SQLite will not commit while a writing statement
        // is still in progress.
        if (add.Step() != SQLITE_DONE) return Fail(*writer, "finish game");
    }
    if (!transaction.Commit()) return Fail(*writer, "finish game");
    // The stars count in the author ranking.
    Changed();
    return result;
}

// The cutoff has to lie at least one full window back for the longest quota, or Charge would miss
// records that still count.
Result<int64_t> SqliteStorage::PurgeLimitEvents(int64_t before) {
    std::lock_guard lock(writeLock);
    auto purge = writer->Prepare("DELETE FROM limit_events WHERE at < ?1");
    purge.Bind(1, before);
    if (purge.Step() != SQLITE_DONE) return Fail(*writer, "purge limit events");
    return int64_t(writer->Changes());
}

Result<int64_t> SqliteStorage::ChangeMark() {
    // One process owns the file (the data folder is locked), so its own count of changes is the
    // whole story.
    return changes.load(std::memory_order_acquire);
}

// The same count as ChangeMark, read without touching the database, and not empty for this
// storage.
std::optional<int64_t> SqliteStorage::LocalChangeMark() {
    return changes.load(std::memory_order_acquire);
}

// Passes the table on row by row as text, with no value standing for NULL. The caller's spec has
// to list the same columns as StoreTables, as the query is built from the latter and the row is
// sized by the former.
Status SqliteStorage::ExportTable(const TableSpec& table, const RowSink& sink) {
    // Statements are cached by the address of their text, so each table's text is built once.
    static const std::vector<std::string> selects = [] {
        std::vector<std::string> texts;
        for (const TableSpec& table : StoreTables()) {
            std::string sql = "SELECT ";
            // The separator goes before every column but the first, as in "SELECT id, title FROM
            // songs".
            for (size_t i = 0; i < table.columns.size(); ++i)
                sql += (i ? ", " : "") + std::string(table.columns[i]);
            texts.push_back(sql + " FROM " + table.name);
        }
        return texts;
    }();
    const std::string* sql = nullptr;
    for (size_t i = 0; i < StoreTables().size(); ++i) {
        // selects follows the order of StoreTables, so the index fits both. The names are compared
        // as text, not by address.
        if (std::string(StoreTables()[i].name) == table.name) sql = &selects[i];
    }
    if (!sql) return Failure{std::string("no table ") + table.name};
    auto db = Borrow();
    auto rows = db->Prepare(sql->c_str());
    if (!rows.Valid()) return Fail(*db, "export");
    int step;
    // One row object is reused, so a sink that wants to keep values must copy them.
    TableRow row(table.columns.size());
    while ((step = rows.Step()) == SQLITE_ROW) {
        for (size_t c = 0; c < table.columns.size(); ++c) {
            int column = int(c);
            // The type is asked before the value is read, because reading may convert the value
            // and make its type unreliable.
            switch (rows.Type(column)) {
            case SQLITE_NULL:
                row[c].reset();
                break;
            case SQLITE_INTEGER:
                row[c] = std::to_string(rows.Int(column));
                break;
            case SQLITE_FLOAT: {
                char text[40];
                // 17 significant digits are enough to get exactly the same double back; 0.1 is
                // written as 0.10000000000000001.
                std::snprintf(text, sizeof text, "%.17g", rows.Real(column));
                row[c] = text;
                break;
            }
            default:
                // Texts and blobs both go out as their plain bytes.
                row[c] = rows.Text(column);
            }
        }
        // The reader stays borrowed while the sink runs, so a slow sink holds up one connection of
        // the pool. Its first failure ends the export and is returned unchanged.
        Status sent = sink(row);
        if (!sent) return sent;
    }
    if (step != SQLITE_DONE) return Fail(*db, "export");
    return Done();
}

} // namespace service
