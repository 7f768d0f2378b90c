#pragma once

#include <QString>
#include <optional>

#include "Drivers/SessionLinkState.h"
#include "platform/Prompts.h"

// Wording of the connection sheet's own card.
namespace ConnectionPanelPresenter {

// The card's one-line status; `selectedPort` is the port menu's value ("NONE" for none).
QString statusLabel(const SessionLinkState& state, const QString& selectedPort);
QString statusDetail(LinkTransport transport);
// The hint below the disk addressing menu: what the shown choice does, and while it is locked, that
// disconnecting unlocks it.
QString diskAddressingHint(bool canChangeDiskMapping, bool hdbDOSMapping);

// Whether the transport in use is live: connected, or a connection is wanted (being opened, or
// waiting for its adapter).
bool linkIsLive(const SessionLinkState& state);
// The question asked before the session moves to `wanted` while its link is live: the switch closes
// the guest's connection. None when nothing is live or `wanted` is already in use. Its first button
// switches; Return and Escape both keep the session as it is.
std::optional<platform::Alert> transportSwitchQuestion(const SessionLinkState& state, LinkTransport wanted);

} // namespace ConnectionPanelPresenter
