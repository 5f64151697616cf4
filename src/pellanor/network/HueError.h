#pragma once

#include <cstddef>
#include <cstdint>
#include <variant>

#include <QString>
#include <QStringList>

namespace pellanor
{

struct JSONError;

// Every failure that the bridge client's own checks detect. Transport failures and JSON decoding failures are
// reported as TransportError and JSONCodingError instead (see ClientErrors.h).
class HueError
{
public:
    // The bridge answered with a status that the operation treats as failure.
    struct Http
    {
        int status = 0;
        QStringList messages;
        bool operator==(const Http &) const = default;
    };
    // The resource interface answered with error descriptions and no data, or beside data where every member had
    // to be carried out.
    struct Bridge
    {
        QStringList messages;
        bool operator==(const Bridge &) const = default;
    };
    // One error item of the older interface or of the pairing request.
    struct V1
    {
        std::int64_t type = 0;
        QString address;
        QString description;
        bool operator==(const V1 &) const = default;
    };
    // The certificate names another bridge.
    struct CertificateMismatch
    {
        QString expectedID;
        QString commonName;
        bool operator==(const CertificateMismatch &) const = default;
    };
    // The certificate is no longer the pinned one; both are pin-form fingerprints.
    struct CertificateChanged
    {
        QString expected;
        QString actual;
        bool operator==(const CertificateChanged &) const = default;
    };
    // An operation the caller cannot perform; the text is the whole sentence.
    struct Unsupported
    {
        QString message;
        bool operator==(const Unsupported &) const = default;
    };
    // An answer or event that could not be taken; `reason` is a sentence of its own, where there is more to say
    // than that (one refused for what reading it would cost).
    struct InvalidResponse
    {
        QString reason;
        bool operator==(const InvalidResponse &) const = default;
    };
    struct LinkButtonNotPressed
    {
        bool operator==(const LinkButtonNotPressed &) const = default;
    };
    struct NotPaired
    {
        bool operator==(const NotPaired &) const = default;
    };
    struct Timeout
    {
        bool operator==(const Timeout &) const = default;
    };
    // Events came faster than they were taken: so many waited, holding about that many bytes, when the stream was
    // dropped.
    struct EventBacklog
    {
        std::size_t events = 0;
        std::size_t bytes = 0;
        bool operator==(const EventBacklog &) const = default;
    };

    using Case = std::variant<Http, Bridge, V1, CertificateMismatch, CertificateChanged, Unsupported, InvalidResponse,
        LinkButtonNotPressed, NotPaired, Timeout, EventBacklog>;

    explicit HueError(Case value)
        : m_case(std::move(value))
    {
    }
    const Case &value() const { return m_case; }
    template <class T> const T *as() const { return std::get_if<T>(&m_case); }
    template <class T> bool is() const { return std::holds_alternative<T>(m_case); }

    // An answer or event the JSON reader refused: InvalidResponse, with the reader's reason where it refused the
    // text for what reading it would cost.
    static HueError unreadable(const JSONError &error);

    // The user-facing sentence.
    QString description() const;
    bool operator==(const HueError &) const = default;

private:
    Case m_case;
};

}
