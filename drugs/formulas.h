// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// The window's arithmetic, apart from its fields. Each result is worked out in extended
// precision and stored in single precision; the checked narrowing and division raise
// EOverflow, EZeroDivide or EInvalidOp where a result would be infinite or not a number.

// The weight in kg from the two weight fields, the grams already read as kg.
float Weight(float kilos, float grams);

// The ml to draw up: mg/kg × weight (kg) ÷ mg/ml.
float DoseVolume(float mgPerKg, float weight, float mgPerMl);

// The ml per hour not to exceed, at 0.5 mmol of potassium per kg and hour, from a bag of
// bagSize ml of a fluid that holds fluidMmolPerLitre of potassium itself, with mmol of
// potassium added as 15% KCl (2 mmol per ml).
float DripRate(int bagSize, float mmol, float weight, int fluidMmolPerLitre);

// The mmol of potassium per litre of that bag, its own and the added together.
float BagConcentration(int bagSize, float mmol, int fluidMmolPerLitre);

// A result as its field shows it: two decimals, but never fewer than two significant digits, so
// that a small result is not out by half its value, nor shown as 0 where it is not.
std::string ResultText(float value);
