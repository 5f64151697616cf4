/*
 * Turns a failure into the sentence shown to the user, and wraps a JSON reader's error as an
 * InvalidResponse. The wrapping settles what the sentence can say later: a stored reason is
 * appended to the general text, while an empty one leaves that text on its own.
 */
#include "pellanor/network/HueError.h"
#include "pellanor/core/Overloaded.h"
#include "pellanor/core/Text.h"
#include "pellanor/json/JSONValue.h"

namespace pellanor
{

HueError HueError::unreadable(const JSONError &error)
{
    // Only a refusal carries its message on; for other reader errors the reason stays empty, so
    // their message does not appear in the sentence.
    return HueError(InvalidResponse { .reason = error.refused ? toQString(error.message) : QString() });
}

QString HueError::description() const
{
    using namespace Qt::StringLiterals;
    // The visitor needs a lambda for each alternative of Case, so a new alternative without its
    // wording does not compile.
    return std::visit(
        Overloaded {
            [](const Http &e) -> QString {
                // Status 404 with the messages "a" and "b" gives "HTTP 404: a; b"; without
                // messages the colon goes too.
                QString text = u"HTTP "_s + QString::number(e.status);
                if (!e.messages.isEmpty()) {
                    text += u": "_s + e.messages.join(u"; "_s);
                }
                return text;
            },
            [](const Bridge &e) -> QString { return e.messages.join(u"; "_s); },
            [](const V1 &e) -> QString {
                return e.description + u" (error "_s + QString::number(e.type) + u" at "_s + e.address + u")"_s;
            },
            [](const CertificateMismatch &e) -> QString {
                return u"Certificate is for \u201C"_s + e.commonName + u"\u201D, expected bridge "_s + e.expectedID
                    + u". This might not be your bridge."_s;
            },
            [](const CertificateChanged &) -> QString {
                return u"The bridge's certificate has changed since it was paired. Re-trust it in Bridge settings if "
                       u"this is expected (e.g. after a firmware update or reset)."_s;
            },
            [](const Unsupported &e) -> QString { return e.message; },
            [](const InvalidResponse &e) -> QString {
                QString text = u"The bridge returned an unexpected response."_s;
                if (!e.reason.isEmpty()) {
                    text += u' ' + e.reason;
                }
                return text;
            },
            [](const LinkButtonNotPressed &) -> QString { return u"Press the link button on the bridge."_s; },
            [](const NotPaired &) -> QString { return u"This bridge isn't paired yet."_s; },
            [](const Timeout &) -> QString { return u"Timed out."_s; },
            [](const EventBacklog &e) -> QString {
                // Megabytes are decimal with one digit kept: 2,540,000 bytes show as "2.5 MB".
                return u"Events came faster than they were read: the event stream was dropped with "_s
                    + QString::number(e.events) + u" events ("_s + QString::number(double(e.bytes) / 1e6, 'f', 1)
                    + u" MB) waiting, and everything is read again."_s;
            },
        },
        m_case);
}

}
