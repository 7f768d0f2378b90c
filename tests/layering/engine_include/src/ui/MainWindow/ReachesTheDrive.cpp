// A drive row that holds the engine's drive: the layering check refuses it.
#include "Model/Drives/VirtualDrive.h"
