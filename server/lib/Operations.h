// What an operator does to accounts and money: decide pending withdrawals (pay, or refuse with the
// refund booked in the same transaction), close and reopen accounts. Every action is a row of the
// append-only audit trail (who, what, when, why), written in the transaction of the change it
// records. The program's `withdrawals`, `withdrawal` and `account` commands call these.
#pragma once

#include "server/lib/Database.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace server {

struct Withdrawal {
    int64_t id = 0, accountId = 0, cents = 0, atMs = 0;
    std::string status; // "pending", "paid" or "refused"
    std::string flags;  // comma-separated: "young_account", "fast_play", "shared_address", "banned"
    std::string payoutAccount, payoutName, email, company;
    std::string decidedBy, decisionReason;
};

// A refused action: no such withdrawal or account, already decided, no reason given.
class OperationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One row of the audit trail, inside the caller's transaction.
void WriteAudit(DbConnection& c, int64_t atMs, const std::string& who, const std::string& action,
                const std::string& target, const std::string& reason);

class Operations {
public:
    // `who` names the operator in the audit trail; `nowMs` is the clock of the actions.
    Operations(Database& db, std::string who, int64_t nowMs) : db_(db), who_(std::move(who)), now_(nowMs) {}

    // Withdrawals with this status ("" for all), oldest first.
    std::vector<Withdrawal> ListWithdrawals(const std::string& status);
    // A pending withdrawal paid out: the hold stays booked.
    void PayWithdrawal(int64_t id, const std::string& reason);
    // A pending withdrawal refused: the hold comes back to the balance (`withdrawal_refund`).
    void RefuseWithdrawal(int64_t id, const std::string& reason);
    // A closed account's requests are refused (403); its pending withdrawals are flagged "banned".
    void Ban(int64_t accountId, const std::string& reason);
    void Unban(int64_t accountId, const std::string& reason);

private:
    void Decide(int64_t id, bool pay, const std::string& reason);
    void SetBanned(int64_t accountId, bool banned, const std::string& reason);
    void Audit(DbConnection& c, const std::string& action, const std::string& target, const std::string& reason);

    Database& db_;
    std::string who_;
    int64_t now_;
};

} // namespace server
