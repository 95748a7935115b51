// trayfall --print-prefs: lists every key of the saved game with its type and value, so a player
// or a support engineer can read the save without tools. Reads only: never creates, moves or
// changes the store file, and never shows the login token.
#pragma once

#include <iosfwd>
#include <string>

// `dataDir` is the --data-dir value (empty: the per-user data folder). Returns the exit code:
// 0 listed, 1 no saved game there, 2 the file is not a readable store.
int PrintPrefs(std::ostream& out, const std::string& dataDir);
