// The game client's reading of the server's answers: one input is a 200 body, read as every record
// the client takes from an answer (register, login, gonext, strength/adv, reward, spin, withdrawal),
// and handed to UserInfo the way a sign-in is, followed by two frames of the energy countdown.
//
// Promises checked: a reader yields a whole record or none with a reason; every integer it yields
// is the answer's own (nothing cut to 32 bits); a refused sign-in answer leaves UserInfo and the
// stored identity as they were; an accepted one puts exactly the record's values in UserInfo.
#include "tests/fuzz/FuzzSupport.h"

#include "engine/core/Runtime.h"
#include "engine/io/Prefs.h"
#include "game/foundation/Dbg.h"
#include "game/net/HttpInfo.h"
#include "game/net/UserInfo.h"

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::json;

// The UserInfo values an answer may change, copied.
struct Snapshot {
    int32_t level = UserInfo::CurLevel, n1 = UserInfo::N1, usd = UserInfo::Usd, strength = UserInfo::Strength,
            max = UserInfo::MaxStrength;
    double left = UserInfo::LeftRecoverStrengthMilliseconds;
    int64_t recover = UserInfo::RecoverStrengthMilliseconds, curTime = UserInfo::CurTime;
    int32_t videos = UserInfo::DailyADStrength, adv = UserInfo::AdvStrength, spins = UserInfo::DailyADSpin,
            loginDay = UserInfo::LoginDay, totalDay = UserInfo::TotalDay, gcount = UserInfo::GCount;
    UserInfo::PassRewardInfo pass = UserInfo::passRewardInfo;
    std::optional<UserInfo::WheelRewardInfo> wheel = UserInfo::wheelRewardInfo;
    std::string id = UserInfo::UserId(), token = UserInfo::UserToken();
    bool operator==(const Snapshot&) const = default;
};

// The answer's integer member `name` of `obj` (a path of objects before it) against what was read.
// With `orZero` (the sign-in's account record) a member the answer lacks reads as 0.
void Same(const Json& obj, std::initializer_list<const char*> path, int64_t read, bool orZero = false) {
    const Json* at = &obj;
    std::string where;
    for (const char* name : path) {
        where += std::string("/") + name;
        if (orZero && at->is_object() && !at->contains(name)) {
            FUZZ_CHECK(read == 0, where + " is absent but was read as " + std::to_string(read));
            return;
        }
        FUZZ_CHECK(at->is_object() && at->contains(name), "an accepted answer lacks " + where);
        at = &(*at)[name];
    }
    FUZZ_CHECK(at->is_number_integer(), where + " read from a value that is not an integer");
    bool same = at->is_number_unsigned() ? read >= 0 && at->get<uint64_t>() == static_cast<uint64_t>(read)
                                         : at->get<int64_t>() == read;
    FUZZ_CHECK(same, where + " " + at->dump() + " was read as " + std::to_string(read));
}

void SamePass(const Json& j, const char* name, const UserInfo::PassRewardInfo& r, bool orZero = false) {
    Same(j, {name, "Id"}, r.Id, orZero);
    Same(j, {name, "This"}, r.This, orZero);
    Same(j, {name, "Type"}, r.Type, orZero);
    Same(j, {name, "Amount"}, r.Amount, orZero);
    Same(j, {name, "Multiple"}, r.Multiple, orZero);
    Same(j, {name, "Next"}, r.Next, orZero);
}

void SameWheel(const Json& j, const char* name, const std::optional<UserInfo::WheelRewardInfo>& r,
               bool orZero = false) {
    FUZZ_CHECK(orZero || j.contains(name), std::string("an accepted answer lacks ") + name);
    FUZZ_CHECK((j.contains(name) && j[name].is_null()) == !r, std::string(name) + " null and read differ");
    if (!r)
        return;
    Same(j, {name, "Id"}, r->Id, orZero);
    Same(j, {name, "This"}, r->This, orZero);
    Same(j, {name, "Amount"}, r->Amount, orZero);
    Same(j, {name, "Type"}, r->Type, orZero);
    Same(j, {name, "Multiple"}, r->Multiple, orZero);
    Same(j, {name, "Index"}, r->Index, orZero);
}

// The account record: a member it lacks reads as 0.
void SameLogin(const Json& j, const HttpInfo::LoginInfo& info) {
    for (auto [name, value] : std::initializer_list<std::pair<const char*, int32_t>>{
             {"Level", info.Level}, {"Usd", info.Usd}, {"Strength", info.Strength}, {"Strength_", info.Strength_},
             {"Milliseconds", info.Milliseconds}, {"Milliseconds_", info.Milliseconds_},
             {"DailyADStrength", info.DailyADStrength}, {"AdvStrength", info.AdvStrength},
             {"DailyADSpin", info.DailyADSpin}, {"GCount", info.GCount}, {"Dayth", info.Dayth}, {"Days", info.Days},
             {"N1", info.N1}})
        Same(j, {name}, value, true);
    SamePass(j, "LvRwd", info.LvRwd, true);
    SameWheel(j, "SpinRwd", info.SpinRwd, true);
    if (!j.contains("NowTime")) {
        FUZZ_CHECK(info.NowTime.empty() && info.NowTimeMs == 0, "an absent NowTime was read");
        return;
    }
    FUZZ_CHECK(j["NowTime"] == info.NowTime, "NowTime read as " + info.NowTime);
    FUZZ_CHECK(HttpInfo::ParseDateTime(info.NowTime) == info.NowTimeMs, "NowTime's instant");
}

// UserInfo after an accepted sign-in holds the record's values.
void HoldsLogin(const HttpInfo::LoginInfo& info) {
    // With no time left on the countdown, the sign-in's check of the energy adds a point at once.
    bool countdownRan = info.Milliseconds <= 0 && info.Strength < info.Strength_;
    FUZZ_CHECK(countdownRan || (UserInfo::Strength == info.Strength &&
                                UserInfo::LeftRecoverStrengthMilliseconds == info.Milliseconds),
               "UserInfo does not hold the accepted energy");
    FUZZ_CHECK(UserInfo::CurLevel == info.Level && UserInfo::Usd == info.Usd && UserInfo::MaxStrength == info.Strength_ &&
                   UserInfo::RecoverStrengthMilliseconds == info.Milliseconds_ &&
                   UserInfo::DailyADStrength == info.DailyADStrength && UserInfo::AdvStrength == info.AdvStrength &&
                   UserInfo::DailyADSpin == info.DailyADSpin && UserInfo::GCount == info.GCount &&
                   UserInfo::LoginDay == info.Dayth && UserInfo::TotalDay == info.Days && UserInfo::N1 == info.N1 &&
                   UserInfo::passRewardInfo == info.LvRwd && UserInfo::wheelRewardInfo == info.SpinRwd &&
                   (info.NowTime.empty() || UserInfo::CurTime == info.NowTimeMs),
               "UserInfo does not hold the accepted record");
}

// A reader's result: a record, or none with its reason.
template <class T> bool Accepted(const std::optional<T>& record, const std::string& error, const char* reader) {
    FUZZ_CHECK(record || !error.empty(), std::string(reader) + " refused without a reason");
    return record.has_value();
}

void SignIn(const std::string& body, const Json& j, engine::Runtime& rt) {
    // A device that signed in before: a stored identity and the values of that sign-in.
    UserInfo::Reset();
    UserInfo::SetUserId("7");
    UserInfo::SetUserToken("0123456789abcdef0123456789abcdef");
    UserInfo::CurLevel = 3;
    UserInfo::Strength = 2;
    UserInfo::MaxStrength = 5;
    UserInfo::passRewardInfo = {11, 3, 2, 300, 1, true, 3};

    for (bool registering : {false, true}) {
        Snapshot before;
        std::string error;
        bool ok = registering ? UserInfo::RegistSuccess(body, &error) : UserInfo::LoginSuccess(body, &error);
        if (!ok) {
            FUZZ_CHECK(!error.empty(), "a sign-in refused without a reason");
            FUZZ_CHECK(Snapshot() == before, std::string(registering ? "register" : "login") +
                                                 " changed UserInfo although it refused: " + error);
            continue;
        }
        auto info = HttpInfo::LoginInfo::Parse(body);
        FUZZ_CHECK(info.has_value(), "a sign-in accepted what the login reader refuses");
        SameLogin(j, *info);
        HoldsLogin(*info);
        if (registering) {
            std::string joined = j["Token"].get<std::string>();
            FUZZ_CHECK(UserInfo::UserId() + "." + UserInfo::UserToken() == joined, "the stored identity is not \"Token\"");
        }
        rt.RunFrames(2);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLogs();
    Dbg::SetDebugLevel(Dbg::DEBUGLEVEL::NOLOG);
    engine::PlayerPrefs::UseInMemory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string body(fuzz::Text(data, size));
    Json j = Json::parse(body, nullptr, false);
    std::string error;

    if (auto a = HttpInfo::StrengthAnswer::Parse(body, false, &error); Accepted(a, error, "gonext")) {
        Same(j, {"Strength"}, a->Strength);
        Same(j, {"Milliseconds"}, a->Milliseconds);
        FUZZ_CHECK(!a->DailyADStrength, "gonext read DailyADStrength");
    }
    error.clear();
    if (auto a = HttpInfo::StrengthAnswer::Parse(body, true, &error); Accepted(a, error, "strength/adv")) {
        FUZZ_CHECK(a->DailyADStrength.has_value(), "strength/adv without DailyADStrength");
        Same(j, {"DailyADStrength"}, *a->DailyADStrength);
    }
    error.clear();
    if (auto a = HttpInfo::RewardAnswer::Parse(body, &error); Accepted(a, error, "reward"))
        SamePass(j, "Rwd", a->Rwd);
    error.clear();
    if (auto a = HttpInfo::SpinAnswer::Parse(body, &error); Accepted(a, error, "spin")) {
        SameWheel(j, "Rwd", a->Rwd);
        Same(j, {"Milliseconds"}, a->Milliseconds);
    }
    error.clear();
    if (auto a = HttpInfo::WithDrawAnswer::Parse(body, &error); Accepted(a, error, "withdrawal")) {
        Same(j, {"Usd"}, a->Usd);
        Same(j, {"GCount"}, a->GCount);
    }

    // One runtime for the process: the countdown's component lives on across inputs, as it does
    // across sign-ins in the game. Never destroyed: the host transport's statics go first at exit.
    static engine::Runtime& rt = *new engine::Runtime;
    SignIn(body, j, rt);
    UserInfo::Reset();
    return 0;
}
