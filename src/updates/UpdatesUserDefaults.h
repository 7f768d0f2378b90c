#pragma once

// The user-defaults store interface the update preferences are kept in.
#include "Model/UserDefaultsStore.h"
