// A link card that configures the driver itself: the layering check refuses it.
#include "Drivers/TessarineSerialDriver.h"
