/*
 * Checks that a Setting<double> reads its value from a QSettings store, falls back to its default
 * when the value is missing or no number, and finds a written value again after the file is
 * reopened. Each test uses an ini file in its own temporary directory.
 */
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "pellanor/core/Setting.h"
#include "support/DrainPostedEvents.h"

using namespace Qt::StringLiterals;
using pellanor::Setting;

class TestSetting : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void readsWhatWasStored_data();
    void readsWhatWasStored();
    void survivesAReopen();
};

void TestSetting::readsWhatWasStored_data()
{
    QTest::addColumn<QVariant>("stored"); // invalid: nothing stored
    QTest::addColumn<double>("read");
    QTest::newRow("missing: the default") << QVariant() << 280.0;
    QTest::newRow("a number") << QVariant(312.5) << 312.5;
    QTest::newRow("a number written as text") << QVariant(u"300"_s) << 300.0;
    QTest::newRow("text that is no number: the default") << QVariant(u"wide"_s) << 280.0;
}

void TestSetting::readsWhatWasStored()
{
    QFETCH(QVariant, stored);
    QFETCH(double, read);
    // Declared before the store so that it is destroyed after it, when the settings file is no
    // longer in use.
    QTemporaryDir dir;
    QSettings store(dir.filePath(u"s.ini"_s), QSettings::IniFormat);
    const Setting<double> width(u"split.explorer.width"_s, 280);
    if (stored.isValid()) {
        store.setValue(width.key(), stored);
    }
    QCOMPARE(width.read(store), read);
}

void TestSetting::survivesAReopen()
{
    QTemporaryDir dir;
    const Setting<double> width(u"split.motion.width"_s, 280);
    {
        // The inner scope matters: QSettings writes pending changes to the file when it is
        // destroyed.
        QSettings store(dir.filePath(u"s.ini"_s), QSettings::IniFormat);
        width.write(store, 333.25);
    }
    QSettings reopened(dir.filePath(u"s.ini"_s), QSettings::IniFormat);
    QCOMPARE(width.read(reopened), 333.25);
}

VRK_TEST_GUILESS_MAIN(TestSetting)
#include "TestSetting.moc"
