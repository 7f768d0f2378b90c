/*
 * Compares the clamped scale with 1.0 and 1.8: at 1.0 only "Bigger Text" is enabled.
 */
#include "app/TextSizeCommands.h"

#include "ui/Kit/TessarineTextScale.h"

TextSizeCommands TextSizeCommands::forStoredScale(double stored) {
    const double scale = TessarineTextScale::clamped(stored);
    return {scale<1.8, scale> 1.0, scale != 1.0, TessarineTextScale::largerThan(stored),
            TessarineTextScale::smallerThan(stored)};
}
