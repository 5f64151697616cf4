/*
 * Holds one failure as a variant of small structs, so code can branch on the case with is() while
 * people read description(). Values compare by case and by the data in it, so two errors of one
 * case with different reasons are unequal. There is no default constructor: whoever makes an error
 * has to name its case.
 */
#pragma once

#include <variant>

#include <QString>

namespace vantrelisk
{

// Why a check, a download or the hand-over to the installer failed; each case carries the data of its sentence.
class UpdateError final
{
public:
    // Even the empty cases need operator==, since the variant's comparison, and through it
    // UpdateError's defaulted one, requires it of each alternative.
    struct NotConfigured { bool operator==(const NotConfigured &) const = default; };
    struct NotHttps { bool operator==(const NotHttps &) const = default; };
    struct InvalidKey { bool operator==(const InvalidKey &) const = default; };
    // The reason ends the sentence as it stands; description() adds no full stop after it.
    struct Unreachable { QString reason; bool operator==(const Unreachable &) const = default; };
    struct TimedOut { bool operator==(const TimedOut &) const = default; };
    struct Http { int status = 0; bool operator==(const Http &) const = default; };
    struct InsecureRedirect { bool operator==(const InsecureRedirect &) const = default; };
    struct FeedTooLarge { bool operator==(const FeedTooLarge &) const = default; };
    struct MalformedFeed { bool operator==(const MalformedFeed &) const = default; };
    struct BadSignature { bool operator==(const BadSignature &) const = default; };
    struct SizeMismatch { bool operator==(const SizeMismatch &) const = default; };
    struct HashMismatch { bool operator==(const HashMismatch &) const = default; };
    struct NotSaved { QString reason; bool operator==(const NotSaved &) const = default; };
    struct NoInstaller { bool operator==(const NoInstaller &) const = default; };
    using Case = std::variant<NotConfigured, NotHttps, InvalidKey, Unreachable, TimedOut, Http, InsecureRedirect,
        FeedTooLarge, MalformedFeed, BadSignature, SizeMismatch, HashMismatch, NotSaved, NoInstaller>;

    explicit UpdateError(Case value)
        : m_case(std::move(value))
    {
    }
    const Case &value() const { return m_case; }
    // T must be one of the alternatives of Case, or the call does not compile.
    template <class T> bool is() const { return std::holds_alternative<T>(m_case); }
    QString description() const; // the user-facing sentence
    bool operator==(const UpdateError &) const = default;

private:
    Case m_case;
};

}
