/*
 * Exercises the store behind the request explorer: how its JSON file is decoded and encoded, what
 * a first run offers, and how changes reach the disk. Tests that touch the disk work in a
 * temporary directory of their own. The usual path is to write a file, construct a store on it,
 * change the store, then read the file again through the static decode(). The file has to be in
 * place before the store is constructed, because the lists are already filled right after
 * construction. Tests that depend on the time pass a fixed clock to the constructor.
 */
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "features/system/explorer/SysExplorerStore.h"
#include "pellanor/core/Text.h"
#include "pellanor/json/JSONValue.h"
#include "support/FailingDisk.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;
using pellanor::JSONValue;

namespace
{

// Handed to addHistory() and save() as the application key. entriesAreKeptWithoutTheKey() embeds
// it in requests and then searches the file for it.
const QString storeKey = u"Ab12Cd34Ef56Gh78Ij90Kl12Mn34Op56Qr78St90"_s;

// A file that cannot be opened and an empty file both give an empty array, so the result alone
// does not tell whether the file exists.
QByteArray storeReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns void because a failing QVERIFY leaves the function with a plain return. That ends only
// this helper: by default the calling test runs on, already marked as failed.
void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The QFile destructor flushes and closes, so the bytes are on disk once the helper returns
    // and a store can be constructed on them.
    file.write(bytes);
}

// Builds a draft that looks like a request already answered. Name, date, status and duration are
// filled so that tests can see which of them the store drops or replaces: history loses the name,
// saving loses status and duration.
SysRequestDraft sent(const QString &path, std::optional<qint64> status = 200)
{
    return SysRequestDraft { .name = u"ignored"_s, .path = path, .date = 10.5, .status = status, .durationMs = 4.25 };
}

// Reduces drafts to their paths in list order, so one QCOMPARE checks count, order and identity
// and prints readable differences.
QStringList paths(const std::vector<SysRequestDraft> &drafts)
{
    QStringList list;
    for (const SysRequestDraft &draft : drafts) {
        list.append(draft.path);
    }
    return list;
}

// The returned pointer leads into a static string that the next call overwrites. Callers therefore
// copy it into a QByteArray at once, which lets two entries be built one after the other.
const char *entry(const char *id, const char *path)
{
    static std::string text;
    text = std::string(R"({"id":")") + id + R"(","api":"CLIP v2","method":"GET","path":")" + path + R"(","body":""})";
    return text.c_str();
}

}

class TestSysExplorerStore final : public QObject
{
    Q_OBJECT

private slots:
    void decodesEntryByEntry_data();
    void decodesEntryByEntry();
    void firstRunHasStartersAndWritesNothing();
    void historyKeepsTheNewestWithinTheLimit();
    void entriesAreKeptWithoutTheKey();
    void savingDatesAndStripsTheAnswer();
    void removalsRewriteTheFile();
    void whatIsKeptReadsBackEqual();
    void unreadableFileIsKeptAsideBeforeTheFirstChange_data();
    void unreadableFileIsKeptAsideBeforeTheFirstChange();
    void unreadableFileThatCannotBeCopiedStaysAndSavingGoesOn();
};

// Separates two kinds of damage. An entry that does not decode is skipped and counted while its
// neighbours stay; a fault in the outer structure yields two empty lists, a count of 0 and the
// unreadable flag.
void TestSysExplorerStore::decodesEntryByEntry_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("history");
    QTest::addColumn<QStringList>("saved");
    QTest::addColumn<int>("skipped");
    QTest::addColumn<bool>("unreadable");
    const QByteArray a = entry("11111111-1111-1111-1111-111111111111", "/a");
    const QByteArray b = entry("22222222-2222-2222-2222-222222222222", "/b");
    QTest::newRow("both lists") << QByteArray("{\"history\":[" + a + "],\"saved\":[" + b + "]}") << QStringList { u"/a"_s }
                                << QStringList { u"/b"_s } << 0 << false;
    QTest::newRow("unknown api skipped, the rest kept")
        << QByteArray(R"({"history":[{"id":"33333333-3333-3333-3333-333333333333","api":"v3","method":"GET",)"
                      R"("path":"/x","body":""},)" + a + "],\"saved\":[]}")
        << QStringList { u"/a"_s } << QStringList() << 1 << false;
    // The body is required even when it is empty: entry() writes an empty string and passes, while
    // the entry here has no such member and is skipped. With the bare number 7 that makes two
    // skipped.
    QTest::newRow("missing body and a non-object skipped")
        << QByteArray(R"({"history":[{"id":"33333333-3333-3333-3333-333333333333","api":"v1","method":"GET",)"
                      R"("path":"/x"}, 7,)" + a + "],\"saved\":[" + b + "]}")
        << QStringList { u"/a"_s } << QStringList { u"/b"_s } << 2 << false;
    // Null in an optional member counts as absent, and unknown members are ignored both inside an
    // entry and beside the lists. The escaped slash in the raw string is JSON's own escape, so the
    // path decodes to /p.
    QTest::newRow("nulls and unknown keys") << QByteArray(R"({"history":[{"id":"44444444-4444-4444-4444-444444444444",)"
                                                         R"("api":"Raw","method":"GET","path":"\/p","body":"",)"
                                                         R"("name":null,"date":null,"extra":1}],"saved":[],"v":2})")
                                            << QStringList { u"/p"_s } << QStringList() << 0 << false;
    // Both lists are required. The history here holds the valid entry /a, yet nothing of it is
    // returned.
    QTest::newRow("no saved key") << QByteArray("{\"history\":[" + a + "]}") << QStringList() << QStringList() << 0
                                  << true;
    QTest::newRow("not JSON") << QByteArray("{\"history\":[") << QStringList() << QStringList() << 0 << true;
    // An empty file is unreadable, whereas a file that does not exist is a normal first run with
    // starters and no notice.
    QTest::newRow("empty file") << QByteArray() << QStringList() << QStringList() << 0 << true;
}

void TestSysExplorerStore::decodesEntryByEntry()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, history);
    QFETCH(QStringList, saved);
    QFETCH(int, skipped);
    QFETCH(bool, unreadable);
    // decode() is static and works on bytes alone, so these rows need neither a store nor a disk.
    const SysExplorerStore::Decoded decoded = SysExplorerStore::decode(file);
    QCOMPARE(paths(decoded.history), history);
    QCOMPARE(paths(decoded.saved), saved);
    QCOMPARE(decoded.skipped, skipped);
    QCOMPARE(decoded.unreadable, unreadable);
}

void TestSysExplorerStore::firstRunHasStartersAndWritesNothing()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(SysExplorerStore::fileName);
    SysExplorerStore store(path);
    QVERIFY(store.history().empty());
    QStringList names;
    for (const SysRequestDraft &draft : store.saved()) {
        // Joins name, interface and path into one line per starter. A starter without a name would
        // show as a blank in the comparison instead of dereferencing an empty optional.
        names.append(draft.name.value_or(QString()) + u" | "_s + rawValue(draft.api) + u' ' + draft.path);
        QCOMPARE(draft.method, u"GET"_s);
        QVERIFY(!draft.date && !draft.status && !draft.durationMs && draft.body.isEmpty());
    }
    // The extra parentheses are needed because the preprocessor does not treat braces as grouping:
    // the commas in the list would otherwise split it into several macro arguments.
    QCOMPARE(names,
        (QStringList { u"All resources | CLIP v2 /resource"_s, u"Lights | CLIP v2 /resource/light"_s,
            u"Devices | CLIP v2 /resource/device"_s, u"Bridge config (v1) | v1 /config"_s, u"Rules (v1) | v1 /rules"_s,
            u"Capabilities (v1) | v1 /capabilities"_s, u"Public config | Raw /api/config"_s }));
    QVERIFY(store.notice().isEmpty());
    QVERIFY(!QFile::exists(path));

    // Deleting every saved request writes an empty list; the next run brings the starters back with new ids.
    const QUuid first = store.saved().front().id;
    // The front entry is looked up anew on each pass, since the removal before it has changed the
    // list.
    while (!store.saved().empty()) {
        store.removeSaved(store.saved().front().id);
    }
    QVERIFY(storeReadAll(path).contains("\"saved\":[]"));
    SysExplorerStore again(path);
    QCOMPARE(again.saved().size(), std::size_t(7));
    QVERIFY(again.saved().front().id != first);
}

void TestSysExplorerStore::historyKeepsTheNewestWithinTheLimit()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(SysExplorerStore::fileName);
    std::vector<SysRequestDraft> old;
    // The newest entry stands first, so index 0 is the most recent and index 249 the oldest.
    for (int i = 0; i < 250; ++i) {
        old.push_back(SysRequestDraft { .path = u"/old/"_s + QString::number(i) });
    }
    write(path, SysExplorerStore::encode(old, {}));
    SysExplorerStore store(path);
    QCOMPARE(store.history().size(), std::size_t(250)); // read as stored, not trimmed

    // Adding puts the new entry in front and cuts the list to 200. The 250 old entries become 251,
    // of which /new and /old/0 to /old/198 remain: 1 + 199 = 200.
    store.addHistory(sent(u"/new"_s), storeKey);
    QCOMPARE(store.history().size(), std::size_t(200));
    QCOMPARE(store.history().front().path, u"/new"_s);
    QCOMPARE(store.history().back().path, u"/old/198"_s);
    QVERIFY(!store.history().front().name); // history entries carry no name
    QCOMPARE(store.history().front().status, std::optional<qint64>(200));
    // A second store on the same path reads from disk, which shows that addHistory() itself wrote
    // the shortened list.
    QCOMPARE(SysExplorerStore(path).history().size(), std::size_t(200));
}

// The key is replaced by a placeholder wherever it occurs in the path, the body or the name, in
// memory as well as in the file.
void TestSysExplorerStore::entriesAreKeptWithoutTheKey()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(SysExplorerStore::fileName);
    SysExplorerStore store(path);
    store.addHistory(
        SysRequestDraft { .api = SysAPIKind::raw, .path = u"/api/"_s + storeKey + u"/lights"_s }, storeKey);
    store.save(SysRequestDraft { .method = u"PUT"_s, .path = u"/x"_s, .body = u"{\"k\": \""_s + storeKey + u"\"}"_s },
        u"with "_s + storeKey, storeKey);
    const QByteArray file = storeReadAll(path);
    // Searching the raw bytes covers every field written, including those not compared one by one
    // below.
    QVERIFY(!file.contains(storeKey.toLatin1()));
    QCOMPARE(store.history().front().path, u"/api/$HUE_APP_KEY/lights"_s);
    // The file did not exist, so the list starts with the starters and the saved request is
    // appended behind them; hence back().
    QCOMPARE(store.saved().back().body, u"{\"k\": \"$HUE_APP_KEY\"}"_s);
    QCOMPARE(store.saved().back().name, std::optional<QString>(u"with $HUE_APP_KEY"_s));
}

void TestSysExplorerStore::savingDatesAndStripsTheAnswer()
{
    QTemporaryDir dir;
    const QDateTime moment = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    // The clock is injected so that the date given on saving can be compared exactly.
    SysExplorerStore store(dir.filePath(SysExplorerStore::fileName), [moment] { return moment; });
    const SysRequestDraft draft = sent(u"/resource/light"_s);
    store.save(draft, u"  Lights  "_s, storeKey);
    const SysRequestDraft &saved = store.saved().back();
    QCOMPARE(saved.name, std::optional<QString>(u"  Lights  "_s)); // not trimmed
    // Saving makes a new entry with its own id. The date 10.5 from sent() is likewise replaced by
    // the clock's moment.
    QVERIFY(saved.id != draft.id);
    QVERIFY(!saved.status && !saved.durationMs);
    QCOMPARE(SysRequestDraft::dateTime(*saved.date), moment);
    // Zero on the stored scale is the start of 2001 in UTC, not the Unix epoch of 1970, so a
    // stored number has to go through dateTime().
    QCOMPARE(SysRequestDraft::dateTime(0), QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
}

void TestSysExplorerStore::removalsRewriteTheFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(SysExplorerStore::fileName);
    // Two saved entries share this id on purpose. removeSaved() drops both, not just the first
    // match, and leaves /b.
    const QUuid shared = QUuid::createUuid();
    write(path,
        SysExplorerStore::encode({ SysRequestDraft { .path = u"/h"_s } },
            { SysRequestDraft { .id = shared, .path = u"/a"_s }, SysRequestDraft { .path = u"/b"_s },
                SysRequestDraft { .id = shared, .path = u"/c"_s } }));
    SysExplorerStore store(path);
    QSignalSpy changed(&store, &SysExplorerStore::changed);
    store.removeSaved(shared);
    QCOMPARE(paths(store.saved()), QStringList { u"/b"_s });
    // With the file deleted, its presence after the next call proves that the call wrote it again.
    QFile::remove(path);
    store.removeHistory(QUuid::createUuid()); // nothing matches: still written
    QVERIFY(QFile::exists(path));
    QCOMPARE(paths(store.history()), QStringList { u"/h"_s });
    store.clearHistory();
    QVERIFY(store.history().empty());
    QCOMPARE(paths(store.saved()), QStringList { u"/b"_s });
    // One signal each for removeSaved(), the removeHistory() that matched nothing, and
    // clearHistory().
    QCOMPARE(changed.count(), 3);
    const SysExplorerStore::Decoded back = SysExplorerStore::decode(storeReadAll(path));
    QVERIFY(back.history.empty());
    QCOMPARE(paths(back.saved), QStringList { u"/b"_s });
}

void TestSysExplorerStore::whatIsKeptReadsBackEqual()
{
    // Covers values that are easily lost on the way: a fraction, a negative date, absent
    // optionals, and a body whose quotes and backslash must be escaped again. The u00e9 sequence
    // is literal text in the body, not an accented letter.
    const std::vector<SysRequestDraft> history {
        SysRequestDraft { .api = SysAPIKind::v1, .method = u"PUT"_s, .path = u"/lights/1/state"_s,
            .body = u"{\"on\": true, \"s\": \"a/b \\u00e9\"}"_s, .date = 1234.5678, .status = 207, .durationMs = 8.25 },
        SysRequestDraft { .api = SysAPIKind::raw, .path = u"/description.xml"_s, .date = -1.0 },
    };
    // The date 0.0 must come back as a value and not as an absent date.
    const std::vector<SysRequestDraft> saved { SysRequestDraft { .name = u"Ünïcode 💡"_s, .date = 0.0 } };
    const QByteArray bytes = SysExplorerStore::encode(history, saved);
    QVERIFY(!bytes.contains('\n'));
    const SysExplorerStore::Decoded back = SysExplorerStore::decode(bytes);
    QVERIFY(back.history == history);
    QVERIFY(back.saved == saved);
    QCOMPARE(back.skipped, 0);
    // Ids are written upper-case, as the file's readers expect.
    QVERIFY(bytes.contains(history[0].id.toString(QUuid::WithoutBraces).toUpper().toLatin1()));
}

// The first row still decodes in part and only skips one entry, the second does not decode at all.
// Both need a copy, because the next save writes just what was understood and the rest would be
// gone.
void TestSysExplorerStore::unreadableFileIsKeptAsideBeforeTheFirstChange_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("history");
    const QByteArray good = entry("11111111-1111-1111-1111-111111111111", "/good");
    QTest::newRow("one bad entry among good ones")
        << QByteArray("{\"history\":[" + good + ",{\"id\":\"nope\"}],\"saved\":[]}") << QStringList { u"/good"_s };
    QTest::newRow("not JSON at all") << QByteArray("\xff\xfe garbage") << QStringList();
}

void TestSysExplorerStore::unreadableFileIsKeptAsideBeforeTheFirstChange()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, history);
    QTemporaryDir dir;
    const QString path = dir.filePath(SysExplorerStore::fileName);
    write(path, file);
    // The fixed clock determines the suffix of the copy: 18 December 2026, 02:30:05 becomes
    // 20261218-023005.
    SysExplorerStore store(path, [] { return QDateTime(QDate(2026, 12, 18), QTime(2, 30, 5), Qt::UTC); });
    QCOMPARE(paths(store.history()), history);
    QVERIFY(!store.notice().isEmpty());
    QCOMPARE(storeReadAll(path), file); // reading changes nothing on disk

    // Attached after construction, so the notice set while reading is not counted, only its
    // replacement once the copy exists.
    QSignalSpy notice(&store, &SysExplorerStore::noticeChanged);
    store.addHistory(SysRequestDraft { .path = u"/next"_s }, storeKey);
    const QString aside = path + u".unreadable-20261218-023005"_s;
    QCOMPARE(storeReadAll(aside), file);
    QCOMPARE(paths(SysExplorerStore::decode(storeReadAll(path)).history), QStringList { u"/next"_s } + history);
    QCOMPARE(notice.count(), 1);
    QVERIFY(store.notice().contains(u"api-explorer.json.unreadable-20261218-023005"_s));

    // Only the file that did not read is kept aside, once.
    store.addHistory(SysRequestDraft { .path = u"/again"_s }, storeKey);
    // The two files are the rewritten store and the single copy.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}

void TestSysExplorerStore::unreadableFileThatCannotBeCopiedStaysAndSavingGoesOn()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(SysExplorerStore::fileName);
    const QByteArray file = "\xff\xfe garbage " + QByteArray(20 * 1024, 'x'); // too large to copy on this disk
    // The large file has to be written and read before the disk starts to fail. The new store file
    // is small enough to be written under the same limit.
    write(path, file);
    SysExplorerStore store(path, [] { return QDateTime(QDate(2026, 12, 18), QTime(2, 30, 5), Qt::UTC); });
    vrktest::FailingDisk disk(vrktest::FailingDisk::Kind::fileSizeLimit, dir.path());
    QString why;
    QVERIFY(disk.prepare(&why));
    disk.fail();
    QSignalSpy notice(&store, &SysExplorerStore::noticeChanged);
    store.addHistory(SysRequestDraft { .path = u"/next"_s }, storeKey);
    // The limit spans just the first change; the checks and the later change run on a normal disk.
    disk.release();

    QCOMPARE(notice.count(), 1);
    QVERIFY2(store.notice().contains(u"could not be copied aside"_s), qPrintable(store.notice()));
    QCOMPARE(storeReadAll(path), file); // left whole
    const QString renamed = dir.filePath(u"api-explorer-20261218-023005.json"_s);
    // With no copy made, overwriting would lose the old content. The store instead moves to a
    // dated file name and reports it through path().
    QCOMPARE(store.path(), renamed);
    QVERIFY(store.notice().contains(u"api-explorer-20261218-023005.json"_s));
    QCOMPARE(paths(SysExplorerStore::decode(storeReadAll(renamed)).history), QStringList { u"/next"_s });
    // Later changes are saved too, in the same place.
    store.addHistory(SysRequestDraft { .path = u"/again"_s }, storeKey);
    QCOMPARE(paths(SysExplorerStore::decode(storeReadAll(renamed)).history), (QStringList { u"/again"_s, u"/next"_s }));
    // The second change finds the store already moved, so no further notice is raised.
    QCOMPARE(notice.count(), 1);
}

// The Q_OBJECT class is defined in a .cpp file, so its generated moc source has to be included
// after the class.
VRK_TEST_GUILESS_MAIN(TestSysExplorerStore)
#include "TestSysExplorerStore.moc"
