// The console's pages as server-rendered HTML: each takes what it shows from the database and gives
// the page's body; Layout puts a body into the common frame (navigation, the operator, sign-out).
// Every form carries the session's CSRF token.
#pragma once

#include "server/lib/Database.h"

#include <cstdint>
#include <string>

namespace server::admin {

// What every page of a signed-in operator knows.
struct PageContext {
    std::string operatorName, csrf;
    int64_t nowMs = 0;
    // A line above the page: the outcome of an action, or why it was refused.
    std::string notice, error;
};

std::string Escape(const std::string& text);
std::string Layout(const std::string& title, const std::string& body, const PageContext* who);

std::string SignInPage(const std::string& csrf, const std::string& error);
std::string OverviewPage(Database& db, const PageContext& ctx);
std::string AccountSearchPage(const PageContext& ctx, const std::string& query);
// Empty when there is no such account.
std::string AccountPage(Database& db, const PageContext& ctx, int64_t accountId, int64_t ledgerPage);
// `status`: "pending", "paid", "refused" or "all".
std::string WithdrawalsPage(Database& db, const PageContext& ctx, const std::string& status);
std::string AuditPage(Database& db, const PageContext& ctx, int64_t page);

// The style sheet, in the colours of the game's interface.
const std::string& StyleSheet();

inline constexpr int64_t LedgerPageRows = 25;
inline constexpr int64_t AuditPageRows = 50;

} // namespace server::admin
