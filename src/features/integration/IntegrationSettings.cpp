/*
 * Holds the integration settings in memory, loaded once from the settings store and written back
 * by each setter. Lists, favourites and write limits are stored as JSON, the rest as plain values.
 * A stored list or favourites value that cannot be read gives way to an empty one, but its bytes
 * are kept and copied to a backup key before the first save replaces them. Some setters also act
 * outward: hot keys trigger a reload callback, write limits go to the bridge connections and the
 * dock icon choice goes to a policy callback. The login item lives apart, as a desktop file in the
 * autostart folder.
 */
#include "features/integration/IntegrationSettings.h"

#include <algorithm>
#include <cmath>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

#include "features/integration/ConnectionSource.h"
#include "features/integration/JsonFields.h"
#include "pellanor/core/Text.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/store/BridgeConnection.h"

Q_LOGGING_CATEGORY(vrkSettingsLog, "io.zerkavo.vantrelisk.settings")

namespace vantrelisk
{

using pellanor::JSONObject;
using pellanor::JSONValue;

namespace
{

// The longest write interval accepted, in milliseconds and inclusive: decode refuses more, while
// limits() cuts down to it.
constexpr double longestLimitMs = 10000;

// The settings file keeps every value as text, so a stored integer or Boolean comes back as its text form.
std::optional<std::int64_t> storedInteger(const QVariant &value)
{
    if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::UInt
        || value.typeId() == QMetaType::ULongLong) {
        return value.toLongLong();
    }
    if (value.typeId() == QMetaType::QString) {
        bool ok = false;
        const qlonglong number = value.toString().toLongLong(&ok);
        // Only the exact form a number prints as is accepted: "7" reads as 7, while "007" and "+7"
        // convert but do not print back the same, so they give nothing.
        if (ok && QString::number(number) == value.toString()) {
            return number;
        }
    }
    return std::nullopt;
}

// Text must be exactly "true" or "false"; "1" or "True" gives nothing, and the caller's default
// applies.
std::optional<bool> storedBool(const QVariant &value)
{
    if (value.typeId() == QMetaType::Bool) {
        return value.toBool();
    }
    if (value.typeId() == QMetaType::QString) {
        if (value.toString() == u"true") {
            return true;
        }
        if (value.toString() == u"false") {
            return false;
        }
    }
    return std::nullopt;
}

// Control bytes of stored text would break a log line; they are shown escaped.
QString escapedForLog(const QByteArray &raw)
{
    QString text;
    // At most 2000 bytes are shown. A line feed becomes \x0a, and bytes from 0x80 up pass as
    // Latin-1, so a two-byte UTF-8 letter appears as two characters.
    for (const char c : raw.left(2000)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            text += QStringLiteral("\\x%1").arg(byte, 2, 16, QChar(u'0'));
        } else {
            text += QChar::fromLatin1(c);
        }
    }
    return text;
}

// All or nothing: one element that does not decode makes the whole list unreadable, so a later
// save cannot silently drop it. An empty array is a readable, empty list, which callers must keep
// apart from no result.
template <class T> std::optional<std::vector<T>> decodeList(const std::optional<JSONValue> &json)
{
    const pellanor::JSONArray *array = json ? json->asArray() : nullptr;
    if (!array) {
        return std::nullopt;
    }
    std::vector<T> items;
    items.reserve(array->size());
    for (const JSONValue &element : *array) {
        std::optional<T> item = T::decode(element);
        if (!item) {
            return std::nullopt;
        }
        items.push_back(std::move(*item));
    }
    return items;
}

template <class T> JSONValue encodeList(const std::vector<T> &items)
{
    pellanor::JSONArray array;
    array.reserve(items.size());
    for (const T &item : items) {
        array.push_back(item.encode());
    }
    return JSONValue(std::move(array));
}

std::optional<IntegrationSettings::Favourites> decodeFavourites(const std::optional<JSONValue> &json)
{
    const JSONObject *object = json ? json->asObject() : nullptr;
    if (!object) {
        return std::nullopt;
    }
    IntegrationSettings::Favourites favourites;
    for (const auto &[bridge, list] : *object) {
        const pellanor::JSONArray *ids = list.asArray();
        if (!ids) {
            return std::nullopt;
        }
        // Indexing creates the entry at once, so a bridge with an empty list is kept as such.
        std::vector<std::string> &scenes = favourites[bridge.str()];
        for (const JSONValue &id : *ids) {
            if (!id.asString()) {
                return std::nullopt;
            }
            scenes.push_back(*id.asString());
        }
    }
    return favourites;
}

JSONValue encodeFavourites(const IntegrationSettings::Favourites &favourites)
{
    JSONValue json = JSONValue::object({});
    for (const auto &[bridge, scenes] : favourites) {
        pellanor::JSONArray ids;
        for (const std::string &scene : scenes) {
            ids.emplace_back(scene);
        }
        json.set(bridge, JSONValue(std::move(ids)));
    }
    return json;
}

}

// All three fields must be present, finite and from 0 to 10000; a single bad one rejects the set,
// so stored limits are never mixed with defaults.
std::optional<WriteLimitSettings> WriteLimitSettings::decode(const JSONValue &json)
{
    const JSONObject *object = json.asObject();
    if (!object) {
        return std::nullopt;
    }
    WriteLimitSettings limits;
    // Each key is paired with a pointer to its member, so one loop body checks and fills all
    // three.
    for (auto [key, field] : { std::pair { "globalMs", &WriteLimitSettings::globalMs },
             std::pair { "lightMs", &WriteLimitSettings::lightMs },
             std::pair { "groupMs", &WriteLimitSettings::groupMs } }) {
        const JSONValue *value = object->find(key);
        const std::optional<double> number = value ? value->doubleValue() : std::nullopt;
        if (!number || !std::isfinite(*number) || *number < 0 || *number > longestLimitMs) {
            return std::nullopt;
        }
        limits.*field = *number;
    }
    return limits;
}

JSONValue WriteLimitSettings::encode() const
{
    return JSONValue::object({ { "globalMs", globalMs }, { "lightMs", lightMs }, { "groupMs", groupMs } });
}

pellanor::WriteScheduler::Limits WriteLimitSettings::limits() const
{
    // Values set in memory are not checked, so they are bounded here before the conversion.
    const auto whole = [](double ms) {
        // Fractions are dropped and out-of-range values pulled in: 250.9 gives 250, -5 gives 0 and
        // 20000 gives 10000. Infinity gives 0, not the maximum, and the finite test also catches
        // NaN, which clamp would let through to the integer cast.
        const double bounded = std::isfinite(ms) ? std::clamp(ms, 0.0, longestLimitMs) : 0.0;
        return std::chrono::milliseconds(static_cast<std::int64_t>(std::trunc(bounded)));
    };
    return { .globalInterval = whole(globalMs), .lightInterval = whole(lightMs), .groupInterval = whole(groupMs) };
}

// Fields are assigned directly, so loading emits no signals, saves nothing and sends no write
// limits to connections. Each value falls back on its own; one that is unreadable does not affect
// the others.
IntegrationSettings::IntegrationSettings(QSettings &store, const ConnectionSource &bridges, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_bridges(bridges)
{
    m_defaultTransitionMs = storedInteger(m_store.value(defaultTransitionKey)).value_or(0);
    m_hotkeys = decodeList<HotkeyBinding>(loadData(hotkeysKey)).value_or(std::vector<HotkeyBinding> {});
    m_triggers = decodeList<MacTriggerRule>(loadData(triggersKey)).value_or(std::vector<MacTriggerRule> {});
    m_favouriteScenes = decodeFavourites(loadData(favouritesKey)).value_or(Favourites {});
    const std::optional<JSONValue> limits = loadData(writeLimitsKey);
    m_writeLimits = (limits ? WriteLimitSettings::decode(*limits) : std::nullopt).value_or(WriteLimitSettings {});
    m_showDockIcon = storedBool(m_store.value(showDockIconKey)).value_or(true);
    m_menuBarShowsZones = storedBool(m_store.value(menuBarShowsZonesKey)).value_or(false);

    // Whatever is stored but did not read as its whole value is remembered until a save would replace it.
    const auto check = [this](const QString &key, bool readable) {
        // A key that is absent also fails to decode, but there is nothing to keep, hence the
        // second test.
        if (!readable && m_store.contains(key)) {
            m_unreadable[key] = m_store.value(key).toByteArray();
        }
    };
    // These values are decoded a second time because the fallbacks above hide the difference
    // between an empty list and an unreadable one.
    check(hotkeysKey, decodeList<HotkeyBinding>(loadData(hotkeysKey)).has_value());
    check(triggersKey, decodeList<MacTriggerRule>(loadData(triggersKey)).has_value());
    check(favouritesKey, decodeFavourites(loadData(favouritesKey)).has_value());
}

// Accepts bytes or text, the text being converted to UTF-8. A value of another type, such as a
// string list, gives nothing, just like a missing key.
std::optional<JSONValue> IntegrationSettings::loadData(const QString &key)
{
    const QVariant stored = m_store.value(key);
    if (stored.typeId() != QMetaType::QByteArray && stored.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    const QByteArray data = stored.toByteArray();
    return JSONValue::parse(std::string_view(data.constData(), std::size_t(data.size())));
}

void IntegrationSettings::saveData(const QString &key, const JSONValue &value)
{
    const std::optional<std::string> data = value.data();
    // If the value cannot be serialised, the store is left alone and no backup is made, although
    // the setter has already changed the value in memory.
    if (!data) {
        return; // the earlier stored value stays
    }
    // The backup must be written before the key is overwritten below. Forgetting the entry
    // afterwards means the copy is made only by the first save after loading.
    if (auto unread = m_unreadable.find(key); unread != m_unreadable.end()) {
        const QString backup = key + unreadableSuffix;
        m_store.setValue(backup, unread->second);
        qCWarning(vrkSettingsLog).noquote()
            << "Kept the unreadable value of" << key << "under" << backup << ":" << escapedForLog(unread->second);
        m_unreadable.erase(unread);
    }
    m_store.setValue(key, QByteArray::fromStdString(*data));
}

// The value is stored even when unchanged, which also replaces stored text that did not read as an
// integer; only the signal depends on a change.
void IntegrationSettings::setDefaultTransitionMs(std::int64_t value)
{
    const bool changed = value != m_defaultTransitionMs;
    m_defaultTransitionMs = value;
    m_store.setValue(defaultTransitionKey, qint64(value));
    if (changed) {
        emit defaultTransitionMsChanged();
    }
}

// The signal goes out before the value is saved, so a slot that reads the store directly still
// finds the old list. The reload callback runs last and also for an unchanged list, so setting the
// same bindings again retries their grabs.
void IntegrationSettings::setHotkeys(std::vector<HotkeyBinding> value)
{
    const bool changed = value != m_hotkeys;
    m_hotkeys = std::move(value);
    if (changed) {
        emit hotkeysChanged();
    }
    saveData(hotkeysKey, encodeList(m_hotkeys));
    if (m_reloadHotkeys) {
        m_reloadHotkeys();
    }
}

void IntegrationSettings::setTriggers(std::vector<MacTriggerRule> value)
{
    const bool changed = value != m_triggers;
    m_triggers = std::move(value);
    if (changed) {
        emit triggersChanged();
    }
    saveData(triggersKey, encodeList(m_triggers));
}

void IntegrationSettings::setFavouriteScenes(Favourites value)
{
    const bool changed = value != m_favouriteScenes;
    m_favouriteScenes = std::move(value);
    if (changed) {
        emit favouriteScenesChanged();
    }
    saveData(favouritesKey, encodeFavourites(m_favouriteScenes));
}

void IntegrationSettings::setWriteLimits(WriteLimitSettings value)
{
    const bool changed = !(value == m_writeLimits);
    m_writeLimits = value;
    if (changed) {
        emit writeLimitsChanged();
    }
    // The limits are saved as given, even out of range; only what the connections receive is
    // bounded. Such a set would be refused at the next load and replaced by the defaults.
    saveData(writeLimitsKey, m_writeLimits.encode());
    applyWriteLimits();
}

void IntegrationSettings::setShowDockIcon(bool value)
{
    const bool changed = value != m_showDockIcon;
    m_showDockIcon = value;
    m_store.setValue(showDockIconKey, value);
    if (changed) {
        emit showDockIconChanged();
    }
    // Applied even when the value is unchanged, so the callback can be brought back in line by
    // setting it again.
    applyActivationPolicy();
}

void IntegrationSettings::setMenuBarShowsZones(bool value)
{
    const bool changed = value != m_menuBarShowsZones;
    m_menuBarShowsZones = value;
    m_store.setValue(menuBarShowsZonesKey, value);
    if (changed) {
        emit menuBarShowsZonesChanged();
    }
}

// Works on a copy and always changes it, so the signal needs no comparison. A scene added again
// goes to the end: with a, b, c stored, toggling a twice gives b, c, a. Removing the last scene
// leaves an empty list for the bridge.
void IntegrationSettings::toggleFavourite(const std::string &sceneID, const std::string &bridgeID)
{
    Favourites next = m_favouriteScenes;
    std::vector<std::string> &list = next[bridgeID];
    if (auto found = std::find(list.begin(), list.end(), sceneID); found != list.end()) {
        list.erase(found);
    } else {
        list.push_back(sceneID);
    }
    m_favouriteScenes = std::move(next);
    emit favouriteScenesChanged();
    saveData(favouritesKey, encodeFavourites(m_favouriteScenes));
}

bool IntegrationSettings::wantsTaskbarEntry() const
{
    // The tray icon setting is read from the store at each call, as text or Boolean, and counts as
    // on when missing or unreadable. The answer is therefore false only with the dock icon off and
    // the tray icon not switched off, so at least one of the two is wanted.
    const bool trayIcon = storedBool(m_store.value(showMenuBarIconKey)).value_or(true);
    return m_showDockIcon || !trayIcon;
}

void IntegrationSettings::applyActivationPolicy()
{
    if (m_applyPolicy) {
        m_applyPolicy(wantsTaskbarEntry());
    }
}

// Without an argument the limits go to every connection of the source; an empty list reaches none.
// The pointers must not be null. The limits are converted once, before the loop.
void IntegrationSettings::applyWriteLimits(const std::optional<std::vector<pellanor::BridgeConnection *>> &connections)
{
    const pellanor::WriteScheduler::Limits limits = m_writeLimits.limits();
    for (pellanor::BridgeConnection *connection : connections ? *connections : m_bridges.connections()) {
        connection->setWriteLimits(limits);
    }
}

namespace
{

QString autostartFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
}

QString autostartPath()
{
    return autostartFolder() + QStringLiteral("/vantrelisk.desktop");
}

}

// The answer comes from the autostart file at each call, not from a stored setting, so changes
// made by the desktop are seen. A file that cannot be opened counts as off, and one with neither
// switch-off line as on.
bool IntegrationSettings::launchAtLogin()
{
    QFile file(autostartPath());
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    // Desktops switch an entry off without deleting it.
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed == "Hidden=true" || trimmed == "X-GNOME-Autostart-enabled=false") {
            return false;
        }
    }
    return true;
}

// On failure the reason goes to the error text, if the caller passed one; on success that text is
// left untouched.
bool IntegrationSettings::setLaunchAtLogin(bool enabled, QString *error)
{
    const QString folder = autostartFolder();
    const QString path = autostartPath();
    const auto fail = [error](const QString &why) {
        if (error) {
            *error = why;
        }
        return false;
    };
    if (!enabled) {
        // Switching off an entry that does not exist is a success, so the call can be repeated.
        if (QFile::exists(path) && !QFile::remove(path)) {
            return fail(QStringLiteral("The login item could not be removed."));
        }
        return true;
    }
    if (!QDir().mkpath(folder)) {
        return fail(QStringLiteral("The login item could not be written."));
    }
    // Quoted as desktop entries require: the program's path may hold spaces and reserved characters.
    QString program = QCoreApplication::applicationFilePath();
    QString quoted;
    for (const QChar c : program) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') {
            quoted += u'\\';
        }
        quoted += c;
    }
    // In an Exec line a percent sign starts a field code and a doubled one stands for itself:
    // /opt/50%/app becomes /opt/50%%/app.
    quoted.replace(u'%', QStringLiteral("%%"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return fail(QStringLiteral("The login item could not be written."));
    }
    const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=Vantrelisk\nExec=\"%1\"\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(quoted);
    file.write(entry.toUtf8());
    // QSaveFile writes to a temporary file and replaces the entry only here, so a failure leaves
    // the earlier entry whole. An error of the write above also makes the commit fail, which is
    // why that result is not tested.
    if (!file.commit()) {
        return fail(QStringLiteral("The login item could not be written."));
    }
    return true;
}

}
