#include "server/lib/TimeZones.h"

#include <date/tz.h>
#include <fmt/format.h>

#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace server {

namespace {

// Where tzdata lists each country's zones ("CC<tab>coordinates<tab>Zone/Name..."); the same folder
// the tz library reads the zones from.
constexpr const char* ZoneTable = "/usr/share/zoneinfo/zone.tab";

// Countries with more than one zone, each with the zone most of its people live in. The table
// lists them geographically (the United States start in New York, Canada in St John's,
// Australia on Lord Howe Island), which would put most of those countries' players an hour or
// more off.
constexpr std::pair<std::string_view, std::string_view> MainZones[] = {
    {"AQ", "Antarctica/McMurdo"}, {"AR", "America/Argentina/Buenos_Aires"},
    {"AU", "Australia/Sydney"},   {"BR", "America/Sao_Paulo"},
    {"CA", "America/Toronto"},    {"CD", "Africa/Kinshasa"},
    {"CL", "America/Santiago"},   {"CN", "Asia/Shanghai"},
    {"CY", "Asia/Nicosia"},       {"DE", "Europe/Berlin"},
    {"EC", "America/Guayaquil"},  {"ES", "Europe/Madrid"},
    {"FM", "Pacific/Pohnpei"},    {"GL", "America/Nuuk"},
    {"ID", "Asia/Jakarta"},       {"KI", "Pacific/Tarawa"},
    {"KZ", "Asia/Almaty"},        {"MH", "Pacific/Majuro"},
    {"MN", "Asia/Ulaanbaatar"},   {"MX", "America/Mexico_City"},
    {"MY", "Asia/Kuala_Lumpur"},  {"NZ", "Pacific/Auckland"},
    {"PF", "Pacific/Tahiti"},     {"PG", "Pacific/Port_Moresby"},
    {"PS", "Asia/Hebron"},        {"PT", "Europe/Lisbon"},
    {"RU", "Europe/Moscow"},      {"UA", "Europe/Kyiv"},
    {"UM", "Pacific/Midway"},     {"US", "America/New_York"},
    {"UZ", "Asia/Tashkent"},
};

struct CountryZone {
    std::string name;
    const date::time_zone* zone = nullptr;
};

// Country code -> zone, built once: the first zone tzdata lists for each country, then the main
// zones above. A zone the installed database lacks is left out (its country counts as UTC).
const std::map<std::string, CountryZone, std::less<>>& Zones() {
    static const std::map<std::string, CountryZone, std::less<>> zones = [] {
        std::map<std::string, std::string> names;
        std::ifstream in(ZoneTable);
        for (std::string line; std::getline(in, line);) {
            if (line.empty() || line[0] == '#')
                continue;
            std::istringstream fields(line);
            std::string code, coordinates, zone;
            if (fields >> code >> coordinates >> zone)
                names.emplace(code, zone);
        }
        for (const auto& [code, zone] : MainZones)
            names[std::string(code)] = std::string(zone);
        std::map<std::string, CountryZone, std::less<>> found;
        for (auto& [code, name] : names) {
            try {
                const date::time_zone* zone = date::locate_zone(name);
                found.emplace(code, CountryZone{std::move(name), zone});
            } catch (const std::runtime_error&) {
            }
        }
        return found;
    }();
    return zones;
}

const CountryZone* Find(std::string_view country) {
    std::string code;
    for (char c : country)
        code += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto& zones = Zones();
    auto it = zones.find(code);
    return it == zones.end() ? nullptr : &it->second;
}

date::sys_time<std::chrono::milliseconds> SysTime(int64_t nowMs) {
    return date::sys_time<std::chrono::milliseconds>{std::chrono::milliseconds{nowMs}};
}

std::chrono::seconds Offset(int64_t nowMs, std::string_view country) {
    const CountryZone* z = Find(country);
    return z ? z->zone->get_info(SysTime(nowMs)).offset : std::chrono::seconds{0};
}

} // namespace

std::string_view CountryZoneName(std::string_view country) {
    const CountryZone* z = Find(country);
    return z ? std::string_view(z->name) : std::string_view("UTC");
}

int32_t UtcOffsetMinutes(std::string_view country, int64_t nowMs) {
    return static_cast<int32_t>(std::chrono::duration_cast<std::chrono::minutes>(Offset(nowMs, country)).count());
}

int64_t LocalDay(int64_t nowMs, std::string_view country) {
    auto local = SysTime(nowMs) + Offset(nowMs, country);
    return date::floor<date::days>(local).time_since_epoch().count();
}

std::string LocalDateTimeText(int64_t nowMs, std::string_view country) {
    std::chrono::seconds offset = Offset(nowMs, country);
    auto local = date::floor<std::chrono::seconds>(SysTime(nowMs) + offset);
    auto day = date::floor<date::days>(local);
    date::year_month_day ymd{day};
    date::hh_mm_ss<std::chrono::seconds> time{local - day};
    auto minutes = std::chrono::duration_cast<std::chrono::minutes>(offset).count();
    auto off = minutes < 0 ? -minutes : minutes;
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}{:02}:{:02}", int{ymd.year()}, unsigned{ymd.month()},
                       unsigned{ymd.day()}, time.hours().count(), time.minutes().count(), time.seconds().count(),
                       minutes < 0 ? '-' : '+', off / 60, off % 60);
}

} // namespace server
