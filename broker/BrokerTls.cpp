// SPDX-License-Identifier: GPL-3.0-or-later

#include "broker/BrokerTls.h"

#include "broker/BrokerSettings.h"

#include <QFile>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace {
QString lastError()
{
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return QStringLiteral("unknown error");
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return QString::fromLatin1(text);
}
} // namespace

SSL_CTX *BrokerTls::makeContext(const BrokerSettings &settings, QString &error)
{
    SSL_CTX *context = SSL_CTX_new(TLS_client_method());
    if (!context) {
        error = QStringLiteral("cannot set up TLS: %1").arg(lastError());
        return nullptr;
    }
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    // On the client side this makes the handshake fail when the broker's certificate does not
    // verify.
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    const QByteArray ca = QFile::encodeName(settings.caFile);
    const bool trusted = settings.caFile.isEmpty() ? SSL_CTX_set_default_verify_paths(context) == 1
                                                   : SSL_CTX_load_verify_locations(context, ca.constData(), nullptr) == 1;
    if (!trusted) {
        error = QStringLiteral("cannot load the CA file %1: %2").arg(settings.caFile, lastError());
        SSL_CTX_free(context);
        return nullptr;
    }
    if (!settings.certificateFile.isEmpty()) {
        const QByteArray certificate = QFile::encodeName(settings.certificateFile);
        const QByteArray key = QFile::encodeName(settings.keyFile);
        // The order matters: the last call compares the key with the certificate already loaded,
        // so a mismatched pair fails here and not during a handshake.
        if (SSL_CTX_use_certificate_chain_file(context, certificate.constData()) != 1
            || SSL_CTX_use_PrivateKey_file(context, key.constData(), SSL_FILETYPE_PEM) != 1
            || SSL_CTX_check_private_key(context) != 1) {
            error = QStringLiteral("cannot load the client certificate %1 and key %2: %3")
                        .arg(settings.certificateFile, settings.keyFile, lastError());
            SSL_CTX_free(context);
            return nullptr;
        }
    }
    // The context keeps ownership of param, so it is not freed here; connections made from the
    // context inherit the expected host.
    X509_VERIFY_PARAM *param = SSL_CTX_get0_param(context);
    const QByteArray host = settings.host.toUtf8();
    // An address is checked as one; anything that does not read as an
    // address is a name.
    const bool named = X509_VERIFY_PARAM_set1_ip_asc(param, host.constData()) == 1
        || X509_VERIFY_PARAM_set1_host(param, host.constData(), 0) == 1;
    if (!named) {
        error = QStringLiteral("cannot set up TLS for %1").arg(settings.host);
        SSL_CTX_free(context);
        return nullptr;
    }
    return context;
}

void BrokerTls::freeContext(SSL_CTX *context)
{
    SSL_CTX_free(context);
}
