#include <csignal>

#include <sys/mount.h>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "pellanor/store/AtomicFile.h"
#include "pellanor/store/BridgeRegistry.h"
#include "pellanor/store/CredentialStore.h"
#include "support/DrainPostedEvents.h"

using namespace pellanor;
using namespace Qt::StringLiterals;

namespace
{

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

BridgeInfo bridge(const std::string &id, const std::string &name)
{
    return BridgeInfo::make(id, name, "192.168.1.20", "BSB002", "1967054020", "1.67.0", std::string(64, 'a'));
}

// A folder where writes fail part-way: a 64 KiB tmpfs filled up, or a limit on the size of any file this
// process writes (writes past it fail with EFBIG). Either way a write starts, then fails.
class FailingDisk
{
public:
    enum class Kind
    {
        fullTmpfs,
        fileSizeLimit,
    };

    FailingDisk(Kind kind, QString folder)
        : m_kind(kind)
        , m_folder(std::move(folder))
    {
    }
    ~FailingDisk() { release(); }

    // Prepares the folder; false with a reason to skip when this machine does not allow it.
    bool prepare(QString *why)
    {
        if (m_kind == Kind::fullTmpfs) {
            if (::mount("tmpfs", QFile::encodeName(m_folder).constData(), "tmpfs", 0, "size=64k") != 0) {
                *why = u"mounting a tmpfs is not permitted here"_s;
                return false;
            }
            m_mounted = true;
        }
        return true;
    }

    // From now on writes fail once a file would pass a few KiB.
    void fail()
    {
        if (m_kind == Kind::fullTmpfs) {
            QFile filler(QDir(m_folder).filePath(u"filler"_s));
            if (filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
                const QByteArray block(1024, 'f');
                while (filler.size() < 64 * 1024 && filler.write(block) == block.size()) { }
                filler.resize(filler.size() - 8 * 1024); // leaves room for a small file, not a large one
            }
        } else {
            std::signal(SIGXFSZ, SIG_IGN);
            ::getrlimit(RLIMIT_FSIZE, &m_saved);
            rlimit limited = m_saved;
            limited.rlim_cur = 8 * 1024;
            ::setrlimit(RLIMIT_FSIZE, &limited);
            m_limited = true;
        }
    }

    void release()
    {
        if (m_limited) {
            ::setrlimit(RLIMIT_FSIZE, &m_saved);
            m_limited = false;
        }
        if (m_mounted) {
            ::umount(QFile::encodeName(m_folder).constData());
            m_mounted = false;
        }
    }

    QStringList strayFiles() const
    {
        QStringList names = QDir(m_folder).entryList(QDir::Files | QDir::Hidden);
        names.removeAll(u"filler"_s);
        names.removeAll(BridgeRegistry::fileName);
        return names;
    }

private:
    Kind m_kind;
    QString m_folder;
    bool m_mounted = false;
    bool m_limited = false;
    rlimit m_saved {};
};

}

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
        QSKIP(qPrintable(why));
    }
    MemoryCredentialStore credentials;
    BridgeRegistry registry(dir.path(), credentials);
    QSignalSpy reported(&registry, &BridgeRegistry::problemReported);
    QVERIFY(registry.save({ bridge("001788FFFE00000A", "Hall") }));
    const QByteArray saved = readAll(registry.filePath());

    disk.fail();
    registry.upsert(bridge("001788FFFE00000B", std::string(32 * 1024, 'n'))); // a name far over what still fits
    const std::optional<QString> direct = writeFileAtomically(registry.filePath(), QByteArray(32 * 1024, 'x'));
    const QStringList stray = disk.strayFiles();
    const QByteArray kept = readAll(registry.filePath());
    const std::vector<BridgeInfo> loaded = registry.load();
    disk.release();

    QCOMPARE(kept, saved);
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
