/*
 * Exercises a sensor history kept on disk as one JSON object per line: loading, appending,
 * compaction, the copy kept aside and clearing. A typical test puts exact bytes at a path in a
 * fresh temporary directory, calls SysHistoryFile, then compares the returned counts and series,
 * and the bytes left on disk, with what it expects. The helpers build lines in the same form the
 * class writes, which is what lets whole files be compared byte for byte. Tests of a failing disk
 * write their starting files first and only then make it fail.
 */
#include <atomic>
#include <optional>
#include <thread>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "features/sensors/history/SysHistoryFile.h"
#include "support/FailingDisk.h"

using namespace vantrelisk;
using namespace Qt::StringLiterals;
using Kind = SysHistorySample::Kind;

namespace historyfiletest
{

// A file that cannot be opened reads as empty, so a missing file and an empty one look alike here;
// tests that care about the difference ask QFile::exists.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Key order, spacing and number format must match what append and rewrite produce, or the byte
// comparisons fail. 17 significant digits bring any finite double back unchanged, and the g format
// adds no padding: line(10) gives {"k":"temp","r":"r","t":10,"v":20}.
QByteArray line(double t, const char *resource = "r", const char *kind = "temp", double v = 20)
{
    return QByteArray(R"({"k":")") + kind + R"(","r":")" + resource + R"(","t":)" + QByteArray::number(t, 'g', 17)
        + R"(,"v":)" + QByteArray::number(v, 'g', 17) + "}\n";
}

// Without make, times and values both rise by one: lines(2, 100) holds t 100 with v 0 and t 101
// with v 1. Distinct values let a comparison notice lost or reordered lines.
QByteArray lines(int count, double firstTime, QByteArray (*make)(int, double) = nullptr)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i) {
        bytes += make ? make(i, firstTime) : line(firstTime + i, "r", "temp", i);
    }
    return bytes;
}

// Counts the points really stored, over all series, and so does not lean on the samples figure
// that load reports.
std::size_t pointCount(const SysHistoryFile::Loaded &loaded)
{
    std::size_t count = 0;
    for (const auto &[key, series] : loaded.series) {
        count += series.points.size();
    }
    return count;
}

// Values start at 20 and rise with the time: batch(2, 1) gives t 1 with v 20 and t 2 with v 21.
std::vector<SysHistorySample> batch(int count, double firstTime, const char *resource = "r")
{
    std::vector<SysHistorySample> samples;
    for (int i = 0; i < count; ++i) {
        samples.push_back({ .t = firstTime + i, .r = resource, .k = Kind::temperature, .v = 20.0 + i });
    }
    return samples;
}

}

using namespace historyfiletest;

class TestSysHistoryFile : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each data row. Replacing the pointer
    // deletes the previous directory, so no row sees files left by another.
    void init();
    void missingFileLoadsEmptyAndStaysMissing();
    void readsEveryFormOfLine();
    void compactsOnlyWhenWasteful_data();
    void compactsOnlyWhenWasteful();
    void compactionKeepsUndecodableFileAside();
    void noCompactionWithoutAGoodCopy_data();
    void noCompactionWithoutAGoodCopy();
    void oversizedFileIsKeptAsideUnread();
    void appendsOneBlockAndSkipsWhatCannotBeWritten();
    void appendAfterATornLineStartsOnItsOwnLine();
    void fullDiskLosesOnlyTheBatch();
    void fullDiskDuringCompactionKeepsTheFile();
    void quitAppendWaitsForARewrite();
    void clearDeletesFileAndCopyAside();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString path() const { return m_dir->filePath(u"001788FFFE5A1B2C.jsonl"_s); }
};

void TestSysHistoryFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
}

void TestSysHistoryFile::missingFileLoadsEmptyAndStaysMissing()
{
    SysHistoryFile file(path());
    const auto loaded = file.load(0);
    QVERIFY(loaded.series.empty());
    QVERIFY(!QFile::exists(path()));
    // An empty batch reports false and must not create the file as a side effect.
    QVERIFY(!file.append({}));
    QVERIFY(!QFile::exists(path()));
}

void TestSysHistoryFile::readsEveryFormOfLine()
{
    writeAll(path(),
        line(10, "a") + "\n" // an empty line between: neither kept nor dropped
            + "{\"k\":\"motion\",\"r\":\"b\",\"t\":12,\"v\":1,\"extra\":true}\r\n" + R"({"k":"humidity","r":"a","t":11,"v":1})"
            + "\n" + line(5, "a") + R"({"k":"temp","r":"a","t":"13","v":1})" + "\n" + line(14, "a", "temp", 22).chopped(1));
    SysHistoryFile file(path());
    // The cut-off of 8 drops the sample at t 5. The humidity line and the one whose time is the
    // string "13" are not taken as samples either, which leaves t 10, 12 and 14. The last counts
    // although it has no newline.
    const auto loaded = file.load(8);
    QCOMPARE(loaded.samples, std::size_t(3));
    // Six lines hold text; the empty one is not counted, while lines that gave no sample are.
    QCOMPARE(loaded.lines, std::size_t(6));
    const auto &a = loaded.series.at("a|temp").points;
    QCOMPARE(a, (std::vector<SysHistoryPoint> { { 10, 20 }, { 14, 22 } }));
    QCOMPARE(loaded.series.at("b|motion").points, (std::vector<SysHistoryPoint> { { 12, 1 } }));
}

void TestSysHistoryFile::compactsOnlyWhenWasteful_data()
{
    QTest::addColumn<int>("dropped");
    QTest::addColumn<int>("kept");
    QTest::addColumn<bool>("rewritten");
    // The rows pin two conditions that must both hold: more than 500 dropped lines, and more than
    // a fifth of the number kept. 600 against 3000 is exactly a fifth, so the file stays; against
    // 2999 it is just over, so it is rewritten.
    QTest::newRow("500 dropped never") << 500 << 0 << false;
    QTest::newRow("600 of 3000: a fifth exactly") << 600 << 3000 << false;
    QTest::newRow("600 of 2999") << 600 << 2999 << true;
    QTest::newRow("501 and nothing kept") << 501 << 0 << true;
}

void TestSysHistoryFile::compactsOnlyWhenWasteful()
{
    QFETCH(int, dropped);
    QFETCH(int, kept);
    QFETCH(bool, rewritten);
    // Old lines in a loose form, so a rewrite shows in the bytes.
    QByteArray bytes;
    for (int i = 0; i < dropped; ++i) {
        bytes += "{ \"v\": 1, \"t\": " + QByteArray::number(i) + ", \"r\": \"r\", \"k\": \"temp\" }\n";
    }
    bytes += lines(kept, 100000);
    writeAll(path(), bytes);
    SysHistoryFile file(path());
    // The cut-off lies between the two groups: loose lines have times below 600, the kept ones
    // start at 100000.
    const auto loaded = file.load(50000);
    QCOMPARE(pointCount(loaded), std::size_t(kept));
    const QByteArray after = readAll(path());
    QCOMPARE(after != bytes, rewritten);
    if (rewritten) {
        QCOMPARE(after, lines(kept, 100000)); // standard form, oldest first
        QCOMPARE(loaded.lines, std::size_t(kept));
        QVERIFY2(!QFile::exists(file.asidePath()), "only old lines: nothing to keep aside");
    }
}

void TestSysHistoryFile::compactionKeepsUndecodableFileAside()
{
    QByteArray bytes;
    // 600 lines pass the 500 mark and are far more than a fifth of the 10 good ones, so load
    // compacts.
    for (int i = 0; i < 600; ++i) {
        bytes += "not a sample " + QByteArray::number(i) + "\n";
    }
    bytes += lines(10, 100000);
    writeAll(path(), bytes);
    SysHistoryFile file(path());
    writeAll(file.asidePath(), "an older copy\n");
    const auto loaded = file.load(0);
    QCOMPARE(loaded.samples, std::size_t(10));
    QCOMPARE(loaded.undecodable, std::size_t(0)); // they are in the copy, no longer in the file
    QCOMPARE(readAll(file.asidePath()), bytes); // the new copy took the older one's place
    QCOMPARE(readAll(path()), lines(10, 100000));
    // Just the history and its copy: no temporary file may be left over.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files).size(), 2);
}

void TestSysHistoryFile::noCompactionWithoutAGoodCopy_data()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("a folder where the copy goes") << u"folder"_s;
    QTest::newRow("a file size limit") << u"limit"_s;
    QTest::newRow("a full disk") << u"tmpfs"_s;
}

// Lines a newer build wrote stay in the file when they cannot be copied aside first, and an older copy stays too.
void TestSysHistoryFile::noCompactionWithoutAGoodCopy()
{
    QFETCH(QString, failure);
    std::optional<vrktest::FailingDisk> disk;
    if (failure != u"folder"_s) {
        disk.emplace(failure == u"tmpfs"_s ? vrktest::FailingDisk::Kind::fullTmpfs : vrktest::FailingDisk::Kind::fileSizeLimit,
            m_dir->path());
        QString why;
        if (!disk->prepare(&why)) {
            QSKIP(qPrintable(why));
        }
    }
    QByteArray bytes;
    for (int i = 0; i < 700; ++i) {
        // These lines have no v and count as undecodable. 700 of them against 10 samples make
        // compaction due, so only the failed copy can hold it back.
        bytes += R"({"k":"humidity","r":"h","t":)" + QByteArray::number(100000 + i) + "}\n";
    }
    bytes += lines(10, 100000); // the rewrite would be small enough to succeed
    writeAll(path(), bytes);
    SysHistoryFile file(path());
    writeAll(file.asidePath(), "an older copy\n");
    if (failure == u"folder"_s) {
        // A folder under the copy's temporary name keeps a file from being created there, with no
        // need for a failing disk.
        QVERIFY(QDir(m_dir->path()).mkdir(QFileInfo(file.asidePath()).fileName() + u".new"_s));
    } else {
        disk->fail();
    }
    const auto loaded = file.load(0);
    QCOMPARE(loaded.samples, std::size_t(10));
    // The lines are still in the file, so they are still reported; after a successful compaction
    // the same figure is 0.
    QCOMPARE(loaded.undecodable, std::size_t(700));
    QCOMPARE(loaded.lines, std::size_t(710));
    QCOMPARE(readAll(path()), bytes);
    QCOMPARE(readAll(file.asidePath()), QByteArray("an older copy\n"));
    // Asks for a file, not mere existence, because in the folder row the folder made above has
    // this very name.
    QVERIFY(!QFileInfo(file.asidePath() + u".new"_s).isFile());
}

void TestSysHistoryFile::oversizedFileIsKeptAsideUnread()
{
    writeAll(path(), line(1));
    QFile big(path());
    // One byte over the limit, the smallest size that must be refused.
    QVERIFY(big.resize(SysHistoryFile::maxFileBytes + 1)); // sparse: nothing is written
    SysHistoryFile file(path());
    QVERIFY(file.load(0).series.empty());
    QVERIFY(!QFile::exists(path()));
    // The full size shows that the file was set aside whole, not cut down to the limit.
    QCOMPARE(QFileInfo(file.asidePath()).size(), SysHistoryFile::maxFileBytes + 1);
}

void TestSysHistoryFile::appendsOneBlockAndSkipsWhatCannotBeWritten()
{
    SysHistoryFile file(path());
    auto samples = batch(3, 100);
    // JSON has no way to write NaN, so this sample must be left out without failing the batch: t
    // 100 and 102 are still written and append returns true.
    samples[1].v = std::numeric_limits<double>::quiet_NaN();
    QVERIFY(file.append(samples));
    QVERIFY(file.append(batch(1, 200)));
    QCOMPARE(readAll(path()), line(100, "r", "temp", 20) + line(102, "r", "temp", 22) + line(200, "r", "temp", 20));
    // The mask keeps only the group and other read bits; an empty result means neither may read
    // the history.
    QCOMPARE(QFileInfo(path()).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
}

void TestSysHistoryFile::appendAfterATornLineStartsOnItsOwnLine()
{
    // The start of a line without its end, as an interrupted write would leave it.
    writeAll(path(), line(1) + R"({"k":"temp","r":"r","t":2,)");
    SysHistoryFile file(path());
    // The new sample must not be glued to the fragment, or both would be unreadable. Three lines
    // are then counted, but only t 1 and t 3 become points.
    QVERIFY(file.append(batch(1, 3)));
    const auto loaded = file.load(0);
    const auto &points = loaded.series.at("r|temp").points;
    QCOMPARE(points.size(), std::size_t(2));
    QCOMPARE(points.back(), (SysHistoryPoint { 3, 20 }));
    QCOMPARE(loaded.lines, std::size_t(3));
}

void TestSysHistoryFile::fullDiskLosesOnlyTheBatch()
{
    vrktest::FailingDisk disk(vrktest::FailingDisk::Kind::fullTmpfs, m_dir->path());
    QString why;
    if (!disk.prepare(&why)) {
        QSKIP(qPrintable(why));
    }
    SysHistoryFile file(path());
    // Written while there is still room, so there is earlier content that the failed append could
    // damage.
    QVERIFY(file.append(batch(2, 1)));
    const QByteArray before = readAll(path());
    disk.fail();
    QVERIFY(!file.append(batch(400, 10))); // some 30 KB: more than the disk has left
    QCOMPARE(readAll(path()), before); // no torn line stays behind
    disk.release();
}

void TestSysHistoryFile::fullDiskDuringCompactionKeepsTheFile()
{
    vrktest::FailingDisk disk(vrktest::FailingDisk::Kind::fullTmpfs, m_dir->path());
    QString why;
    if (!disk.prepare(&why)) {
        QSKIP(qPrintable(why));
    }
    // 600 old lines against 300 kept make compaction due, so load really attempts the rewrite.
    const QByteArray bytes = lines(600, 1) + lines(300, 100000); // the 300 kept take more than the disk has left
    writeAll(path(), bytes);
    disk.fail();
    SysHistoryFile file(path());
    // What was read is returned in full even though the rewrite could not be finished.
    QCOMPARE(file.load(50000).samples, std::size_t(300));
    QCOMPARE(readAll(path()), bytes);
    QCOMPARE(disk.strayFiles(), QStringList { u"001788FFFE5A1B2C.jsonl"_s });
    disk.release();
}

void TestSysHistoryFile::quitAppendWaitsForARewrite()
{
    SensorSeriesMap series;
    SensorSeries &big = series["big|temp"];
    big.resource = "big";
    // A series this long keeps the rewrite busy for a while, so the append below arrives during
    // it.
    for (int i = 0; i < 300000; ++i) {
        big.points.push_back({ .t = 10.0 + i, .v = static_cast<double>(i % 7) });
    }
    // Returns whether the append finished within the bound, how many points of the big series
    // survived and whether the late sample reached the file.
    const auto rewriteThenQuit = [&](std::chrono::milliseconds bound) {
        auto file = std::make_unique<SysHistoryFile>(path());
        std::atomic<bool> started = false;
        file->post([&] {
            started = true;
            file->rewrite(series);
        });
        // Waits until the posted work has begun, so the append is queued behind the rewrite and
        // not ahead of it.
        while (!started) {
            std::this_thread::yield();
        }
        const bool inTime = file->appendWaiting(batch(1, 5, "quit"), bound);
        file.reset(); // the program ends: what the thread still has runs first
        const auto loaded = SysHistoryFile(path()).load(0);
        return std::tuple { inTime, loaded.series.at("big|temp").points.size(), loaded.series.count("quit|temp") };
    };
    QCOMPARE(rewriteThenQuit(std::chrono::seconds(30)), std::tuple(true, std::size_t(300000), std::size_t(1)));
    // The second run starts without the first one's file, so its late sample cannot come from
    // there.
    QFile::remove(path());
    // With no time to wait the call reports false, yet the sample is still written before the
    // object is gone: false means not done yet, not lost.
    QCOMPARE(rewriteThenQuit(std::chrono::milliseconds(0)), std::tuple(false, std::size_t(300000), std::size_t(1)));
}

void TestSysHistoryFile::clearDeletesFileAndCopyAside()
{
    writeAll(path(), line(1));
    SysHistoryFile file(path());
    writeAll(file.asidePath(), "x\n");
    file.clear();
    QVERIFY(!QFile::exists(path()));
    QVERIFY(!QFile::exists(file.asidePath()));
    file.clear(); // nothing there: no harm
}

VRK_TEST_GUILESS_MAIN(TestSysHistoryFile)
#include "TestSysHistoryFile.moc"
