/*
 * Defines the five static tuning values; a changed key would no longer find the value saved under
 * the old one.
 */
#include "game/flow/GameConfig.h"

FloatData GameConfig::moveToResultSpeedData{"moveToResultSpeed", 50.0f};
FloatData GameConfig::adjustResultSpeedData{"adjustResultSpeed", 30.0f};
FloatData GameConfig::offsetXTimeData{"offsetXTime", 0.1f};
FloatData GameConfig::resetXTimeData{"resetXTime", 0.2f};
FloatData GameConfig::removeOffsetXData{"removeOffsetX", 0.3f};
