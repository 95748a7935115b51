// Checks of the numbers the command lines take. A value that is not what the option means (a
// negative count, NaN, an infinity, a fraction of a frame) is refused with a short message that
// names it, instead of being read as something else.
#pragma once

#include <CLI/CLI.hpp>

#include <limits>
#include <string>

// A whole number from `minimum` to the largest 32-bit integer.
CLI::Validator WholeNumberFrom(int minimum, const std::string& what);
// A finite number of seconds from 0 to `maximum` (infinity: no upper bound).
CLI::Validator SecondsUpTo(double maximum = std::numeric_limits<double>::infinity());
