#pragma once

#include <optional>

#include <QString>
#include <QStringList>

#include "pellanor/json/JSONValue.h"

namespace vantrelisk::SystemRequests
{

// Bodies of the older interface's "/config" that ask the bridge to look for, and to install, a firmware update.
inline const pellanor::JSONValue checkForUpdate
    = pellanor::JSONValue::object({ { "swupdate2", pellanor::JSONValue::object({ { "checkforupdate", true } }) } });
inline const pellanor::JSONValue installUpdate
    = pellanor::JSONValue::object({ { "swupdate2", pellanor::JSONValue::object({ { "install", true } }) } });

// The shell variable a copied command uses in place of the application key.
inline const QString keyPlaceholder = QStringLiteral("$HUE_APP_KEY");

// The text as one shell word: in double quotes ("\", """ and "`" escaped, "$" left to expand) or in single quotes.
QString shellQuote(const QString &text, bool allowExpansion);

struct CurlRequest
{
    QString method;
    QString host; // the bridge's address, without scheme
    QString path; // the complete path to request
    std::optional<QString> body {};
    std::optional<QString> appKey {};
    bool includeKey = false; // the user asked for the real key in the command
    bool v1 = false; // the older interface: the key travels in the path, not in a header
};

// A curl command that repeats the request when pasted into a shell. Nothing taken from the request can run or
// expand there: host, path and body are single-quoted, and only the key placeholder is left to the shell. The
// application key appears only when the user asked for it. Absent when the method is not an HTTP token.
std::optional<QString> curl(const CurlRequest &request);

// A Zigbee MAC address as "00:17:88:01:02:03:04:05": 16 hex digits, separated by any of ":", "-", "." or " ".
std::optional<QString> normalizeMAC(const QString &text);
// An install code as upper-case hex digits (16, 20, 28 or 36 of them), separated by any of ":", "-" or " ".
std::optional<QString> normalizeInstallCode(const QString &text);
// {"add_install_code": {"mac_address", "ic"}}, or absent when either part does not normalise.
std::optional<pellanor::JSONValue> zigbeeInstallCode(const QString &mac, const QString &code);
// {"action": {"action_type", "search_codes"?}}: up to 10 well-formed six-digit serials, in order.
pellanor::JSONValue zigbeeSearch(const QStringList &serials, bool allowDefaultLinkKey);
// The older interface accepts deleting application keys before API version 1.31.
bool canDeleteAppKeys(const std::optional<QString> &apiVersion);

}
