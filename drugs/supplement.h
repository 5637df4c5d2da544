// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <string>
#include <string_view>

// The potassium supplement of a drip: the sliding scale of serum potassium bands, the bags and
// the fluids it is made up in, and what the page says of the bag's concentration.

// The bands from the lowest serum potassium up: the mmol of potassium to add per litre of fluid.
constexpr std::array<int, 5> BandMmolPerLitre = {80, 60, 40, 28, 20};
// The mmol a band adds to a bag of bagSize ml.
int BandMmol(size_t band, int bagSize);

constexpr std::array<int, 3> BagSizes = {250, 500, 1000};

struct Fluid {
    std::string_view name;
    int mmolPerLitre; // of potassium, which the fluid holds itself
};
// The first is the fluid unless another is chosen.
constexpr std::array<Fluid, 4> Fluids = {
    {{"0.9% NaCl", 0}, {"Lactated Ringer's", 4}, {"Hartmann's", 5}, {"Balanced solution", 5}}};

// The most a peripheral vein should take, in mmol/l.
constexpr int PeripheralVeinLimit = 60;
// The bag's mmol/l in whole numbers, and above the limit the words that say so:
// "77 mmol/l: over 60 mmol/l, for a central vein".
std::string ConcentrationText(float mmolPerLitre);
