/*
 * Keeps the list of bridges on disk with no copy in memory: each change loads the file, alters the
 * list and saves it whole. Loading collects the entries that decode and a reason for whatever went
 * wrong. With a reason, the file is moved aside and the good entries are written anew, or, if it
 * cannot be moved, m_frozen is set. All writes of the list pass through save(), which checks that
 * flag, so one failed move stops them all.
 */
#include "pellanor/store/BridgeRegistry.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "pellanor/core/Text.h"
#include "pellanor/store/AtomicFile.h"
#include "pellanor/store/CredentialStore.h"

namespace pellanor
{

using namespace Qt::StringLiterals;

// The path is built from m_directory, because the parameter has been moved from by then. This
// needs m_directory to be declared before m_path.
BridgeRegistry::BridgeRegistry(QString directory, CredentialStore &credentials, QObject *parent)
    : QObject(parent)
    , m_directory(std::move(directory))
    , m_path(QDir(m_directory).filePath(fileName))
    , m_credentials(credentials)
{
}

std::vector<BridgeInfo> BridgeRegistry::load()
{
    QFile file(m_path);
    if (!file.exists()) {
        return {};
    }
    std::vector<BridgeInfo> bridges;
    QString reason;
    if (!file.open(QIODevice::ReadOnly)) {
        reason = file.errorString();
    } else if (file.size() > maxFileBytes) {
        // Far beyond any real list of bridges; reading it would hold the start for a long time.
        reason = u"it is larger than %1 MB"_s.arg(maxFileBytes / (1024 * 1024));
        file.close();
    } else {
        // The limit holds even if the file grows after its size was checked.
        const QByteArray bytes = file.read(maxFileBytes + 1);
        file.close();
        JSONError error;
        const std::optional<JSONValue> json
            = JSONValue::parse(std::string_view(bytes.constData(), std::size_t(bytes.size())), &error);
        if (!json) {
            reason = toQString(error.message);
        } else if (const JSONArray *items = json->asArray()) {
            qsizetype unreadable = 0;
            for (const JSONValue &item : *items) {
                // One bad entry does not cost the others: of three entries with one unreadable,
                // two are returned and the reason names one.
                if (std::optional<BridgeInfo> info = BridgeInfo::decode(item)) {
                    bridges.push_back(std::move(*info));
                } else {
                    ++unreadable;
                }
            }
            // An empty list also returns here, without a report. Past this point a reason is set
            // and the file counts as damaged.
            if (unreadable == 0) {
                return bridges;
            }
            reason = unreadable == 1 ? u"one entry is not a bridge"_s
                                     : QString::number(unreadable) + u" entries are not bridges"_s;
        } else {
            reason = u"it does not hold a list"_s;
        }
    }

    if (m_frozen) {
        return bridges; // reported when first found
    }
    if (const std::optional<QString> keptAs = moveAside()) {
        report(u"The list of bridges could not be read (%1). The file was kept as \u201C%2\u201D; "_s
               u"bridges missing from the list can be added again."_s.arg(reason, *keptAs));
        // With nothing readable no new file is written, so the next load finds none and returns an
        // empty list without a report.
        if (!bridges.empty()) {
            save(bridges); // the original is safe under its new name
        }
    } else {
        // Set before the report, so a receiver that calls load() from the signal gets the early
        // return above and not a second report.
        m_frozen = true;
        report(u"The list of bridges could not be read (%1) and could not be moved aside, so it will be left "_s
               u"as it is. Changes to your bridges will not be remembered."_s.arg(reason));
    }
    return bridges;
}

bool BridgeRegistry::save(const std::vector<BridgeInfo> &bridges)
{
    // Not reported again, as load() did so when it set the flag.
    if (m_frozen) {
        return false;
    }
    JSONArray items;
    items.reserve(bridges.size());
    for (const BridgeInfo &info : bridges) {
        items.push_back(info.json());
    }
    const std::string text = JSONValue(std::move(items)).prettyString();
    // The result is the failure's text, so a value means the write failed.
    if (const std::optional<QString> failure = writeFileAtomically(m_path, QByteArray::fromStdString(text))) {
        report(u"The list of bridges could not be saved: %1"_s.arg(*failure));
        return false;
    }
    return true;
}

void BridgeRegistry::upsert(const BridgeInfo &info)
{
    std::vector<BridgeInfo> bridges = load();
    const auto found
        = std::find_if(bridges.begin(), bridges.end(), [&](const BridgeInfo &b) { return b.id == info.id; });
    if (found != bridges.end()) {
        *found = info;
    } else {
        bridges.push_back(info);
    }
    // The load() above may have just frozen the registry, in which case this writes nothing.
    save(bridges);
}

void BridgeRegistry::update(const BridgeInfo &info)
{
    std::vector<BridgeInfo> bridges = load();
    const auto found
        = std::find_if(bridges.begin(), bridges.end(), [&](const BridgeInfo &b) { return b.id == info.id; });
    // An entry equal to the new one is left alone, which spares a rewrite of the file.
    if (found == bridges.end() || *found == info) {
        return;
    }
    *found = info;
    save(bridges);
}

void BridgeRegistry::remove(const std::string &id)
{
    std::vector<BridgeInfo> bridges = load();
    std::erase_if(bridges, [&](const BridgeInfo &b) { return b.id == id; });
    save(bridges);
    m_credentials.remove(toQString(id)); // runs on by itself; its outcome is not reported
}

void BridgeRegistry::report(const QString &message)
{
    // Stored before the signal, so a receiver that reads lastProblem() finds this message.
    m_lastProblem = message;
    emit problemReported(message);
}

std::optional<QString> BridgeRegistry::moveAside()
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(u"yyyyMMdd'T'HHmmss'Z'"_s);
    const QDir directory(m_directory);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = attempt == 0 ? u"bridges.unreadable-%1.json"_s.arg(stamp)
                                          : u"bridges.unreadable-%1-%2.json"_s.arg(stamp).arg(attempt);
        const QString target = directory.filePath(name);
        // Tells a taken name, which deserves another try, from a rename that fails for some other
        // reason, which ends the search. The stamp counts whole seconds, so two moves within one
        // second need the suffix: first none, then -1 up to -99.
        if (QFileInfo::exists(target)) {
            continue;
        }
        if (QFile::rename(m_path, target)) {
            return name;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

}
