#pragma once

#include <memory>

#include <QByteArray>
#include <QByteArrayView>

struct evp_md_ctx_st;

namespace vantrelisk
{

// SHA-256 fed piece by piece, as a download arrives. OpenSSL's, which uses the processor's SHA instructions where
// it has them: hashing then keeps pace with a loopback transfer.
class UpdateDigest final
{
public:
    UpdateDigest();
    ~UpdateDigest();
    UpdateDigest(const UpdateDigest &) = delete;
    UpdateDigest &operator=(const UpdateDigest &) = delete;

    void reset();
    void add(QByteArrayView data);
    QByteArray result(); // 32 bytes; empty when OpenSSL failed. Reset before the next use.

private:
    struct Free
    {
        void operator()(evp_md_ctx_st *context) const;
    };
    std::unique_ptr<evp_md_ctx_st, Free> m_context;
    bool m_failed = false;
};

}
