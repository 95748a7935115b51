// Display formats for cash and countdowns, day and month counters, list shuffling and splitting.
// Extensions is a namespace: the scene-node helpers of the same family live in ExtensionsScene.h.
#pragma once

#include "engine/core/Clock.h"

#include <cstdint>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Extensions {

// cash in cents: "$12.34" with the unit, "12.34" without; a negative amount gets a leading '-'.
std::string ToCashString(int cash, bool includeUint);
// Whole seconds as "mm:ss", minutes within the hour (3725 gives "02:05"). Below zero (and NaN) shows "00:00".
std::string ToShortTimeString(float seconds);
std::string SecondsToShortTimeString(int seconds);

// The pieces between occurrences of c, empty pieces dropped.
std::vector<std::string> SplitChar(std::string_view text, char c);

namespace detail {
// A uniform index in [0, n): from `local` when given, else from the engine's shared generator.
int PickIndex(std::mt19937* local, int n);
} // namespace detail

// In-place Fisher-Yates from the end. With a seed the draws come from a generator of that seed; without,
// from the engine's shared generator, so a seeded run shuffles the same way every time.
template <class List> void Shuffle(List& list, std::optional<int> seed = std::nullopt) {
    std::optional<std::mt19937> local;
    if (seed)
        local.emplace(static_cast<uint32_t>(*seed));
    int n = static_cast<int>(std::size(list));
    while (n > 1) {
        int k = detail::PickIndex(local ? &*local : nullptr, n);
        --n;
        using std::swap;
        swap(list[k], list[n]);
    }
}

// Whole days from 1970-01-01 00:00 to the date-time (no time-zone conversion), cut toward zero.
int DaySince1970(const engine::LocalDateTime& dateTime);
// year * 12 + month - 23640 (January 1970 gives 1).
int MonthSince1970(const engine::LocalDateTime& dateTime);

// 1999 gives "1.9k"; "m" above a million, "g" above a billion; up to 1000 as is. Cut, never rounded.
std::string ToPriceString(int64_t n);
std::string ToCoinPrice(int64_t price);
// hours : minutes : seconds with the separator around each colon ("1 : 02 : 05" for " ").
std::string SecondsToTimeString(int s, std::string_view separator);
std::string MillisecondToTimeString(int ms, std::string_view separator);
// "h:mm:ss" of whole seconds.
std::string ToTimeString(float seconds);
// "2024年3月5日" from "2024-03-05" or "2024/3/5", optionally followed by a time of day
// ("2024-03-05 12:30:00", "2024-03-05T12:30"); std::nullopt for anything else or a day that does not exist.
std::optional<std::string> ToJapanTime(std::string_view date);

} // namespace Extensions
