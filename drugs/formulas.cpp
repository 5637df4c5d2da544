// SPDX-License-Identifier: GPL-3.0-or-later
#include "drugs/formulas.h"

#include "platform/sysutils.h"

#include <cmath>

namespace {

// The volume of the bag with its KCl and the potassium it holds are stored values of their
// own, in single precision, which the rate and the concentration share.
float BagVolume(int bagSize, float mmol) {
    // KCl at 2 mmol per ml adds half a ml for each mmol: 500 ml with 20 mmol makes 510 ml.
    return ToSingle(bagSize + static_cast<long double>(mmol) * 0.5L);
}

float BagPotassium(int bagSize, float mmol, int fluidMmolPerLitre) {
    // The fluid's own potassium is given per litre, hence the 1000: 500 ml at 4 mmol/l holds 2
    // mmol, with 20 added 22.
    return ToSingle(mmol + static_cast<long double>(fluidMmolPerLitre) * bagSize / 1000);
}

} // namespace

float Weight(float kilos, float grams) {
    return ToSingle(static_cast<long double>(kilos) + grams);
}

float DoseVolume(float mgPerKg, float weight, float mgPerMl) {
    return ToSingle(
        Divide(static_cast<long double>(mgPerKg) * weight, static_cast<long double>(mgPerMl)));
}

float DripRate(int bagSize, float mmol, float weight, int fluidMmolPerLitre) {
    const float total = BagVolume(bagSize, mmol);
    const float potassium = BagPotassium(bagSize, mmol, fluidMmolPerLitre);
    // The mmol allowed per hour times the ml that hold one mmol: for 10 kg and 22 mmol in 510 ml,
    // 5 × 510 / 22, about 115.9 ml/h.
    return ToSingle((static_cast<long double>(weight) * 0.5L) *
                    Divide(total, static_cast<long double>(potassium)));
}

float BagConcentration(int bagSize, float mmol, int fluidMmolPerLitre) {
    const float total = BagVolume(bagSize, mmol);
    const float potassium = BagPotassium(bagSize, mmol, fluidMmolPerLitre);
    return ToSingle(Divide(static_cast<long double>(potassium) * 1000, total));
}

std::string ResultText(float value) {
    const long double magnitude = std::fabs(static_cast<long double>(value));
    // Zero must be caught here, as it has no logarithm to place its first digit.
    if (magnitude >= 0.1L || value == 0)
        return FormatFloat("##0.##", value);
    // The power of ten of the first significant digit: 0.0123 gives -2, so 1 + 2 = 3 decimals, and
    // shows as 0.012.
    const int firstDigit = static_cast<int>(std::floor(std::log10(magnitude)));
    return FormatFloat("##0." + std::string(static_cast<size_t>(1 - firstDigit), '#'), value);
}
