#pragma once

#include <array>

// The six text sizes the user can choose for the whole interface, as one scale factor.
namespace TessarineTextScale {

inline constexpr std::array<double, 6> steps{1.0, 1.15, 1.3, 1.45, 1.6, 1.8};

// The step nearest to value; a tie keeps the smaller step, and a value that is not a number gives 1.0.
double clamped(double value);
// The next step above the step nearest to value, or 1.8 at the top.
double largerThan(double value);
// The next step below the step nearest to value, or 1.0 at the bottom.
double smallerThan(double value);

} // namespace TessarineTextScale
