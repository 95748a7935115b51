/*
 * Defines the static wrappers behind the player's progress and settings, each tied to one store
 * key and a default. File-local wrappers are reached through getter and setter pairs generated by
 * a macro, while the public ones are used directly. None of them holds the current value, so reads
 * and writes go on to the preference store. At start-up the last initializer registers a chosen
 * set of the getters with the debug console, after the wrappers above it have been constructed.
 */
#include "game/persistence/PlayerData.h"

#include "game/persistence/CheatableAttribute.h"

// Created in the order of the catalogue.
IntData PlayerData::WatchPotVideoCount{"WatchPotVideoCount", 0};
// The default 0 doubles as "not recorded yet", which RecordInstallVersion relies on.
IntData PlayerData::InstallVersion{"InstallVersion", 0};

namespace {
// These wrappers are built during dynamic initialization, so a static initializer in another
// source file cannot count on them being ready.
LongData clickVibrator{"ClickVibrator", 25};
LongData bagVibrator{"BagVibrator", 100};
LongData clickItemVibrator{"ClickItemVibrator", 25};
LongData removoGroupVibrator{"RemovoGroupVibrator", 100};
IntData curLevel{"CurLevel", 1};
IntData curStarCount{"CurStarCount", 0};
IntData remindCount{"RemindCount", 5};
BoolData isGuidedRemind{"IsGuidedRemind", false};
IntData freezeCount{"FreezeCount", 5};
BoolData isGuidedFreeze{"IsGuidedFreeze", false};
// A default applies only while the key is absent. CoinCount reads 100 until the first write; once
// 0 is stored it reads 0, not 100 again.
IntData coinCount{"CoinCount", 100};
BoolData isUnlockRemind{"IsUnlockRemind", false};
BoolData isUnlockFreeze{"IsUnlockFreeze", false};
// Chest levels start at 1 because they are ids of the next chest, while the star counters beside
// them start at 0.
IntData curLevelChestLevel{"CurLevelChestLevel", 1};
IntData curStarChestLevel{"CurStarChestLevel", 1};
IntData collectionCount{"CollectionCount", 0};
IntData curCollectionChestLevel{"CurCollectionChestLevel", 1};
} // namespace

IntData PlayerData::PotCoinCount{"PotCoinCount", 0};
BoolData PlayerData::IsGuidedTask{"IsGuidedTask", false};
BoolData PlayerData::IsGuidedCash{"IsGuidedCash", false};
BoolData PlayerData::IsGuidingCash{"IsGuidingCash", false};
DictionaryData<int, int> PlayerData::FailedCountDic{"FailedCountDic", {}};

// The setter assigns a whole wrapper, that is its key and default, and writes nothing to the
// store. To change the player's value, call SetValue() on the getter's result. References handed
// out earlier stay valid, because the assignment happens in place.
#define PLAYER_DATA_PROPERTY(Type, Name, storage)                                                                      \
    Type& PlayerData::Name() {                                                                                         \
        return storage;                                                                                                \
    }                                                                                                                  \
    void PlayerData::Set##Name(Type value) {                                                                           \
        storage = std::move(value);                                                                                    \
    }

// The second argument names the functions, and the key text comes from the storage variable.
// Renaming a function here therefore leaves existing saves readable, whereas changing the key
// string would not.
PLAYER_DATA_PROPERTY(LongData, ClickVibrator, clickVibrator)
PLAYER_DATA_PROPERTY(LongData, BagVibrator, bagVibrator)
PLAYER_DATA_PROPERTY(LongData, ClickItemVibrator, clickItemVibrator)
PLAYER_DATA_PROPERTY(LongData, RemovoGroupVibrator, removoGroupVibrator)
PLAYER_DATA_PROPERTY(IntData, CurLevel, curLevel)
PLAYER_DATA_PROPERTY(IntData, CurStarCount, curStarCount)
PLAYER_DATA_PROPERTY(IntData, RemindCount, remindCount)
PLAYER_DATA_PROPERTY(BoolData, IsGuidedRemind, isGuidedRemind)
PLAYER_DATA_PROPERTY(IntData, FreezeCount, freezeCount)
PLAYER_DATA_PROPERTY(BoolData, IsGuidedFreeze, isGuidedFreeze)
PLAYER_DATA_PROPERTY(IntData, CoinCount, coinCount)
PLAYER_DATA_PROPERTY(BoolData, IsUnlockRemind, isUnlockRemind)
PLAYER_DATA_PROPERTY(BoolData, IsUnlockFreeze, isUnlockFreeze)
PLAYER_DATA_PROPERTY(IntData, CurLevelChestLevel, curLevelChestLevel)
PLAYER_DATA_PROPERTY(IntData, CurStarChestLevel, curStarChestLevel)
PLAYER_DATA_PROPERTY(IntData, CollectionCount, collectionCount)
PLAYER_DATA_PROPERTY(IntData, CurCollectionChestLevel, curCollectionChestLevel)

#undef PLAYER_DATA_PROPERTY

void PlayerData::RecordInstallVersion(int internalGameVersion) {
    // A first call with 12 stores 12; a later call with 15 reads 12 and leaves it. Passing 0
    // leaves the version unrecorded, so a later call can still set it.
    if (InstallVersion.Value() == 0)
        InstallVersion.SetValue(internalGameVersion);
}

namespace {

// T is deduced from the getter. The lambda keeps the getter's address and calls it on each use,
// returning the wrapper as its PrefsData base, so the console can work with one interface for int,
// long and bool values.
template <class T> CheatableProperty Marked(const char* label, const char* name, T& (*property)()) {
    return {CheatableAttribute(label), name, [property]() -> PrefsData& { return property(); }};
}

// The debug console lists exactly these, in this order.
const bool registered = Cheatable::Register({
    CheatableAttribute(PlayerData::CheatableName),
    "PlayerData",
    {
        Marked("点击震动间隔", "ClickVibrator", &PlayerData::ClickVibrator),
        Marked("书包震动间隔", "BagVibrator", &PlayerData::BagVibrator),
        Marked("收集物品震动间隔", "ClickItemVibrator", &PlayerData::ClickItemVibrator),
        Marked("消除震动间隔", "RemovoGroupVibrator", &PlayerData::RemovoGroupVibrator),
        Marked("当前地图等级", "CurLevel", &PlayerData::CurLevel),
        Marked("目标等级", "CurStarCount", &PlayerData::CurStarCount),
        Marked("提示次数", "RemindCount", &PlayerData::RemindCount),
        Marked("冻结时间次数", "FreezeCount", &PlayerData::FreezeCount),
        Marked("金币数量", "CoinCount", &PlayerData::CoinCount),
        Marked("是否解锁提示", "IsUnlockRemind", &PlayerData::IsUnlockRemind),
        Marked("是否解锁冻结时间", "IsUnlockFreeze", &PlayerData::IsUnlockFreeze),
        Marked("当前等级宝箱等级", "CurLevelChestLevel", &PlayerData::CurLevelChestLevel),
        Marked("当前星星宝箱等级", "CurStarChestLevel", &PlayerData::CurStarChestLevel),
    },
});

} // namespace
