/*
 * Checks that writeFileAtomically either replaces a file completely or leaves the old one as it
 * was. The first test writes twice to a folder that does not exist yet; the second makes the disk
 * fail and tries both a registry save and a direct write. FailingDisk has to be prepared before
 * the first save and released before the results are compared.
 */
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "pellanor/store/AtomicFile.h"
#include "pellanor/store/BridgeRegistry.h"
#include "pellanor/store/CredentialStore.h"
#include "support/DrainPostedEvents.h"
#include "support/FailingDisk.h"

using namespace pellanor;
using namespace Qt::StringLiterals;

namespace
{

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Fills the other fields with fixed values, so two bridges are equal when id and name are.
BridgeInfo bridge(const std::string &id, const std::string &name)
{
    return BridgeInfo::make(id, name, "192.168.1.20", "BSB002", "1967054020", "1.67.0", std::string(64, 'a'));
}

}

using vrktest::FailingDisk;

Q_DECLARE_METATYPE(FailingDisk::Kind)

class TestAtomicFile final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void replacesWhole();
    void failedWriteKeepsTheOldFile_data();
    void failedWriteKeepsTheOldFile();
};

void TestAtomicFile::replacesWhole()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"deeper/file.json"_s);
    QCOMPARE(writeFileAtomically(path, "first"), std::nullopt);
    QCOMPARE(writeFileAtomically(path, "second, longer"), std::nullopt);
    QCOMPARE(readAll(path), QByteArray("second, longer"));
    // Hidden files are listed too, so a temporary file left behind by either write would show up.
    QCOMPARE(QDir(dir.filePath(u"deeper"_s)).entryList(QDir::Files | QDir::Hidden), QStringList { u"file.json"_s });
}

void TestAtomicFile::failedWriteKeepsTheOldFile_data()
{
    QTest::addColumn<FailingDisk::Kind>("kind");
    QTest::newRow("full disk") << FailingDisk::Kind::fullTmpfs;
    QTest::newRow("device refusing writes") << FailingDisk::Kind::fileSizeLimit;
}

// The registry is the program's one file of its own; a failed save must leave the pairings as they were.
void TestAtomicFile::failedWriteKeepsTheOldFile()
{
    QFETCH(FailingDisk::Kind, kind);
    QTemporaryDir dir;
    FailingDisk disk(kind, dir.path());
    QString why;
    if (!disk.prepare(&why)) {
        // A machine that cannot produce this kind of failure skips the row instead of failing it.
        QSKIP(qPrintable(why));
    }
    MemoryCredentialStore credentials;
    BridgeRegistry registry(dir.path(), credentials);
    QSignalSpy reported(&registry, &BridgeRegistry::problemReported);
    QVERIFY(registry.save({ bridge("001788FFFE00000A", "Hall") }));
    const QByteArray saved = readAll(registry.filePath());

    // Between fail and release the results are only collected. A failed QCOMPARE leaves the
    // function at once, so comparing here would skip the release.
    disk.fail();
    registry.upsert(bridge("001788FFFE00000B", std::string(32 * 1024, 'n'))); // a name far over what still fits
    const std::optional<QString> direct = writeFileAtomically(registry.filePath(), QByteArray(32 * 1024, 'x'));
    QStringList stray = disk.strayFiles();
    // The registry's own file is expected in the folder; whatever else remains was left by a
    // failed write.
    stray.removeAll(BridgeRegistry::fileName);
    const QByteArray kept = readAll(registry.filePath());
    const std::vector<BridgeInfo> loaded = registry.load();
    disk.release();

    QCOMPARE(kept, saved);
    // One report for two failed writes: upsert signals its failure, while the direct write hands
    // its error back as the return value.
    QCOMPARE(reported.count(), 1);
    QVERIFY2(reported.front().front().toString().startsWith(u"The list of bridges could not be saved: "_s),
        qPrintable(reported.front().front().toString()));
    QVERIFY(registry.lastProblem());
    QVERIFY(direct.has_value());
    QCOMPARE(stray, QStringList());
    QCOMPARE(loaded, (std::vector<BridgeInfo> { bridge("001788FFFE00000A", "Hall") }));
}

VRK_TEST_GUILESS_MAIN(TestAtomicFile)
#include "TestAtomicFile.moc"
