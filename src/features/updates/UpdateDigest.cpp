/*
 * Runs SHA-256 on one reusable OpenSSL context: reset starts a digest, add feeds it, result ends
 * it. An error at any step sticks in one flag until the next reset, so a caller need only test the
 * final digest for emptiness.
 */
#include "features/updates/UpdateDigest.h"

#include <openssl/evp.h>

namespace vantrelisk
{

void UpdateDigest::Free::operator()(evp_md_ctx_st *context) const
{
    EVP_MD_CTX_free(context);
}

UpdateDigest::UpdateDigest()
    : m_context(EVP_MD_CTX_new())
{
    reset();
}

UpdateDigest::~UpdateDigest() = default;

void UpdateDigest::reset()
{
    // Starting over drops the data fed so far and clears an earlier failure.
    m_failed = !m_context || EVP_DigestInit_ex(m_context.get(), EVP_sha256(), nullptr) != 1;
}

void UpdateDigest::add(QByteArrayView data)
{
    if (!m_failed && !data.isEmpty()) {
        m_failed = EVP_DigestUpdate(m_context.get(), data.data(), static_cast<size_t>(data.size())) != 1;
    }
}

QByteArray UpdateDigest::result()
{
    QByteArray digest(EVP_MAX_MD_SIZE, '\0');
    unsigned int length = 0;
    if (m_failed || EVP_DigestFinal_ex(m_context.get(), reinterpret_cast<unsigned char *>(digest.data()), &length) != 1) {
        m_failed = true;
        return {};
    }
    m_failed = true; // finished: nothing more may be added until reset
    digest.truncate(static_cast<qsizetype>(length));
    return digest;
}

}
