/*
 * Exercises a journal that keeps each device replacement in a JSON file of its own, and the apply
 * and undo runs that rewrite that file as they go. The usual path is to build a record, save it,
 * load the records of one bridge and compare them, or to look at what is left in the folder. Runs
 * that need a bridge write to a MemoryWriter, whose hook lets a test look at the disk just before
 * a write. Every test works in its own temporary folder, so no state passes between them, and two
 * skip themselves where the platform can't support them.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTest>

#include <sys/stat.h>

#include "pellanor/replace/ReplacementJournal.h"
#include "pellanor/replace/ReplaceTestSupport.h"
#include "support/Awaiting.h"
#include "support/FailingDisk.h"

using namespace pellanor;
using replacetest::MemoryWriter;
using replacetest::roomChange;

namespace
{

// A new id on every call gives each record its own file, so a test that wants to overwrite one
// must save the same value twice. The date text is ISO 8601: a trailing Z makes it UTC, and a
// fraction of a second survives in memory. Names are fixed, so tests that tell records apart by
// name set oldName afterwards.
ReplacementRecord record(const QString &bridge, const QString &when, std::vector<ReplacementChange> applied = {})
{
    ReplacementRecord r;
    r.id = QUuid::createUuid();
    r.date = QDateTime::fromString(when, Qt::ISODate);
    r.bridgeID = bridge;
    r.oldName = QStringLiteral("Desk");
    r.newName = QStringLiteral("Desk lamp");
    r.oldDeviceID = QStringLiteral("d-old");
    r.newDeviceID = QStringLiteral("d-new");
    r.applied = std::move(applied);
    return r;
}

// Puts bytes into the folder without going through the journal. QVERIFY returns from this helper
// alone: a failed open marks the test as failed, but the caller carries on. The file closes on
// return, so its bytes are on disk before the caller loads.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Files of `folder` this process still holds open after they were replaced.
int heldReplacedFiles(const QString &folder)
{
    int held = 0;
    // Each entry here is a symbolic link named after an open descriptor. QDir::System also lets
    // through entries that don't resolve to a regular file.
    const QDir descriptors(u"/proc/self/fd"_qs);
    for (const QFileInfo &entry : descriptors.entryInfoList(QDir::Files | QDir::System)) {
        const QString target = entry.symLinkTarget();
        // Linux adds " (deleted)" to the target once the file's name is removed or taken over by a
        // rename. The prefix is compared as plain text, so the folder must be given as a resolved
        // path. The bool adds 0 or 1 to the count.
        held += target.startsWith(folder) && target.endsWith(u" (deleted)"_qs);
    }
    return held;
}

// Keeps the order of the records, so comparing the list checks sorting as well as content.
QStringList names(const std::vector<ReplacementRecord> &records)
{
    QStringList list;
    for (const auto &r : records) {
        list.append(r.oldName);
    }
    return list;
}

}

// Qt Test runs a slot ending in _data first to fill a table, then its partner once per row, each
// time with a fresh folder and journal.
class TestReplacementJournal : public QObject
{
    Q_OBJECT

private slots:
    void saveAndLoad();
    void skipsWhatIsNotARecord_data();
    void skipsWhatIsNotARecord();
    void readsOnlyRegularFilesOfBoundedSize();
    void sideEffectsAreARoomsScenes_data();
    void sideEffectsAreARoomsScenes();
    void undoneRecordReplacesItsFile();
    void writeAheadOnFailure();
    void firstSaveFailingWritesNothing();
    void anApplyLetsGoOfTheVersionsItReplaced();
};

// Four saves of three records leave three files, and loading "b1" gives two of them. The newest
// comes first although the older one was saved before it.
void TestReplacementJournal::saveAndLoad()
{
    QTemporaryDir dir;
    ReplacementJournal journal(dir.filePath(QStringLiteral("Replacements")));
    QVERIFY(journal.load(QStringLiteral("b1")).empty()); // no folder yet
    QVERIFY(QDir(journal.folder()).exists());

    auto older = record(QStringLiteral("b1"), QStringLiteral("2026-03-01T10:00:00.750Z"), { roomChange("r1", { "a" }, { "b" }) });
    older.oldName = QStringLiteral("older");
    older.failed = QStringLiteral("Kitchen: device is unreachable");
    auto newer = record(QStringLiteral("b1"), QStringLiteral("2026-03-02T10:00:00Z"));
    newer.oldName = QStringLiteral("newer");
    // Differs from "b1" by case alone. It counts among the files but must not be loaded, so bridge
    // ids are compared with their case.
    auto otherBridge = record(QStringLiteral("B1"), QStringLiteral("2026-03-03T10:00:00Z"));
    for (const auto &r : { older, newer, otherBridge }) {
        // What save() returns is false when all went well, so the negation reads as "no error".
        QVERIFY(!journal.save(r));
    }
    QVERIFY(!journal.save(newer)); // the same record again: still one file
    QCOMPARE(QDir(journal.folder()).entryList(QDir::Files).size(), 3);
    QVERIFY(QFile::exists(journal.filePath(older.id)));
    // The name is the id in upper case without braces, with a lower-case extension. Loading
    // doesn't depend on the id part: a record under "copied.json" is read as well.
    QVERIFY(journal.filePath(older.id).endsWith(older.id.toString(QUuid::WithoutBraces).toUpper() + u".json"));

    const auto loaded = journal.load(QStringLiteral("b1"));
    QCOMPARE(names(loaded), QStringList({ u"newer"_qs, u"older"_qs }));
    const auto &back = loaded[1];
    // Dropping .750 on the way out is needed for the record to come back at all, since load()
    // refuses a date with a fraction such as 10:00:00.5Z.
    QCOMPARE(back.date, QDateTime::fromString(u"2026-03-01T10:00:00Z"_qs, Qt::ISODate)); // the fraction dropped
    QCOMPARE(back.failed, older.failed);
    QVERIFY(back.applied == older.applied);
    QVERIFY(!loaded[0].failed);
    // An unset failure leaves its key out of the text instead of writing it as null.
    QVERIFY(!QString::fromUtf8(newer.toJSON()).contains(u"\"failed\""));
}

// Each row puts a second file beside a good one. It holds either the good text under a name load()
// passes over, or a name it takes with one piece of the text swapped. An empty edit leaves the
// text as it is.
void TestReplacementJournal::skipsWhatIsNotARecord_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("edit"); // a replacement in the good record's text
    QTest::addColumn<QByteArray>("with");
    QTest::newRow("upper-case extension") << QByteArray("x.JSON") << QByteArray("") << QByteArray("");
    QTest::newRow("further extension") << QByteArray("x.json.bak") << QByteArray("") << QByteArray("");
    // Every opening brace is swapped, not just the first, so nothing that could be parsed is left.
    QTest::newRow("not JSON") << QByteArray("x.json") << QByteArray("{") << QByteArray("}}}");
    QTest::newRow("cut short") << QByteArray("x.json") << QByteArray("\"undone\" : false") << QByteArray("\"undone\" : fa");
    QTest::newRow("no undone") << QByteArray("x.json") << QByteArray("\"undone\" : false") << QByteArray("\"other\" : 1");
    QTest::newRow("fraction in the date") << QByteArray("x.json") << QByteArray("10:00:00Z") << QByteArray("10:00:00.5Z");
    QTest::newRow("date without a zone") << QByteArray("x.json") << QByteArray("10:00:00Z") << QByteArray("10:00:00");
    // All matches are replaced, so the type of the change's target turns into "lamp" too. The next
    // row alters the type alone and leaves the category as it was.
    QTest::newRow("unknown category") << QByteArray("x.json") << QByteArray("\"room\"") << QByteArray("\"lamp\"");
    // Journal files are outside input: targets no replacement writes, or ids that leave their address.
    QTest::newRow("target of another kind") << QByteArray("x.json") << QByteArray("\"type\" : \"room\"") << QByteArray("\"type\" : \"bridge\"");
    // In JSON an escaped slash is just a slash, so the id that load() sees is ../../config.
    QTest::newRow("id with a path") << QByteArray("x.json") << QByteArray("\"id\" : \"r1\"") << QByteArray("\"id\" : \"..\\/..\\/config\"");
    QTest::newRow("id with a query") << QByteArray("x.json") << QByteArray("\"id\" : \"r1\"") << QByteArray("\"id\" : \"r1?x=1\"");
}

void TestReplacementJournal::skipsWhatIsNotARecord()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, edit);
    QFETCH(QByteArray, with);
    QTemporaryDir dir;
    ReplacementJournal journal(dir.path());
    auto good = record(u"b"_qs, u"2026-03-01T10:00:00Z"_qs, { roomChange("r1", { "a" }, { "b" }) });
    QVERIFY(!journal.save(good));
    QByteArray text = good.toJSON();
    if (!edit.isEmpty()) {
        // The edits contain the exact spacing that toJSON() writes, such as a space on both sides
        // of the colon. If that format changes, the row stops here and prints the text, instead of
        // going on with an unedited copy.
        QVERIFY2(text.contains(edit), text.constData());
        text.replace(edit, with);
    }
    writeFile(dir.filePath(QString::fromUtf8(name)), text);
    const auto loaded = journal.load(u"b"_qs);
    QCOMPARE(int(loaded.size()), 1);
    // The edited file still carries the good record's id in most rows, so the path is what shows
    // which of the two was kept.
    QCOMPARE(loaded[0].file, journal.filePath(good.id));
}

// Puts a FIFO, a file one byte too large and one of exactly the largest size beside a good record.
// None of them may stop the good one from loading, and the first two must each be reported.
void TestReplacementJournal::readsOnlyRegularFilesOfBoundedSize()
{
    QTemporaryDir dir;
    ReplacementJournal journal(dir.filePath(QStringLiteral("Replacements")));
    const auto kept = record(QStringLiteral("b1"), QStringLiteral("2026-03-01T10:00:00Z"), { roomChange("r1", { "a" }, { "b" }) });
    QVERIFY(!journal.save(kept));
    // A FIFO nobody writes to would block a reader that waits for its end; a huge file would be read whole.
    const QString fifo = QDir(journal.folder()).filePath(QStringLiteral("FIFO.json"));
    // The folder has to exist by now, and the save above has seen to that. The call returns 0 on
    // success.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString huge = QDir(journal.folder()).filePath(QStringLiteral("HUGE.json"));
    {
        QFile file(huge);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Extending the file this way needs no buffer of that size in the test. The enclosing
        // block closes the file before the journal looks at it.
        QVERIFY(file.resize(ReplacementJournal::largestFile + 1));
    }
    // Just at the cap is read (and is no record).
    const QString atCap = QDir(journal.folder()).filePath(QStringLiteral("CAP.json"));
    {
        QFile file(atCap);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(ReplacementJournal::largestFile));
    }

    QStringList problems;
    // CAP.json is nothing but zero bytes, so it is read and then dropped as no record. That adds
    // no problem to the list, which names just the files that were refused unread.
    const auto records = journal.load(QStringLiteral("b1"), &problems);
    QCOMPARE(records.size(), std::size_t(1));
    QCOMPARE(records.front().applied, kept.applied);
    // Sorting makes the comparison independent of the order in which the folder's entries were
    // visited.
    problems.sort();
    QCOMPARE(problems,
        (QStringList { QStringLiteral("\u201CFIFO.json\u201D in the replacement journal isn't a regular file, so it was skipped."),
            QStringLiteral("\u201CHUGE.json\u201D in the replacement journal is larger than 16 MB, so it was skipped.") }));
    // Without a list to fill, the same records.
    QCOMPARE(journal.load(QStringLiteral("b1")).size(), std::size_t(1));
}

// The first row is a side effect that load() accepts. Every later row changes one thing about it,
// and that alone must make the record unreadable.
void TestReplacementJournal::sideEffectsAreARoomsScenes_data()
{
    QTest::addColumn<bool>("onARule");
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QByteArray>("id");
    QTest::addColumn<bool>("withUndo");
    QTest::addColumn<bool>("readable");
    QTest::newRow("a room's scene") << false << QByteArray("scene") << QByteArray("s1") << true << true;
    QTest::newRow("on a rule") << true << QByteArray("scene") << QByteArray("s1") << true << false;
    QTest::newRow("not a scene") << false << QByteArray("bridge") << QByteArray("s1") << true << false;
    QTest::newRow("id with a path") << false << QByteArray("scene") << QByteArray("../config") << true << false;
    QTest::newRow("no way back") << false << QByteArray("scene") << QByteArray("s1") << false << false;
}

void TestReplacementJournal::sideEffectsAreARoomsScenes()
{
    QFETCH(bool, onARule);
    QFETCH(QByteArray, type);
    QFETCH(QByteArray, id);
    QFETCH(bool, withUndo);
    QFETCH(bool, readable);
    // Starts as a room change to get its bodies, then becomes a scene by way of its category and
    // target. With withUndo false it has nothing to go back to.
    ReplacementChange effect = roomChange("x", { "a" }, { "b" }, withUndo);
    effect.category = ReplacementChange::Category::scene;
    effect.target = ReplacementChange::V2Target { type.toStdString(), id.toStdString() };
    ReplacementChange change = roomChange("r1", { "a" }, { "b" });
    // A rule is addressed by a classic path, so category and target are switched together. The
    // side effect is then the one thing left to object to.
    if (onARule) {
        change.category = ReplacementChange::Category::rule;
        change.target = ReplacementChange::V1Target { "/rules/1" };
    }
    change.sideEffects = { effect };
    QTemporaryDir dir;
    ReplacementJournal journal(dir.path());
    const auto written = record(u"b"_qs, u"2026-03-01T10:00:00Z"_qs, { change });
    // Saving takes the record in every row, even the ones that can't be read back. The check is
    // made on loading.
    QVERIFY(!journal.save(written));
    const auto loaded = journal.load(u"b"_qs);
    // A bad side effect costs the whole record, not just itself: otherwise one record would still
    // come back, without its side effect.
    QCOMPARE(loaded.size() == 1, readable);
    if (readable) {
        QVERIFY(loaded.front().applied == written.applied);
    }
}

// Undoes a record twice. The first undo finds the room as the replacement left it and succeeds;
// the second finds it edited and must leave it alone. Both results go to the file the record was
// loaded from, not to a new one named after its id.
void TestReplacementJournal::undoneRecordReplacesItsFile()
{
    QTemporaryDir dir;
    ReplacementJournal journal(dir.path());
    const auto change = roomChange("r1", { "old" }, { "new" });
    auto r = record(u"b"_qs, u"2026-03-01T10:00:00Z"_qs, { change });
    // A record under a name that is not its id.
    writeFile(dir.filePath(u"copied.json"_qs), r.toJSON());
    auto loaded = journal.load(u"b"_qs);
    QCOMPARE(int(loaded.size()), 1);

    MemoryWriter writer;
    // The writer keeps resources under "type/id". Holding the body that the change wrote makes the
    // room look untouched since the replacement, which lets the undo go ahead.
    writer.content["room/r1"] = change.body;
    const auto run = vrktest::finish(undoJournaled(loaded[0], writer, journal));
    QVERIFY(!run.saveError);
    QVERIFY(run.record.undone);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList { u"copied.json"_qs });
    // Loading again matters for the second undo, which has to start from the stored state with
    // "undone" set.
    loaded = journal.load(u"b"_qs);
    QVERIFY(loaded.size() == 1 && loaded[0].undone);

    // Edited since: the record stays not undone, and undoing again writes nothing new.
    writer.content["room/r1"] = roomChange("r1", {}, { "new", "lamp" }).body;
    // Forgets the write made by the first undo, so the check below speaks for the second one
    // alone.
    writer.writes.clear();
    // The record goes in with "undone" set and comes out with it cleared, and the last check finds
    // the cleared value on disk too.
    const auto again = vrktest::finish(undoJournaled(loaded[0], writer, journal));
    QVERIFY(!again.record.undone);
    QVERIFY(writer.writes.empty());
    QVERIFY(!journal.load(u"b"_qs)[0].undone);
}

// Applies five changes of which the third fails. A change has to be in the journal before the
// bridge is touched, so that an apply cut off in the middle of a write still leaves a trace of it.
void TestReplacementJournal::writeAheadOnFailure()
{
    QTemporaryDir dir;
    ReplacementJournal journal(dir.path());
    std::vector<ReplacementChange> changes;
    for (int i = 1; i <= 5; ++i) {
        changes.push_back(roomChange("r" + std::to_string(i), { "old" }, { "new" }));
    }
    // Each write finds the change it makes already listed on disk, and at most the next one besides.
    MemoryWriter watching;
    watching.failWrite = 3;
    std::vector<int> listedAtWrite;
    // Runs ahead of each write and reads the journal back from disk. Calling front() relies on the
    // record having been saved before the first write.
    watching.beforeWrite = [&] { listedAtWrite.push_back(int(journal.load(u"b"_qs).front().applied.size())); };
    int progressed = 0;
    const auto run = vrktest::finish(applyJournaled(changes, record(u"b"_qs, u"2026-03-01T10:00:00Z"_qs), watching,
        journal, [&](const ReplacementExecutor::Outcome &) { ++progressed; }));
    // Three writes were tried: r1 and r2 went through, r3 failed, and r4 and r5 were not
    // attempted.
    QCOMPARE(listedAtWrite.size(), std::size_t(3));
    for (int k = 1; k <= 3; ++k) {
        // For the second write the list may hold 2 or 3 changes. Holding 1 would mean that the
        // write ran ahead of the journal.
        QVERIFY2(listedAtWrite[k - 1] == k || listedAtWrite[k - 1] == k + 1, qPrintable(QString::number(k)));
    }
    // The failed change is reported as well: two successes and one failure make three.
    QCOMPARE(progressed, 3);
    // A bridge write that fails is no save error. It goes into the record's own "failed" text,
    // while this field is about the disk.
    QVERIFY(!run.saveError);
    const auto stored = journal.load(u"b"_qs);
    QCOMPARE(int(stored.size()), 1);
    QCOMPARE(int(stored[0].applied.size()), 2); // the failed change taken out again
    QCOMPARE(stored[0].failed.value_or(QString()), u"r3: device is unreachable"_qs);
}

// If the journal can't be written, the bridge must not be touched, or there would be changes that
// nothing could undo. The limit on file size makes the save break off while it is writing.
void TestReplacementJournal::firstSaveFailingWritesNothing()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(u"disk"_qs);
    QVERIFY(QDir().mkpath(folder));
    vrktest::FailingDisk disk(vrktest::FailingDisk::Kind::fileSizeLimit, folder);
    QString why;
    if (!disk.prepare(&why)) {
        QSKIP(qPrintable(why));
    }
    // A record too large for the disk: its first save fails part-way.
    std::vector<ReplacementChange> changes;
    for (int i = 0; i < 3; ++i) {
        auto change = roomChange("r" + std::to_string(i), { "old" }, { "new" });
        // A note of 16 * 1024 = 16384 characters goes into every change, so the record is already
        // large with a single change listed.
        change.notes.assign(1, std::string(16 * 1024, 'n'));
        changes.push_back(change);
    }
    ReplacementJournal journal(folder);
    MemoryWriter writer;
    disk.fail();
    const auto run = vrktest::finish(applyJournaled(changes, record(u"b"_qs, u"2026-03-01T10:00:00Z"_qs), writer,
        journal, {}));
    // Lifted right after the apply, so the checks and the clean-up of the folder run without the
    // limit.
    disk.release();
    QVERIFY(run.saveError && !run.saveError->isEmpty());
    QVERIFY(writer.writes.empty());
    QVERIFY(run.outcomes.empty());
    // A save that broke off must not leave its partly written file behind.
    QVERIFY(disk.strayFiles().isEmpty());
}

// While an apply runs, the file versions it has replaced stay open. They have to be closed once it
// ends, or every replacement would use up more descriptors.
void TestReplacementJournal::anApplyLetsGoOfTheVersionsItReplaced()
{
    if (!QDir(u"/proc/self/fd"_qs).exists()) {
        QSKIP("no listing of this process's open files");
    }
    QTemporaryDir dir;
    // The links under /proc hold resolved paths. If the temporary folder were reached through a
    // symbolic link, an unresolved name would match none of them and the count would stay 0.
    const QString folder = QFileInfo(dir.path()).canonicalFilePath();
    ReplacementJournal journal(folder);
    std::vector<ReplacementChange> changes;
    for (int i = 1; i <= 6; ++i) {
        changes.push_back(roomChange("r" + std::to_string(i), { "old" }, { "new" }));
    }
    MemoryWriter writer;
    int heldAtLastWrite = 0;
    // Overwritten before each write, so after the run it holds the count seen at the sixth and
    // last one.
    writer.beforeWrite = [&] { heldAtLastWrite = heldReplacedFiles(folder); };
    const auto run = vrktest::finish(
        applyJournaled(changes, record(u"b"_qs, u"2026-03-01T10:00:00Z"_qs), writer, journal, {}));
    QCOMPARE(run.outcomes.size(), changes.size());
    // By the sixth write there have been six saves. The first created the file and replaced
    // nothing, which leaves 5 replaced versions.
    QCOMPARE(heldAtLastWrite, 5); // every save over the record's file kept what it replaced ...
    // Files may be closed on pool threads, so the count is taken once those are idle.
    QThreadPool::globalInstance()->waitForDone();
    QCOMPARE(heldReplacedFiles(folder), 0); // ... until the apply was over
    // Hidden entries are listed too, so a leftover temporary file with a leading dot would show up
    // here.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1);
    QCOMPARE(journal.load(u"b"_qs).front().applied, changes);
}

VRK_TEST_GUILESS_MAIN(TestReplacementJournal)
#include "TestReplacementJournal.moc"
