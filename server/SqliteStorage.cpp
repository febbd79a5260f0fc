#include "SqliteStorage.h"

#include <cstdio>

namespace service {

namespace {

const char* const schema = R"SQL(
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

// Upload states, written as numbers in the statements: 0 pending, 1 published, 2 withdrawn.
// Game states.
constexpr int64_t open = 0, finished = 1, abandoned = 2;

// BEGIN IMMEDIATE takes the write lock at once, so a transaction never fails half-way on a busy file.
class Transaction {
  public:
    explicit Transaction(SqliteConnection& connection) : db(connection) {
        began = db.Execute("BEGIN IMMEDIATE");
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction() {
        if (began && !committed) db.Execute("ROLLBACK");
    }
    bool Began() const { return began; }
    bool Commit() {
        committed = db.Execute("COMMIT");
        return committed;
    }

  private:
    SqliteConnection& db;
    bool began = false;
    bool committed = false;
};

#define CLIP_COLUMNS                                                                                         \
    "s.id, s.account_id, s.title, a.nickname, a.avatar, s.filename, s.length, s.rate_sum, "                  \
    "s.rate_count, s.editor_choice, s.note_count, s.removed"
#define CLIP_FROM " FROM songs s JOIN accounts a ON a.id = s.account_id "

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
    return clip;
}

Account ReadAccount(const SqliteConnection::Statement& row) {
    Account account;
    account.id = row.Int(0);
    account.nickname = row.Text(1);
    account.avatar = row.Text(2);
    account.editor = row.Int(3) != 0;
    account.score = row.Int(4);
    return account;
}

} // namespace

std::unique_ptr<SqliteStorage> SqliteStorage::Open(const std::string& path, int readerCount,
                                                   std::string& error) {
    std::unique_ptr<SqliteStorage> storage(new SqliteStorage());
    storage->path = path;
    storage->writer = std::make_unique<SqliteConnection>();
    if (!storage->writer->Open(path, true, error)) return nullptr;
    if (!storage->writer->Execute(schema)) {
        error = storage->writer->LastError();
        return nullptr;
    }
    for (int i = 0; i < (readerCount < 1 ? 1 : readerCount); ++i) {
        auto reader = std::make_unique<SqliteConnection>();
        if (!reader->Open(path, false, error)) return nullptr;
        reader->Execute("PRAGMA query_only=ON");
        storage->readers.push_back(std::move(reader));
    }
    return storage;
}

SqliteStorage::Lease::Lease(SqliteStorage& pool, std::unique_ptr<SqliteConnection> borrowed)
    : owner(pool), connection(std::move(borrowed)) {}

SqliteStorage::Lease::~Lease() {
    {
        std::lock_guard lock(owner.poolLock);
        owner.readers.push_back(std::move(connection));
    }
    owner.poolFree.notify_one();
}

SqliteStorage::Lease SqliteStorage::Borrow() {
    std::unique_lock lock(poolLock);
    poolFree.wait(lock, [this] { return !readers.empty(); });
    auto connection = std::move(readers.back());
    readers.pop_back();
    return Lease(*this, std::move(connection));
}

Failure SqliteStorage::Fail(SqliteConnection& connection, const char* what) {
    return Failure{std::string(what) + ": " + connection.LastError()};
}

Result<int64_t> SqliteStorage::CreateAccount(const NewAccount& account) {
    std::lock_guard lock(writeLock);
    auto insert = writer->Prepare(
        "INSERT INTO accounts(token_hash, nickname, nickname_key, avatar, device_id, created_at) "
        "VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
    insert.Bind(1, account.tokenHash).Bind(2, account.nickname).Bind(3, account.nicknameKey);
    insert.Bind(4, account.avatar).Bind(5, account.deviceId).Bind(6, account.now);
    if (insert.Step() != SQLITE_DONE) return Fail(*writer, "create account");
    return writer->LastInsertId();
}

Result<std::optional<Account>> SqliteStorage::FindAccountByTokenHash(const std::string& tokenHash) {
    auto db = Borrow();
    auto query =
        db->Prepare("SELECT id, nickname, avatar, editor, score FROM accounts WHERE token_hash = ?1");
    query.Bind(1, tokenHash);
    int step = query.Step();
    if (step == SQLITE_ROW) return std::optional<Account>(ReadAccount(query));
    if (step == SQLITE_DONE) return std::optional<Account>();
    return Fail(*db, "find account");
}

Result<std::optional<Account>> SqliteStorage::GetAccount(int64_t accountId) {
    auto db = Borrow();
    auto query = db->Prepare("SELECT id, nickname, avatar, editor, score FROM accounts WHERE id = ?1");
    query.Bind(1, accountId);
    int step = query.Step();
    if (step == SQLITE_ROW) return std::optional<Account>(ReadAccount(query));
    if (step == SQLITE_DONE) return std::optional<Account>();
    return Fail(*db, "get account");
}

Status SqliteStorage::SetNickname(int64_t accountId, const std::string& nickname,
                                  const std::string& nicknameKey) {
    std::lock_guard lock(writeLock);
    auto update = writer->Prepare("UPDATE accounts SET nickname = ?2, nickname_key = ?3 WHERE id = ?1");
    update.Bind(1, accountId).Bind(2, nickname).Bind(3, nicknameKey);
    if (update.Step() != SQLITE_DONE) return Fail(*writer, "set nickname");
    return Done();
}

Status SqliteStorage::SetAvatar(int64_t accountId, const std::string& avatar) {
    std::lock_guard lock(writeLock);
    auto update = writer->Prepare("UPDATE accounts SET avatar = ?2 WHERE id = ?1");
    update.Bind(1, accountId).Bind(2, avatar);
    if (update.Step() != SQLITE_DONE) return Fail(*writer, "set avatar");
    return Done();
}

Status SqliteStorage::SetPushToken(int64_t accountId, const std::string& token) {
    std::lock_guard lock(writeLock);
    auto update = writer->Prepare("UPDATE accounts SET push_token = ?2 WHERE id = ?1");
    update.Bind(1, accountId).Bind(2, token);
    if (update.Step() != SQLITE_DONE) return Fail(*writer, "set push token");
    return Done();
}

Result<bool> SqliteStorage::SetEditor(int64_t accountId, bool editor) {
    std::lock_guard lock(writeLock);
    auto update = writer->Prepare("UPDATE accounts SET editor = ?2 WHERE id = ?1");
    update.Bind(1, accountId).Bind(2, int64_t(editor ? 1 : 0));
    if (update.Step() != SQLITE_DONE) return Fail(*writer, "set editor");
    return writer->Changes() == 1;
}

Status SqliteStorage::StoreUpload(const std::string& token, const std::string& bytes,
                                  const UploadFacts& facts, int64_t now) {
    std::lock_guard lock(writeLock);
    auto insert =
        writer->Prepare("INSERT INTO uploads(token, bytes, size, note_count, clip_length, created_at, state) "
                        "VALUES(?1, ?2, ?3, ?4, ?5, ?6, 0)");
    insert.Bind(1, token).BindBlob(2, bytes).Bind(3, int64_t(bytes.size())).Bind(4, facts.noteCount);
    insert.Bind(5, facts.clipLength).Bind(6, now);
    if (insert.Step() != SQLITE_DONE) return Fail(*writer, "store upload");
    return Done();
}

Result<int64_t> SqliteStorage::PurgeUploadsBefore(int64_t cutoff) {
    std::lock_guard lock(writeLock);
    auto purge = writer->Prepare("DELETE FROM uploads WHERE state = 0 AND created_at < ?1");
    purge.Bind(1, cutoff);
    if (purge.Step() != SQLITE_DONE) return Fail(*writer, "purge uploads");
    return int64_t(writer->Changes());
}

Result<std::optional<UploadFacts>> SqliteStorage::ClaimUpload(const std::string& token, int64_t notBefore) {
    std::lock_guard lock(writeLock);
    auto claim =
        writer->Prepare("UPDATE uploads SET state = 1 WHERE token = ?1 AND state = 0 AND created_at >= ?2 "
                        "RETURNING note_count, clip_length");
    claim.Bind(1, token).Bind(2, notBefore);
    int step = claim.Step();
    if (step == SQLITE_ROW) {
        UploadFacts facts{claim.Int(0), claim.Real(1)};
        if (claim.Step() != SQLITE_DONE) return Fail(*writer, "claim upload");
        return std::optional<UploadFacts>(facts);
    }
    if (step == SQLITE_DONE) return std::optional<UploadFacts>();
    return Fail(*writer, "claim upload");
}

Status SqliteStorage::ReleaseUpload(const std::string& token) {
    std::lock_guard lock(writeLock);
    auto release = writer->Prepare("UPDATE uploads SET state = 0 WHERE token = ?1 AND state = 1");
    release.Bind(1, token);
    if (release.Step() != SQLITE_DONE) return Fail(*writer, "release upload");
    return Done();
}

Status SqliteStorage::WithdrawFile(const std::string& token) {
    std::lock_guard lock(writeLock);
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
    if (step == SQLITE_ROW) return std::optional<std::string>(query.Text(0));
    if (step == SQLITE_DONE) return std::optional<std::string>();
    return Fail(*db, "read file");
}

Result<int64_t> SqliteStorage::PendingUploadBytes(int64_t notBefore) {
    auto db = Borrow();
    auto query =
        db->Prepare("SELECT COALESCE(SUM(size), 0) FROM uploads WHERE state = 0 AND created_at >= ?1");
    query.Bind(1, notBefore);
    if (query.Step() != SQLITE_ROW) return Fail(*db, "count uploads");
    return query.Int(0);
}

Result<int64_t> SqliteStorage::InsertSong(const NewSong& song) {
    std::lock_guard lock(writeLock);
    auto insert = writer->Prepare(
        "INSERT INTO songs(account_id, filename, title, title_key, category, meta, length, note_count, "
        "published_at) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    insert.Bind(1, song.accountId).Bind(2, song.filename).Bind(3, song.title).Bind(4, song.titleKey);
    insert.Bind(5, song.category).Bind(6, song.meta).Bind(7, song.length).Bind(8, song.noteCount);
    insert.Bind(9, song.now);
    if (insert.Step() != SQLITE_DONE) return Fail(*writer, "insert song");
    return writer->LastInsertId();
}

Result<std::optional<Clip>> SqliteStorage::GetSong(int64_t clipId) {
    auto db = Borrow();
    auto query = db->Prepare("SELECT " CLIP_COLUMNS CLIP_FROM "WHERE s.id = ?1");
    query.Bind(1, clipId);
    int step = query.Step();
    if (step == SQLITE_ROW) return std::optional<Clip>(ReadClip(query));
    if (step == SQLITE_DONE) return std::optional<Clip>();
    return Fail(*db, "get song");
}

Result<std::vector<Clip>> SqliteStorage::ListSongs(const ListQuery& query, const RatingRule& rating) {
    // Each list has its own constant statement so the indexes that serve it are planned once.
    static const char* const newest =
        "SELECT " CLIP_COLUMNS CLIP_FROM "WHERE s.removed = 0 ORDER BY s.id DESC LIMIT ?1 OFFSET ?2";
    static const char* const best =
        "SELECT " CLIP_COLUMNS CLIP_FROM "WHERE s.removed = 0 AND s.published_at >= ?3 "
        "ORDER BY (s.rate_sum + ?4 * ?5) / (s.rate_count + ?5) DESC, "
        "s.rate_count DESC, s.id DESC LIMIT ?1 OFFSET ?2";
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
    if (query.kind == ListKind::BestSince)
        list.Bind(3, query.since).Bind(4, rating.priorMean).Bind(5, rating.priorWeight);
    if (query.kind == ListKind::Search) list.Bind(3, query.searchKey);
    if (query.kind == ListKind::ByAuthor) list.Bind(3, query.authorId);
    std::vector<Clip> clips;
    int step;
    while ((step = list.Step()) == SQLITE_ROW)
        clips.push_back(ReadClip(list));
    if (step != SQLITE_DONE) return Fail(*db, "list songs");
    return clips;
}

Status SqliteStorage::RemoveSong(int64_t clipId, int64_t now) {
    std::lock_guard lock(writeLock);
    auto update =
        writer->Prepare("UPDATE songs SET removed = 1, removed_at = ?2 WHERE id = ?1 AND removed = 0");
    update.Bind(1, clipId).Bind(2, now);
    if (update.Step() != SQLITE_DONE) return Fail(*writer, "remove song");
    return Done();
}

Status SqliteStorage::SetEditorChoice(int64_t clipId, int64_t now) {
    std::lock_guard lock(writeLock);
    // A song chosen again keeps the time of its first choice.
    auto update = writer->Prepare(
        "UPDATE songs SET editor_choice = 1, choice_at = ?2 WHERE id = ?1 AND editor_choice = 0");
    update.Bind(1, clipId).Bind(2, now);
    if (update.Step() != SQLITE_DONE) return Fail(*writer, "set editor choice");
    return Done();
}

Status SqliteStorage::SetTitle(int64_t clipId, const std::string& title, const std::string& titleKey) {
    std::lock_guard lock(writeLock);
    auto update = writer->Prepare("UPDATE songs SET title = ?2, title_key = ?3 WHERE id = ?1");
    update.Bind(1, clipId).Bind(2, title).Bind(3, titleKey);
    if (update.Step() != SQLITE_DONE) return Fail(*writer, "set title");
    return Done();
}

Status SqliteStorage::SetRate(int64_t accountId, int64_t clipId, double rate, int64_t now) {
    std::lock_guard lock(writeLock);
    Transaction transaction(*writer);
    if (!transaction.Began()) return Fail(*writer, "rate");
    double old = 0;
    bool had = false;
    {
        auto query = writer->Prepare("SELECT rate FROM rates WHERE account_id = ?1 AND clip_id = ?2");
        query.Bind(1, accountId).Bind(2, clipId);
        int step = query.Step();
        if (step == SQLITE_ROW) {
            had = true;
            old = query.Real(0);
        } else if (step != SQLITE_DONE) {
            return Fail(*writer, "rate");
        }
    }
    {
        auto upsert =
            writer->Prepare("INSERT INTO rates(account_id, clip_id, rate, rated_at) VALUES(?1, ?2, ?3, ?4) "
                            "ON CONFLICT(account_id, clip_id) DO UPDATE SET rate = excluded.rate, rated_at = "
                            "excluded.rated_at");
        upsert.Bind(1, accountId).Bind(2, clipId).Bind(3, rate).Bind(4, now);
        if (upsert.Step() != SQLITE_DONE) return Fail(*writer, "rate");
    }
    {
        auto totals = writer->Prepare(
            "UPDATE songs SET rate_sum = rate_sum + ?2, rate_count = rate_count + ?3 WHERE id = ?1");
        totals.Bind(1, clipId).Bind(2, rate - old).Bind(3, int64_t(had ? 0 : 1));
        if (totals.Step() != SQLITE_DONE) return Fail(*writer, "rate");
    }
    if (!transaction.Commit()) return Fail(*writer, "rate");
    return Done();
}

Result<std::vector<Author>> SqliteStorage::BestAuthors(int64_t since, const ActivityRule& rule, int64_t limit,
                                                       int64_t offset) {
    auto db = Borrow();
    auto query =
        db->Prepare("WITH activity(account_id, points) AS ("
                    "  SELECT account_id, ?2 FROM songs WHERE removed = 0 AND published_at >= ?1"
                    "  UNION ALL"
                    "  SELECT s.account_id, ?3 + r.rate FROM rates r JOIN songs s ON s.id = r.clip_id"
                    "    WHERE s.removed = 0 AND r.rated_at >= ?1"
                    "  UNION ALL"
                    "  SELECT account_id, ?4 * stars FROM games WHERE state = 1 AND finished_at >= ?1)"
                    "SELECT a.id, a.nickname, a.avatar, SUM(points) AS total FROM activity"
                    "  JOIN accounts a ON a.id = activity.account_id"
                    "  GROUP BY a.id HAVING total > 0 ORDER BY total DESC, a.id ASC LIMIT ?5 OFFSET ?6");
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

Result<std::optional<Clip>> SqliteStorage::PickChallengeSong(int64_t callerId, const ChallengeRule& rule,
                                                             uint64_t randomValue) {
    auto db = Borrow();
    // First the songs that players liked; when there are none yet, any song not disliked on balance.
    // The second tier names ?3 and ?4 without using them, so both tiers bind alike.
    static const char* const tiers[2][2] = {
        {"SELECT count(*) FROM songs s WHERE s.removed = 0 AND s.account_id <> ?1 AND s.note_count >= ?2 "
         "AND s.rate_count >= ?3 AND s.rate_sum >= ?4 * s.rate_count",
         "SELECT " CLIP_COLUMNS CLIP_FROM
         "WHERE s.removed = 0 AND s.account_id <> ?1 AND s.note_count >= ?2 AND s.rate_count >= ?3 "
         "AND s.rate_sum >= ?4 * s.rate_count ORDER BY s.id LIMIT 1 OFFSET ?5"},
        {"SELECT count(*) FROM songs s WHERE s.removed = 0 AND s.account_id <> ?1 AND s.note_count >= ?2 "
         "AND s.rate_sum >= 0 AND ?3 IS NOT NULL AND ?4 IS NOT NULL",
         "SELECT " CLIP_COLUMNS CLIP_FROM
         "WHERE s.removed = 0 AND s.account_id <> ?1 AND s.note_count >= ?2 AND s.rate_sum >= 0 "
         "AND ?3 IS NOT NULL AND ?4 IS NOT NULL ORDER BY s.id LIMIT 1 OFFSET ?5"}};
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
        pick.Bind(5, int64_t(randomValue % uint64_t(count)));
        int step = pick.Step();
        if (step == SQLITE_ROW) return std::optional<Clip>(ReadClip(pick));
        if (step != SQLITE_DONE) return Fail(*db, "pick song");
    }
    return std::optional<Clip>();
}

Status SqliteStorage::StartGame(int64_t accountId, int64_t clipId, int64_t now) {
    std::lock_guard lock(writeLock);
    Transaction transaction(*writer);
    if (!transaction.Began()) return Fail(*writer, "start game");
    {
        auto close = writer->Prepare("UPDATE games SET state = ?2 WHERE account_id = ?1 AND state = ?3");
        close.Bind(1, accountId).Bind(2, abandoned).Bind(3, open);
        if (close.Step() != SQLITE_DONE) return Fail(*writer, "start game");
    }
    {
        auto insert = writer->Prepare(
            "INSERT INTO games(account_id, clip_id, started_at, state) VALUES(?1, ?2, ?3, ?4)");
        insert.Bind(1, accountId).Bind(2, clipId).Bind(3, now).Bind(4, open);
        if (insert.Step() != SQLITE_DONE) return Fail(*writer, "start game");
    }
    if (!transaction.Commit()) return Fail(*writer, "start game");
    return Done();
}

Result<GameResult> SqliteStorage::FinishGame(int64_t accountId, int64_t clipId, int64_t stars,
                                             double scoreWeight, int64_t startedNotBefore, int64_t now) {
    std::lock_guard lock(writeLock);
    Transaction transaction(*writer);
    if (!transaction.Began()) return Fail(*writer, "finish game");
    {
        auto finish = writer->Prepare(
            "UPDATE games SET state = ?5, stars = ?3, score_weight = ?4, finished_at = ?6 "
            "WHERE id = (SELECT id FROM games WHERE account_id = ?1 AND clip_id = ?2 AND state = ?7 "
            "AND started_at >= ?8 ORDER BY id DESC LIMIT 1)");
        finish.Bind(1, accountId).Bind(2, clipId).Bind(3, stars).Bind(4, scoreWeight).Bind(5, finished);
        finish.Bind(6, now).Bind(7, open).Bind(8, startedNotBefore);
        if (finish.Step() != SQLITE_DONE) return Fail(*writer, "finish game");
    }
    if (writer->Changes() == 0) return GameResult{FinishOutcome::NoOpenGame, 0};
    GameResult result{FinishOutcome::Finished, 0};
    {
        auto add = writer->Prepare("UPDATE accounts SET score = score + ?2 WHERE id = ?1 RETURNING score");
        add.Bind(1, accountId).Bind(2, stars);
        if (add.Step() != SQLITE_ROW) return Fail(*writer, "finish game");
        result.score = add.Int(0);
        if (add.Step() != SQLITE_DONE) return Fail(*writer, "finish game");
    }
    if (!transaction.Commit()) return Fail(*writer, "finish game");
    return result;
}

} // namespace service
