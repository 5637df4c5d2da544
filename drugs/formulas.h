// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The window's arithmetic, apart from its fields. Each result is worked out in extended
// precision and stored in single precision; the checked narrowing and division raise
// EOverflow, EZeroDivide or EInvalidOp where a result would be infinite or not a number.

// The weight in kg from the two weight fields, the grams already read as kg.
float Weight(float kilos, float grams);

// The ml to draw up: mg/kg × weight (kg) ÷ mg/ml.
float DoseVolume(float mgPerKg, float weight, float mgPerMl);

// The ml per hour not to exceed, at 0.5 mmol of potassium per kg and hour, from a bag of
// bagSize ml with mmol of potassium added as 15% KCl (2 mmol per ml).
float DripRate(int bagSize, float mmol, float weight);
