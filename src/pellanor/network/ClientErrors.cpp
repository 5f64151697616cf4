/*
 * Turns failures into sentences for the user. describeError() recovers the type of a stored
 * exception and asks it for its description; for a TransportError that is a lookup from Qt's
 * network code. Neither function changes any state.
 */
#include "pellanor/network/ClientErrors.h"

#include "pellanor/network/HueError.h"

namespace pellanor
{

using namespace Qt::StringLiterals;

QString TransportError::description() const
{
    switch (m_code) {
    case QNetworkReply::ConnectionRefusedError:
        return u"Could not connect to the bridge: the connection was refused."_s;
    case QNetworkReply::RemoteHostClosedError:
        return u"The network connection was lost."_s;
    case QNetworkReply::HostNotFoundError:
        return u"A bridge with the specified address could not be found."_s;
    case QNetworkReply::TimeoutError:
        return u"The request timed out."_s;
    case QNetworkReply::OperationCanceledError:
        return u"The request was cancelled."_s;
    case QNetworkReply::SslHandshakeFailedError:
        return u"A secure connection to the bridge could not be made."_s;
    // A socket's TemporaryError arrives here through transportCode().
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return u"The network connection appears to be offline."_s;
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return u"A proxy stood in the way of the bridge."_s;
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
        return u"The bridge redirected the request elsewhere."_s;
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::ProtocolFailure:
        return u"The bridge's answer could not be read."_s;
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::UnknownProxyError:
    case QNetworkReply::UnknownContentError:
    case QNetworkReply::UnknownServerError:
    default:
        break;
    }
    // Reached by the codes that break out of the switch; the number is the only detail that tells
    // them apart.
    return u"A network error occurred (code %1)."_s.arg(int(m_code));
}

QString describeError(const std::exception_ptr &error)
{
    // Rethrowing a null pointer is undefined, so no error gives an empty string. EventStream, for
    // one, holds a null error after a clean end.
    if (!error) {
        return {};
    }
    // An exception_ptr can be inspected only by rethrowing it. A new error type needs its own
    // handler before the catch-all, or its description is replaced by the generic sentence below.
    try {
        std::rethrow_exception(error);
    } catch (const HueError &e) {
        return e.description();
    } catch (const TransportError &e) {
        return e.description();
    } catch (const JSONCodingError &e) {
        return e.description();
    } catch (...) {
    }
    return u"An unexpected error occurred."_s;
}

}
