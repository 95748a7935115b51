/*
 * Lists withdrawals and carries out an operator's decisions: paying or refusing a withdrawal,
 * banning or unbanning an account. Each change runs in a single transaction that reads the row,
 * checks it, writes the change and adds the audit row over the same connection, so change and
 * audit belong together. The checks come before the first write, so a failed one throws
 * OperationError with nothing changed.
 */
#include "server/lib/Operations.h"

namespace server {

namespace {
void RequireReason(const std::string& reason) {
    if (reason.empty()) throw OperationError("Operations: a reason is required");
}
} // namespace

std::vector<Withdrawal> Operations::ListWithdrawals(const std::string& status) {
    std::vector<Withdrawal> out;
    db_.Transaction([&](DbConnection& c) {
        // The transaction body may run again after a serialization failure or a deadlock; without
        // this, rows from the earlier attempt would be listed twice.
        out.clear();
        // The column order must match the indexes 0 to 11 read below. COALESCE turns NULL into
        // empty text for the columns that a pending withdrawal may not have filled.
        std::string sql = "SELECT id, account_id, amount, at_ms, status, flags, payout_account, payout_name, email,"
                          " COALESCE(company, ''), COALESCE(decided_by, ''), COALESCE(decision_reason, '')"
                          " FROM withdrawals";
        std::vector<DbValue> params;
        // An empty status lists withdrawals of every status.
        if (!status.empty()) {
            sql += " WHERE status = ?";
            params.emplace_back(status);
        }
        for (const DbRow& r : c.Query(sql + " ORDER BY id", params)) {
            Withdrawal w;
            w.id = AsInt(r.at(0));
            w.accountId = AsInt(r.at(1));
            w.cents = AsInt(r.at(2));
            w.atMs = AsInt(r.at(3));
            w.status = AsText(r.at(4));
            w.flags = AsText(r.at(5));
            w.payoutAccount = AsText(r.at(6));
            w.payoutName = AsText(r.at(7));
            w.email = AsText(r.at(8));
            w.company = AsText(r.at(9));
            w.decidedBy = AsText(r.at(10));
            w.decisionReason = AsText(r.at(11));
            out.push_back(std::move(w));
        }
    });
    return out;
}

// Paying accepts an empty reason; refusing, banning and unbanning don't.
void Operations::PayWithdrawal(int64_t id, const std::string& reason) { Decide(id, true, reason); }
void Operations::RefuseWithdrawal(int64_t id, const std::string& reason) {
    RequireReason(reason);
    Decide(id, false, reason);
}

void Operations::Decide(int64_t id, bool pay, const std::string& reason) {
    db_.Transaction([&](DbConnection& c) {
        // Reads with the ForUpdate clause so the status checked here still holds at the update
        // below. A second decision on the same id then finds "paid" or "refused" and throws, so a
        // refund can't be booked twice.
        std::vector<DbRow> rows =
            c.Query(std::string("SELECT account_id, amount, status FROM withdrawals WHERE id = ?") + c.ForUpdate(), {id});
        if (rows.empty()) throw OperationError("Operations: no withdrawal " + std::to_string(id));
        if (AsText(rows[0].at(2)) != "pending")
            throw OperationError("Operations: withdrawal " + std::to_string(id) + " is " + AsText(rows[0].at(2)) +
                                 " already");
        int64_t account = AsInt(rows[0].at(0)), cents = AsInt(rows[0].at(1));
        c.Exec("UPDATE withdrawals SET status = ?, decided_ms = ?, decided_by = ?, decision_reason = ? WHERE id = ?",
               {std::string(pay ? "paid" : "refused"), now_, who_, reason, id});
        // Only a refusal touches the ledger: refusing 500 cents adds a row of +500 usd to the
        // account.
        if (!pay)
            c.Exec("INSERT INTO ledger (account_id, kind, amount, reason, reward_id, at_ms)"
                   " VALUES (?, 'usd', ?, 'withdrawal_refund', NULL, ?)",
                   {account, cents, now_});
        Audit(c, pay ? "withdrawal_paid" : "withdrawal_refused", "withdrawal " + std::to_string(id), reason);
    });
}

void Operations::Ban(int64_t accountId, const std::string& reason) { SetBanned(accountId, true, reason); }
void Operations::Unban(int64_t accountId, const std::string& reason) { SetBanned(accountId, false, reason); }

void Operations::SetBanned(int64_t accountId, bool banned, const std::string& reason) {
    RequireReason(reason);
    db_.Transaction([&](DbConnection& c) {
        if (c.Query(std::string("SELECT id FROM accounts WHERE id = ?") + c.ForUpdate(), {accountId}).empty())
            throw OperationError("Operations: no account " + std::to_string(accountId));
        // Unbanning clears ban_reason, so the reason given for it is kept only in the audit row.
        c.Exec("UPDATE accounts SET banned = ?, ban_reason = ? WHERE id = ?",
               {int64_t{banned ? 1 : 0}, banned ? reason : std::string(), accountId});
        // Marks the account's pending withdrawals but leaves them pending, to be decided
        // separately. Empty flags become "banned", "x" becomes "x,banned", and flags already
        // containing "banned" stay as they are, so a repeated ban adds nothing. Unbanning doesn't
        // remove the mark.
        if (banned)
            c.Exec("UPDATE withdrawals SET flags = CASE WHEN flags = '' THEN 'banned' ELSE flags || ',banned' END"
                   " WHERE account_id = ? AND status = 'pending' AND flags NOT LIKE '%banned%'",
                   {accountId});
        Audit(c, banned ? "account_banned" : "account_unbanned", "account " + std::to_string(accountId), reason);
    });
}

// Takes the caller's connection, so the audit row is written inside whatever transaction the
// caller has open.
void WriteAudit(DbConnection& c, int64_t atMs, const std::string& who, const std::string& action,
                const std::string& target, const std::string& reason) {
    c.Exec("INSERT INTO audit (at_ms, operator, action, target, reason) VALUES (?, ?, ?, ?, ?)",
           {atMs, who, action, target, reason});
}

void Operations::Audit(DbConnection& c, const std::string& action, const std::string& target,
                       const std::string& reason) {
    WriteAudit(c, now_, who_, action, target, reason);
}

} // namespace server
