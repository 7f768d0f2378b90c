// A view that reaches past the session to the engine: the layering check refuses it.
#include "Model/Engine/TessarineHost.h"
