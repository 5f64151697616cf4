#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QDateTime>
#include <QString>

#include "pellanor/json/JSONValue.h"

namespace pellanor
{
class BridgeConnection;
}

namespace vantrelisk
{

class SysLatencyMonitor;

// What the bridge page computes from the connection, beside the widgets that draw it.
namespace BridgeTexts
{

// One labelled value of a section.
struct Row
{
    QString label;
    QString value;
    bool mono = false;
    bool operator==(const Row &) const = default;
};

// A pill of the internet services row.
struct ServicePill
{
    QString text;
    bool connected = false;
    bool operator==(const ServicePill &) const = default;
};

// "Hue Bridge Pro (BSB003)", an unknown id alone, "Hue Bridge" without one.
QString modelName(const std::optional<std::string> &modelID);
// The model id of the configuration, else of the connection's record.
std::optional<std::string> modelID(const pellanor::BridgeConnection &bridge);
QString currentName(const pellanor::BridgeConnection &bridge);
const pellanor::JSONValue *config(const pellanor::BridgeConnection &bridge); // null until loaded
// While the configuration was never read and its latest read failed: the page's line saying so, with the reason,
// and the note of each section whose values it would have given.
std::optional<QString> configFailure(const pellanor::BridgeConnection &bridge);
std::optional<QString> configUnknownNote(const pellanor::BridgeConnection &bridge);
// The header's warning: the configuration that could not be read (never, or not again, so what shows is older), and
// the sync of a Refresh that failed (`syncFailure`, its reason). Absent when both went.
std::optional<QString> headerWarning(
    const pellanor::BridgeConnection &bridge, const std::optional<QString> &syncFailure);
// "Registered Apps (3)"; without a count while the configuration, which lists them, is unread.
QString keysTitle(const pellanor::BridgeConnection &bridge, std::size_t count);

// The name field's text as it would be sent: horizontal blanks trimmed; valid at 4 to 16 characters as read.
QString trimmedName(const QString &text);
bool isValidName(const QString &trimmed);
// Whether "Rename" is offered for the field's text.
bool canRename(const QString &newName, const QString &currentName, bool working);

// `now` is the screen's time: the bridge's local time runs on from it.
std::vector<Row> identityRows(pellanor::BridgeConnection &bridge, const QDateTime &now);
// The bridge's time of day at `now` ("2026-12-19 17:03:12"), in the zone it reports; absent while its classic
// configuration, which tells it, is unread.
std::optional<QString> bridgeLocalTime(pellanor::BridgeConnection &bridge, const QDateTime &now);
QString zigbeeChannel(pellanor::BridgeConnection &bridge);
// `config` is the older interface's configuration as last loaded, null before; `host` the connection's.
std::vector<Row> networkRows(const pellanor::JSONValue *config, const QString &host);
// Absent when the configuration has no internet services object.
std::optional<std::vector<ServicePill>> internetServices(const pellanor::JSONValue *config);

// Firmware update.
QString swStateLabel(const std::optional<QString> &state);
struct Software
{
    std::optional<QString> state;
    std::optional<QString> bridgeState;
    bool readyToInstall = false;
    bool checking = false;
    std::vector<Row> rows; // "Status" … "Automatic updates"
    std::optional<QStringList> pendingDevices; // the names in the updates' order, when any update is pending
};
Software software(pellanor::BridgeConnection &bridge);

// Application keys.
struct KeyRow
{
    std::string key;
    QString name;
    std::optional<QDateTime> created;
    std::optional<QDateTime> used;
};
// Most recently used first, never used last; equal dates keep the whitelist's order.
std::vector<KeyRow> keyRows(const pellanor::JSONValue *config);
QString appName(const QString &name);
bool canDeleteKeys(const pellanor::BridgeConnection &bridge);
QString keysFooter(bool canDelete);

// Latency figures: "Last", "Min", "Avg", "p95", "Jitter", "Loss".
std::vector<Row> latencyFigures(const SysLatencyMonitor &monitor);
std::vector<Row> latencyFigures(const std::vector<std::optional<double>> &samples); // oldest first; absent: lost
QString latencyFooter(double interval);

}

}
