/*
 * Snaps a scale factor to the nearest allowed step and moves one step up or down from there.
 */
#include "ui/Kit/TessarineTextScale.h"

#include <cmath>

namespace TessarineTextScale {

double clamped(double value) {
    double best = steps.front();
    for (double step : steps) {
        // Every comparison with NaN is false, so NaN keeps the first step.
        if (std::abs(step - value) < std::abs(best - value)) {
            best = step;
        }
    }
    return best;
}

// A value between steps is snapped first: 1.2 becomes 1.15, so the result is 1.3.
double largerThan(double value) {
    const double current = clamped(value);
    for (double step : steps) {
        if (step > current) {
            return step;
        }
    }
    return steps.back();
}

double smallerThan(double value) {
    const double current = clamped(value);
    // Walks from the largest step down, which relies on steps being in ascending order.
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        if (*it < current) {
            return *it;
        }
    }
    return steps.front();
}

} // namespace TessarineTextScale
