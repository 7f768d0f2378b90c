/*
 * Carries bytes between a guest channel and a TCP socket, either unchanged or through TelnetCodec.
 * Nothing arrives until start() gives the socket its two callbacks; after that, received() filters
 * each incoming chunk and hands on the payload, while send() covers the other direction. A bridge
 * built without a socket has a null connection_, and start(), send(), close() and setReceiving()
 * then do nothing.
 */
#include "Model/VirtualSerial/VirtualSerialTCPConnection.h"

VirtualSerialTCPConnection::VirtualSerialTCPConnection(std::shared_ptr<VirtualSerialTCPSocket> connection,
                                                       std::string host, std::uint16_t port, bool telnetMode,
                                                       ReceiveHandler onReceive, CloseHandler onClose)
    : connection_(std::move(connection)), onReceive_(std::move(onReceive)), onClose_(std::move(onClose)),
      telnetMode_(telnetMode), host_(std::move(host)), port_(port) {}

// The bridge must already be held by a shared_ptr: otherwise weak_from_this() is empty and every
// report is dropped.
void VirtualSerialTCPConnection::start() {
    if (!connection_) {
        return;
    }
    // The socket's reports hold the bridge weakly: a bridge the host has dropped hears nothing.
    std::weak_ptr<VirtualSerialTCPConnection> weak = weak_from_this();
    connection_->start({
        [weak](Bytes bytes) {
            if (auto self = weak.lock()) {
                self->received(std::move(bytes));
            }
        },
        [weak] {
            if (auto self = weak.lock(); self && self->onClose_) {
                self->onClose_(*self);
            }
        },
    });
    sendInitialTelnetNegotiationIfNeeded();
}

void VirtualSerialTCPConnection::send(ByteView data) {
    if (data.empty() || !connection_) {
        return;
    }
    if (telnetMode_) {
        connection_->send(TelnetCodec::encode(data));
    } else {
        connection_->send(data);
    }
}

void VirtualSerialTCPConnection::close() {
    if (connection_) {
        connection_->cancel();
    }
}

void VirtualSerialTCPConnection::setReceiving(bool receiving) {
    if (connection_) {
        connection_->setReceiving(receiving);
    }
}

void VirtualSerialTCPConnection::received(Bytes bytes) {
    if (bytes.empty()) {
        return;
    }
    if (!telnetMode_) {
        if (onReceive_) {
            onReceive_(*this, std::move(bytes));
        }
        return;
    }
    // connection_ needs no null check from here on, since received() is reached only through the
    // callback that start() gave the socket.
    auto decoded = telnetCodec_.decode(bytes);
    // Refusals go back to the peer as they are, before the chunk's payload is handed on.
    if (!decoded.replies.empty()) {
        connection_->send(decoded.replies);
    }
    // A chunk holding only telnet commands decodes to no payload, so the handler is not called
    // with empty bytes.
    if (!decoded.payload.empty() && onReceive_) {
        onReceive_(*this, std::move(decoded.payload));
    }
}

void VirtualSerialTCPConnection::sendInitialTelnetNegotiationIfNeeded() {
    if (!telnetMode_ || sentInitialTelnetNegotiation_) {
        return;
    }
    // Set before sending, so a repeated start() does not negotiate twice.
    sentInitialTelnetNegotiation_ = true;
    connection_->send(TelnetCodec::initialNegotiation);
}
