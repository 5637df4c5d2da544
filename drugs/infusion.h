// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <optional>
#include <string_view>

// A constant-rate infusion: a dose rate by weight and time, given undiluted from a syringe driver
// or added to a bag that runs at a fluid rate. Each result is worked out in extended precision
// and stored in single precision through the checked narrowing and division, as the dose is.

enum class RateUnit { McgPerKgPerMin, McgPerKgPerHour, MgPerKgPerHour, MgPerKgPerMin };

// The units as the page offers them, in its order; written in full, so that a microgram is never
// read as a milligram.
constexpr std::array<std::string_view, 4> RateUnitNames = {"mcg/kg/min", "mcg/kg/h", "mg/kg/h",
                                                           "mg/kg/min"};
std::optional<RateUnit> RateUnitNamed(std::string_view name);

// The mg of drug per hour for the weight in kg.
float MgPerHour(float rate, RateUnit unit, float weight);

// The ml per hour of the drug as supplied, at mgPerMl.
float UndilutedRate(float mgPerHour, float mgPerMl);

// The ml of the drug to add to a bag of bagMl that runs at fluidMlPerHour, so that the bag gives
// mgPerHour: mg per hour × bag ml ÷ fluid ml/h ÷ mg/ml. The drug's own volume is not taken out
// of the bag.
float MlToAdd(float mgPerHour, float bagMl, float fluidMlPerHour, float mgPerMl);
