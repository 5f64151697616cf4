/*
 * Wraps OpenSSL's Ed25519 check: updatePublicKey turns the configured text into raw bytes, and
 * verifyUpdateSignature tests a message against them. Wrong lengths and OpenSSL errors give the
 * same false as a signature that does not match.
 */
#include "features/updates/UpdateSignature.h"

#include <memory>

#include <openssl/evp.h>

namespace vantrelisk
{

namespace
{

// Lets unique_ptr free the key on each early return.
struct FreeKey
{
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct FreeContext
{
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};

}

std::optional<QByteArray> updatePublicKey(const QString &base64)
{
    // Spaces or a line break around the text are dropped, but a bad character inside makes
    // decoding fail instead of being skipped.
    const auto key = QByteArray::fromBase64Encoding(
        base64.trimmed().toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!key || key.decoded.size() != 32) {
        return std::nullopt;
    }
    return key.decoded;
}

bool verifyUpdateSignature(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature)
{
    if (publicKey.size() != 32 || signature.size() != 64) {
        return false;
    }
    const std::unique_ptr<EVP_PKEY, FreeKey> key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
        reinterpret_cast<const unsigned char *>(publicKey.constData()), static_cast<size_t>(publicKey.size())));
    const std::unique_ptr<EVP_MD_CTX, FreeContext> context(EVP_MD_CTX_new());
    if (!key || !context) {
        return false;
    }
    // Ed25519 hashes inside the signature scheme: no digest is named, and the message goes in whole.
    if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        return false;
    }
    // Only 1 means a match; 0 is a mismatch and other values are errors.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
               static_cast<size_t>(signature.size()), reinterpret_cast<const unsigned char *>(message.constData()),
               static_cast<size_t>(message.size()))
        == 1;
}

}
