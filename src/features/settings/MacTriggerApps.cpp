/*
 * Finds applications to choose from, either running ones or one given by its desktop file.
 * SessionApplications::list() asks the systemd user manager for active app units and reads each
 * one's desktop file. runningAppEntries() then filters and sorts such a list, and
 * runningAppTitle() gives an entry its text. chosenApplication() is the separate way in, from a
 * file path. The functions share no state.
 */
#include "features/settings/MacTriggerApps.h"

#include <algorithm>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFile>
#include <QFileInfo>

#include "features/integration/triggers/DesktopEntry.h"
#include "platform/SessionEvents.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

std::vector<RunningApp> runningAppEntries(std::vector<RunningApp> apps, const QString &ownID)
{
    std::erase_if(apps, [&ownID](const RunningApp &app) {
        // An empty ownID leaves nothing out as one's own. Entries that share a desktop ID all
        // stay.
        return !app.regular || !app.desktopID || app.desktopID->isEmpty() || (!ownID.isEmpty() && *app.desktopID == ownID);
    });
    std::vector<std::pair<QString, RunningApp>> keyed;
    keyed.reserve(apps.size());
    for (RunningApp &app : apps) {
        // Normalised so that an accented letter sorts alike whether stored as one character or
        // two. The name is read before the app is moved, as std::move is only a cast until the
        // pair is built.
        keyed.emplace_back(app.name.value_or(QString()).normalized(QString::NormalizationForm_C), std::move(app));
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) {
        // Compares UTF-16 units, regardless of locale: "Zoom" comes before "apple", and apps
        // without a name come first. Equal names keep their incoming order.
        return std::lexicographical_compare(a.first.begin(), a.first.end(), b.first.begin(), b.first.end(),
            [](QChar x, QChar y) { return x.unicode() < y.unicode(); });
    });
    std::vector<RunningApp> sorted;
    sorted.reserve(keyed.size());
    for (auto &entry : keyed) {
        sorted.push_back(std::move(entry.second));
    }
    return sorted;
}

QString runningAppTitle(const RunningApp &app)
{
    if (app.name && !app.name->isEmpty()) {
        return *app.name;
    }
    if (app.desktopID && !app.desktopID->isEmpty()) {
        return *app.desktopID;
    }
    return u"?"_s;
}

std::optional<ChosenApp> chosenApplication(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // One byte more than the limit, so that an oversized file does not reach the parser cut to a
    // length that looks allowed.
    const QByteArray bytes = file.read(desktopEntryMaxBytes + 1);
    const std::optional<DesktopEntry> entry = parseDesktopEntry(bytes, desktopEntryLanguages());
    if (!entry) {
        return std::nullopt;
    }
    QString name = entry->name.isEmpty() ? QFileInfo(path).fileName() : entry->name;
    // With no name in the entry, "files.desktop" becomes "files".
    name.remove(u".desktop"_s);
    return ChosenApp { .desktopID = desktopFileID(path), .name = name };
}

std::vector<RunningApp> SessionApplications::list() const
{
    QDBusMessage call = QDBusMessage::createMethodCall(u"org.freedesktop.systemd1"_s, u"/org/freedesktop/systemd1"_s,
        u"org.freedesktop.systemd1.Manager"_s, u"ListUnitsByPatterns"_s);
    // The first list holds the wanted states, the second the unit name patterns.
    call << QStringList { u"active"_s } << QStringList { u"app-*"_s };
    // Asked as the menu opens; the service manager answers in a few milliseconds, and a silent one costs little.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 300);
    std::vector<RunningApp> apps;
    // An error or a timeout gives an empty list, the same as no running applications.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return apps;
    }
    const QDBusArgument units = reply.arguments().constFirst().value<QDBusArgument>();
    const QStringList languages = desktopEntryLanguages();
    units.beginArray();
    while (!units.atEnd()) {
        QString name, description, loadState, activeState, subState, following, jobType;
        QDBusObjectPath path, jobPath;
        uint jobID = 0;
        units.beginStructure();
        // Only the name is used, but all ten fields must be read, in the order and types of the
        // reply.
        units >> name >> description >> loadState >> activeState >> subState >> following >> path >> jobID >> jobType
            >> jobPath;
        units.endStructure();
        const std::optional<QString> id = desktopIDFromUnit(name);
        if (!id) {
            continue;
        }
        // Not regular until a desktop file is found, parsed and not marked noDisplay. The app is
        // listed either way, and runningAppEntries() drops those left irregular.
        RunningApp app { .instance = name, .desktopID = *id, .name = std::nullopt, .regular = false };
        const QString file = locateDesktopFile(*id);
        QFile entryFile(file);
        if (!file.isEmpty() && entryFile.open(QIODevice::ReadOnly)) {
            if (const auto entry = parseDesktopEntry(entryFile.read(desktopEntryMaxBytes + 1), languages)) {
                app.regular = !entry->noDisplay;
                if (!entry->name.isEmpty()) {
                    app.name = entry->name;
                }
            }
        }
        apps.push_back(std::move(app));
    }
    units.endArray();
    return apps;
}

}
