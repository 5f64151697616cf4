/*
 * Checks how BridgeRegistry keeps the list of bridges on disk and how credentials are stored
 * beside it. The tests write through the registry or place a file by hand, load it, and then
 * compare the list, the files in the folder and the number of problemReported signals. Their
 * common rule is that data which cannot be read is moved aside or left in place, but not
 * overwritten. Each test starts with a new folder and an empty credential store, both set up by
 * init and shared through members. A first test covers the folders chosen per profile.
 */
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

#include "support/Json.h"
#include "pellanor/store/AppProfile.h"
#include "pellanor/store/AppSupport.h"
#include "pellanor/store/BridgeRegistry.h"
#include "pellanor/store/CredentialStore.h"
#include "support/Awaiting.h"
#include "support/Simulator.h"
#include "support/DrainPostedEvents.h"

using namespace pellanor;
using namespace Qt::StringLiterals;

namespace
{

// Only id and name vary. The remaining fields are fixed, so a loaded list can be compared with
// bridges built anew.
BridgeInfo registryBridge(const std::string &id, const std::string &name)
{
    return BridgeInfo::make(id, name, "192.168.1.20", "BSB002", "1967054020", "1.67.0", std::string(64, 'a'));
}

QByteArray registryReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The local QFile closes when the function returns, so the bytes are on disk before the registry
// loads them.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Lists the files that load has set aside, recognised by their name pattern. The registry's own
// file does not match it.
QStringList asideFiles(const QString &directory)
{
    return QDir(directory).entryList({ u"bridges.unreadable-*.json"_s }, QDir::Files);
}

}

class TestBridgeRegistry final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void init();
    void supportFolderIsPerProfile();
    void savedListLoadsBackInOrder();
    void upsertKeepsPlaceOrAppends();
    void removeDropsEntryAndDeletesCredentials();
    void fileThatDoesNotParseIsKeptAside();
    void unreadableEntriesAreKeptAsideAndTheRestKept();
    void oversizedFileIsKeptAside();
    void fileThatCannotBeMovedIsNeverOverwritten();
    void credentialsAreFoundByUpperCaseAccount();
    void failedSaveKeepsOldCredentials();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    MemoryCredentialStore m_credentials;
};

void TestBridgeRegistry::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The store is a member and outlives each test, so it is replaced here. Keys saved by one test
    // would otherwise be found by the next.
    m_credentials = MemoryCredentialStore();
}

void TestBridgeRegistry::supportFolderIsPerProfile()
{
    // Qt's test mode redirects the standard paths, so creating and deleting these folders does not
    // touch the user's real data.
    QStandardPaths::setTestModeEnabled(true);
    const AppSupport main = AppSupport::forProfile(AppProfile());
    // The default profile uses the plain folder name; a named one adds its name in brackets, so
    // the two do not share files.
    const AppSupport beta = AppSupport::forProfile(*AppProfile::named(u"beta"_s));
    QVERIFY(main.directory().endsWith(u"/Vantrelisk"_s));
    QVERIFY(beta.directory().endsWith(u"/Vantrelisk (beta)"_s));
    QVERIFY(QDir(beta.directory()).exists());
    const QString history = beta.folder(u"history"_s);
    QVERIFY(QDir(history).exists());
    QCOMPARE(QDir(history).absolutePath(), QDir(beta.directory()).filePath(u"history"_s));
    // These folders lie outside m_dir, so they have to be removed by hand.
    QDir(beta.directory()).removeRecursively();
    QDir(main.directory()).removeRecursively();
}

void TestBridgeRegistry::savedListLoadsBackInOrder()
{
    BridgeRegistry registry(m_dir->path(), m_credentials);
    // The ids are in descending order on purpose: a registry that sorted by id would fail the
    // comparison.
    const std::vector<BridgeInfo> bridges { registryBridge("001788FFFE00000B", "Upstairs"),
        registryBridge("001788FFFE00000A", "Hall") };
    QVERIFY(registry.save(bridges));
    QCOMPARE(registry.load(), bridges);

    // Pretty-printed with sorted keys, so a person can read and compare it.
    const QByteArray text = registryReadAll(registry.filePath());
    QVERIFY(text.count('\n') > 10);
    QVERIFY(text.indexOf("\"apiVersion\"") < text.indexOf("\"certificateSHA256\""));
    QVERIFY(text.indexOf("\"certificateSHA256\"") < text.indexOf("\"host\""));

    // A second registry on the same folder has no memory of the save, so its list must come from
    // the file.
    QVERIFY(BridgeRegistry(m_dir->path(), m_credentials).load().empty() == false);
}

void TestBridgeRegistry::upsertKeepsPlaceOrAppends()
{
    BridgeRegistry registry(m_dir->path(), m_credentials);
    registry.save({ registryBridge("A", "One"), registryBridge("B", "Two") });
    // An id already in the list is replaced where it stands, so A stays first; the unknown id C
    // goes to the end. The result is A, B, C.
    registry.upsert(registryBridge("A", "Renamed"));
    registry.upsert(registryBridge("C", "Three"));
    const std::vector<BridgeInfo> loaded = registry.load();
    QCOMPARE(loaded.size(), std::size_t(3));
    QCOMPARE(loaded[0].name, std::string("Renamed"));
    QCOMPARE(loaded[1].id, std::string("B"));
    QCOMPARE(loaded[2].id, std::string("C"));
}

void TestBridgeRegistry::removeDropsEntryAndDeletesCredentials()
{
    BridgeRegistry registry(m_dir->path(), m_credentials);
    registry.save({ registryBridge("A", "One"), registryBridge("B", "Two") });
    vrktest::finish(m_credentials.save(BridgeCredentials { .appKey = "key-b", .clientKey = std::nullopt }, u"B"_s));
    // Z has credentials but no entry in the list, which is the case tested after B is removed.
    vrktest::finish(m_credentials.save(BridgeCredentials { .appKey = "key-z", .clientKey = std::nullopt }, u"Z"_s));

    registry.remove("B");
    QCOMPARE(registry.load(), (std::vector<BridgeInfo> { registryBridge("A", "One") }));
    QVERIFY(!m_credentials.items().contains(u"B"_s));

    const QByteArray before = registryReadAll(registry.filePath());
    registry.remove("Z"); // not in the file: the file stays as it was, the key still goes
    QCOMPARE(registryReadAll(registry.filePath()), before);
    QVERIFY(!m_credentials.items().contains(u"Z"_s));
}

void TestBridgeRegistry::fileThatDoesNotParseIsKeptAside()
{
    BridgeRegistry registry(m_dir->path(), m_credentials);
    QSignalSpy reported(&registry, &BridgeRegistry::problemReported);
    // The text breaks off after the host key, as if a write had been cut short.
    const QByteArray damaged = "[{\"id\": \"A\", \"name\": \"Hall\", \"host\": ";
    writeAll(registry.filePath(), damaged);

    QVERIFY(registry.load().empty());
    QCOMPARE(reported.count(), 1);
    const QStringList aside = asideFiles(m_dir->path());
    QCOMPARE(aside.size(), 1);
    QCOMPARE(registryReadAll(QDir(m_dir->path()).filePath(aside.front())), damaged);
    // The message has to name the kept file, so the user can find it.
    QVERIFY(reported.front().front().toString().contains(aside.front()));

    // Later writes start a new list and leave the kept file alone.
    registry.upsert(registryBridge("C", "New"));
    QCOMPARE(registry.load(), (std::vector<BridgeInfo> { registryBridge("C", "New") }));
    QCOMPARE(registryReadAll(QDir(m_dir->path()).filePath(aside.front())), damaged);
    // Still one report: once the damaged file is out of the way, the new list loads without a
    // problem.
    QCOMPARE(reported.count(), 1);
}

// One bad entry must not cost the good ones. A and B are loaded, while the whole original text,
// bad entry included, is kept in a file of its own.
void TestBridgeRegistry::unreadableEntriesAreKeptAsideAndTheRestKept()
{
    BridgeRegistry registry(m_dir->path(), m_credentials);
    QSignalSpy reported(&registry, &BridgeRegistry::problemReported);
    // The middle entry has a number as its id and lacks the other fields, so it is valid JSON but
    // not a bridge.
    JSONValue list = JSONValue::array(
        { registryBridge("A", "One").json(), JSONValue::object({ { "id", 7 } }), registryBridge("B", "Two").json() });
    const QByteArray original = QByteArray::fromStdString(list.prettyString());
    writeAll(registry.filePath(), original);

    const std::vector<BridgeInfo> expected { registryBridge("A", "One"), registryBridge("B", "Two") };
    QCOMPARE(registry.load(), expected);
    QCOMPARE(reported.count(), 1);
    QCOMPARE(asideFiles(m_dir->path()).size(), 1);
    QCOMPARE(registryReadAll(QDir(m_dir->path()).filePath(asideFiles(m_dir->path()).front())), original);

    registry.upsert(registryBridge("C", "Three")); // builds on what could be read
    QCOMPARE(registry.load().size(), std::size_t(3));
}

void TestBridgeRegistry::oversizedFileIsKeptAside()
{
    BridgeRegistry registry(m_dir->path(), m_credentials);
    QSignalSpy reported(&registry, &BridgeRegistry::problemReported);
    // Valid JSON, so only its size can refuse it.
    QByteArray huge = "[" + QByteArray::fromStdString(registryBridge("A", "One").json().prettyString());
    // Spaces between values are allowed in JSON. Padding of exactly the limit, plus the entry and
    // its brackets, puts the file just over it.
    huge += QByteArray(BridgeRegistry::maxFileBytes, ' ') + "]";
    writeAll(registry.filePath(), huge);

    QVERIFY(registry.load().empty());
    QCOMPARE(reported.count(), 1);
    QVERIFY(reported.front().front().toString().contains(u"larger than 4 MB"_s));
    QCOMPARE(asideFiles(m_dir->path()).size(), 1);
    // The file was moved, not copied, so nothing is left under the registry's own name.
    QVERIFY(!QFile::exists(registry.filePath()));
}

void TestBridgeRegistry::fileThatCannotBeMovedIsNeverOverwritten()
{
    // The superuser may write to a folder whatever its mode, so the move would succeed and the
    // case could not arise.
    if (::geteuid() == 0) {
        QSKIP("permissions do not bind the superuser");
    }
    const QString folder = QDir(m_dir->path()).filePath(u"locked"_s);
    QDir().mkpath(folder);
    BridgeRegistry registry(folder, m_credentials);
    QSignalSpy reported(&registry, &BridgeRegistry::problemReported);
    writeAll(registry.filePath(), "not json");
    // Moving a file needs write permission on its folder. Without it the file can still be read,
    // and found to be damaged, but not set aside.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);

    QVERIFY(registry.load().empty());
    registry.upsert(registryBridge("A", "One"));
    // Write permission comes back before the checks, because a failed check returns at once and
    // the temporary folder could then not be deleted.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(registryReadAll(registry.filePath()), QByteArray("not json"));
    // One report covers both calls: load tells of the problem, and the upsert after it adds no
    // second message.
    QCOMPARE(reported.count(), 1);
}

// Account names are turned to upper case on saving and loading, so both spellings reach the same
// entry. The second save replaces the first, which leaves one item.
void TestBridgeRegistry::credentialsAreFoundByUpperCaseAccount()
{
    const BridgeCredentials first { .appKey = "first", .clientKey = "00112233445566778899AABBCCDDEEFF" };
    const BridgeCredentials second { .appKey = "second", .clientKey = std::nullopt };
    vrktest::finish(m_credentials.save(first, u"00b5a5ae7bdff88b"_s));
    vrktest::finish(m_credentials.save(second, u"00EBFE49FBA01C7C"_s));

    QCOMPARE(m_credentials.items().size(), std::size_t(1));
    QVERIFY(m_credentials.items().contains(u"00EBFE49FBA01C7C"_s));
    // The whole value is compared. Since second has no client key, this also shows that the key of
    // the first save was not carried over.
    QCOMPARE(vrktest::finish(m_credentials.load(u"00b5a5ae7bdff88b"_s)), std::optional(second));
    QCOMPARE(CredentialStore::label(u"00b5a5ae7bdff88b"_s), u"Vantrelisk \u2013 Hue bridge 00EBFE49FBA01C7C"_s);
    QVERIFY(!vrktest::finish(m_credentials.load(u"other"_s)));
}

void TestBridgeRegistry::failedSaveKeepsOldCredentials()
{
    const BridgeCredentials old { .appKey = "old", .clientKey = std::nullopt };
    vrktest::finish(m_credentials.save(old, u"A"_s));
    m_credentials.setFailsSaving(true);
    bool threw = false;
    try {
        vrktest::finish(m_credentials.save(BridgeCredentials { .appKey = "new", .clientKey = std::nullopt }, u"A"_s));
    } catch (const CredentialError &error) {
        // The error must say something, but must not contain the key that was being saved, since
        // descriptions may be shown or logged.
        threw = !error.description().isEmpty() && !error.description().contains(u"new"_s);
    }
    QVERIFY(threw);
    // The failed save must leave the earlier key in place, otherwise a working pairing would be
    // lost.
    QCOMPARE(vrktest::finish(m_credentials.load(u"A"_s)), std::optional(old));
}

VRK_TEST_GUILESS_MAIN(TestBridgeRegistry)
#include "TestBridgeRegistry.moc"
