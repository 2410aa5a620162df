#pragma once
// Which addresses a network peer of the program may be sent to: https
// anywhere, plain http only to this machine (so tests can serve a peer on
// 127.0.0.1 while nothing leaves the machine unencrypted).

#include <QUrl>

namespace service_address {

// A valid address with a host, https, or http to localhost or a loopback
// address.
bool allowed(const QUrl& url);

}  // namespace service_address
