/*
 * Builds CLI11 validators that parse the text with std::from_chars and answer with an empty string
 * to accept or a message to refuse. They leave the text unchanged, so CLI11 converts the original
 * afterwards.
 */
#include "app/OptionChecks.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

CLI::Validator WholeNumberFrom(int minimum, const std::string& what) {
    return CLI::Validator(
        [minimum, what](std::string& text) {
            // Parsing into 64 bits lets 3000000000 be read and then refused by the int limit.
            // "12x" is refused because parsing stops before the end of the text.
            int64_t value = 0;
            auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
            if (ec == std::errc() && end == text.data() + text.size() && value >= minimum &&
                value <= std::numeric_limits<int>::max())
                return std::string();
            return fmt::format("{} is not {} (a whole number from {} to {})", text, what, minimum,
                               std::numeric_limits<int>::max());
        },
        fmt::format("INT>={}", minimum));
}

CLI::Validator SecondsUpTo(double maximum) {
    return CLI::Validator(
        [maximum](std::string& text) {
            double value = 0;
            auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
            // from_chars also reads "inf", which would pass the upper bound when the maximum is
            // infinity itself, hence the test for a finite value.
            if (ec == std::errc() && end == text.data() + text.size() && std::isfinite(value) && value >= 0 &&
                value <= maximum)
                return std::string();
            if (std::isinf(maximum))
                return fmt::format("{} is not a number of seconds (0 or more)", text);
            return fmt::format("{} is not a number of seconds from 0 to {}", text, maximum);
        },
        "SECONDS");
}
