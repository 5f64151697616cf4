/*
 * Turns a failure into the sentence shown to the user, by visiting the variant with one lambda per
 * case. Unreachable, Http and NotSaved add their own data to the text; the others are fixed
 * sentences.
 */
#include "features/updates/UpdateError.h"

#include "pellanor/core/Overloaded.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

QString UpdateError::description() const
{
    // No lambda here accepts just any type, so a case added to the variant without a sentence does
    // not compile.
    return std::visit(
        pellanor::Overloaded {
            [](const NotConfigured &) -> QString { return u"No update feed is configured. Nothing was sent."_s; },
            [](const NotHttps &) -> QString { return u"The update feed's address must start with https://."_s; },
            [](const InvalidKey &) -> QString {
                return u"The update feed's signing key is not a valid Ed25519 public key."_s;
            },
            [](const Unreachable &e) -> QString { return u"The update feed could not be reached: "_s + e.reason; },
            [](const TimedOut &) -> QString { return u"The update server did not answer in time."_s; },
            [](const Http &e) -> QString {
                // A status of 404 reads "The update server answered HTTP 404."
                return u"The update server answered HTTP "_s + QString::number(e.status) + u'.';
            },
            [](const InsecureRedirect &) -> QString {
                return u"The update server redirected to an address that is not https, so it was not followed."_s;
            },
            [](const FeedTooLarge &) -> QString {
                // The 1 MB here is updateFeedMaxBytes, 1024 * 1024 bytes; change the two together.
                return u"The update feed is larger than 1 MB, so it was not read."_s;
            },
            [](const MalformedFeed &) -> QString { return u"The update feed could not be read."_s; },
            [](const BadSignature &) -> QString { return u"The update is not signed by the update feed's key."_s; },
            [](const SizeMismatch &) -> QString {
                // Only words: nothing is deleted here, so whoever reports this case or
                // HashMismatch must have removed the file already.
                return u"The download's size differs from the signed size. It was deleted."_s;
            },
            [](const HashMismatch &) -> QString {
                return u"The download's checksum differs from the signed checksum. It was deleted."_s;
            },
            [](const NotSaved &e) -> QString { return u"The update could not be saved: "_s + e.reason; },
            [](const NoInstaller &) -> QString { return u"No software installer could open the package."_s; },
        },
        m_case);
}

}
