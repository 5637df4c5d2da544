// SPDX-License-Identifier: GPL-3.0-or-later
#include "drugs/formulas.h"

#include "platform/sysutils.h"

float Weight(float kilos, float grams) {
    return ToSingle(static_cast<long double>(kilos) + grams);
}

float DoseVolume(float mgPerKg, float weight, float mgPerMl) {
    return ToSingle(
        Divide(static_cast<long double>(mgPerKg) * weight, static_cast<long double>(mgPerMl)));
}

float DripRate(int bagSize, float mmol, float weight) {
    // The volume of the bag with its KCl is a stored value of its own, in single precision.
    const float total = ToSingle(bagSize + static_cast<long double>(mmol) * 0.5L);
    return ToSingle((static_cast<long double>(weight) * 0.5L) *
                    Divide(total, static_cast<long double>(mmol)));
}
