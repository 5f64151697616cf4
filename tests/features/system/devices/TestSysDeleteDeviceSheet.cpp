/*
 * Runs the delete sheet and its helper functions against a simulated bridge that each test gets
 * anew. The table tests call the helpers for consequences, their wording and the name check
 * directly, while the others go through open(), which puts a sheet in a dialog and hands it a
 * callback that counts deletions in m_deleted. Those tests then compare three views of one
 * deletion: what the sheet shows, what was written to the bridge, and what the connection's store
 * still holds. Answers arrive through the event loop, so results are awaited with the QTRY macros.
 * Teardown takes the dialog before the home whose connection the sheet was built on.
 */
#include <memory>

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "features/system/devices/SysDeleteDevice.h"
#include "features/system/devices/SysDeleteDeviceSheet.h"
#include "pellanor/core/Text.h"
#include "support/ClippedText.h"
#include "support/DrainPostedEvents.h"
#include "support/InspectorHome.h"
#include "support/Json.h"
#include "support/Shots.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;
using pellanor::Device;

namespace
{

// Keeps the order and any duplicates, so a table's list must be written in the order the code
// under test gives; an empty list gives an empty vector.
std::vector<std::string> names(const QStringList &list)
{
    std::vector<std::string> result;
    for (const QString &name : list) {
        result.push_back(pellanor::toStdString(name));
    }
    return result;
}

}

class TestSysDeleteDeviceSheet final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void consequencesFollowReferences_data();
    void consequencesFollowReferences();
    void consequenceLines_data();
    void consequenceLines();
    void nameMustMatchExactly_data();
    void nameMustMatchExactly();

    void deletesOnceAndCloses();
    void failureStaysOpenAndRetries();
    void closingDoesNotCancel();
    void aRefusalAfterTheSheetWentIsTold();
    void drawsTheSheet();

private:
    // Gives null when the connection has no such device, so callers check before use. The dialog
    // owns the sheet, and the caller must not delete it.
    SysDeleteDeviceSheet *open(const std::string &deviceID);

    std::unique_ptr<vrktest::InspectorBridge> m_home;
    std::unique_ptr<QDialog> m_dialog;
    // Valid only while m_dialog lives, since the dialog deletes it as its child.
    SysDeleteDeviceSheet *m_sheet = nullptr;
    // Counts calls of the callback given to the sheet. All test functions share one object, so
    // init() sets it back to 0.
    int m_deleted = 0;
};

void TestSysDeleteDeviceSheet::init()
{
    // A fresh home for each test, because several of them delete devices.
    m_home = std::make_unique<vrktest::InspectorBridge>();
    QVERIFY(m_home->start());
    m_deleted = 0;
}

void TestSysDeleteDeviceSheet::cleanup()
{
    // The sheet was built on m_home's connection, so the dialog goes while that connection still
    // exists.
    m_dialog.reset();
    m_home.reset();
    // Whatever the two left in the event queue is handled now and does not run into the next test.
    testsupport::drainPostedEvents();
}

SysDeleteDeviceSheet *TestSysDeleteDeviceSheet::open(const std::string &deviceID)
{
    const auto device = m_home->connection->device(deviceID);
    if (!device) {
        return nullptr;
    }
    m_dialog = std::make_unique<QDialog>();
    auto *layout = new QVBoxLayout(m_dialog.get());
    // Without margins the sheet fills the whole dialog, so pictures and clipping checks see no
    // extra border.
    layout->setContentsMargins(0, 0, 0, 0);
    // The callback captures the test object and not the sheet, so it can still count after the
    // dialog is hidden or gone.
    m_sheet = new SysDeleteDeviceSheet(*m_dialog, *device, [this] { ++m_deleted; }, *m_home->connection);
    // Adding it to the dialog's layout makes the dialog its parent; resetting m_dialog therefore
    // deletes the sheet too.
    layout->addWidget(m_sheet);
    // open() returns at once, where exec() would block the test in its own event loop.
    m_dialog->open();
    return m_sheet;
}

void TestSysDeleteDeviceSheet::consequencesFollowReferences_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QStringList>("places");
    QTest::addColumn<int>("scenes");
    QTest::addColumn<QStringList>("automations");
    // The desk lamp's room and a zone share the name Living; two scenes and an automation name its light.
    QTest::newRow("desk lamp") << u"dev-desk"_s << QStringList { u"Downstairs"_s, u"Living"_s } << 2
                               << QStringList { u"Wake up"_s };
    // The hall's device has a motion automation nearby, which names none of its services.
    QTest::newRow("hall") << u"dev-hall"_s << QStringList { u"Downstairs"_s, u"Hallway"_s } << 0 << QStringList();
    // A device that nothing refers to gives empty lists and a count of 0.
    QTest::newRow("attic, in nothing") << u"dev-attic"_s << QStringList() << 0 << QStringList();
    QTest::newRow("strip") << u"dev-strip"_s << QStringList { u"Living"_s } << 1 << QStringList();
}

void TestSysDeleteDeviceSheet::consequencesFollowReferences()
{
    QFETCH(QString, device);
    QFETCH(QStringList, places);
    QFETCH(int, scenes);
    QFETCH(QStringList, automations);
    const auto record = m_home->connection->device(pellanor::toStdString(device));
    QVERIFY(record);
    const SysDeleteConsequences expected { .roomsAndZones = names(places),
        .sceneCount = scenes,
        .automations = names(automations) };
    // QVERIFY reports only that the two differ, not where, so the row's name is the clue to a
    // failure.
    QVERIFY(sysDeleteConsequences(*m_home->connection, *record) == expected);
}

void TestSysDeleteDeviceSheet::consequenceLines_data()
{
    QTest::addColumn<QStringList>("places");
    QTest::addColumn<int>("scenes");
    QTest::addColumn<QStringList>("automations");
    QTest::addColumn<QStringList>("lines"); // before the three fixed ones
    // With no places the first line has no brackets, and 0 scenes or no automations add no line at
    // all: 1 line here, 4 with the fixed ones.
    QTest::newRow("nothing") << QStringList() << 0 << QStringList()
                             << QStringList { u"It disappears from every room and zone."_s };
    // A count of 1 takes the singular, and the places are joined by commas inside the brackets.
    // That makes 2 lines, 5 with the fixed ones.
    QTest::newRow("one scene") << QStringList { u"Downstairs"_s, u"Kitchen"_s } << 1 << QStringList()
                               << QStringList { u"It disappears from every room and zone (Downstairs, Kitchen)."_s,
                                      u"It is removed from 1 scene."_s };
    QTest::newRow("three scenes and automations")
        << QStringList() << 3 << QStringList { u"Movie"_s, u"Wake up"_s }
        << QStringList { u"It disappears from every room and zone."_s, u"It is removed from 3 scenes."_s,
               u"Automations / entertainment areas referencing it will change: Movie, Wake up."_s };
}

void TestSysDeleteDeviceSheet::consequenceLines()
{
    QFETCH(QStringList, places);
    QFETCH(int, scenes);
    QFETCH(QStringList, automations);
    QFETCH(QStringList, lines);
    // These three end the list in every row, whatever the device is used in.
    lines << u"Rules, schedules and other apps (HomeKit, Alexa, Google…) lose access to it."_s
          << u"To use it again you must reset it to factory settings and add it back; its old ID will not return."_s
          << u"There is no undo."_s;
    QCOMPARE(sysDeleteLines({ .roomsAndZones = names(places), .sceneCount = scenes, .automations = names(automations) }),
        lines);
}

void TestSysDeleteDeviceSheet::nameMustMatchExactly_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("matches");
    // There is no metadata here, so the name to type has to come from the fallback, Device.
    const QString plain = uR"({"id": "d", "type": "device", "services": []})"_s;
    const QString named = uR"({"id": "d", "type": "device", "metadata": {"name": "Caf\u00e9"}, "services": []})"_s;
    QTest::newRow("exact") << named << u"Caf\u00e9"_s << true;
    // The typed text has an e followed by a combining accent, two code points against one in the
    // record. A plain comparison of code units would refuse it.
    QTest::newRow("decomposed accent is the same text") << named << u"Cafe\u0301"_s << true;
    // Typed text is not trimmed before it is compared.
    QTest::newRow("trailing space") << named << u"Caf\u00e9 "_s << false;
    QTest::newRow("other case") << named << u"caf\u00e9"_s << false;
    QTest::newRow("nameless device is Device") << plain << u"Device"_s << true;
}

void TestSysDeleteDeviceSheet::nameMustMatchExactly()
{
    QFETCH(QString, device);
    QFETCH(QString, typed);
    QFETCH(bool, matches);
    const auto record = vrktest::decode<Device>(pellanor::toStdString(device));
    QVERIFY(record);
    QCOMPARE(sysDeleteNameMatches(typed, *record), matches);
}

void TestSysDeleteDeviceSheet::deletesOnceAndCloses()
{
    SysDeleteDeviceSheet *sheet = open("dev-desk");
    QVERIFY(sheet);
    auto *confirm = sheet->findChild<QLineEdit *>(u"confirm"_s);
    auto *remove = sheet->findChild<QPushButton *>(u"delete"_s);
    // The placeholder shows the very name that has to be typed.
    QCOMPARE(confirm->placeholderText(), u"Desk lamp"_s);
    QVERIFY(!remove->isEnabled());
    QTest::keyClick(confirm, Qt::Key_Return); // no match: nothing happens
    QTest::keyClicks(confirm, u"Desk lamp"_s);
    QVERIFY(remove->isEnabled());
    QSignalSpy finished(m_dialog.get(), &QDialog::finished);
    // The delay keeps the first delete unanswered while Return is pressed again, so the second
    // press meets a sheet at work.
    m_home->sim().setResponseDelay(30);
    QTest::keyClick(confirm, Qt::Key_Return);
    QTest::keyClick(confirm, Qt::Key_Return);
    QVERIFY(!remove->isEnabled());
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
    QCOMPARE(m_deleted, 1);
    // One write in all: neither the Return without a match nor the second one during the delete
    // sent anything.
    QCOMPARE(m_home->writes(), QStringList { u"DELETE device/dev-desk"_s });
    // The device has left the store by the time the dialog closes, so this needs no waiting; its
    // light goes later, with the events.
    QVERIFY(!m_home->connection->device("dev-desk"));
    // The bridge's events take its light away too.
    QTRY_VERIFY(!m_home->connection->light("light-desk"));
}

void TestSysDeleteDeviceSheet::failureStaysOpenAndRetries()
{
    SysDeleteDeviceSheet *sheet = open("dev-attic");
    QVERIFY(sheet);
    QTest::keyClicks(sheet->findChild<QLineEdit *>(u"confirm"_s), u"Attic"_s);
    auto *remove = sheet->findChild<QPushButton *>(u"delete"_s);
    // Set before the click so that it meets the delete. The retry further down gets through with
    // no further setting.
    m_home->sim().refuseNextWrites(503);
    remove->click();
    QTRY_VERIFY(!sheet->isWorking());
    QCOMPARE(sheet->errorText(), u"HTTP 503: Service Unavailable"_s);
    // The typed name still matches, so the user can try again without typing it anew.
    QVERIFY(remove->isEnabled());
    QCOMPARE(m_deleted, 0);
    QVERIFY(m_home->connection->device("dev-attic"));

    QSignalSpy finished(m_dialog.get(), &QDialog::finished);
    remove->click();
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(m_deleted, 1);
}

void TestSysDeleteDeviceSheet::closingDoesNotCancel()
{
    SysDeleteDeviceSheet *sheet = open("dev-strip");
    QVERIFY(sheet);
    QTest::keyClicks(sheet->findChild<QLineEdit *>(u"confirm"_s), u"Strip"_s);
    m_home->sim().setResponseDelay(50);
    sheet->deleteDevice();
    // Closes the dialog while the bridge still holds its answer back. The dialog is only hidden
    // here, so the sheet still exists when the answer comes.
    sheet->findChild<QPushButton *>(u"cancel"_s)->click();
    QVERIFY(!m_dialog->isVisible());
    QTRY_COMPARE(m_deleted, 1);
    QVERIFY(!m_home->connection->device("dev-strip"));
}

void TestSysDeleteDeviceSheet::aRefusalAfterTheSheetWentIsTold()
{
    SysDeleteDeviceSheet *sheet = open("dev-strip");
    QVERIFY(sheet);
    QTest::keyClicks(sheet->findChild<QLineEdit *>(u"confirm"_s), u"Strip"_s);
    m_home->sim().refuseNextWrites(503);
    // Counted beforehand, so the check is for one more entry and does not depend on an empty list.
    const std::size_t errors = m_home->connection->recentErrors().size();
    sheet->deleteDevice();
    m_dialog.reset(); // the sheet and its dialog go before the bridge answers
    QTRY_COMPARE(m_home->connection->recentErrors().size(), errors + 1);
    const auto &error = m_home->connection->recentErrors().back();
    QCOMPARE(error.context, u"Delete device \u201CStrip\u201D"_s);
    QCOMPARE(error.message, u"HTTP 503: Service Unavailable"_s);
    // A refused delete must not reach the callback, even with no sheet left to show the error.
    QCOMPARE(m_deleted, 0);
}

void TestSysDeleteDeviceSheet::drawsTheSheet()
{
    SysDeleteDeviceSheet *sheet = open("dev-desk");
    QVERIFY(sheet);
    // The clipping check and the picture need a window that is really on screen and laid out.
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
    QCOMPARE(sheet->consequenceLines().first(), u"It disappears from every room and zone (Downstairs, Living)."_s);
    QCOMPARE(sheet->findChild<QLabel *>(u"title"_s)->text(), u"Delete \u201CDesk lamp\u201D?"_s);
    QCOMPARE(sheet->findChild<QLabel *>(u"product"_s)->text(), u"Hue color lamp"_s);
    VERIFY_NO_CLIPPED_TEXT(*m_dialog);
    vrktest::saveShot(*m_dialog, u"sys-delete-device"_s);

    // The lines follow the store while the sheet is up.
    QVERIFY(m_home->sim().deleteResource(u"zone"_s, u"zone-down"_s));
    QTRY_COMPARE(sheet->consequenceLines().first(), u"It disappears from every room and zone (Living)."_s);
}

VRK_TEST_MAIN(TestSysDeleteDeviceSheet)
#include "TestSysDeleteDeviceSheet.moc"
