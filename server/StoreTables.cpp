/*
 * Spells out each table once, column by column, so that a copy between back ends reads and writes
 * values in one agreed order.
 */
#include "StoreTables.h"

namespace service {

const std::vector<TableSpec>& StoreTables() {
    // Parents come first: accounts before songs, and songs before rates and games, which carry
    // both ids. The nullptr in uploads stands for no identity column and is needed to reach the
    // binary field behind it.
    static const std::vector<TableSpec> tables{
        {"accounts",
         {"id", "token_hash", "nickname", "nickname_key", "avatar", "device_id", "push_token", "editor",
          "score", "created_at"},
         "id"},
        {"uploads",
         {"token", "bytes", "size", "note_count", "clip_length", "created_at", "state", "client",
          "claimed_at"},
         nullptr,
         "bytes"},
        {"songs",
         {"id", "account_id", "filename", "title", "title_key", "category", "meta", "length", "note_count",
          "published_at", "rate_sum", "rate_count", "editor_choice", "choice_at", "removed", "removed_at",
          "play_length", "rank_sum", "rank_count"},
         "id"},
        {"rates", {"account_id", "clip_id", "rate", "rated_at", "counted"}},
        {"games",
         {"id", "account_id", "clip_id", "started_at", "state", "stars", "score_weight", "finished_at"},
         "id"},
        {"limit_events", {"kind", "subject", "at", "amount"}},
    };
    return tables;
}

} // namespace service
