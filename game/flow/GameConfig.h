// The tuning values of the tray motions, persisted so that a value changed at run time survives
// restarts. The store key of each value is its name.
#pragma once

#include "game/persistence/PrefsData.h"

class GameConfig {
public:
    // Speed (scene units per second) of an item flying from the board into its tray slot; 50.
    static float moveToResultSpeed() { return moveToResultSpeedData.Value(); }
    static void SetMoveToResultSpeed(float value) { moveToResultSpeedData.SetValue(value); }
    // Speed of tray items sliding to another slot; 30.
    static float adjustResultSpeed() { return adjustResultSpeedData.Value(); }
    static void SetAdjustResultSpeed(float value) { adjustResultSpeedData.SetValue(value); }
    // Seconds of the outward step of the two outer items of a removed triple; 0.1.
    static float offsetXTime() { return offsetXTimeData.Value(); }
    static void SetOffsetXTime(float value) { offsetXTimeData.SetValue(value); }
    // Seconds of their move onto the middle item; 0.2.
    static float resetXTime() { return resetXTimeData.Value(); }
    static void SetResetXTime(float value) { resetXTimeData.SetValue(value); }
    // Size (local x) of that outward step; 0.3.
    static float removeOffsetX() { return removeOffsetXData.Value(); }
    static void SetRemoveOffsetX(float value) { removeOffsetXData.SetValue(value); }

private:
    static FloatData moveToResultSpeedData;
    static FloatData adjustResultSpeedData;
    static FloatData offsetXTimeData;
    static FloatData resetXTimeData;
    static FloatData removeOffsetXData;
};
