#pragma once

class QNetworkReply;

namespace pellanor
{

// Whether the answer's head says soundly where its body ends: no Content-Length, or one that is a whole number.
// A negative or unreadable length, or two that disagree (Qt joins repeated fields with ", "), leaves the end of
// the body to a guess, and what follows on the connection could be read as the next answer.
bool hasSoundLength(const QNetworkReply &reply);

}
