/*
 * Turns what is known of a bridge into the texts, rows and flags the settings page shows. Values
 * come first from the older interface's configuration, and several fall back to the connection's
 * own record or to the newer resources. The small helpers at the top read one member each and give
 * nothing when it is missing or of the wrong type, so the public functions can chain a fallback or
 * a dash. Nothing is kept between calls: each one reads the connection, the configuration object
 * or the samples it is given.
 */
#include "features/system/bridge/BridgeSettingsTexts.h"

#include <algorithm>
#include <cstdio>

#include <QLocale>
#include <QTimeZone>

#include "features/system/SysFormat.h"
#include "features/system/bridge/SysLatencyMonitor.h"
#include "features/system/SystemRequests.h"
#include "pellanor/core/Text.h"
#include "pellanor/network/BridgeInfo.h"
#include "pellanor/store/BridgeConnection.h"
#include "shared/DateFormat.h"
#include "shell/BridgeTimeZone.h"

namespace vantrelisk::BridgeTexts
{

using namespace Qt::StringLiterals;
using pellanor::BridgeConnection;
using pellanor::JSONValue;

namespace
{

// A missing configuration reads like a missing member, so callers need no null test of their own.
// The pointer leads into the configuration and must not outlive it.
const JSONValue *configMember(const JSONValue *config, std::string_view key)
{
    return config ? config->find(key) : nullptr;
}

const JSONValue *configMember(const BridgeConnection &bridge, std::string_view key)
{
    return configMember(BridgeTexts::config(bridge), key);
}

// Works on a connection or on a configuration object, as the configMember overload for `Source`
// decides. A member that is not a string counts as missing, but an empty string counts as present
// and stops the callers' fallbacks.
template <class Source> std::optional<QString> configString(const Source &source, std::string_view key)
{
    const JSONValue *member = configMember(source, key);
    if (member && member->asString()) {
        return pellanor::toQString(*member->asString());
    }
    return std::nullopt;
}

// Only a missing text becomes the dash; an empty one stays empty.
QString orDash(const std::optional<QString> &text)
{
    return text.value_or(SysFormat::dash);
}

std::optional<QString> optionalText(const std::optional<std::string> &text)
{
    return text ? std::optional(pellanor::toQString(*text)) : std::nullopt;
}

// Finds the bridge's own device, null if there is none. The owner named by the bridge resource is
// taken only if it really is a bridge; otherwise the devices are searched in order.
std::shared_ptr<const pellanor::Device> bridgeDevice(BridgeConnection &bridge)
{
    // The bridge resource names its device: a large home's devices are not all read to find it.
    if (const auto resource = bridge.bridgeResource()) {
        if (auto device = bridge.device(resource->owner.rid); device && device->isBridge()) {
            return device;
        }
    }
    const pellanor::SharedList<pellanor::Device> devices = bridge.devices();
    for (const pellanor::Device &device : *devices) {
        if (device.isBridge()) {
            // Looked up again by ID, because the list's element is only a reference and the caller
            // needs shared ownership.
            return bridge.device(device.id);
        }
    }
    return nullptr;
}

// The first Zigbee service of the bridge's device, or nothing when the device or the service is
// unknown.
std::optional<pellanor::ZigbeeConnectivity> bridgeZigbee(BridgeConnection &bridge)
{
    const std::shared_ptr<const pellanor::Device> device = bridgeDevice(bridge);
    if (!device) {
        return std::nullopt;
    }
    std::vector<pellanor::ZigbeeConnectivity> services = bridge.services<pellanor::ZigbeeConnectivity>(
        *device, pellanor::ResourceType(pellanor::ResourceType::zigbeeConnectivity));
    if (services.empty()) {
        return std::nullopt;
    }
    return services.front();
}

// A missing value, or one that has no whole number, gives "0" rather than a dash.
QString wholeNumber(const JSONValue *value)
{
    const std::optional<std::int64_t> number = value ? value->intValue() : std::nullopt;
    return QString::number(number.value_or(0));
}

// Shown in this computer's time zone, not the bridge's; bridgeLocalTime is the one that uses the
// bridge's.
QString shortDateTime(const QDateTime &date)
{
    return DateFormat::abbreviatedDateTime(date, QTimeZone::systemTimeZone());
}

std::optional<QDateTime> dateOf(const JSONValue *value)
{
    if (!value || !value->asString()) {
        return std::nullopt;
    }
    return SysFormat::date(pellanor::toQString(*value->asString()));
}

}

// Points into the optional the connection holds, so use it at once and do not keep it across a
// reload of the configuration.
const JSONValue *config(const BridgeConnection &bridge)
{
    return bridge.v1Config() ? &*bridge.v1Config() : nullptr;
}

// Speaks only if no configuration was ever read and an attempt failed. Without an error it gives
// nothing, as the first read may simply not have ended.
std::optional<QString> configFailure(const BridgeConnection &bridge)
{
    if (bridge.v1Config() || !bridge.v1ConfigError()) {
        return std::nullopt;
    }
    return u"The bridge's configuration couldn't be read. "_s + *bridge.v1ConfigError();
}

// Two wordings for one error: with an earlier configuration the values shown are old, without one
// they are unknown.
std::optional<QString> configUnknownNote(const BridgeConnection &bridge)
{
    if (!bridge.v1ConfigError()) {
        return std::nullopt;
    }
    if (bridge.v1Config()) {
        return u"As read before: the bridge's configuration couldn't be read again."_s;
    }
    return u"Not known: the bridge's configuration couldn't be read."_s;
}

// Gathers up to two lines, the configuration's trouble and then the sync's, joined by a line
// break; nothing when both are well.
std::optional<QString> headerWarning(const BridgeConnection &bridge, const std::optional<QString> &syncFailure)
{
    QStringList lines;
    if (const std::optional<QString> never = configFailure(bridge)) {
        // configFailure has covered the case without a configuration, so an error in the branch
        // after this one means older values are still showing.
        lines << *never;
    } else if (bridge.v1ConfigError()) {
        lines << u"The bridge's configuration couldn't be read again; what shows is from before. "_s
                + *bridge.v1ConfigError();
    }
    if (syncFailure) {
        lines << u"The bridge couldn't be synced. "_s + *syncFailure;
    }
    if (lines.isEmpty()) {
        return std::nullopt;
    }
    return lines.join(u'\n');
}

// Without a configuration the number of keys is unknown, so the title leaves it out rather than
// claim 0.
QString keysTitle(const BridgeConnection &bridge, std::size_t count)
{
    if (!bridge.v1Config()) {
        return u"Registered Apps"_s;
    }
    return u"Registered Apps ("_s + QString::number(count) + u")"_s;
}

QString modelName(const std::optional<std::string> &modelID)
{
    // A blank record with just the model ID set borrows BridgeInfo's own naming, so the names are
    // kept in one place.
    pellanor::BridgeInfo record;
    record.modelId = modelID;
    const QString friendly = pellanor::toQString(record.modelName());
    if (!modelID) {
        return friendly;
    }
    const QString id = pellanor::toQString(*modelID);
    // A model without a friendlier name would read "X (X)"; it is shown once as "X".
    return friendly == id ? id : friendly + u" ("_s + id + u")"_s;
}

// The configuration's model ID wins over the one in the connection's record, which may also be
// missing.
std::optional<std::string> modelID(const BridgeConnection &bridge)
{
    if (const std::optional<QString> id = configString(bridge, "modelid")) {
        return pellanor::toStdString(*id);
    }
    return bridge.info().modelId;
}

QString currentName(const BridgeConnection &bridge)
{
    return configString(bridge, "name").value_or(pellanor::toQString(bridge.info().name));
}

QString trimmedName(const QString &text)
{
    return pellanor::trimmed(text, pellanor::Blanks::horizontalSpace);
}

// Expects the result of trimmedName, since blanks count too: "ab  " would pass with four
// characters although only two remain after trimming. Both ends of the range, 4 and 16, are valid.
bool isValidName(const QString &trimmed)
{
    const std::size_t count = pellanor::characterCount(trimmed);
    return count >= 4 && count <= 16;
}

// The length is judged on the trimmed text, and a running operation blocks the rename whatever the
// name.
bool canRename(const QString &newName, const QString &current, bool working)
{
    return newName != current && isValidName(trimmedName(newName)) && !working;
}

QString zigbeeChannel(BridgeConnection &bridge)
{
    const std::optional<pellanor::ZigbeeConnectivity> zigbee = bridgeZigbee(bridge);
    QString channel = SysFormat::dash;
    const JSONValue *number = configMember(bridge, "zigbeechannel");
    // Only a real JSON number is taken from the configuration; otherwise the Zigbee service's
    // value is used with its prefix removed, so "channel_25" becomes "25".
    if (number && number->kind() == JSONValue::Kind::number && number->intValue()) {
        channel = QString::number(*number->intValue());
    } else if (zigbee && zigbee->channel && zigbee->channel->value) {
        channel = pellanor::toQString(*zigbee->channel->value).remove(u"channel_"_s);
    }
    // The status comes from the service whichever source gave the channel: channel 25 with status
    // "set" reads "25 (set)".
    if (zigbee && zigbee->channel && zigbee->channel->status) {
        channel += u" ("_s + pellanor::toQString(*zigbee->channel->status) + u")"_s;
    }
    return channel;
}

// The configuration's own "localtime" is only tested for being there. The time shown is `now`
// converted to the bridge's time zone, so the caller can advance it without reading the bridge
// again.
std::optional<QString> bridgeLocalTime(BridgeConnection &bridge, const QDateTime &now)
{
    if (!configString(bridge, "localtime")) {
        return std::nullopt;
    }
    return now.toTimeZone(bridgeTimeZone(bridge)).toString(u"yyyy-MM-dd HH:mm:ss"_s);
}

std::vector<Row> identityRows(BridgeConnection &bridge, const QDateTime &now)
{
    const pellanor::BridgeInfo &info = bridge.info();
    std::vector<Row> rows;
    rows.push_back({ u"Model"_s, modelName(modelID(bridge)), false });
    rows.push_back({ u"Bridge ID"_s, configString(bridge, "bridgeid").value_or(pellanor::toQString(info.id)), true });

    // Up to two versions in one value: the configuration's, then the device's in parentheses, as
    // in "A (B)".
    QStringList software;
    if (const std::optional<QString> version = configString(bridge, "swversion")) {
        software << *version;
    }
    if (const auto device = bridgeDevice(bridge); device && device->productData && device->productData->softwareVersion) {
        software << u"("_s + pellanor::toQString(*device->productData->softwareVersion) + u")"_s;
    }
    rows.push_back({ u"Software"_s, software.join(u' '), true });
    std::optional<QString> api = configString(bridge, "apiversion");
    if (!api) {
        api = optionalText(info.apiVersion);
    }
    rows.push_back({ u"API version"_s, orDash(api), true });
    rows.push_back({ u"Datastore version"_s, orDash(configString(bridge, "datastoreversion")), true });
    rows.push_back({ u"Zigbee channel"_s, zigbeeChannel(bridge), false });

    // The configuration's zone comes first, then the bridge resource's, then a dash.
    std::optional<QString> timeZone = configString(bridge, "timezone");
    if (!timeZone) {
        if (const auto resource = bridge.bridgeResource(); resource && resource->timeZone) {
            timeZone = optionalText(resource->timeZone->timeZone);
        }
    }
    rows.push_back({ u"Time zone"_s, orDash(timeZone), false });
    if (const std::optional<QString> local = bridgeLocalTime(bridge, now)) {
        rows.push_back({ u"Bridge local time"_s, *local, false });
    }

    pellanor::ResourceBucket &matter = bridge.bucket(pellanor::ResourceType::fromRawValue("matter"));
    // front() below needs at least one ID, so the row is left out when the bucket is empty. Only
    // the first Matter resource is described, for example "v1.2 · up to 16 fabrics"; an unknown
    // version shows as "?".
    if (matter.count() > 0) {
        const std::vector<std::string> ids = matter.ids();
        const JSONValue *resource = matter.find(ids.front());
        const JSONValue *version = resource ? resource->find("software_version_string") : nullptr;
        rows.push_back({ u"Matter"_s,
            u"v"_s + (version && version->asString() ? pellanor::toQString(*version->asString()) : u"?"_s)
                + u" \u00B7 up to "_s + wholeNumber(resource ? resource->find("max_fabrics") : nullptr) + u" fabrics"_s,
            false });
    }

    // Sums the buckets of the known types: 12 lights and 3 rooms alone would read "15 in 2 types".
    // A known type is counted even if its bucket is empty.
    std::size_t resources = 0;
    const std::vector<pellanor::ResourceType> types = bridge.knownTypes();
    for (const pellanor::ResourceType &type : types) {
        resources += bridge.bucket(type).count();
    }
    rows.push_back({ u"Resources"_s,
        QString::number(resources) + u" in "_s + QString::number(types.size()) + u" types \u00B7 "_s
            + QString::number(bridge.devices()->size()) + u" devices"_s,
        false });
    return rows;
}

// `bridge` is the configuration object here, not a connection, and may be null: the address then
// falls back to `host` and the other fixed rows show a dash.
std::vector<Row> networkRows(const JSONValue *bridge, const QString &host)
{
    std::vector<Row> rows;
    rows.push_back({ u"IP address"_s, configString(bridge, "ipaddress").value_or(host), true });
    rows.push_back({ u"MAC address"_s, orDash(configString(bridge, "mac")), true });
    rows.push_back({ u"Netmask"_s, orDash(configString(bridge, "netmask")), true });
    rows.push_back({ u"Gateway"_s, orDash(configString(bridge, "gateway")), true });
    const JSONValue *dhcp = configMember(bridge, "dhcp");
    // Three outcomes: on, off, and a dash when the member is missing or not a boolean.
    const std::optional<bool> on = dhcp ? dhcp->boolValue() : std::nullopt;
    rows.push_back({ u"DHCP"_s, on ? (*on ? u"On"_s : u"Off (static)"_s) : SysFormat::dash, false });
    // The bridge says "none" when no proxy is set, so the row appears only for another address,
    // written as address:port.
    if (const std::optional<QString> proxy = configString(bridge, "proxyaddress"); proxy && *proxy != u"none"_s) {
        rows.push_back({ u"Proxy"_s, *proxy + u":"_s + wholeNumber(configMember(bridge, "proxyport")), true });
    }
    return rows;
}

// Nothing means the configuration has no such object, while an empty list means the object is
// there without entries. A pill is on only for the exact text "connected".
std::optional<std::vector<ServicePill>> internetServices(const JSONValue *bridge)
{
    const JSONValue *services = configMember(bridge, "internetservices");
    if (!services || !services->asObject()) {
        return std::nullopt;
    }
    std::vector<ServicePill> pills;
    for (const auto &[name, value] : *services->asObject()) {
        pills.push_back({ name == "remoteaccess" ? u"remote access"_s : pellanor::toQString(name.view()),
            value.asString() && *value.asString() == "connected" });
    }
    return pills;
}

// Known states get fixed texts. An unlisted one is made readable instead of hidden:
// "some_new_state" becomes "Some new state". An absent state reads "Unknown", an empty one a dash.
QString swStateLabel(const std::optional<QString> &state)
{
    if (!state) {
        return u"Unknown"_s;
    }
    static const std::pair<QString, QString> known[] = {
        { u"noupdates"_s, u"Up to date"_s },
        { u"transferring"_s, u"Downloading / transferring updates"_s },
        { u"anyreadytoinstall"_s, u"Some updates ready to install"_s },
        { u"allreadytoinstall"_s, u"Updates ready to install"_s },
        { u"readytoinstall"_s, u"Ready to install"_s },
        { u"installing"_s, u"Installing"_s },
        { u"unknown"_s, u"Unknown"_s },
    };
    for (const auto &[raw, text] : known) {
        if (*state == raw) {
            return text;
        }
    }
    if (state->isEmpty()) {
        return SysFormat::dash;
    }
    QString text = *state;
    text.replace(u'_', u' ');
    return text.left(1).toUpper() + text.mid(1);
}

// Reads the update state from the configuration and the pending devices from the newer resources.
// The two lookups below accept null, so a missing "swupdate2" runs through the whole function and
// leaves the states unknown.
Software software(BridgeConnection &bridge)
{
    Software result;
    const JSONValue *sw = configMember(bridge, "swupdate2");
    auto member = [](const JSONValue *object, std::string_view key) { return object ? object->find(key) : nullptr; };
    auto text = [](const JSONValue *value) -> std::optional<QString> {
        return value && value->asString() ? std::optional(pellanor::toQString(*value->asString())) : std::nullopt;
    };
    const JSONValue *bridgeUpdate = member(sw, "bridge");
    result.state = text(member(sw, "state"));
    result.bridgeState = text(member(bridgeUpdate, "state"));
    const QString overall = result.state.value_or(QString());
    // Ready if the overall state says some or all updates are, or if the bridge's own state says
    // so by itself.
    result.readyToInstall = overall == u"anyreadytoinstall"_s || overall == u"allreadytoinstall"_s
        || result.bridgeState == u"readytoinstall"_s;
    const JSONValue *check = member(sw, "checkforupdate");
    // An optional compared with true is false when empty, so a missing or non-boolean flag means
    // no check is running.
    result.checking = check && check->boolValue() == true;

    result.rows.push_back({ u"Status"_s, swStateLabel(result.state), false });
    result.rows.push_back({ u"Bridge"_s, swStateLabel(result.bridgeState), false });
    if (const std::optional<QDateTime> installed = dateOf(member(bridgeUpdate, "lastinstall"))) {
        result.rows.push_back({ u"Last installed"_s, shortDateTime(*installed), false });
    }
    if (const std::optional<QDateTime> changed = dateOf(member(sw, "lastchange"))) {
        result.rows.push_back({ u"Last change"_s, shortDateTime(*changed), false });
    }
    if (const JSONValue *automatic = member(sw, "autoinstall")) {
        QString value = u"Off"_s;
        if (const JSONValue *on = member(automatic, "on"); on && on->boolValue() == true) {
            const std::optional<QString> time = text(member(automatic, "updatetime"));
            // The time comes with a leading "T": "T14:00:00" reads "On, around 14:00:00", and a
            // missing time shows as "?".
            value = u"On, around "_s + (time ? QString(*time).remove(u'T') : u"?"_s);
        }
        result.rows.push_back({ u"Automatic updates"_s, value, false });
    }

    const auto updates = bridge.bucket(pellanor::ResourceType(pellanor::ResourceType::deviceSoftwareUpdate))
                             .template all<pellanor::DeviceSoftwareUpdate>();
    QStringList names;
    bool pending = false;
    for (const pellanor::DeviceSoftwareUpdate &update : *updates) {
        if (update.state == "no_update") {
            continue;
        }
        pending = true;
        if (const auto device = bridge.device(update.owner.rid)) {
            names << pellanor::toQString(device->name());
        }
    }
    // Decided by the flag and not by the names: an update whose device cannot be found still marks
    // devices as pending, even if the list of names stays empty.
    if (pending) {
        result.pendingDevices = names;
    }
    return result;
}

// `bridge` is the configuration object here and may be null, which gives no rows. An entry without
// a name is kept with "?", so its key can still be listed.
std::vector<KeyRow> keyRows(const JSONValue *bridge)
{
    std::vector<KeyRow> rows;
    const JSONValue *whitelist = configMember(bridge, "whitelist");
    if (!whitelist || !whitelist->asObject()) {
        return rows;
    }
    for (const auto &[key, entry] : *whitelist->asObject()) {
        const JSONValue *name = entry.find("name");
        rows.push_back({ .key = key.str(),
            .name = name && name->asString() ? pellanor::toQString(*name->asString()) : u"?"_s,
            .created = dateOf(entry.find("create date")),
            .used = dateOf(entry.find("last use date")) });
    }
    // Latest use first, never-used keys last: uses at 10, none and 20 come out as 20, 10, none.
    // The sort is stable, so equal or never-used entries keep the configuration's order.
    std::stable_sort(rows.begin(), rows.end(), [](const KeyRow &a, const KeyRow &b) {
        return a.used && (!b.used || *a.used > *b.used);
    });
    return rows;
}

QString appName(const QString &name)
{
    // One split at the first "#" that ends a non-empty piece; leading "#"s make empty pieces, which do not count.
    qsizetype start = 0;
    while (start < name.size() && name[start] == u'#') {
        ++start;
    }
    // "##app#phone" has start 2 and hash 5, giving "app" and "phone" with a dash between; "a#b#c"
    // is cut once, into "a" and "b#c".
    const qsizetype hash = name.indexOf(u'#', start);
    // Without a separator, or with nothing behind it as in "app#", the name is returned whole,
    // leading signs included.
    if (hash < 0 || hash == name.size() - 1) {
        return name;
    }
    return name.mid(start, hash - start) + u" \u2014 "_s + name.mid(hash + 1);
}

// A missing API version is passed on as nothing; SystemRequests decides what that allows.
bool canDeleteKeys(const BridgeConnection &bridge)
{
    return SystemRequests::canDeleteAppKeys(configString(bridge, "apiversion"));
}

QString keysFooter(bool canDelete)
{
    return canDelete ? u"Removing a key signs that app out of the bridge."_s
                     : u"This bridge's API version doesn't allow removing app keys locally \u2014 the bridge only "
                       u"accepts that from the owner's Hue account. Keys are never shown in full."_s;
}

// Drops the times and keeps the lost samples as empty entries, which the overload below needs for
// the loss and the last figure.
std::vector<Row> latencyFigures(const SysLatencyMonitor &monitor)
{
    std::vector<std::optional<double>> samples;
    for (const SysLatencyMonitor::Sample &sample : monitor.samples()) {
        samples.push_back(sample.ms);
    }
    return latencyFigures(samples);
}

// Lost samples count only for Last and Loss; the other figures use the measured ones. Samples of
// 10, lost and 30 ms give Last 30, Min 10, Avg 20 and Loss 33%.
std::vector<Row> latencyFigures(const std::vector<std::optional<double>> &samples)
{
    std::vector<double> ok;
    for (const std::optional<double> &ms : samples) {
        if (ms) {
            ok.push_back(*ms);
        }
    }
    // Taken from all samples, so a lost latest request leaves Last without a value even when older
    // ones were measured.
    std::optional<double> last;
    if (!samples.empty()) {
        last = samples.back();
    }
    std::optional<double> min;
    std::optional<double> avg;
    // min_element on an empty list has nothing to point at and the average would divide by zero,
    // so both stay empty when nothing was measured.
    if (!ok.empty()) {
        min = *std::min_element(ok.begin(), ok.end());
        double sum = 0;
        for (const double value : ok) {
            sum += value;
        }
        avg = sum / double(ok.size());
    }
    // No samples count as no loss, which also avoids dividing by zero.
    const double loss = samples.empty() ? 0.0 : double(samples.size() - ok.size()) / double(samples.size());
    char lossText[32];
    std::snprintf(lossText, sizeof lossText, "%.0f%%", loss * 100.0); // the C locale's digits, whatever the user's
    return {
        { u"Last"_s, SysFormat::ms(last), false },
        { u"Min"_s, SysFormat::ms(min), false },
        { u"Avg"_s, SysFormat::ms(avg), false },
        { u"p95"_s, SysFormat::ms(latencyP95(ok)), false },
        { u"Jitter"_s, SysFormat::ms(latencyJitter(ok)), false },
        { u"Loss"_s, QString::fromLatin1(lossText), false },
    };
}

// The interval is cut to whole seconds, so 2.5 would read "every 2 s".
QString latencyFooter(double interval)
{
    return u"Round-trip time of HTTPS requests to /api/config every "_s + QString::number(std::int64_t(interval))
        + u" s while this screen is open. Red marks are failed requests."_s;
}

}
