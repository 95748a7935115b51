// The console's operators: a name and the scrypt digest of a password (OpenSSL's KDF, a fresh salt
// each), kept in the database. Adding and removing one is an audited action.
#pragma once

#include "server/lib/Database.h"

#include <string>

namespace server::admin {

// At least this many characters: the console may be reached over a network.
inline constexpr size_t MinPasswordLength = 12;

// "scrypt$N$r$p$SALT$DIGEST" (hexadecimal salt and digest).
std::string HashPassword(const std::string& password);
// Whether `password` gives `stored`'s digest; compared in constant time.
bool PasswordMatches(const std::string& password, const std::string& stored);

// Letters, digits, '.', '-' and '_', 1 to 64 of them.
bool IsOperatorName(const std::string& name);

// Adds the operator, or sets a new password for one that exists; `who` is the login that did it.
// Throws OperationError for a bad name or a short password.
void AddOperator(Database& db, const std::string& name, const std::string& password, const std::string& who,
                 int64_t nowMs);
// Throws OperationError when there is no such operator.
void RemoveOperator(Database& db, const std::string& name, const std::string& who, int64_t nowMs);
bool OperatorExists(Database& db, const std::string& name);
// The operator's stored digest matches the password (false for an unknown name).
bool CheckOperator(Database& db, const std::string& name, const std::string& password);

} // namespace server::admin
