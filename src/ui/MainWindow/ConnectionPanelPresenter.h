#pragma once

#include <QString>

#include "Drivers/SessionLinkState.h"

// Wording of the connection sheet's own card.
namespace ConnectionPanelPresenter {

// The card's one-line status; `selectedPort` is the port menu's value ("NONE" for none).
QString statusLabel(const SessionLinkState& state, const QString& selectedPort);
QString statusDetail(LinkTransport transport);
QString diskAddressingHint(bool canChangeDiskMapping);

} // namespace ConnectionPanelPresenter
