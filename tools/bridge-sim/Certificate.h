#pragma once

#include <optional>

#include <QSslCertificate>
#include <QSslKey>
#include <QString>

namespace vantrelisk::sim
{

// A certificate and its private key, as a bridge presents them.
struct TlsIdentity
{
    QSslCertificate certificate;
    QSslKey key;
};

// A new self-signed certificate on a new P-256 key, made with OpenSSL. The subject's common name is
// `commonName`; an empty one leaves the common name out. Returns nullopt and sets `error` when OpenSSL fails.
std::optional<TlsIdentity> makeSelfSignedIdentity(const QString &commonName, QString *error = nullptr);

// The SHA-256 of the certificate's DER bytes in lower-case hex, the form in which clients pin it.
QString sha256Hex(const QSslCertificate &certificate);

}
