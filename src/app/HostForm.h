#pragma once

#include <optional>

#include <QString>

namespace vantrelisk
{

// What is wrong with the form of a typed bridge address (an IPv4 or IPv6 address or a host name, with an optional
// ":port"; an IPv6 address with a port goes in brackets), as a sentence for the user; none when the form is sound.
// Read before anything is sent, so a typo is named instead of reported as a bridge that did not answer. `host` is
// already trimmed.
std::optional<QString> hostFormProblem(const QString &host);

}
