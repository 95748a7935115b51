/*
 * Pins down how the PrefsData wrappers turn typed values into PlayerPrefs entries and back:
 * scalars, dates, dictionaries and lists, then entries of the wrong type and stores that refuse a
 * write. Most tests write through a wrapper and look at the raw entry, or plant a raw entry and
 * read it through a wrapper, so the stored form is fixed as firmly as the value. A wrapper holds a
 * key and a default while the value lives in the current store, which the fixture replaces before
 * each test. Failures are compared by error type and full message, usually followed by a look at
 * the store to show that nothing was changed.
 */
#include "game/persistence/PrefsData.h"
#include "engine/core/Clock.h"
#include "engine/io/Prefs.h"
#include "game/persistence/CollectionData.h"
#include "game/persistence/PlayerData.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <limits>

using engine::PlayerPrefs;

namespace {

// Every test starts on an empty store of its own.
class PrefsDataTest : public ::testing::Test {
protected:
    void SetUp() override { PlayerPrefs::UseInMemory(); }
    void TearDown() override { PlayerPrefs::Close(); }
};

// Runs `operation`, expects it to throw E with exactly `message`.
template <class E, class F> void ExpectError(F&& operation, const std::string& message) {
    // E is caught by reference, so a type derived from E passes too. Its handler has to stand
    // before the std::exception one, which would otherwise take the error first and report it as
    // another kind. ADD_FAILURE after the call is reached only when nothing was thrown.
    try {
        operation();
        ADD_FAILURE() << "no error; expected: " << message;
    } catch (const E& e) {
        EXPECT_EQ(std::string(e.what()), message);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "another kind of error: " << e.what();
    }
}

} // namespace

// ---- scalar wrappers ----

TEST_F(PrefsDataTest, EachWrapperKeepsItsStoredForm) {
    BoolData b("b", false);
    IntData i("i", 0);
    LongData l("l", 0);
    FloatData f("f", 0);
    StringData s("s", "");
    b.SetValue(true);
    i.SetValue(-17);
    l.SetValue(-5);
    f.SetValue(0.1f);
    s.SetValue("text");
    // The fallback -1 is a value that BoolData does not store, so a missing key cannot pass for a
    // stored 0 or 1.
    EXPECT_EQ(PlayerPrefs::GetInt("b", -1), 1);
    EXPECT_EQ(PlayerPrefs::GetInt("i"), -17);
    // 64-bit values are kept as decimal text, while IntData uses the store's integer entry.
    EXPECT_EQ(PlayerPrefs::GetString("l"), "-5");
    EXPECT_EQ(PlayerPrefs::GetFloat("f"), 0.1f);
    EXPECT_EQ(PlayerPrefs::GetString("s"), "text");
    b.SetValue(false);
    EXPECT_EQ(PlayerPrefs::GetInt("b", -1), 0);
}

TEST_F(PrefsDataTest, AbsentKeysReadTheDefaultsAndWriteNothing) {
    EXPECT_TRUE(BoolData("b", true).Value());
    EXPECT_EQ(IntData("i", 5).Value(), 5);
    EXPECT_EQ(LongData("l", 25).Value(), 25);
    EXPECT_EQ(FloatData("f", 0.3f).Value(), 0.3f);
    EXPECT_EQ(StringData("s", "dflt").Value(), "dflt");
    // Reading a scalar leaves its key absent, so a default changed later still reaches players who
    // never wrote the value. Collections differ: their first read writes the default.
    EXPECT_TRUE(PlayerPrefs::Store().Entries().empty());
}

TEST_F(PrefsDataTest, BoolReadsTrueOnlyAboveZero) {
    const std::pair<int, bool> cases[] = {{2, true}, {1, true}, {0, false}, {-1, false}};
    // The default is true so that the false results can come only from the stored number, not from
    // a fallback.
    BoolData flag("flag", true);
    for (auto [stored, expected] : cases) {
        // Planted raw, because SetValue(bool) stores just 1 or 0 and could not produce 2 or -1.
        PlayerPrefs::SetInt("flag", stored);
        EXPECT_EQ(flag.Value(), expected) << stored;
        EXPECT_EQ(flag.ToString(), expected ? "True" : "False") << stored;
    }
}

TEST_F(PrefsDataTest, BoolResetValueStoresFalseOnlyForExactlyZero) {
    // The text is not parsed as a number or a word: " 0" stores 1, although IntData accepts blanks
    // around its digits, and "False" stores 1, although ToString prints that word for a false
    // flag.
    const std::pair<const char*, int> cases[] = {{"0", 0}, {"False", 1}, {"false", 1}, {"1", 1},
                                                 {"", 1},  {" 0", 1},    {"00", 1}};
    BoolData flag("flag", false);
    for (auto [text, stored] : cases) {
        flag.ResetValue(text);
        EXPECT_EQ(PlayerPrefs::GetInt("flag", -1), stored) << '"' << text << '"';
    }
}

TEST_F(PrefsDataTest, ResetValueParsesTheTextAsTheType) {
    IntData i("i", 0);
    LongData l("l", 0);
    FloatData f("f", 0);
    StringData s("s", "");
    // Blanks around the number and a leading plus or minus are accepted by the integer parsers.
    i.ResetValue(" -42 ");
    EXPECT_EQ(i.Value(), -42);
    i.ResetValue("+7");
    EXPECT_EQ(i.Value(), 7);
    // This is 2^53 + 1, which a double cannot hold: a parser going through double would store
    // ...992. The plus sign is dropped because the parsed number is written, not the text.
    l.ResetValue("+9007199254740993");
    EXPECT_EQ(PlayerPrefs::GetString("l"), "9007199254740993"); // stored in its plain decimal form
    f.ResetValue("2.5e-1");
    // 0.25 is exact in binary, so comparing floats with EXPECT_EQ is sound here.
    EXPECT_EQ(f.Value(), 0.25f);
    // Text needs no parsing, so even the outer blanks survive, unlike in the numeric wrappers.
    s.ResetValue("  kept as it is ");
    EXPECT_EQ(s.Value(), "  kept as it is ");
}

TEST_F(PrefsDataTest, ResetValueWithTextOfAnotherTypeFailsAndWritesNothing) {
    IntData i("i", 3);
    LongData l("l", 4);
    FloatData f("f", 5);
    // Trailing characters make the whole text invalid; the leading 12 is not taken on its own.
    ExpectError<PrefsFormatError>([&] { i.ResetValue("12x"); },
                                  "IntData::ResetValue(): \"12x\" is not a 32-bit integer (key \"i\")");
    // 2147483648 is 2^31, one more than an int32 can hold. It is refused rather than wrapped round
    // or clamped.
    ExpectError<PrefsFormatError>([&] { i.ResetValue("2147483648"); },
                                  "IntData::ResetValue(): \"2147483648\" is not a 32-bit integer (key \"i\")");
    ExpectError<PrefsFormatError>([&] { i.ResetValue("1.5"); },
                                  "IntData::ResetValue(): \"1.5\" is not a 32-bit integer (key \"i\")");
    ExpectError<PrefsFormatError>([&] { l.ResetValue(""); },
                                  "LongData::ResetValue(): \"\" is not a 64-bit integer (key \"l\")");
    // 2^63, again one past the largest value of the type.
    ExpectError<PrefsFormatError>(
        [&] { l.ResetValue("9223372036854775808"); },
        "LongData::ResetValue(): \"9223372036854775808\" is not a 64-bit integer (key \"l\")");
    // The decimal separator is a point whatever the player's locale, so a comma ends the number
    // early and the text is refused.
    ExpectError<PrefsFormatError>([&] { f.ResetValue("1,5"); },
                                  "FloatData::ResetValue(): \"1,5\" is not a decimal float (key \"f\")");
    ExpectError<PrefsFormatError>([&] { f.ResetValue("nan"); },
                                  "FloatData::ResetValue(): \"nan\" is not a decimal float (key \"f\")");
    // The largest float is about 3.4e38, so 1e39 would become infinity.
    ExpectError<PrefsFormatError>([&] { f.ResetValue("1e39"); },
                                  "FloatData::ResetValue(): \"1e39\" is not a decimal float (key \"f\")");
    // Neither the rejected texts nor the defaults 3, 4 and 5 have reached the store.
    EXPECT_TRUE(PlayerPrefs::Store().Entries().empty());
}

TEST_F(PrefsDataTest, LongKeepsValuesBeyondThirtyTwoBitsExactly) {
    LongData l("l", 0);
    // The first value is 2^32, which 32 bits would cut to 0; the second is 2^53 + 1, which double
    // would round; the last two are the ends of the range.
    for (int64_t v : {int64_t{4294967296}, int64_t{9007199254740993}, std::numeric_limits<int64_t>::max(),
                      std::numeric_limits<int64_t>::min()}) {
        l.SetValue(v);
        EXPECT_EQ(l.Value(), v);
        EXPECT_EQ(l.ToString(), std::to_string(v));
    }
    EXPECT_EQ(LongData("big default", 5000000000).Value(), 5000000000);
}

TEST_F(PrefsDataTest, AStoredLongThatDoesNotParseFailsAndIsNotRepaired) {
    // Planted raw, since LongData itself writes nothing but digits with an optional minus.
    PlayerPrefs::SetString("ClickVibrator", "25ms");
    LongData l("ClickVibrator", 25);
    ExpectError<PrefsFormatError>(
        [&] { l.Value(); }, "LongData::Value(): stored text \"25ms\" of key \"ClickVibrator\" is not a 64-bit integer");
    // The failed read neither deletes the text nor replaces it with the default 25, so the
    // evidence stays in the store.
    EXPECT_EQ(PlayerPrefs::GetString("ClickVibrator"), "25ms");
}

TEST_F(PrefsDataTest, FloatTextHasAtMostSevenSignificantDigits) {
    // The texts match what printf gives for %.7g. 123456789.0f has decimal exponent 8, which is
    // not below the 7 digits allowed, so it turns to 1.234568e+08; 1e-5 has an exponent below -4
    // and is written with one too. Trailing zeros are dropped, so 50.0f is "50".
    const std::pair<float, const char*> cases[] = {
        {50.0f, "50"},   {0.1f, "0.1"}, {1.0f / 3.0f, "0.3333333"}, {123456789.0f, "1.234568e+08"}, {1e-5f, "1e-05"},
        {-2.5f, "-2.5"}, {0.0f, "0"},
    };
    FloatData f("f", 0);
    for (auto [value, text] : cases) {
        f.SetValue(value);
        EXPECT_EQ(f.ToString(), text);
    }
}

TEST_F(PrefsDataTest, TwoWrappersOnOneKeySeeTheSameValue) {
    BoolData rated("IsRated", false);
    EXPECT_FALSE(rated.Value());
    // The wrapper has already read false once. Seeing the new value now shows that it goes back to
    // the store on each read and caches nothing.
    PlayerPrefs::SetInt("IsRated", 1); // the raw integer access of the account state
    EXPECT_TRUE(rated.Value());
    PlayerPrefs::SetInt("IsRated", 2);
    EXPECT_TRUE(rated.Value());

    IntData a("CoinCount", 100), b("CoinCount", 100);
    // The absent key reads as 100, so 125 is stored, and b sees that instead of its own default
    // 100.
    a.SetValue(a.Value() + 25);
    EXPECT_EQ(b.Value(), 125);
    b.ResetValue("7");
    EXPECT_EQ(a.Value(), 7);
}

// ---- date and time ----

namespace {
engine::LocalDateTime At(int y, int mo, int d, int h, int mi, int s) {
    return {y, mo, d, h, mi, s, 0, 0};
}
} // namespace

TEST_F(PrefsDataTest, DateTimeReadsTheMinimumWhenAbsentAndKeepsTheGeneralForm) {
    // The second argument plays no part for an absent key: the value is 1 January of year 1, and
    // reading it writes nothing.
    DateTimeData t("LastSpin", "ignored default");
    EXPECT_EQ(t.ToString(), "01/01/0001 00:00:00");
    EXPECT_EQ(t.Value().year, 1);
    EXPECT_FALSE(PlayerPrefs::HasKey("LastSpin"));

    t.SetValue(At(2024, 2, 29, 13, 5, 9));
    EXPECT_EQ(PlayerPrefs::GetString("LastSpin"), "02/29/2024 13:05:09");
    engine::LocalDateTime v = t.Value();
    EXPECT_EQ(DateTimeData::Format(v), "02/29/2024 13:05:09");
    // The stored text carries no day of the week, so Value() has to work it out from the date.
    EXPECT_EQ(v.dayOfWeek, 4); // a Thursday
}

TEST_F(PrefsDataTest, DateTimeResetValueAcceptsCommonFormsAndStoresTheGeneralForm) {
    // With slashes the month comes first, with dashes the year does. Single digits are padded on
    // storing, a fraction of a second is dropped, a date alone means midnight and missing seconds
    // mean 00.
    const std::pair<const char*, const char*> cases[] = {
        {"02/29/2024 13:05:09", "02/29/2024 13:05:09"}, {"2/9/2024 3:05:09", "02/09/2024 03:05:09"},
        {"2024-02-29 13:05:09", "02/29/2024 13:05:09"}, {"2024-02-29T13:05:09.750", "02/29/2024 13:05:09"},
        {"2024-02-29", "02/29/2024 00:00:00"},          {" 12/31/9999 23:59 ", "12/31/9999 23:59:00"},
    };
    DateTimeData t("t", "");
    for (auto [text, stored] : cases) {
        t.ResetValue(text);
        EXPECT_EQ(PlayerPrefs::GetString("t"), stored) << text;
    }
}

TEST_F(PrefsDataTest, DateTimeOfATimeAloneIsToday) {
    std::tm noon{};
    // tm_year counts from 1900 and tm_mon from 0, so this is 14 July 2025, 12:00.
    noon.tm_year = 2025 - 1900, noon.tm_mon = 6, noon.tm_mday = 14, noon.tm_hour = 12;
    // timegm reads the fields as UTC and gives seconds; the clock takes milliseconds. With the
    // offset set to 0, the local date is also 14 July, whatever the time zone of the machine
    // running the test.
    engine::Clock::SetManual(static_cast<int64_t>(timegm(&noon)) * 1000);
    engine::Clock::SetManualUtcOffsetMinutes(0);
    DateTimeData t("t", "");
    t.ResetValue("08:30:15");
    // The manual clock is shared by the whole process, so it is given up as soon as the text has
    // been resolved, before the check.
    engine::Clock::UseSystem();
    EXPECT_EQ(PlayerPrefs::GetString("t"), "07/14/2025 08:30:15");
}

TEST_F(PrefsDataTest, DateTimeTextThatIsNoDateFailsAndWritesNothing) {
    DateTimeData t("t", "");
    // The near misses are the telling ones: 2023 is no leap year, 13 is read as a month, hour 24
    // is not taken as midnight of the next day, a T must be followed by a time, and years start at
    // 1.
    for (const char* text : {"", "yesterday", "2023-02-29", "13/01/2024", "2024-01-01 24:00:00", "2024-01-01 10:00 x",
                             "2024-01-01T", "1/1/0 00:00:00"}) {
        ExpectError<PrefsFormatError>([&] { t.ResetValue(text); }, std::string("DateTimeData::ResetValue(): \"") +
                                                                       text + "\" is not a date and time (key \"t\")");
    }
    EXPECT_FALSE(PlayerPrefs::HasKey("t"));
    // The key now exists, so its text has to parse; the minimum date stands only for an absent
    // key.
    PlayerPrefs::SetString("t", "");
    ExpectError<PrefsFormatError>([&] { t.Value(); },
                                  "DateTimeData::Value(): stored text \"\" of key \"t\" is not a date and time");
}

// ---- collections ----

TEST_F(PrefsDataTest, TheFirstReadOfAnAbsentDictionaryStoresTheEmptyRecord) {
    DictionaryData<int, int> d("FailedCountDic");
    // Count() looks like a pure read, but on an absent key it first writes the default record, so
    // it needs a store that accepts writes.
    EXPECT_EQ(d.Count(), 0);
    EXPECT_EQ(PlayerPrefs::GetString("FailedCountDic"), R"({"keys":[],"values":[]})");
    EXPECT_TRUE(PlayerPrefs::HasKey("FailedCountDic"));
}

TEST_F(PrefsDataTest, ADictionaryIsStoredAsKeysAndValuesInItsOrder) {
    DictionaryData<int, int> d("FailedCountDic");
    d.Add(3, 1);
    d.Add(5, 2);
    // Two parallel arrays: the value at position n belongs to the key at position n. Both follow
    // the order of insertion, not a sorted one.
    EXPECT_EQ(PlayerPrefs::GetString("FailedCountDic"), R"({"keys":[3,5],"values":[1,2]})");
    EXPECT_EQ(d.ToString(), R"({"keys":[3,5],"values":[1,2]})");
    EXPECT_EQ(d.Keys(), (std::vector<int>{3, 5}));
    EXPECT_EQ(d.Values(), (std::vector<int>{1, 2}));
    EXPECT_EQ(d.Get(5), 2);
    EXPECT_TRUE(d.ContainsKey(3));
    EXPECT_FALSE(d.ContainsKey(2));
    EXPECT_TRUE(d.ContainsValue(2));
    int value = 0;
    EXPECT_TRUE(d.TryGetValue(3, value));
    EXPECT_EQ(value, 1);
    EXPECT_FALSE(d.TryGetValue(4, value));

    std::vector<std::pair<int, int>> seen;
    for (const auto& [k, v] : d)
        seen.emplace_back(k, v);
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{3, 1}, {5, 2}}));
}

TEST_F(PrefsDataTest, SettingAnExistingItemMovesItsKeyToTheEnd) {
    DictionaryData<int, int> d("FailedCountDic");
    d.Add(3, 1);
    d.Add(5, 2);
    d.Add(7, 1);
    // Set on a present key takes the pair out and appends it. From 3:1, 5:2, 7:1, setting 3 to 1 +
    // 1 = 2 gives 5:2, 7:1, 3:2. Code that relies on the order of keys has to allow for this.
    d.Set(3, d.Get(3) + 1);
    EXPECT_EQ(PlayerPrefs::GetString("FailedCountDic"), R"({"keys":[5,7,3],"values":[2,1,2]})");
    d.Set(9, 1); // a new key is simply added
    EXPECT_EQ(PlayerPrefs::GetString("FailedCountDic"), R"({"keys":[5,7,3,9],"values":[2,1,2,1]})");
    // Removing a pair closes the gap in both arrays and keeps the order of the rest; a key that is
    // not there is reported by false, without an error.
    EXPECT_TRUE(d.Remove(7));
    EXPECT_FALSE(d.Remove(8));
    EXPECT_EQ(PlayerPrefs::GetString("FailedCountDic"), R"({"keys":[5,3,9],"values":[2,2,1]})");
    d.Clear();
    EXPECT_EQ(PlayerPrefs::GetString("FailedCountDic"), R"({"keys":[],"values":[]})");
}

TEST_F(PrefsDataTest, StoredKeysAndValuesPairUpToTheShorterList) {
    DictionaryData<int, int> d("d");
    // Key 3 has no partner and is left out without an error.
    PlayerPrefs::SetString("d", R"({"keys":[1,2,3],"values":[10,20]})");
    EXPECT_EQ(d.Value(), (OrderedDictionary<int, int>{{1, 10}, {2, 20}}));
    // The surplus values 20 and 30 are ignored, and so is the unknown member "other".
    PlayerPrefs::SetString("d", R"({"keys":[1],"values":[10,20,30],"other":true})");
    EXPECT_EQ(d.Value(), (OrderedDictionary<int, int>{{1, 10}}));
    // Missing "keys" and "values" read as empty lists. A member that is present but is not an
    // array is an error instead.
    PlayerPrefs::SetString("d", R"({})");
    EXPECT_EQ(d.Count(), 0);
}

TEST_F(PrefsDataTest, AReturnedCollectionIsTheCallersOwn) {
    DictionaryData<int, int> d("d");
    d.Add(1, 1);
    // Value() hands out a separate dictionary built from the stored text. Changes to it stay in
    // memory until SetValue writes the whole of it back.
    OrderedDictionary<int, int> copy = d.Value();
    copy[1] = 99;
    copy.Add(2, 2);
    EXPECT_EQ(d.Get(1), 1);
    EXPECT_EQ(d.Count(), 1);
    d.SetValue(copy);
    EXPECT_EQ(PlayerPrefs::GetString("d"), R"({"keys":[1,2],"values":[99,2]})");
}

TEST_F(PrefsDataTest, DictionaryFailuresNameTheKeyAndWriteNothing) {
    DictionaryData<int, int> d("FailedCountDic");
    d.Add(3, 1);
    // Taken after the Add, as the reference for the last line of the test, which covers all the
    // failures between.
    const std::string stored = PlayerPrefs::GetString("FailedCountDic");
    ExpectError<PrefsKeyNotFoundError>([&] { d.Get(4); },
                                       "DictionaryData::Get(): key \"FailedCountDic\": key 4 is not present");
    ExpectError<PrefsDuplicateKeyError>([&] { d.Add(3, 5); },
                                        "DictionaryData::Add(): key \"FailedCountDic\": key 3 is already present");
    const char* unsupported = ": pair-based members are not implemented";
    ExpectError<PrefsNotImplementedError>(
        [&] { d.IsReadOnly(); }, std::string("DictionaryData::IsReadOnly(): key \"FailedCountDic\"") + unsupported);
    ExpectError<PrefsNotImplementedError>(
        [&] {
            // Key 4 is free, so this is not the duplicate error from above; the pair overload
            // refuses whatever it is given. In the same way {3, 1} below is really in the
            // dictionary.
            d.Add(std::pair{4, 4});
        },
        std::string("DictionaryData::Add(): key \"FailedCountDic\"") + unsupported);
    ExpectError<PrefsNotImplementedError>(
        [&] {
            d.Contains(std::pair{3, 1});
        },
        std::string("DictionaryData::Contains(): key \"FailedCountDic\"") + unsupported);
    // Four slots are ample for the single stored pair, so the refusal has nothing to do with the
    // size of the target.
    std::vector<std::pair<int, int>> array(4);
    ExpectError<PrefsNotImplementedError>(
        [&] { d.CopyTo(array, 0); }, std::string("DictionaryData::CopyTo(): key \"FailedCountDic\"") + unsupported);
    ExpectError<PrefsNotImplementedError>(
        [&] {
            d.Remove(std::pair{3, 1});
        },
        std::string("DictionaryData::Remove(): key \"FailedCountDic\"") + unsupported);
    EXPECT_EQ(PlayerPrefs::GetString("FailedCountDic"), stored);
}

TEST_F(PrefsDataTest, StoredCollectionTextThatDoesNotParseFailsAndIsNotRepaired) {
    struct Case {
        const char* stored;
        // The expected beginning of the message, not all of it: after "not JSON: " comes the
        // parser's own wording.
        const char* error;
    } cases[] = {
        {"not json", "DictionaryData::Count(): key \"d\": stored text is not JSON: "},
        {"[1,2]", "DictionaryData::Count(): key \"d\": stored text is not a JSON object"},
        {R"({"keys":3,"values":[]})", "DictionaryData::Count(): key \"d\": \"keys\" is not a JSON array"},
        {R"({"keys":[1.5],"values":[1]})",
         "DictionaryData::Count(): key \"d\": element 1.5 is not of the collection's type"},
        {R"({"keys":["3"],"values":[1]})",
         "DictionaryData::Count(): key \"d\": element \"3\" is not of the collection's type"},
        {R"({"keys":[1],"values":[4294967296]})",
         "DictionaryData::Count(): key \"d\": element 4294967296 is not of the collection's type"},
    };
    DictionaryData<int, int> d("d");
    // A float beyond float range would read as infinity and be stored back as null.
    ListData<float> floats("f");
    // 2.5e49 is fine as a JSON number and as a double, so the range check has to be made against
    // the element type.
    PlayerPrefs::SetString("f", R"({"values":[1.5,2.5e49]})");
    ExpectError<PrefsFormatError>([&] { floats.Count(); },
                                  "ListData::Count(): key \"f\": element 2.5e+49 is not of the collection's type");
    for (const Case& c : cases) {
        PlayerPrefs::SetString("d", c.stored);
        try {
            d.Count();
            ADD_FAILURE() << "no error for " << c.stored;
        } catch (const PrefsFormatError& e) {
            // rfind with position 0 can match only at the start, so a result of 0 means "begins
            // with".
            EXPECT_EQ(std::string(e.what()).rfind(c.error, 0), 0u) << e.what();
        }
        EXPECT_EQ(PlayerPrefs::GetString("d"), c.stored);
    }
    // Here the JSON is well formed and the types fit, but key 1 occurs twice. The error is
    // PrefsDuplicateKeyError, the same type Add raises, and it carries the message of the inner
    // OrderedDictionary in brackets.
    PlayerPrefs::SetString("d", R"({"keys":[1,1],"values":[1,2]})");
    ExpectError<PrefsDuplicateKeyError>([&] { d.Count(); },
                                        "DictionaryData::Count(): key \"d\": stored text lists a key twice "
                                        "(OrderedDictionary::Add(): key 1 is already present)");
}

TEST_F(PrefsDataTest, CollectionResetValueStoresTheTextUnchanged) {
    DictionaryData<int, int> d("d");
    // The blank after the comma is the point: the wrapper's own writer leaves none, so finding it
    // again shows that the text was not parsed and written anew.
    d.ResetValue(R"({"keys":[1], "values":[2]})");
    EXPECT_EQ(PlayerPrefs::GetString("d"), R"({"keys":[1], "values":[2]})");
    EXPECT_EQ(d.Get(1), 2);
    // Collections check nothing at this point, unlike the numeric wrappers. The bad text is stored
    // and the error comes with the next read.
    d.ResetValue("garbage");
    EXPECT_EQ(PlayerPrefs::GetString("d"), "garbage");
    EXPECT_THROW(d.Count(), PrefsFormatError);
}

TEST_F(PrefsDataTest, AListIsStoredAsValuesAndChangedByReadChangeWrite) {
    ListData<int> list("list", {4, 8});
    EXPECT_EQ(list.Count(), 2); // the default is written first
    EXPECT_EQ(PlayerPrefs::GetString("list"), R"({"values":[4,8]})");
    list.Add(15);
    // From [4,8], Add gives [4,8,15] and Set(0, 16) gives [16,8,15]; removing 8 leaves [16,15].
    // Set on a list replaces in place, whereas a dictionary's Set moves the key to the end.
    list.Set(0, 16);
    EXPECT_TRUE(list.Contains(8));
    EXPECT_TRUE(list.Remove(8));
    EXPECT_FALSE(list.Remove(8));
    EXPECT_EQ(PlayerPrefs::GetString("list"), R"({"values":[16,15]})");
    EXPECT_EQ(list.Get(1), 15);
    EXPECT_EQ(list.ToString(), R"({"values":[16,15]})");

    std::vector<int> copy = list.Value();
    copy.push_back(1);
    EXPECT_EQ(list.Count(), 2);
    list.Clear();
    EXPECT_EQ(PlayerPrefs::GetString("list"), R"({"values":[]})");

    ListData<std::string> names("names");
    // A quote inside an item has to be escaped, or it would end the JSON string early.
    names.Add("a\"b");
    EXPECT_EQ(PlayerPrefs::GetString("names"), R"({"values":["a\"b"]})");
}

TEST_F(PrefsDataTest, AListIndexOutsideTheListFailsAndWritesNothing) {
    ListData<int> list("list", {1, 2, 3});
    // Called for its side effect: it stores the default, so that the final check has a record to
    // compare.
    list.Count();
    // Valid indexes are 0 to 2, so 3 is the first one outside. Set does not append at the end of
    // the list.
    ExpectError<PrefsIndexError>([&] { list.Set(3, 9); },
                                 "ListData::Set(): key \"list\": index 3 is outside the list of 3 items");
    ExpectError<PrefsIndexError>([&] { list.Get(-1); },
                                 "ListData::Get(): key \"list\": index -1 is outside the list of 3 items");
    EXPECT_EQ(PlayerPrefs::GetString("list"), R"({"values":[1,2,3]})");
}

// ---- values of another type and refused writes ----

TEST_F(PrefsDataTest, AValueStoredWithAnotherTypeIsRefusedNotReadAsTheDefault) {
    struct Case {
        const char* name;
        // A plain function pointer is enough, as the lambdas that plant the entry capture nothing.
        void (*store)();
        std::function<void()> read;
        const char* error;
    };
    // No conversion is tried between kinds of entry, not even a harmless one: integer 50 does not
    // serve as a float, and integer 25 is refused by LongData because it expects text. Each
    // message names the value found and the kind that was wanted.
    const Case cases[] = {
        {"int holding text", [] { PlayerPrefs::SetString("k", "5"); }, [] { IntData("k", 0).Value(); },
         "IntData::Value(): key \"k\" holds text \"5\", not an integer"},
        {"bool holding a float", [] { PlayerPrefs::SetFloat("k", 1.0f); }, [] { BoolData("k", false).Value(); },
         "BoolData::Value(): key \"k\" holds a float 1, not an integer"},
        {"float holding an integer", [] { PlayerPrefs::SetInt("k", 50); }, [] { FloatData("k", 0).Value(); },
         "FloatData::Value(): key \"k\" holds an integer 50, not a float"},
        {"long holding an integer", [] { PlayerPrefs::SetInt("k", 25); }, [] { LongData("k", 0).Value(); },
         "LongData::Value(): key \"k\" holds an integer 25, not text"},
        {"text holding an integer", [] { PlayerPrefs::SetInt("k", 7); }, [] { StringData("k", "").Value(); },
         "StringData::Value(): key \"k\" holds an integer 7, not text"},
        {"date holding a float", [] { PlayerPrefs::SetFloat("k", 0.5f); }, [] { DateTimeData("k", "").Value(); },
         "DateTimeData::Value(): key \"k\" holds a float 0.5, not text"},
        {"dictionary holding an integer", [] { PlayerPrefs::SetInt("k", 3); },
         [] { DictionaryData<int, int>("k").Count(); },
         "DictionaryData::Count(): key \"k\" holds an integer 3, not text"},
        {"list holding an integer", [] { PlayerPrefs::SetInt("k", 3); }, [] { ListData<int>("k").Count(); },
         "ListData::Count(): key \"k\" holds an integer 3, not text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share the key "k", so the entry of the case before has to go; it also makes
        // "k" the sole entry, which the size check and the index 0 below rely on.
        PlayerPrefs::DeleteAll();
        c.store();
        auto before = PlayerPrefs::Store().Entries();
        ExpectError<PrefsFormatError>(c.read, c.error);
        auto after = PlayerPrefs::Store().Entries();
        ASSERT_EQ(after.size(), 1u);
        // Comparing the type catches a read that would replace the entry with the default in the
        // wrapper's own form.
        EXPECT_EQ(after[0].type, before[0].type) << "nothing repaired";
    }
}

TEST_F(PrefsDataTest, ATextInstallVersionIsNotOverwritten) {
    // RecordInstallVersion reads the present value before it decides to write. That read throws on
    // a text entry, which is why the message names IntData::Value() and the write is not reached.
    PlayerPrefs::SetString("InstallVersion", "5");
    ExpectError<PrefsFormatError>([] { PlayerData::RecordInstallVersion(17); },
                                  "IntData::Value(): key \"InstallVersion\" holds text \"5\", not an integer");
    EXPECT_EQ(PlayerPrefs::GetString("InstallVersion"), "5");
}

namespace {
// A store in a file of its own, made current for the wrappers while it lives.
class FileStore {
public:
    // Fills the file with known values through a store of its own, which is closed when the
    // constructor ends. Each case then opens the finished file in its own way.
    FileStore() {
        std::string pattern = (std::filesystem::temp_directory_path() / "trayfall-prefsdata-XXXXXX").string();
        // mkdtemp creates the directory and writes the chosen name over the six X's, so it needs a
        // mutable buffer that ends in them.
        dir_ = mkdtemp(pattern.data());
        file_ = dir_ / "prefs.db";
        auto store = engine::Prefs::Open(file_);
        store->SetInt("CurLevel", 7);
        store->SetString("UserToken", "old");
        store->SetString("names", R"({"values":["a"]})");
    }
    ~FileStore() {
        // Takes PlayerPrefs off the file before its directory is deleted. It also leaves an open
        // store for whatever runs before TearDown.
        PlayerPrefs::UseInMemory();
        std::error_code ec;
        // The overload with an error code does not throw on a file system error; an exception
        // leaving a destructor would end the program.
        std::filesystem::remove_all(dir_, ec);
    }
    const std::filesystem::path& File() const { return file_; }

private:
    std::filesystem::path dir_, file_;
};
} // namespace

TEST_F(PrefsDataTest, AWriteTheStoreRefusesRaisesAndChangesNothing) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<engine::Prefs>(const std::filesystem::path&)> open;
        const char* reason;
    };
    const Case stores[] = {
        // A page-count limit at the file's size stands for a full disk.
        {"full disk",
         [](const std::filesystem::path& f) {
             return engine::Prefs::Open(f, nullptr, {2000, 1});
         },
         "database or disk is full"},
        {"read-only file", [](const std::filesystem::path& f) { return engine::Prefs::OpenForReading(f); },
         "the store is open for reading only"},
    };
    for (const Case& c : stores) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so both start from the token "old", one name and level 7.
        FileStore files;
        PlayerPrefs::Use(c.open(files.File()));
        ASSERT_TRUE(PlayerPrefs::IsOpen());
        std::string big(5000, 'x'); // more than a page: the store must grow to hold it
        // The small value is already there, so this is an overwrite that fails. The check after it
        // shows that the old text survives whole.
        ExpectError<PrefsWriteError>([&] { StringData("UserToken", "").SetValue(big); },
                                     std::string("StringData::SetValue(): key \"UserToken\" not written: ") + c.reason);
        EXPECT_EQ(StringData("UserToken", "").Value(), "old");
        // Add reads the list, appends and writes it all back. When that write fails the stored
        // record still has its one item, and the error names Add, the method that was called.
        ExpectError<PrefsWriteError>([&] { ListData<std::string>("names").Add(big); },
                                     std::string("ListData::Add(): key \"names\" not written: ") + c.reason);
        EXPECT_EQ(ListData<std::string>("names").Count(), 1);
        // Small new keys fit until the store's last page is full.
        int written = 0;
        // written goes up only after a write succeeds, so on the error it is both the number of
        // keys stored and the number in the refused key's name. The read-only store refuses the
        // first one, leaving it at 0. The bound of 5000 ends the loop if the store takes
        // everything.
        try {
            for (; written < 5000; ++written)
                IntData("key" + std::to_string(written), 0).SetValue(written + 1);
            ADD_FAILURE() << "every write was taken";
        } catch (const PrefsWriteError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "IntData::SetValue(): key \"key" + std::to_string(written) + "\" not written: " + c.reason);
        }
        // The refused key must be absent, not half written: the default -1 comes back, a value
        // that the loop does not store.
        EXPECT_EQ(IntData("key" + std::to_string(written), -1).Value(), -1);
        // The stored values start at 1, so a lost key would read as the default 0 and fail. With
        // the read-only store this loop has no rounds.
        for (int i = 0; i < written; ++i)
            ASSERT_EQ(IntData("key" + std::to_string(i), 0).Value(), i + 1);
        // 7 comes from the file; the default 1 would mean that the entry was lost.
        EXPECT_EQ(IntData("CurLevel", 1).Value(), 7);
    }
}
