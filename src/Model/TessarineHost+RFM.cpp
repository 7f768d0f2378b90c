// The remote file manager. The remote-file code fills these in.
#include "TessarineHost.h"

void TessarineHost::resetRFMState() {}
