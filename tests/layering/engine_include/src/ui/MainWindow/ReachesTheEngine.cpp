// A view that takes the hosts from the session's engine accessor: the layering check refuses it.
#include "Drivers/SessionEngine.h"
