/*
 * Checks the sheet that edits a device's name and room, from its opening state to the PUT requests
 * it causes and its measured layout. Before each test a simulated bridge loads a fixture home and
 * a connection syncs with it once; openSheet() then shows a sheet on that connection, and puts()
 * turns the requests the bridge recorded into short texts to compare. A save runs as a job owned
 * by the connection: the rename goes first, then the move, and it goes on when the sheet is closed
 * or deleted. Failures are therefore looked for in the sheet while it is open and in the
 * connection's recent errors once it has gone.
 */
#include <QComboBox>
#include <QDialog>
#include <QFontInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "features/system/ClippedControls.h"
#include "features/system/ScaledHome.h"
#include "features/system/devices/SysDeviceEdit.h"
#include "features/system/devices/SysDeviceEditSheet.h"
#include "pellanor/model/DeviceRecords.h"
#include "shared/SheetDialog.h"
#include "shared/Theme.h"
#include "support/Awaiting.h"
#include "support/ClippedText.h"
#include "support/Shots.h"
#include "support/Simulator.h"

using namespace vrktest;
#include "support/DrainPostedEvents.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;
using pellanor::BridgeConnection;
using pellanor::JSONValue;
using pellanor::ResourceType;
using vrktest::finish;
using vrktest::SimulatedBridge;
using vantrelisk::sim::BridgeSimulator;

namespace
{

// Parses the body and writes it out compactly, so spacing in a request does not matter to a
// comparison. A body that is no JSON is returned as it came, so it still shows up in the failure
// message.
QString normalized(const QByteArray &json)
{
    const auto value = JSONValue::parse(json.toStdString());
    return value ? QString::fromStdString(value->compactString()) : QString::fromUtf8(json);
}

// Lets a table row use an empty text for a sheet opened from the device and not from one of its
// lights.
std::optional<std::string> opt(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional(text.toStdString());
}

}

class TestSysDeviceEditSheet : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void nameRules_data();
    void nameRules();

    void sheetStartsFromTheBridge_data();
    void sheetStartsFromTheBridge();
    void saveRenames_data();
    void saveRenames();
    void saveMovesAndCloses();
    void failedSaveKeepsTheSheetOpen();
    void saveGoesOnAfterTheSheetCloses();
    void aFailureAfterTheSheetWentIsAToast_data();
    void aFailureAfterTheSheetWentIsAToast();
    void roomDeletedWhileOpenIsReported();
    void drawsTheSheet();
    void largeHomeFitsTheSheet();

private:
    // Every PUT since the last clear, as "path body".
    QStringList puts();
    // Fails `count` requests from the `nth` PUT on.
    void failPutsFrom(int nth, int count);
    // Null when the connection has no such device. The caller owns the sheet and m_dialog holds
    // the dialog, and the sheet has to go first: a local one does so at the end of the test,
    // before cleanup() runs.
    std::unique_ptr<DeviceEditSheet> openSheet(const QString &device, const QString &lightID);

    std::unique_ptr<SimulatedBridge> m_bridge;
    // No test moves this clock on. It is an ordinary member, so it outlives each connection made
    // with it.
    pellanor::ManualClock m_clock;
    std::unique_ptr<BridgeConnection> m_connection;
    std::unique_ptr<QDialog> m_dialog;
};

void TestSysDeviceEditSheet::init()
{
    BridgeSimulator::Options options;
    // Rooms by name: Attic, Bedroom, Kitchen, Study. The desk lamp is listed twice in the attic (once as a light)
    // and once in the kitchen; the study lists only one of the strip's light services.
    options.stateFile = QStringLiteral(VRK_FIXTURES_DIR "/room-membership.json");
    m_bridge = std::make_unique<SimulatedBridge>(options);
    QVERIFY2(m_bridge->start(), qPrintable(m_bridge->sim.errorString()));
    m_connection = m_bridge->connect(m_clock);
    // Fills the store before a sheet reads it. This is a single sync; a test that needs later
    // changes from the bridge must also call connectToBridge().
    finish(m_connection->fullSync());
    // Drops the requests of the sync, so that the record starts with what the test itself causes.
    m_bridge->sim->clearRequests();
}

void TestSysDeviceEditSheet::cleanup()
{
    // The reverse of the order of creation: the sheet's dialog uses the connection, and the
    // connection talks to the bridge.
    m_dialog.reset();
    m_connection.reset();
    m_bridge.reset();
    testsupport::drainPostedEvents();
}

// Builds the list anew at each call, in the order the requests arrived. Refused PUTs are in it
// too, since a request is recorded before the bridge decides to fail it.
QStringList TestSysDeviceEditSheet::puts()
{
    QStringList list;
    for (const auto &request : m_bridge->sim->requests()) {
        if (request.method == u"PUT"_s) {
            // Cuts the common prefix off by its length: /clip/v2/resource/device/d1 with a name in
            // the body becomes device/d1 {"metadata":{"name":"Lamp"}}.
            list.append(
                request.path.mid(QStringLiteral("/clip/v2/resource/").size()) + u' ' + normalized(request.body));
        }
    }
    return list;
}

void TestSysDeviceEditSheet::failPutsFrom(int nth, int count)
{
    // For the first PUT the failure is armed at once, and it meets whatever request comes next. No
    // delay is set on this path, so a test that needs one sets it itself.
    if (nth <= 1) {
        m_bridge->sim->failNextRequests(BridgeSimulator::Failure::unavailable, count);
        return;
    }
    // The record is made before the failure check, so arm it after the (n-1)th PUT has been answered; the
    // delayed answers keep the next PUT from arriving first.
    m_bridge->sim->setResponseDelay(20);
    // Shared, because the lambda goes on counting after this function has returned.
    auto seen = std::make_shared<int>(0);
    BridgeSimulator *sim = &m_bridge->sim.simulator();
    // The simulator is both sender and context, so the connection ends with it and cannot reach
    // into the next test.
    connect(sim, &BridgeSimulator::requestRecorded, sim, [sim, seen, nth, count] {
        // Other methods stop at the first condition and are not counted. For nth = 2 the first PUT
        // brings the count to 1 and arms the failure; later PUTs go past that number, so it is
        // armed once.
        if (sim->requests().constLast().method == u"PUT"_s && ++*seen == nth - 1) {
            // Waits for the next turn of the event loop, as arming it right here would fail the
            // PUT that has just been recorded.
            QTimer::singleShot(
                0, sim, [sim, count] { sim->failNextRequests(BridgeSimulator::Failure::unavailable, count); });
        }
    });
}

std::unique_ptr<DeviceEditSheet> TestSysDeviceEditSheet::openSheet(const QString &device, const QString &lightID)
{
    const auto record = m_connection->device(device.toStdString());
    if (!record) {
        return nullptr;
    }
    // The sheet as the program opens it, so its keys are those the user meets.
    auto dialog = std::make_unique<SheetDialog>(nullptr);
    auto sheet = std::make_unique<DeviceEditSheet>(*dialog, *record, opt(lightID), *m_connection);
    dialog->setContent(sheet.get());
    dialog->open();
    // Moving the pointer leaves the dialog where it is in memory, so the reference the sheet was
    // given stays good.
    m_dialog = std::move(dialog);
    return sheet;
}

void TestSysDeviceEditSheet::nameRules_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("trimmed");
    QTest::addColumn<bool>("canSave");
    const QString thirtyTwo(32, u'x');
    QString thumbs;
    for (int i = 0; i < 32; ++i) {
        // Each round adds two code points, which are four UTF-16 units. The finished text is 128
        // units long yet counts as 32 characters, so a limit based on size() would refuse it.
        thumbs += u"\U0001F44D\U0001F3FD"_s; // one character each: a thumb with a skin tone
    }
    // Nothing is left after trimming, and an empty name cannot be saved.
    QTest::newRow("spaces only") << u"  \t  "_s << QString() << false;
    // The trimmed set goes beyond ASCII: the no-break space and the wide ideographic space go as
    // well.
    QTest::newRow("tabs and no-break spaces trimmed") << u"\t\u00A0Lamp \u3000"_s << u"Lamp"_s << true;
    QTest::newRow("line breaks are not trimmed") << u"\nLamp"_s << u"\nLamp"_s << true;
    // 36 characters are typed and 32 remain, so the limit applies to the trimmed name.
    QTest::newRow("32 characters") << (u"  "_s + thirtyTwo + u"  "_s) << thirtyTwo << true;
    QTest::newRow("33 characters") << (thirtyTwo + u'y') << (thirtyTwo + u'y') << false;
    QTest::newRow("32 emoji of two code points each") << thumbs << thumbs << true;
    QTest::newRow("33 accented letters") << QString(33, QChar(0x00E9)) << QString(33, QChar(0x00E9)) << false;
}

void TestSysDeviceEditSheet::nameRules()
{
    QFETCH(QString, typed);
    QFETCH(QString, trimmed);
    QFETCH(bool, canSave);
    QCOMPARE(deviceEditTrimmed(typed), trimmed);
    QCOMPARE(deviceEditCanSave(typed, false), canSave);
    QVERIFY(!deviceEditCanSave(typed, true)); // never while a save runs

    // The same rule through the sheet: its Save button has to agree with the function for every
    // row.
    auto sheet = openSheet(u"d1"_s, {});
    QVERIFY(sheet);
    sheet->findChild<QLineEdit *>(u"name"_s)->setText(typed);
    QCOMPARE(sheet->findChild<QPushButton *>(u"save"_s)->isEnabled(), canSave);
}

void TestSysDeviceEditSheet::sheetStartsFromTheBridge_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("lightID");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("room");
    QTest::addColumn<QString>("hint"); // empty: no hint
    // The device's name sits between invisible direction isolates, which keep a right-to-left name
    // from reordering the words around it. The expected text has to contain them.
    const QString stripHint = u"\u2068Strip\u2069 has 2 lights; they move to a room together."_s;
    // Opened from a light, the title has the light's name, while the hint names the device that
    // moves as a whole.
    QTest::newRow("from one of several lights") << u"d2"_s << u"l2a"_s << u"Edit Strip A"_s << u"Study"_s << stripHint;
    QTest::newRow("several lights, from the device")
        << u"d2"_s << QString() << u"Edit Strip"_s << u"Study"_s << stripHint;
    // This light has no name of its own, so the title falls back to Light and does not borrow the
    // device's name.
    QTest::newRow("a light without a name") << u"d2"_s << u"l2b"_s << u"Edit Light"_s << u"Study"_s << stripHint;
    // The fixture lists this device in both Attic and Kitchen; the sheet has to settle on one, and
    // Attic is expected.
    QTest::newRow("single light, from its light") << u"d1"_s << u"l1"_s << u"Edit Desk"_s << u"Attic"_s << QString();
    QTest::newRow("in no room") << u"d3"_s << QString() << u"Edit Plug"_s << u"Not in a room"_s << QString();
}

void TestSysDeviceEditSheet::sheetStartsFromTheBridge()
{
    QFETCH(QString, device);
    QFETCH(QString, lightID);
    QFETCH(QString, title);
    QFETCH(QString, room);
    QFETCH(QString, hint);
    auto sheet = openSheet(device, lightID);
    QVERIFY(sheet);
    QCOMPARE(sheet->findChild<QLabel *>(u"title"_s)->text(), title);
    // Dropping the five characters of "Edit " leaves the name, so "Edit Strip A" must come with
    // "Strip A" in the field.
    QCOMPARE(sheet->findChild<QLineEdit *>(u"name"_s)->text(), title.mid(5));
    auto *rooms = sheet->findChild<QComboBox *>(u"room"_s);
    QCOMPARE(rooms->currentText(), room);
    QStringList choices;
    for (int i = 0; i < rooms->count(); ++i) {
        choices.append(rooms->itemText(i));
    }
    // The blank second entry counts as an item, which puts Attic at index 2. Tests that pick a
    // room look it up by its text and use an index only for the first entry, Not in a room.
    QCOMPARE(
        choices, (QStringList { u"Not in a room"_s, QString(), u"Attic"_s, u"Bedroom"_s, u"Kitchen"_s, u"Study"_s }));
    auto *hintLabel = sheet->findChild<QLabel *>(u"hint"_s);
    // A sheet without a hint may have no such label at all, which counts as an empty hint.
    QCOMPARE(hintLabel ? hintLabel->text() : QString(), hint);
    QCOMPARE(sheet->width(), 420);
}

void TestSysDeviceEditSheet::saveRenames_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("lightID");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("expected");
    // The name is sent trimmed, and to the light: the device has other lights that must keep
    // theirs.
    QTest::newRow("one of several lights renames that light")
        << u"d2"_s << u"l2a"_s << u" Strip left "_s
        << QStringList { uR"(light/l2a {"metadata":{"name":"Strip left"}})"_s };
    QTest::newRow("several lights from the device renames the device")
        << u"d2"_s << QString() << u"Strip 2"_s << QStringList { uR"(device/d2 {"metadata":{"name":"Strip 2"}})"_s };
    // Although it was opened from the light, the device is the one renamed, since it has no other
    // light to tell apart.
    QTest::newRow("a single light renames the device resource")
        << u"d1"_s << u"l1"_s << u"Lamp"_s << QStringList { uR"(device/d1 {"metadata":{"name":"Lamp"}})"_s };
    // The text trims to Desk, the name it already has. The sheet still has to close as after any
    // save.
    QTest::newRow("only surrounding spaces changed: nothing sent")
        << u"d1"_s << u"l1"_s << u"\tDesk  "_s << QStringList();
}

void TestSysDeviceEditSheet::saveRenames()
{
    QFETCH(QString, device);
    QFETCH(QString, lightID);
    QFETCH(QString, typed);
    QFETCH(QStringList, expected);
    auto sheet = openSheet(device, lightID);
    QVERIFY(sheet);
    QSignalSpy accepted(m_dialog.get(), &QDialog::accepted);
    auto *name = sheet->findChild<QLineEdit *>(u"name"_s);
    name->setText(typed);
    // A field gets the keyboard focus only in an active window, so this comes before setFocus().
    QVERIFY(QTest::qWaitForWindowActive(m_dialog.get()));
    name->setFocus();
    QTRY_VERIFY(name->hasFocus()); // Return with the field focused, as the user presses it
    QTest::keyClick(name, Qt::Key_Return);
    QTRY_COMPARE(accepted.count(), 1);
    QVERIFY(!sheet->isBusy());
    // The whole list is compared, so a needless write to a room would fail the row as well.
    QCOMPARE(puts(), expected);
}

void TestSysDeviceEditSheet::saveMovesAndCloses()
{
    auto sheet = openSheet(u"d2"_s, u"l2a"_s);
    QVERIFY(sheet);
    QSignalSpy accepted(m_dialog.get(), &QDialog::accepted);
    auto *rooms = sheet->findChild<QComboBox *>(u"room"_s);
    // Only the room changes here, so no rename may appear among the requests below.
    rooms->setCurrentIndex(rooms->findText(u"Bedroom"_s));
    sheet->findChild<QPushButton *>(u"save"_s)->click();
    // Holds right after the click, before the event loop has had a chance to deliver any answer.
    QVERIFY(sheet->isBusy());
    QVERIFY(!sheet->findChild<QPushButton *>(u"save"_s)->isEnabled());
    QTRY_COMPARE(accepted.count(), 1);
    // The two literals join into one string, so this is a single PUT. It sends the room's full
    // list of children: the two already there keep their order and the device is added at the end,
    // as a whole and not as the light the sheet was opened from.
    QCOMPARE(puts(),
        QStringList { uR"(room/rb {"children":[{"rid":"o3","rtype":"device"},{"rid":"d4","rtype":"device"},)"
                      uR"({"rid":"d2","rtype":"device"}]})"_s });
}

void TestSysDeviceEditSheet::saveGoesOnAfterTheSheetCloses()
{
    auto sheet = openSheet(u"d2"_s, u"l2a"_s);
    QVERIFY(sheet);
    sheet->findChild<QLineEdit *>(u"name"_s)->setText(u"Desk"_s);
    auto *rooms = sheet->findChild<QComboBox *>(u"room"_s);
    rooms->setCurrentIndex(rooms->findText(u"Bedroom"_s));
    m_bridge->sim->setResponseDelay(20); // Cancel comes while the rename is on its way
    sheet->save();
    QVERIFY(sheet->isBusy());
    QSignalSpy rejected(m_dialog.get(), &QDialog::rejected);
    sheet->findChild<QPushButton *>(u"cancel"_s)->click();
    QCOMPARE(rejected.count(), 1);
    // The sheet goes before its dialog, and both go while the rename may still be unanswered.
    sheet.reset();
    m_dialog.reset();
    // The move the user asked for follows the rename all the same.
    QTRY_COMPARE(puts().size(), 2);
    QVERIFY2(puts().constLast().startsWith(u"room/rb "_s), qPrintable(puts().join(u'\n')));
    // The job is a child of the connection and not of the sheet, which is how it outlives both. It
    // must not stay there once its work is done.
    QTRY_COMPARE(m_connection->findChildren<DeviceEditJob *>().size(), 0); // done and released: it goes
}

void TestSysDeviceEditSheet::aFailureAfterTheSheetWentIsAToast_data()
{
    // Counts the PUTs of one save from 1: the rename is the first and the move the second.
    QTest::addColumn<int>("failingPut");
    QTest::addColumn<bool>("cancel"); // else the sheet is deleted as a section change deletes it
    QTest::newRow("rename fails after Cancel") << 1 << true;
    QTest::newRow("move fails after Cancel") << 2 << true;
    QTest::newRow("move fails after the sheet was deleted") << 2 << false;
}

void TestSysDeviceEditSheet::aFailureAfterTheSheetWentIsAToast()
{
    QFETCH(int, failingPut);
    QFETCH(bool, cancel);
    auto sheet = openSheet(u"d2"_s, u"l2a"_s);
    QVERIFY(sheet);
    sheet->findChild<QLineEdit *>(u"name"_s)->setText(u"Desk"_s);
    auto *rooms = sheet->findChild<QComboBox *>(u"room"_s);
    rooms->setCurrentIndex(rooms->findText(u"Bedroom"_s));
    // Comes before save(), so that the counting or the failure is in place when the first PUT
    // arrives.
    failPutsFrom(failingPut, 1);
    // Keeps the save unanswered until the sheet is out of the way, also when the first PUT is the
    // one to fail.
    m_bridge->sim->setResponseDelay(20);
    sheet->save();
    QVERIFY(sheet->isBusy());
    if (cancel) {
        sheet->findChild<QPushButton *>(u"cancel"_s)->click();
        // After Cancel the dialog is hidden but the sheet still exists, so the job could still
        // reach it.
        QVERIFY(m_dialog->isHidden());
    } else {
        sheet.reset();
        m_dialog.reset();
    }
    QTRY_COMPARE(m_connection->recentErrors().size(), std::size_t(1));
    const BridgeConnection::ErrorEntry &error = m_connection->recentErrors().front();
    QCOMPARE(error.message, u"HTTP 503"_s);
    // Compared up to the opening quote only, so the check does not depend on the name that
    // follows.
    QVERIFY2(error.context.startsWith(u"Edit name and room of \u201C"_s), qPrintable(error.context));
    // Null in the row that deleted the sheet; after Cancel it is still there to be asked.
    if (sheet) {
        QVERIFY(sheet->errorText().isEmpty()); // told once, where the user sees it
    }
    // A failed job has to go as well, not just one that got through.
    QTRY_COMPARE(m_connection->findChildren<DeviceEditJob *>().size(), 0);
}

void TestSysDeviceEditSheet::failedSaveKeepsTheSheetOpen()
{
    auto sheet = openSheet(u"d1"_s, {});
    QVERIFY(sheet);
    QSignalSpy finished(m_dialog.get(), &QDialog::finished);
    sheet->findChild<QLineEdit *>(u"name"_s)->setText(u"Lamp"_s);
    auto *rooms = sheet->findChild<QComboBox *>(u"room"_s);
    rooms->setCurrentIndex(0); // out of every room
    auto *error = sheet->findChild<QLabel *>(u"error"_s);
    QVERIFY(!error->isVisible()); // no row for an error before one happens
    // Fails one request only, so the second try below needs no resetting.
    failPutsFrom(1, 1);
    sheet->save();
    QTRY_VERIFY(!sheet->isBusy());
    QCOMPARE(sheet->errorText(), u"HTTP 503"_s);
    QVERIFY(error->isVisible());
    // QFontInfo gives the size really in use, so the label and the theme's style are compared as
    // they are drawn.
    QCOMPARE(QFontInfo(error->font()).pixelSize(), QFontInfo(textFont(TextStyle::callout)).pixelSize());
    // The new error row changes the layout; the pending events are handled before the picture and
    // the clipping check.
    testsupport::drainPostedEvents();
    vrktest::saveShot(*m_dialog, u"device-edit-sheet-error"_s);
    VERIFY_NO_CLIPPED_TEXT(*m_dialog);
    QCOMPARE(finished.count(), 0);
    QVERIFY(sheet->findChild<QPushButton *>(u"save"_s)->isEnabled());
    QCOMPARE(sheet->findChild<QLineEdit *>(u"name"_s)->text(), u"Lamp"_s); // the user's entries stay
    QCOMPARE(rooms->currentIndex(), 0);
    QCOMPARE(puts().size(), 1); // the rename failed, so no move was tried

    sheet->save(); // a second try goes through
    QTRY_COMPARE(finished.count(), 1);
    // The message of the first try must not remain after one that worked.
    QVERIFY(sheet->errorText().isEmpty());
}

void TestSysDeviceEditSheet::roomDeletedWhileOpenIsReported()
{
    // Opens the event stream, through which the connection will learn of the deletion; the sync in
    // init() alone would leave it with the old room.
    m_connection->connectToBridge();
    // The stream has to be up before the room is deleted, or its event could be missed.
    QTRY_COMPARE(m_bridge->sim->eventStreamCount(), 1);
    auto sheet = openSheet(u"d1"_s, {});
    QVERIFY(sheet);
    QSignalSpy finished(m_dialog.get(), &QDialog::finished);
    auto *rooms = sheet->findChild<QComboBox *>(u"room"_s);
    rooms->setCurrentIndex(rooms->findText(u"Bedroom"_s));
    QVERIFY(m_bridge->sim->deleteResource(u"room"_s, u"rb"_s));
    // Saving before the store has dropped the room would test a different case.
    QTRY_VERIFY(!m_connection->room("rb"));
    QCOMPARE(rooms->currentText(), u"Bedroom"_s); // the choice stays in view
    m_bridge->sim->clearRequests();
    sheet->save();
    QTRY_VERIFY(!sheet->isBusy());
    QCOMPARE(sheet->errorText(), u"The chosen room is no longer on the bridge. Nothing was changed."_s);
    // The room is checked before anything is sent, so there is no half-done save to undo.
    QCOMPARE(puts(), QStringList());
    QCOMPARE(finished.count(), 0);
}

void TestSysDeviceEditSheet::drawsTheSheet()
{
    auto sheet = openSheet(u"d2"_s, u"l2a"_s);
    QVERIFY(sheet);
    testsupport::drainPostedEvents();
    vrktest::saveShot(*m_dialog, u"device-edit-sheet"_s);
    VERIFY_NO_CLIPPED_TEXT(*m_dialog);
    // The title is padded by 20, the form's card inset 20 from the sides, the buttons padded by 16.
    const auto frame = [&](const QWidget *part) { return QRect(part->mapTo(sheet.get(), QPoint(0, 0)), part->size()); };
    const QRect title = frame(sheet->findChild<QLabel *>(u"title"_s));
    QCOMPARE(title.topLeft(), QPoint(20, 20));
    const QFont titleFont = sheet->findChild<QLabel *>(u"title"_s)->font();
    QCOMPARE(QFontInfo(titleFont).pixelSize(), QFontInfo(textFont(TextStyle::title2)).pixelSize());
    QVERIFY(titleFont.bold());
    const QRect form = frame(sheet->findChild<QWidget *>(u"form"_s));
    // QRect::bottom() is the last row inside the rectangle, hence the 1 before the gap of 20.
    QCOMPARE(form.top(), title.bottom() + 1 + 20);
    QCOMPARE(form.left(), 20);
    // right() is the last column inside as well: in a sheet 420 wide, a form that ends at column
    // 399 leaves 420 - 1 - 399 = 20.
    QCOMPARE(sheet->width() - 1 - form.right(), 20);
    for (const char *field : { "name", "room" }) {
        // The object's name doubles as the failure message, which tells the two fields apart.
        QVERIFY2(form.contains(frame(sheet->findChild<QWidget *>(QString::fromLatin1(field)))), field);
    }
    const QRect save = frame(sheet->findChild<QPushButton *>(u"save"_s));
    QCOMPARE(sheet->width() - 1 - save.right(), 16);
    QCOMPARE(sheet->height() - 1 - save.bottom(), 16);
    QCOMPARE(QFontInfo(sheet->findChild<QLabel *>(u"hint"_s)->font()).pixelSize(),
        QFontInfo(textFont(TextStyle::caption)).pixelSize());
    // Title, fields and buttons keep the sheet's margins.
    for (const QWidget *part : { static_cast<QWidget *>(sheet->findChild<QLabel *>(u"title"_s)),
             static_cast<QWidget *>(sheet->findChild<QLineEdit *>(u"name"_s)),
             static_cast<QWidget *>(sheet->findChild<QPushButton *>(u"save"_s)) }) {
        const QRect shown(part->mapTo(sheet.get(), QPoint(0, 0)), part->size());
        QVERIFY2(shown.left() >= 16 && shown.top() >= 16 && sheet->width() - shown.right() >= 16
                && sheet->height() - shown.bottom() >= 12,
            qPrintable(part->objectName()));
    }
}

// A light of a 2,000-light home, whose room menu lists 253 rooms: the sheet's texts and controls all fit.
void TestSysDeviceEditSheet::largeHomeFitsTheSheet()
{
    // Has its own bridge and connection; the fixture home from init() plays no part here.
    vrktest::ScaledHome home;
    QVERIFY2(home.start(), home.error.c_str());
    // A copy of the last light in the list, whose owner leads to the device to edit.
    const pellanor::Light light = home.connection->lights()->back();
    const auto record = home.connection->device(light.owner.rid);
    QVERIFY(record);
    m_dialog = std::make_unique<QDialog>();
    auto sheet = std::make_unique<DeviceEditSheet>(*m_dialog, *record, std::optional(light.id), *home.connection);
    auto *layout = new QVBoxLayout(m_dialog.get());
    layout->addWidget(sheet.get());
    m_dialog->open();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
    testsupport::drainPostedEvents();
    // At least as many entries as rooms, since the menu also has one for no room.
    QVERIFY(sheet->findChild<QComboBox *>()->count() >= int(home.connection->rooms()->size()));
    VERIFY_NO_CLIPPED_TEXT(*m_dialog);
    VERIFY_NO_CLIPPED_CONTROLS(*m_dialog);
    vrktest::saveShot(*m_dialog, u"device-edit-sheet-large-home"_s);
    // The home is local and ends with this function, before cleanup() runs, so the sheet and its
    // dialog must go here while their connection exists. The sheet goes first because the dialog
    // became its parent through the layout and would delete it a second time.
    sheet.reset();
    m_dialog.reset();
}

// The .moc file included after this supplies the meta-object code that Q_OBJECT needs for a class
// declared in a source file.
VRK_TEST_MAIN(TestSysDeviceEditSheet)
#include "TestSysDeviceEditSheet.moc"
