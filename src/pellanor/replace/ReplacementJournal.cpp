#include "pellanor/replace/ReplacementJournal.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <variant>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QPromise>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QThreadPool>
#include <QTimeZone>

#include <QCoro/QCoroFuture>

#include "pellanor/store/AppSupport.h"
#include "pellanor/store/AtomicFile.h"

namespace pellanor
{

namespace
{

std::string utf8(const QString &text)
{
    return text.toStdString();
}

std::optional<QString> textMember(const JSONValue &object, std::string_view key)
{
    const JSONValue *value = object.find(key);
    const std::string *text = value ? value->asString() : nullptr;
    if (!text) {
        return std::nullopt;
    }
    return QString::fromStdString(*text);
}

// ISO 8601 with whole seconds and a zone ("Z" or an offset); a fraction or no zone is refused.
std::optional<QDateTime> readDate(const QString &text)
{
    static const QRegularExpression form(
        QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(Z|[+-]\d{2}:\d{2})$)"));
    if (!form.match(text).hasMatch()) {
        return std::nullopt;
    }
    QDateTime date = QDateTime::fromString(text, Qt::ISODate);
    if (!date.isValid()) {
        return std::nullopt;
    }
    return date.toUTC();
}

// Letters, digits, "-" and "_", not starting with a sign: nothing that leaves the address it goes into.
bool plainID(std::string_view id)
{
    if (id.empty() || id.size() > 64 || id.front() == '-' || id.front() == '_') {
        return false;
    }
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

std::string_view v2TypeOf(ReplacementChange::Category category)
{
    using C = ReplacementChange::Category;
    switch (category) {
    case C::oldLight:
        return "device";
    case C::room:
        return "room";
    case C::zone:
        return "zone";
    case C::scene:
        return "scene";
    case C::entertainment:
        return "entertainment_configuration";
    case C::automation:
        return "behavior_instance";
    case C::motionArea:
        return "motion_area_configuration";
    default:
        return {};
    }
}

std::string_view v1CollectionOf(ReplacementChange::Category category)
{
    using C = ReplacementChange::Category;
    switch (category) {
    case C::rule:
        return "rules";
    case C::schedule:
        return "schedules";
    case C::resourceLink:
        return "resourcelinks";
    case C::legacyGroup:
        return "groups";
    case C::legacyScene:
        return "scenes";
    default:
        return {};
    }
}

// "/<collection>/<id>", or for a classic scene also "/scenes/<id>/lightstates/<light>".
bool plannedPath(ReplacementChange::Category category, const std::string &path)
{
    const std::string_view collection = v1CollectionOf(category);
    if (collection.empty()) {
        return false;
    }
    std::string_view rest = path;
    if (!rest.starts_with('/') || !rest.substr(1).starts_with(collection)
        || rest.substr(1 + collection.size(), 1) != "/") {
        return false;
    }
    rest.remove_prefix(collection.size() + 2);
    if (plainID(rest)) {
        return true;
    }
    const std::string_view marker = "/lightstates/";
    const auto at = rest.find(marker);
    return category == ReplacementChange::Category::legacyScene && at != std::string::npos
        && plainID(rest.substr(0, at)) && plainID(rest.substr(at + marker.size()));
}

}

bool isPlannedTarget(const ReplacementChange &change)
{
    // Only a room change has any: the scenes its device leaves, each a scene the undo can put back.
    if (!change.sideEffects.empty()) {
        if (change.category != ReplacementChange::Category::room) {
            return false;
        }
        for (const ReplacementChange &effect : change.sideEffects) {
            if (effect.category != ReplacementChange::Category::scene || !effect.undo || !isPlannedTarget(effect)) {
                return false;
            }
        }
    }
    if (const auto *v2 = std::get_if<ReplacementChange::V2Target>(&change.target)) {
        if (!plainID(v2->id)) {
            return false;
        }
        if (change.category == ReplacementChange::Category::newLight) {
            return v2->type == "device" || v2->type == "light";
        }
        const std::string_view type = v2TypeOf(change.category);
        return !type.empty() && v2->type == type;
    }
    return plannedPath(change.category, std::get<ReplacementChange::V1Target>(change.target).path);
}

QByteArray ReplacementRecord::toJSON() const
{
    JSONArray changes;
    changes.reserve(applied.size());
    for (const ReplacementChange &change : applied) {
        changes.push_back(change.toJSON());
    }
    JSONObject object {
        { "applied", JSONValue(std::move(changes)) },
        { "bridgeID", utf8(bridgeID) },
        { "date", utf8(date.toUTC().toString(Qt::ISODate)) },
        { "id", utf8(id.toString(QUuid::WithoutBraces).toUpper()) },
        { "newDeviceID", utf8(newDeviceID) },
        { "newName", utf8(newName) },
        { "oldDeviceID", utf8(oldDeviceID) },
        { "oldName", utf8(oldName) },
        { "undone", undone },
    };
    if (failed) {
        object.insert_or_assign("failed", utf8(*failed));
    }
    return QByteArray::fromStdString(JSONValue(std::move(object)).prettyString());
}

std::optional<ReplacementRecord> ReplacementRecord::fromJSON(QByteArrayView bytes)
{
    auto json = JSONValue::parse(std::string_view(bytes.data(), std::size_t(bytes.size())));
    if (!json || !json->asObject()) {
        return std::nullopt;
    }
    ReplacementRecord record;
    auto id = textMember(*json, "id");
    auto date = textMember(*json, "date");
    auto bridgeID = textMember(*json, "bridgeID");
    auto oldName = textMember(*json, "oldName");
    auto newName = textMember(*json, "newName");
    auto oldDeviceID = textMember(*json, "oldDeviceID");
    auto newDeviceID = textMember(*json, "newDeviceID");
    const JSONValue *undone = json->find("undone");
    JSONValue *applied = json->asObject()->find("applied");
    if (!id || !date || !bridgeID || !oldName || !newName || !oldDeviceID || !newDeviceID || !undone
        || !undone->boolValue() || !applied || !applied->asArray()) {
        return std::nullopt;
    }
    static const QRegularExpression uuidForm(QStringLiteral(
        "^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    if (!uuidForm.match(*id).hasMatch()) {
        return std::nullopt;
    }
    record.id = QUuid::fromString(*id);
    auto when = readDate(*date);
    if (!when) {
        return std::nullopt;
    }
    record.date = *when;
    if (const JSONValue *failed = json->find("failed")) {
        const std::string *text = failed->asString();
        if (!text) {
            return std::nullopt;
        }
        record.failed = QString::fromStdString(*text);
    }
    record.applied.reserve(applied->asArray()->size());
    for (JSONValue &element : *applied->asArray()) {
        auto change = ReplacementChange::fromJSON(std::move(element));
        if (!change || !isPlannedTarget(*change)) {
            return std::nullopt;
        }
        record.applied.push_back(std::move(*change));
    }
    record.bridgeID = std::move(*bridgeID);
    record.oldName = std::move(*oldName);
    record.newName = std::move(*newName);
    record.oldDeviceID = std::move(*oldDeviceID);
    record.newDeviceID = std::move(*newDeviceID);
    record.undone = *undone->boolValue();
    return record;
}

ReplacementJournal ReplacementJournal::of(const AppSupport &support)
{
    return ReplacementJournal(support.folder(QStringLiteral("Replacements")));
}

QString ReplacementJournal::filePath(const QUuid &id) const
{
    return QDir(m_folder).filePath(id.toString(QUuid::WithoutBraces).toUpper() + u".json");
}

void ReplacedVersions::hold(const QString &path)
{
    // Far more than an apply's saves, far fewer than a process may open.
    constexpr std::size_t most = 512;
    if (m_files.size() >= most) {
        return;
    }
    if (const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC); fd >= 0) {
        m_files.push_back(fd);
    }
}

void ReplacedVersions::release()
{
    if (m_files.empty()) {
        return;
    }
    // Each close frees a version and may wait for the disk: never on the thread that saved.
    QThreadPool::globalInstance()->start([files = std::move(m_files)] {
        for (const int fd : files) {
            ::close(fd);
        }
    });
    m_files.clear();
}

std::optional<QString> ReplacementJournal::save(const ReplacementRecord &record, ReplacedVersions *replaced) const
{
    if (!QDir().mkpath(m_folder)) {
        return QStringLiteral("The folder %1 couldn't be created.").arg(m_folder);
    }
    // Only a file of this folder is replaced: the name a record was read under, never a path it carries.
    QString path = filePath(record.id);
    if (!record.file.isEmpty()) {
        const QFileInfo info(record.file);
        if (QFileInfo(info.absolutePath()) == QFileInfo(m_folder) && info.fileName().endsWith(u".json")) {
            path = info.absoluteFilePath();
        }
    }
    if (replaced) {
        replaced->hold(path);
    }
    // Saved before every write of an apply: one flush per save, the folder only when the record is new.
    return writeFileAtomically(path, record.toJSON(), FileAccess::standard, FolderSync::newNamesOnly);
}

namespace
{

// The whole of a regular file of at most `most` bytes, or why not. Opened without waiting, so a FIFO or a device
// under a record's name never blocks the reader, and checked as opened, not by name.
std::variant<QByteArray, QString> readRecordFile(const QString &path, qint64 most)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return QStringLiteral("couldn't be opened");
    }
    const auto closing = qScopeGuard([fd] { ::close(fd); });
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        return QStringLiteral("isn't a regular file");
    }
    if (info.st_size > most) {
        return QStringLiteral("is larger than %1 MB").arg(most / (1024 * 1024));
    }
    QByteArray bytes;
    bytes.resize(qsizetype(info.st_size));
    qsizetype have = 0;
    // One byte more than the cap is asked for, so a file that grew since it was measured is caught too.
    while (true) {
        if (have == bytes.size()) {
            if (bytes.size() > most) {
                return QStringLiteral("is larger than %1 MB").arg(most / (1024 * 1024));
            }
            bytes.resize(std::min<qsizetype>(bytes.size() + 65536, qsizetype(most) + 1));
        }
        const ssize_t got = ::read(fd, bytes.data() + have, std::size_t(bytes.size() - have));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return QStringLiteral("couldn't be read");
        }
        if (got == 0) {
            break;
        }
        have += got;
    }
    bytes.truncate(have);
    return bytes;
}

}

std::vector<ReplacementRecord> ReplacementJournal::load(const QString &bridgeID, QStringList *problems) const
{
    QDir().mkpath(m_folder);
    const QDir folder(m_folder);
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    std::vector<ReplacementRecord> records;
    for (const QString &name : names) {
        if (!name.endsWith(u".json", Qt::CaseSensitive)) {
            continue;
        }
        const QString path = folder.filePath(name);
        auto read = readRecordFile(path, largestFile);
        if (const QString *why = std::get_if<QString>(&read)) {
            if (problems) {
                problems->append(QStringLiteral("\u201C%1\u201D in the replacement journal %2, so it was skipped.")
                                     .arg(name, *why));
            }
            continue;
        }
        auto record = ReplacementRecord::fromJSON(std::get<QByteArray>(read));
        if (!record || record->bridgeID != bridgeID) {
            continue;
        }
        record->file = path;
        records.push_back(std::move(*record));
    }
    std::stable_sort(records.begin(), records.end(),
        [](const ReplacementRecord &a, const ReplacementRecord &b) { return a.date > b.date; });
    return records;
}

namespace
{

// The save on the saver's one thread, so that it runs beside the bridge's answer to the write before it. Only
// that thread touches `replaced` until the saver is done.
QFuture<std::optional<QString>> saveAside(QThreadPool &saver, const ReplacementJournal &journal,
    ReplacementRecord record, ReplacedVersions &replaced)
{
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    QFuture<std::optional<QString>> saved = promise->future();
    promise->start();
    saver.start([promise, journal, record = std::move(record), &replaced] {
        promise->addResult(journal.save(record, &replaced));
        promise->finish();
    });
    return saved;
}

}

QCoro::Task<JournaledApply> applyJournaled(std::vector<ReplacementChange> changes, ReplacementRecord record,
    ReplacementWriter &writer, ReplacementJournal journal,
    std::function<void(const ReplacementExecutor::Outcome &)> progress)
{
    JournaledApply run { std::move(record), {}, std::nullopt };
    if (changes.empty()) {
        co_return run;
    }
    // One thread, so saves reach the disk in the order they were made; its end waits for the last of them, before
    // the versions they replaced are let go.
    ReplacedVersions replaced;
    QThreadPool saver;
    saver.setMaxThreadCount(1);
    run.record.applied.push_back(changes.front());
    if (auto error = co_await saveAside(saver, journal, run.record, replaced)) {
        run.record.applied.pop_back();
        run.saveError = std::move(error);
        co_return run;
    }
    // The record on disk lists every change written so far, the one being written and at most the next: that one is
    // saved while the bridge answers this one, and must be on disk before its own write starts. A change listed but
    // never written is harmless, since undo reads each target first and finds it as it was.
    bool savedAsItStands = true;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        std::optional<QFuture<std::optional<QString>>> ahead;
        if (i + 1 < changes.size()) {
            ReplacementRecord next = run.record;
            next.applied.push_back(changes[i + 1]);
            ahead = saveAside(saver, journal, std::move(next), replaced);
        }
        std::vector<ReplacementChange> one { changes[i] };
        auto outcomes = co_await ReplacementExecutor::apply(std::move(one), writer, {});
        std::optional<QString> aheadError;
        if (ahead) {
            aheadError = co_await *ahead;
        }
        ReplacementExecutor::Outcome outcome = std::move(outcomes.front());
        const bool failed = !outcome.succeeded();
        if (failed) {
            run.record.applied.pop_back();
            run.record.failed = QString::fromStdString(outcome.change.title) + u": " + *outcome.error;
            savedAsItStands = false;
        }
        run.outcomes.push_back(std::move(outcome));
        if (progress) {
            progress(run.outcomes.back());
        }
        if (failed) {
            break;
        }
        if (aheadError) {
            // What is on disk lists every write made; the next is not sent.
            run.saveError = std::move(aheadError);
            co_return run;
        }
        if (ahead) {
            run.record.applied.push_back(changes[i + 1]);
        }
    }
    if (!savedAsItStands) {
        // A failure taken out of the list, with its reason.
        if (auto error = co_await saveAside(saver, journal, run.record, replaced)) {
            run.saveError = std::move(error);
        }
    }
    co_return run;
}

QCoro::Task<JournaledUndo> undoJournaled(
    ReplacementRecord record, ReplacementWriter &writer, ReplacementJournal journal)
{
    JournaledUndo run { std::move(record), {}, std::nullopt };
    run.record.undone = false;
    if (auto error = journal.save(run.record)) {
        run.saveError = std::move(error);
        co_return run;
    }
    run.outcomes = co_await ReplacementExecutor::undo(run.record.applied, writer);
    run.record.undone = ReplacementExecutor::everythingBack(run.outcomes);
    if (auto error = journal.save(run.record)) {
        run.saveError = std::move(error);
    }
    co_return run;
}

}
