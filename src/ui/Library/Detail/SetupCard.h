#pragma once

#include "library/SoftwareLibraryRelease.h"
#include "ui/Kit/SecondaryCard.h"

// The setup card of one release: how to load it on the Color Computer (profile, processor and memory,
// the loading instructions, the guest command, the reasons and the suggested controls). Everything it
// shows is catalog text, shown as plain text.
class SetupCard : public SecondaryCard {
    Q_OBJECT
  public:
    SetupCard(const library::SoftwareLibraryRelease& release, bool companionBacked, bool insertsDiskSet,
              QWidget* parent = nullptr);
};
