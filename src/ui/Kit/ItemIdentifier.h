#pragma once

#include <Qt>

// The item-model role that carries an item cell's identifier ("library-table-title-…" and the like):
// for tests and tools only. Qt gives an item cell no object name, and its accessible roles are read
// aloud, so an identifier kept there would be spoken after the cell's name.
inline constexpr int itemIdentifierRole = Qt::UserRole + 0x100;
