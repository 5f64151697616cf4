#include "Certificate.h"

#include <memory>

#include <QCryptographicHash>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

using namespace Qt::StringLiterals;

namespace vantrelisk::sim
{
namespace
{

struct Free
{
    void operator()(EVP_PKEY *p) const { EVP_PKEY_free(p); }
    void operator()(X509 *p) const { X509_free(p); }
    void operator()(BIO *p) const { BIO_free(p); }
    void operator()(BIGNUM *p) const { BN_free(p); }
};
template <typename T> using Owned = std::unique_ptr<T, Free>;

QString openSslError(const char *what)
{
    const unsigned long code = ERR_get_error();
    char text[256] = {};
    ERR_error_string_n(code, text, sizeof text);
    ERR_clear_error();
    return QString::fromLatin1(what) + u": "_s + QString::fromLatin1(text);
}

QByteArray drain(BIO *bio)
{
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, size);
}

bool addName(X509_NAME *name, const char *field, const QByteArray &value)
{
    return X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8,
               reinterpret_cast<const unsigned char *>(value.constData()), int(value.size()), -1, 0)
        == 1;
}

}

std::optional<TlsIdentity> makeSelfSignedIdentity(const QString &commonName, QString *error)
{
    auto fail = [error](QString message) -> std::optional<TlsIdentity> {
        if (error) {
            *error = std::move(message);
        }
        return std::nullopt;
    };

    Owned<EVP_PKEY> key(EVP_EC_gen("P-256"));
    if (!key) {
        return fail(openSslError("key generation"));
    }
    Owned<X509> certificate(X509_new());
    Owned<BIGNUM> serial(BN_new());
    if (!certificate || !serial || BN_rand(serial.get(), 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1
        || !BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(certificate.get()))) {
        return fail(openSslError("certificate serial"));
    }
    X509_set_version(certificate.get(), 2);
    // A bridge's certificate outlives the bridge; start a day early so clock skew never makes it "not yet valid".
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -24L * 3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 20L * 365 * 24 * 3600);

    X509_NAME *name = X509_get_subject_name(certificate.get());
    if (!addName(name, "C", "NL") || !addName(name, "O", "Philips Hue")
        || (!commonName.isEmpty() && !addName(name, "CN", commonName.toUtf8()))) {
        return fail(openSslError("certificate subject"));
    }
    if (X509_set_issuer_name(certificate.get(), name) != 1 || X509_set_pubkey(certificate.get(), key.get()) != 1
        || X509_sign(certificate.get(), key.get(), EVP_sha256()) == 0) {
        return fail(openSslError("certificate signature"));
    }

    Owned<BIO> certificatePem(BIO_new(BIO_s_mem()));
    Owned<BIO> keyPem(BIO_new(BIO_s_mem()));
    if (!certificatePem || !keyPem || PEM_write_bio_X509(certificatePem.get(), certificate.get()) != 1
        || PEM_write_bio_PrivateKey(keyPem.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        return fail(openSslError("PEM export"));
    }
    TlsIdentity identity {
        .certificate = QSslCertificate(drain(certificatePem.get()), QSsl::Pem),
        .key = QSslKey(drain(keyPem.get()), QSsl::Ec, QSsl::Pem, QSsl::PrivateKey),
    };
    if (identity.certificate.isNull() || identity.key.isNull()) {
        return fail(u"Qt could not read the generated certificate or key"_s);
    }
    return identity;
}

QString sha256Hex(const QSslCertificate &certificate)
{
    return QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex());
}

}
