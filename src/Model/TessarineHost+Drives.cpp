// The host's drives, as the engine's transactions see them. The drive table fills this in.
#include "TessarineHost.h"

std::vector<std::pair<std::int64_t, Uuid>> TessarineHost::mountedMediaIdentities() const {
    return {};
}
