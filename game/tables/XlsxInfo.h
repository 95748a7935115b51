// The records of the game's static tables. Each table ships as one resource holding
// {"data":[record, ...]}, whose record keys are exactly the field names below.
//
// Every record lists its fields once, in `Visit`, so that reading, writing and the content
// tool's strict checks agree on names and order. `optional` fields may be absent from a row.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <vector>

namespace XlsxInfo {

// Passed to a field visitor: whether a row may leave the field out.
enum class Presence { Required, Optional };

struct ItemInfo {
    static constexpr const char* TypeName = "ItemInfo";
    static constexpr bool Serializable = true;

    int id = 0;
    std::string itemCategory;
    int itemSize = 0; // an ItemSizeClass (game/tables/ItemSizeClass.h)
    std::string itemName;
    std::string pathName;
    std::string prefabName;
    float boxScaleRate = 1.0f;
    float boxPositionX = 0.0f;
    float boxPositionY = 0.0f;
    float boxPositionZ = 0.0f;
    float boxAngleX = 0.0f;
    float boxAngleY = 0.0f;
    float boxAngleZ = 0.0f;

    ItemInfo Clone() const { return *this; }

    template <class Self, class V> static void Visit(Self& r, V&& v) {
        v("id", r.id, Presence::Required);
        v("itemCategory", r.itemCategory, Presence::Required);
        v("itemSize", r.itemSize, Presence::Required);
        v("itemName", r.itemName, Presence::Required);
        v("pathName", r.pathName, Presence::Required);
        v("prefabName", r.prefabName, Presence::Required);
        v("boxScaleRate", r.boxScaleRate, Presence::Required);
        v("boxPositionX", r.boxPositionX, Presence::Required);
        v("boxPositionY", r.boxPositionY, Presence::Required);
        v("boxPositionZ", r.boxPositionZ, Presence::Required);
        v("boxAngleX", r.boxAngleX, Presence::Required);
        v("boxAngleY", r.boxAngleY, Presence::Required);
        v("boxAngleZ", r.boxAngleZ, Presence::Required);
    }
};

struct LevelInfo {
    static constexpr const char* TypeName = "LevelInfo";
    static constexpr bool Serializable = true;

    int id = 0;
    std::string itemCategory; // a category of the item table, or "all"
    int smallItemGroup = 0;
    int mediumItemGroup = 0;
    int bigItemGroup = 0;
    int giantItemGroup = 0;
    std::vector<std::string> itemSequence; // drop-order patterns; empty entries mean nothing
    float levelTime = 0.0f;

    LevelInfo Clone() const { return *this; }

    template <class Self, class V> static void Visit(Self& r, V&& v) {
        v("id", r.id, Presence::Required);
        v("itemCategory", r.itemCategory, Presence::Required);
        v("smallItemGroup", r.smallItemGroup, Presence::Required);
        v("mediumItemGroup", r.mediumItemGroup, Presence::Required);
        v("bigItemGroup", r.bigItemGroup, Presence::Required);
        v("giantItemGroup", r.giantItemGroup, Presence::Required);
        v("itemSequence", r.itemSequence, Presence::Optional);
        v("levelTime", r.levelTime, Presence::Required);
    }
};

struct LevelBoxInfo {
    static constexpr const char* TypeName = "LevelBoxInfo";
    static constexpr bool Serializable = true;

    int id = 0;
    int unlockLevel = 0;
    int remindCount = 0;
    int freezeCount = 0;
    int coinCount = 0;

    LevelBoxInfo Clone() const { return *this; }

    template <class Self, class V> static void Visit(Self& r, V&& v) {
        v("id", r.id, Presence::Required);
        v("unlockLevel", r.unlockLevel, Presence::Required);
        v("remindCount", r.remindCount, Presence::Required);
        v("freezeCount", r.freezeCount, Presence::Required);
        v("coinCount", r.coinCount, Presence::Required);
    }
};

struct StarBoxInfo {
    static constexpr const char* TypeName = "StarBoxInfo";
    static constexpr bool Serializable = true;

    int id = 0;
    int unlockStar = 0;
    int remindCount = 0;
    int freezeCount = 0;
    int coinCount = 0;

    StarBoxInfo Clone() const { return *this; }

    template <class Self, class V> static void Visit(Self& r, V&& v) {
        v("id", r.id, Presence::Required);
        v("unlockStar", r.unlockStar, Presence::Required);
        v("remindCount", r.remindCount, Presence::Required);
        v("freezeCount", r.freezeCount, Presence::Required);
        v("coinCount", r.coinCount, Presence::Required);
    }
};

struct CollectionBoxInfo {
    static constexpr const char* TypeName = "CollectionBoxInfo";
    static constexpr bool Serializable = true;

    int id = 0;
    int collectionCount = 0;
    int remindCount = 0;
    int freezeCount = 0;
    int coinCount = 0;

    CollectionBoxInfo Clone() const { return *this; }

    template <class Self, class V> static void Visit(Self& r, V&& v) {
        v("id", r.id, Presence::Required);
        v("collectionCount", r.collectionCount, Presence::Required);
        v("remindCount", r.remindCount, Presence::Required);
        v("freezeCount", r.freezeCount, Presence::Required);
        v("coinCount", r.coinCount, Presence::Required);
    }
};

struct SoundInfo {
    static constexpr const char* TypeName = "SoundInfo";
    static constexpr bool Serializable = true;

    int id = 0;
    std::string filePath;
    float delayTime = 0.0f;

    SoundInfo Clone() const { return *this; }

    template <class Self, class V> static void Visit(Self& r, V&& v) {
        v("id", r.id, Presence::Required);
        v("filePath", r.filePath, Presence::Required);
        v("delayTime", r.delayTime, Presence::Required);
    }
};

// One text key with its text in every language; an empty text falls back to English.
struct LanguageInfo {
    static constexpr const char* TypeName = "LanguageInfo";
    static constexpr bool Serializable = true;

    std::string Key;
    std::string English;
    std::string Portugal;
    std::string Spanish;
    std::string Vietnamese;
    std::string Indonesia;
    std::string Indian;
    std::string Malaysian;
    std::string French;
    std::string Thai;
    std::string Filipino;
    std::string Osmanli;
    std::string Polish;
    std::string Japanese;
    std::string Korean;
    std::string SimplifiedChinese;
    std::string TraditionalChinese;
    std::string Russian;

    LanguageInfo Clone() const { return *this; }

    template <class Self, class V> static void Visit(Self& r, V&& v) {
        v("Key", r.Key, Presence::Required);
        v("English", r.English, Presence::Optional);
        v("Portugal", r.Portugal, Presence::Optional);
        v("Spanish", r.Spanish, Presence::Optional);
        v("Vietnamese", r.Vietnamese, Presence::Optional);
        v("Indonesia", r.Indonesia, Presence::Optional);
        v("Indian", r.Indian, Presence::Optional);
        v("Malaysian", r.Malaysian, Presence::Optional);
        v("French", r.French, Presence::Optional);
        v("Thai", r.Thai, Presence::Optional);
        v("Filipino", r.Filipino, Presence::Optional);
        v("Osmanli", r.Osmanli, Presence::Optional);
        v("Polish", r.Polish, Presence::Optional);
        v("Japanese", r.Japanese, Presence::Optional);
        v("Korean", r.Korean, Presence::Optional);
        v("SimplifiedChinese", r.SimplifiedChinese, Presence::Optional);
        v("TraditionalChinese", r.TraditionalChinese, Presence::Optional);
        v("Russian", r.Russian, Presence::Optional);
    }
};

// Whether a record type carries the serializable mark (the loader only logs when it does not).
template <class T> constexpr bool IsSerializable() {
    if constexpr (requires { T::Serializable; })
        return T::Serializable;
    else
        return false;
}

// JSON of one record: every field, in field order. Reading fills present fields, keeps the
// defaults of absent ones, and throws JsonFieldError (JsonField.h) on a field of the wrong type or range.
void to_json(nlohmann::json& j, const ItemInfo& r);
void from_json(const nlohmann::json& j, ItemInfo& r);
void to_json(nlohmann::json& j, const LevelInfo& r);
void from_json(const nlohmann::json& j, LevelInfo& r);
void to_json(nlohmann::json& j, const LevelBoxInfo& r);
void from_json(const nlohmann::json& j, LevelBoxInfo& r);
void to_json(nlohmann::json& j, const StarBoxInfo& r);
void from_json(const nlohmann::json& j, StarBoxInfo& r);
void to_json(nlohmann::json& j, const CollectionBoxInfo& r);
void from_json(const nlohmann::json& j, CollectionBoxInfo& r);
void to_json(nlohmann::json& j, const SoundInfo& r);
void from_json(const nlohmann::json& j, SoundInfo& r);
void to_json(nlohmann::json& j, const LanguageInfo& r);
void from_json(const nlohmann::json& j, LanguageInfo& r);

// The wrapper of a table file.
template <class T> struct XlsxJsonStructure { std::vector<T> data; };

} // namespace XlsxInfo
