/*
 * Checks the helpers that map standard commands to keys: the list of keys for a command, the
 * shortcut set on an action, and the matching of a key event. Expected keys are read from the
 * running platform, so the result can differ between desktops.
 */
#include <QAction>
#include <QKeyEvent>
#include <QTest>

#include "shared/StandardKeys.h"
#include "support/TestMain.h"

using namespace Qt::StringLiterals;
using vantrelisk::standardKeys;

class TestStandardKeys final : public QObject
{
    Q_OBJECT

private slots:
    void everyCommandHasAKey_data();
    void everyCommandHasAKey();
    void aKeyPressIsTheCommandsKey();
};

void TestStandardKeys::everyCommandHasAKey_data()
{
    QTest::addColumn<QKeySequence::StandardKey>("key");
    // Used only when the platform has no binding; for Quit the expected list is then just Ctrl+Q.
    QTest::addColumn<QString>("usual");
    QTest::newRow("quit") << QKeySequence::Quit << u"Ctrl+Q"_s;
    QTest::newRow("preferences") << QKeySequence::Preferences << u"Ctrl+,"_s;
    QTest::newRow("copy") << QKeySequence::Copy << u"Ctrl+C"_s;
    QTest::newRow("select all") << QKeySequence::SelectAll << u"Ctrl+A"_s;
    QTest::newRow("save") << QKeySequence::Save << u"Ctrl+S"_s;
    QTest::newRow("find") << QKeySequence::Find << u"Ctrl+F"_s;
    QTest::newRow("cancel") << QKeySequence::Cancel << u"Esc"_s;
}

// The platform's keys where its theme gives some (this one gives none for Quit), the usual key where it gives none.
void TestStandardKeys::everyCommandHasAKey()
{
    QFETCH(QKeySequence::StandardKey, key);
    QFETCH(QString, usual);
    QList<QKeySequence> platform = QKeySequence::keyBindings(key);
    // A platform may list an empty sequence, which no key can trigger. Removing it makes a list of
    // nothing else count as no binding.
    platform.removeAll(QKeySequence());
    const QList<QKeySequence> keys = standardKeys(key);
    if (platform.isEmpty()) {
        QCOMPARE(keys, QList { QKeySequence(usual) });
    } else {
        QCOMPARE(keys, platform);
    }
    QAction action;
    vantrelisk::setStandardShortcut(&action, key);
    QVERIFY(!action.shortcut().isEmpty());
    // The action also carries the command's enum value as a property.
    QCOMPARE(action.property("standardKey").toInt(), int(key));
}

void TestStandardKeys::aKeyPressIsTheCommandsKey()
{
    const QKeyEvent quit(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(vantrelisk::isStandardKey(&quit, QKeySequence::Quit));
    // The same event must fail for another command, or a match on Ctrl alone would pass.
    QVERIFY(!vantrelisk::isStandardKey(&quit, QKeySequence::Copy));
}

VRK_TEST_MAIN(TestStandardKeys)
#include "TestStandardKeys.moc"
