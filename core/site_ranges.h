// What a scene's units and site values may be, wherever they come from: typed
// in the scene properties or the settings, or read from a workspace.
#pragma once

#include "core/value_range.h"

// Scene units per metre. Above 0, and no smaller than what a workspace
// writes back with its six decimals: a smaller one would come back as 0.
constexpr bq_value_range kUnitsPerMeterRange = {1.0e-6, 1.0e9, false, false};
// Degrees north.
constexpr bq_value_range kSiteLatitudeRange = {-90, 90, false, false};
// Degrees east.
constexpr bq_value_range kSiteLongitudeRange = {-180, 180, false, false};
// Metres.
constexpr bq_value_range kSiteAltitudeRange = {-1000, 10000, false, false};
// Degrees above the horizon, at sunrise and at sunset.
constexpr bq_value_range kSiteHindranceRange = {0, 90, false, false};
// Whole hours from GMT.
constexpr bq_value_range kSiteGMTOffsetRange = {-12, 12, false, true};
// First and last day of daylight saving: a day of the year, 0 for none.
constexpr bq_value_range kSiteDaylightSavingDayRange = {0, 365, false, true};
