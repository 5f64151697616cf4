/*
 * Judges the Content-Length of a Qt reply by splitting the joined header at its commas and holding
 * the parts against each other.
 */
#include "pellanor/network/AnswerFraming.h"

#include <algorithm>
#include <optional>

#include <QNetworkReply>

namespace pellanor
{

bool hasSoundLength(const QNetworkReply &reply)
{
    if (!reply.hasRawHeader("Content-Length")) {
        return true;
    }
    std::optional<qulonglong> length;
    for (const QByteArray &field : reply.rawHeader("Content-Length").split(',')) {
        const QByteArray value = field.trimmed();
        const bool digits
            = !value.isEmpty() && std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
        bool readable = false;
        const qulonglong number = digits ? value.toULongLong(&readable) : 0;
        // "5, 5" passes; "5, 6" fails, and so do "+5", an empty part and a number too large for 64
        // bits.
        if (!readable || (length && *length != number)) {
            return false;
        }
        length = number;
    }
    return true;
}

}
