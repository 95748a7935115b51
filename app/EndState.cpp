/*
 * Writes the state of a run as lines of text and hashes that text. Each helper appends its section
 * to one shared string, so the order of the calls, the order of the lines and the number formats
 * all shape the digest. A missing controller, board or store gets a line of its own, so its
 * absence counts as state too.
 */
#include "app/EndState.h"

#include "engine/core/Transform.h"
#include "engine/crypto/Encoding.h"
#include "engine/crypto/Hash.h"
#include "engine/io/Prefs.h"
#include "game/board/Item.h"
#include "game/board/ItemManager.h"
#include "game/flow/GameController.h"
#include "game/net/UserInfo.h"
#include "server/lib/Database.h"

#include <fmt/format.h>

#include <charconv>

namespace {

// Stored values drawn from the secure random source: whether one is stored is kept, not what.
constexpr std::string_view SecretKeys[] = {"UserToken", "InstallId"};

// Escapes what would break the line structure of the description.
std::string Escaped(const std::string& text) {
    // The backslash is doubled so that two different texts never come out the same: a real newline
    // becomes \n, while a typed backslash followed by n becomes \\n.
    std::string out;
    for (char c : text) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}

void DescribeController(std::string& out) {
    if (!GameController::HasInstance()) {
        out += "controller: none\n";
        return;
    }
    GameController* c = GameController::Instance();
    out += fmt::format("controller: state {}, stars {}, revives {}\n", ToString(c->State), c->starCount,
                       c->revivedCount);
}

void DescribeBoard(std::string& out) {
    ItemManager* board = GameController::HasInstance() ? GameController::Instance()->itemManager.Get() : nullptr;
    if (!board) {
        out += "board: none\n";
        return;
    }
    out += fmt::format("board: {} ids to drop, {} dropped, {} triples removed\n", board->createItemIds.size(),
                       board->createdCount, board->totalRemoveGroupCount);
    for (const Item* item : board->items) {
        // Positions are rounded to four decimals, so 1.23456 is written as 1.2346 and smaller
        // differences mostly vanish. Items are listed in the board's own order, so the same items
        // in another order give another digest.
        engine::Vector3 p = item->GetTransform().Position();
        out += fmt::format("item {} state {} at {:.4f} {:.4f} {:.4f}\n", item->Id(), static_cast<int>(item->State), p.x,
                           p.y, p.z);
    }
    out += "tray:";
    for (const Item* item : board->resultCells) out += fmt::format(" {}", item->Id());
    out += "\n";
}

void DescribeStore(std::string& out) {
    if (!engine::PlayerPrefs::IsOpen()) {
        out += "store: none\n";
        return;
    }
    for (const engine::PrefsEntry& e : engine::PlayerPrefs::Store().Entries()) {
        bool secret = std::find(std::begin(SecretKeys), std::end(SecretKeys), e.key) != std::end(SecretKeys);
        std::string value;
        switch (e.type) {
        case engine::PrefsType::Int:
            value = fmt::format("int {}", e.intValue);
            break;
        case engine::PrefsType::Float:
            // Without a precision, fmt writes the shortest text that reads back as the same float,
            // so unlike the positions above, any change of value shows.
            value = fmt::format("float {}", e.floatValue);
            break;
        case engine::PrefsType::String:
            value = secret ? (e.text.empty() ? "text (empty)" : "text (set)") : "text " + Escaped(e.text);
            break;
        }
        out += fmt::format("stored {} = {}\n", Escaped(e.key), value);
    }
}

void DescribeLedger(std::string& out, server::Database& db) {
    std::string userId = engine::PlayerPrefs::IsOpen() ? UserInfo::UserId() : std::string();
    int64_t account = 0;
    // The whole id must be a number that fits 64 bits: "12a" parses as 12 but stops before the
    // end, and a longer number sets ec; both count as no account.
    auto [end, ec] = std::from_chars(userId.data(), userId.data() + userId.size(), account);
    if (userId.empty() || ec != std::errc() || end != userId.data() + userId.size()) {
        out += "ledger: no account\n";
        return;
    }
    out += fmt::format("ledger of account {}:\n", account);
    try {
        db.Transaction([&](server::DbConnection& c) {
            // ORDER BY fixes the row order, which SQL otherwise leaves open. A null reward prints
            // as "-", which keeps it apart from reward 0.
            for (const server::DbRow& row :
                 c.Query("SELECT kind, amount, reason, reward_id, at_ms FROM ledger WHERE account_id = ? ORDER BY id",
                         {account}))
                out += fmt::format("booked {} {} {} reward {} at {}\n", server::AsText(row.at(0)),
                                   server::AsInt(row.at(1)), server::AsText(row.at(2)),
                                   server::IsNull(row.at(3)) ? std::string("-") : std::to_string(server::AsInt(row.at(3))),
                                   server::AsInt(row.at(4)));
        });
    } catch (const std::exception& e) {
        // A failed read becomes part of the text instead of ending the run; rows appended before
        // the failure stay in it.
        out += fmt::format("ledger unreadable: {}\n", e.what());
    }
}

} // namespace

std::string DescribeEndState(server::Database* ledger) {
    std::string out;
    DescribeController(out);
    DescribeBoard(out);
    DescribeStore(out);
    if (ledger) DescribeLedger(out, *ledger);
    return out;
}

std::string EndStateDigest(const std::string& description) {
    // The hash covers the exact bytes, so rewording any line above changes the digest of an
    // unchanged run.
    return engine::crypto::HexEncode(engine::crypto::Sha256(description));
}
