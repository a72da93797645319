/*
 * Folds far-off ring positions back by remainder first, then by whole turns.
 */
#include "GrainKernels.h"

namespace tolvane {

double wrapRingSlow(double v) {
    // Negated so that NaN, which fails every comparison, also gives 0.
    if (!(std::fabs(v) < 1.0e15)) return 0.0;
    if (v < -4.0 * kRingSize || v >= 5.0 * kRingSize) v = std::fmod(v, static_cast<double>(kRingSize));
    while (v < 0.0) v += kRingSize;
    while (v >= kRingSize) v -= kRingSize;
    return v;
}

} // namespace tolvane
