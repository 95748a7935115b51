// The item, level and chest tables, loaded once on first use and kept by id. The records are
// shared and never changed: code that needs a record it may alter takes a Clone().
#pragma once

#include "game/tables/XlsxInfo.h"

#include <map>
#include <stdexcept>

// The one error for a level id the level table does not hold, wherever a level is looked up (the
// composer, the level's time, the command line's --level and --print-level). Its text is always
// "no level N (the table has levels FIRST-LAST)", or "... has no levels)" for an empty table;
// callers put their own context in front.
class NoSuchLevelError : public std::out_of_range {
public:
    NoSuchLevelError(int level, const std::map<int, XlsxInfo::LevelInfo>& levels);
    int Level() const { return level_; }

private:
    int level_;
};

class GameData {
public:
    static const std::map<int, XlsxInfo::ItemInfo>& ItemInfoDic();
    static const std::map<int, XlsxInfo::LevelInfo>& LevelInfoDic(); // its size is the number of levels
    static const std::map<int, XlsxInfo::LevelBoxInfo>& LevelBoxInfoDic();
    static const std::map<int, XlsxInfo::StarBoxInfo>& StarBoxInfoDic();
    static const std::map<int, XlsxInfo::CollectionBoxInfo>& CollectionBoxInfoDic();

    // The record of `level`; throws NoSuchLevelError when the table has no such level (and
    // TableLoadError when the tables cannot be loaded).
    static const XlsxInfo::LevelInfo& LevelInfoOf(int level);

    // levelTime of the level numbered by the persisted CurLevel.
    static float LevelTime();
    // levelTime of `level`; throws NoSuchLevelError when the table has no such level.
    static float LevelTime(int level);

    // Loads the tables now if they are not loaded. Throws TableLoadError (a missing, undecipherable
    // or malformed resource, or a repeated id); the next use then tries again.
    static void Load();
    // Forgets the tables and the level groups; the next use loads them anew (tests, tools).
    static void Unload();
    static bool IsLoaded();
};
