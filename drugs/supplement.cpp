// SPDX-License-Identifier: GPL-3.0-or-later
#include "drugs/supplement.h"

#include "platform/sysutils.h"

// Works out the potassium to add to a bag and words a concentration for display, both from the
// header's constants.
int BandMmol(size_t band, int bagSize) {
    // Multiplied before dividing: 28 * 250 / 1000 is 7, where 250 / 1000 first would give 0.
    return BandMmolPerLitre.at(band) * bagSize / 1000;
}

std::string ConcentrationText(float mmolPerLitre) {
    const bool over = mmolPerLitre > PeripheralVeinLimit;
    const std::string limit = IntToStr(PeripheralVeinLimit);
    // Just over the limit, a whole number would read as the limit itself.
    std::string pattern = "##0";
    std::string shown = FormatFloat(pattern, mmolPerLitre);
    // Adds decimals until the text differs from the limit: 60.04 gives "60" twice, then "60.04".
    for (int decimals = 0; over && shown == limit && decimals < 6; ++decimals) {
        pattern += decimals == 0 ? ".#" : "#";
        shown = FormatFloat(pattern, mmolPerLitre);
    }
    shown += " mmol/l";
    if (over)
        shown += ": over " + limit + " mmol/l, for a central vein";
    return shown;
}
