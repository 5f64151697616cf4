#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUuid>

#include "pellanor/replace/ReplacementExecutor.h"

namespace pellanor
{

class AppSupport;

// One applied replacement as the journal keeps it: what was written, so that it can be undone after a restart.
struct ReplacementRecord
{
    QUuid id;
    QDateTime date;
    QString bridgeID;
    QString oldName;
    QString newName;
    QString oldDeviceID;
    QString newDeviceID;
    std::vector<ReplacementChange> applied;
    std::optional<QString> failed;
    bool undone = false;
    // The file it was read from, which saving it again replaces; empty for a new record.
    QString file;

    bool operator==(const ReplacementRecord &) const = default;

    // Pretty, sorted keys, the date in whole seconds of UTC.
    QByteArray toJSON() const;
    // A file is outside input: anything but a record whose every change is one a replacement writes fails.
    static std::optional<ReplacementRecord> fromJSON(QByteArrayView bytes);
};

// A change's target is one the replacement passes write for its category, with ids and paths that stay inside
// the address they name.
bool isPlannedTarget(const ReplacementChange &change);

// The versions of a record's file that an apply's saves replaced, kept open until the apply is over. A version
// freed by the rename that replaces it has the filesystem hand its blocks back (and, on a disk that discards
// them, wait for that) inside the next save, which doubles a save's time; held, they are freed all together
// afterwards, on a thread of their own. Holding them changes nothing on disk: after a crash the system frees them.
class ReplacedVersions
{
public:
    ReplacedVersions() = default;
    ReplacedVersions(const ReplacedVersions &) = delete;
    ReplacedVersions &operator=(const ReplacedVersions &) = delete;
    ~ReplacedVersions() { release(); }

    // Opens the file a save is about to replace; nothing when there is none, or when enough are held already.
    void hold(const QString &path);
    // Lets them go off the calling thread.
    void release();
    std::size_t size() const { return m_files.size(); }

private:
    std::vector<int> m_files;
};

// The "Replacements" folder: one file per record, named by its id.
class ReplacementJournal
{
public:
    explicit ReplacementJournal(QString folder)
        : m_folder(std::move(folder))
    {
    }
    // The application's "Replacements" folder.
    static ReplacementJournal of(const AppSupport &support);
    const QString &folder() const { return m_folder; }

    // Replaces the record's file (the one it was read from, else the one its id names) whole or not at all; the
    // reason when it could not. `replaced`, when given, keeps the version it replaces.
    std::optional<QString> save(const ReplacementRecord &record, ReplacedVersions *replaced = nullptr) const;
    // The bridge's readable records, newest first; records of one second keep the folder's order. Only regular
    // files of at most `largestFile` bytes are read; each other ".json" entry is skipped with its reason in
    // `problems`, when given.
    std::vector<ReplacementRecord> load(const QString &bridgeID, QStringList *problems = nullptr) const;
    static constexpr qint64 largestFile = 16 * 1024 * 1024;
    QString filePath(const QUuid &id) const;

private:
    QString m_folder;
};

// Applies with the journal written ahead: before each write the record already lists that change, so a process
// that dies mid-write leaves a record that undoes it; after a failed write the change is taken out again and
// `failed` set. Saves run off the calling thread, each beside the write before it (so a record may list one change
// not yet written, which undo finds as it was); a record that did not change is not saved again. A save that fails
// stops the run before its next write, with the reason in `saveError`.
struct JournaledApply
{
    ReplacementRecord record;
    std::vector<ReplacementExecutor::Outcome> outcomes;
    std::optional<QString> saveError;
};
QCoro::Task<JournaledApply> applyJournaled(std::vector<ReplacementChange> changes, ReplacementRecord record,
    ReplacementWriter &writer, ReplacementJournal journal,
    std::function<void(const ReplacementExecutor::Outcome &)> progress);

struct JournaledUndo
{
    ReplacementRecord record;
    std::vector<ReplacementExecutor::UndoOutcome> outcomes;
    std::optional<QString> saveError;
};
// Undoes the record's changes (reading each target first) and saves it back under its id, `undone` only when
// everything is back. The record is saved before the first write too, so an undo cut short is tried again.
QCoro::Task<JournaledUndo> undoJournaled(
    ReplacementRecord record, ReplacementWriter &writer, ReplacementJournal journal);

}
