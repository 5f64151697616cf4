#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

namespace vantrelisk
{

// The Ed25519 public key that signs the update feed, written as Base64 of its 32 raw bytes (what
// `openssl pkey -pubout -outform DER | tail -c 32 | base64` prints). Nothing for any other text.
std::optional<QByteArray> updatePublicKey(const QString &base64);

// Whether `signature` (64 bytes) is the Ed25519 signature of `message` under the 32-byte `publicKey`.
bool verifyUpdateSignature(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature);

}
