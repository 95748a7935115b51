// The end state of a run, as the text a replay's digest is taken of: the controller, the board
// (every item in play with its kind, state and place), the tray in slot order, every stored value
// of the save, and the embedded server's ledger for the player's account. Two runs that did the
// same thing give the same text, bit for bit.
//
// Left out, because a faithful replay cannot reproduce them: the login token (the server draws it
// from the secure random source; only whether one is stored is kept) and anything of the wall clock
// (a recorded run keeps the device clock and the server clock to its frames, so the stored times
// and the ledger's times are in). docs/replay.md lists what the digest covers.
#pragma once

#include <string>

namespace server {
class Database;
}

// The text; `ledger` is the embedded server's database (none: no ledger section).
std::string DescribeEndState(server::Database* ledger);
// Its SHA-256, 64 lower-case hexadecimal digits.
std::string EndStateDigest(const std::string& description);
