// The player's persisted values: every member is a typed persisted value on its own key of the
// preference store (progress, props, coins, guide flags, vibration lengths). Use them through
// Value()/SetValue(), e.g. PlayerData::CoinCount().SetValue(PlayerData::CoinCount().Value() + n).
//
// Properties (a getter of the wrapper and a setter that replaces it) are what the debug console
// lists when marked; the plain fields are not shown there. A fresh install reads every default.
#pragma once

#include "game/persistence/CollectionData.h"
#include "game/persistence/PrefsData.h"

class PlayerData {
public:
    // Display name of the class's mark for the debug console.
    static constexpr const char* CheatableName = "玩家数据";

    static IntData WatchPotVideoCount; // "WatchPotVideoCount", 0: pot keys earned by videos, 0 to 3
    static IntData InstallVersion;     // "InstallVersion", 0: internal game version of the first start

    static LongData& ClickVibrator(); // "ClickVibrator", 25 ms: every button press
    static void SetClickVibrator(LongData value);
    static LongData& BagVibrator(); // "BagVibrator", 100 ms: the bag drops its items
    static void SetBagVibrator(LongData value);
    static LongData& ClickItemVibrator(); // "ClickItemVibrator", 25 ms: a tapped item goes into the tray
    static void SetClickItemVibrator(LongData value);
    static LongData& RemovoGroupVibrator(); // "RemovoGroupVibrator", 100 ms: a triple is removed
    static void SetRemovoGroupVibrator(LongData value);
    static IntData& CurLevel(); // "CurLevel", 1: the level to be played next
    static void SetCurLevel(IntData value);
    static IntData& CurStarCount(); // "CurStarCount", 0: stars toward the current star chest
    static void SetCurStarCount(IntData value);
    static IntData& RemindCount(); // "RemindCount", 5: Remind props owned
    static void SetRemindCount(IntData value);
    static BoolData& IsGuidedRemind(); // "IsGuidedRemind", false: the Remind guide is done
    static void SetIsGuidedRemind(BoolData value);
    static IntData& FreezeCount(); // "FreezeCount", 5: Freeze props owned
    static void SetFreezeCount(IntData value);
    static BoolData& IsGuidedFreeze(); // "IsGuidedFreeze", false: the Freeze guide is done
    static void SetIsGuidedFreeze(BoolData value);
    static IntData& CoinCount(); // "CoinCount", 100: the player's coins
    static void SetCoinCount(IntData value);
    static BoolData& IsUnlockRemind(); // "IsUnlockRemind", false: Remind unlocked (level 2 reached)
    static void SetIsUnlockRemind(BoolData value);
    static BoolData& IsUnlockFreeze(); // "IsUnlockFreeze", false: Freeze unlocked (level 3 reached)
    static void SetIsUnlockFreeze(BoolData value);
    static IntData& CurLevelChestLevel(); // "CurLevelChestLevel", 1: id of the next level chest
    static void SetCurLevelChestLevel(IntData value);
    static IntData& CurStarChestLevel(); // "CurStarChestLevel", 1: id of the next star chest
    static void SetCurStarChestLevel(IntData value);
    static IntData& CollectionCount(); // "CollectionCount", 0: stars toward the collection chest
    static void SetCollectionCount(IntData value);
    static IntData& CurCollectionChestLevel(); // "CurCollectionChestLevel", 1: id of the next collection chest
    static void SetCurCollectionChestLevel(IntData value);

    static IntData PotCoinCount;                    // "PotCoinCount", 0: coins waiting in the pot, at most 1500
    static BoolData IsGuidedTask;                   // "IsGuidedTask", false: the task-screen guide is done
    static BoolData IsGuidedCash;                   // "IsGuidedCash", false: the cash guide has been started once
    static BoolData IsGuidingCash;                  // "IsGuidingCash", false: the cash guide points at the wallet
    static DictionaryData<int, int> FailedCountDic; // "FailedCountDic", empty: failures per level (1 to 20)

    // Keeps the build number of the first installation: sets InstallVersion to
    // `internalGameVersion` when it reads 0, and never overwrites a non-zero value.
    static void RecordInstallVersion(int internalGameVersion);
};
