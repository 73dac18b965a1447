// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

struct BrokerSettings;
typedef struct ssl_ctx_st SSL_CTX;

// The TLS context of an mqtts:// link. The link connects to an address it
// looked up itself (a lookup inside the client library would block the
// event loop), so the broker's name is checked here, against the
// certificate, during the handshake and before anything is sent.
namespace BrokerTls {
// The context for settings (the CA file, or the system's store, and the
// client certificate and key), or null with the reason in error.
SSL_CTX *makeContext(const BrokerSettings &settings, QString &error);
void freeContext(SSL_CTX *context);
} // namespace BrokerTls
