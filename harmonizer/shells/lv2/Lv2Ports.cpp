/*
 * Both conversions go through the row's plain value, which for a level row is a linear gain turned
 * into decibels and back.
 */
#include "Lv2Ports.h"
#include "CorinParams.h"

#include <cmath>

namespace tolvane::lv2 {

// A name without a table row falls back to symbolOfName instead of indexing the table with a
// negative number.
std::string portSymbol(const char* name) {
    const int index = paramIndexOf(name);
    return index >= 0 ? corinParamTable[index].symbol : symbolOfName(name);
}

double portMinimum(const ParamInfo& row) {
    return row.kind == ParamKind::level ? kLevelFloorDb : row.min;
}

double portMaximum(const ParamInfo& row) {
    return row.max;
}

double portValueOf(const ParamInfo& row, double normalized) {
    const double p = row.plainValue(normalized);
    if (row.kind != ParamKind::level) {
        return p;
    }
    // Zero gain has no finite logarithm, so it takes the floor directly; a gain of 0.5 gives about
    // -6.02 dB.
    const double db = p > 0.0 ? 20.0 * std::log10(p) : kLevelFloorDb;
    return db > kLevelFloorDb ? db : kLevelFloorDb;
}

float normalizedOfPort(const ParamInfo& row, float portValue) {
    if (!std::isfinite(portValue)) {
        return static_cast<float>(row.normalizedValue(portMinimum(row)));
    }
    if (row.kind != ParamKind::level) {
        return static_cast<float>(row.normalizedValue(portValue));
    }
    // Without this case the floor would come back as a gain of about 0.00003, not as zero.
    if (portValue <= kLevelFloorDb) {
        return 0.0f;
    }
    return static_cast<float>(row.normalizedValue(std::pow(10.0, portValue / 20.0)));
}

} // namespace tolvane::lv2
