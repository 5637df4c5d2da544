// SPDX-License-Identifier: GPL-3.0-or-later
#include "drugs/infusion.h"

#include "platform/sysutils.h"

#include <algorithm>

// Works out an infusion in two steps: MgPerHour brings a dose rate in one of four units to mg per
// hour, and UndilutedRate or MlToAdd divides that into a volume of drug.
std::optional<RateUnit> RateUnitNamed(std::string_view name) {
    const auto found = std::find(RateUnitNames.begin(), RateUnitNames.end(), name);
    if (found == RateUnitNames.end())
        return std::nullopt;
    // The position found is the enum's value, so RateUnit and RateUnitNames must keep the same
    // order.
    return static_cast<RateUnit>(found - RateUnitNames.begin());
}

float MgPerHour(float rate, RateUnit unit, float weight) {
    const long double perKg = static_cast<long double>(rate) * weight;
    switch (unit) {
    case RateUnit::McgPerKgPerMin:
        // 5 mcg/kg/min at 20 kg: 100 × 60 / 1000 = 6 mg per hour.
        return ToSingle(perKg * 60 / 1000);
    case RateUnit::McgPerKgPerHour:
        return ToSingle(perKg / 1000);
    case RateUnit::MgPerKgPerHour:
        return ToSingle(perKg);
    case RateUnit::MgPerKgPerMin:
        return ToSingle(perKg * 60);
    }
    return 0;
}

float UndilutedRate(float mgPerHour, float mgPerMl) {
    return ToSingle(Divide(mgPerHour, mgPerMl));
}

float MlToAdd(float mgPerHour, float bagMl, float fluidMlPerHour, float mgPerMl) {
    return ToSingle(
        Divide(Divide(static_cast<long double>(mgPerHour) * bagMl, fluidMlPerHour), mgPerMl));
}
