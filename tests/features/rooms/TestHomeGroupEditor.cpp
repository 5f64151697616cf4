/*
 * Tests the sheet in which a room or zone is created or edited, from the rules for its name to the
 * requests that reach the bridge. init gives each test its own simulated bridge and connection, so
 * here, unlike in the tests of the detail page, a changed group does not carry over. Most tests
 * fill a HomeGroupEditorRequest, let open() put the editor into a dialog, work its controls by
 * their object names and press "save". They then compare the recorded writes, the error shown, the
 * ids in m_saved and whether the dialog is still open. Failures are set up on the simulator before
 * the click, since the save starts with it.
 */
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "features/rooms/HomeArchetypePicker.h"
#include "features/rooms/HomeGroupEditor.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/Relations.h"
#include "RoomsHome.h"
#include "features/system/ScaledHome.h"
#include "support/ClippedText.h"
#include "support/DrainPostedEvents.h"
#include "support/Shots.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;
using pellanor::ResourceType;

class TestHomeGroupEditor : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void nameRules_data();
    void nameRules();
    void opensFromTheRequest_data();
    void opensFromTheRequest();
    void createsAZoneAndItsGroupedLightArrives();
    void errorsBesideDataKeepTheSheetOpen();
    void aSaveRefusedAfterTheSheetWentIsTold();
    void failedMoveIsRolledBackAndSaid();
    void connectionGoneMidSaveKeepsTheSheetOpen_data();
    void connectionGoneMidSaveKeepsTheSheetOpen();
    void deleteButtonHandsTheGroupBack();
    void largeHomeZoneOpensWithWholeRows();

private:
    // The editor is a child of m_sheet, so the returned pointer is good only until the sheet is
    // reset or replaced.
    HomeGroupEditor *open(HomeGroupEditorRequest request);

    QTemporaryDir m_dir;
    std::unique_ptr<vrktest::SimulatedBridge> m_bridge;
    // Declared before the connection that is made with it, so it is destroyed after it.
    pellanor::ManualClock m_clock;
    std::unique_ptr<pellanor::BridgeConnection> m_connection;
    std::unique_ptr<QDialog> m_sheet;
    // One entry for each call of the saved callback. The failure tests expect it to stay empty, as
    // a save that did not go through must not be reported as done.
    std::vector<std::optional<std::string>> m_saved;
    std::vector<std::string> m_deleted;
};

void TestHomeGroupEditor::init()
{
    m_bridge = roomstest::startBridge(m_dir);
    QVERIFY(m_bridge);
    m_connection = m_bridge->connect(m_clock);
    m_connection->connectToBridge();
    // The editor reads its groups from the store, so the full sync has to be over. The event
    // stream has to be open too, because a created zone comes back through it.
    QTRY_VERIFY(m_connection->lastFullSync().has_value());
    QTRY_COMPARE(m_bridge->sim->eventStreamCount(), 1);
    m_bridge->sim->clearRequests();
    m_saved.clear();
    m_deleted.clear();
}

void TestHomeGroupEditor::cleanup()
{
    // The sheet goes first, because its editor refers to the connection, and the connection goes
    // before its bridge. After the test that closes the connection itself, the second reset finds
    // nothing and does nothing.
    m_sheet.reset();
    m_connection.reset();
    m_bridge.reset();
    testsupport::drainPostedEvents();
}

HomeGroupEditor *TestHomeGroupEditor::open(HomeGroupEditorRequest request)
{
    m_sheet = std::make_unique<QDialog>();
    // The fixed size gives the checks for cut texts the same space on each run.
    m_sheet->setFixedSize(800, 600);
    auto *editor = new HomeGroupEditor(*m_sheet, std::move(request), *m_connection,
        [this](std::optional<std::string> id) { m_saved.push_back(id); },
        [this](const pellanor::HueGroup &group) { m_deleted.push_back(group.id); }, m_sheet.get());
    auto *layout = new QVBoxLayout(m_sheet.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(editor);
    // QDialog::open() shows the sheet as modal but returns at once, so the test can go on and use
    // the editor.
    m_sheet->open();
    return editor;
}

// "valid" says whether the name can be saved and "note" whether the hint about the length is
// shown. The two follow different counts, so they can both be true.
void TestHomeGroupEditor::nameRules_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("note");
    // An empty name cannot be saved, but it is not too long either, so no note appears.
    QTest::newRow("empty") << QString() << false << false;
    QTest::newRow("spaces and tabs only") << u" \t "_s << false << false;
    QTest::newRow("32 letters") << QString(32, u'a') << true << false;
    QTest::newRow("33 letters") << QString(33, u'a') << false << true;
    // As typed this is 30 + 3 = 33 characters, one over the limit of 32, so the note shows.
    // Trimmed it is 30, so it can still be saved.
    QTest::newRow("30 letters and 3 spaces: note shown, saved trimmed") << (QString(30, u'a') + u"   "_s) << true << true;
    // Each letter is an e followed by a combining accent, so the string has 64 code units but 32
    // characters as a reader sees them. The limit counts the latter.
    QTest::newRow("32 letters each with a combining accent") << QString(32, u'e').replace(u"e"_s, u"e\u0301"_s) << true
                                                             << false;
    // Only spaces and tabs are trimmed. The line break is left as a name of one character and
    // passes.
    QTest::newRow("a line break is not trimmed") << u"\n"_s << true << false;
}

void TestHomeGroupEditor::nameRules()
{
    QFETCH(QString, typed);
    QFETCH(bool, valid);
    QFETCH(bool, note);
    QCOMPARE(homeGroupNameIsValid(typed), valid);
    QCOMPARE(homeGroupNameTooLong(typed), note);
}

void TestHomeGroupEditor::opensFromTheRequest_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QStringList>("preselected");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("archetype");
    QTest::addColumn<bool>("lightsOnly");
    QTest::addColumn<QString>("saveTitle");
    QTest::addColumn<bool>("canSave");

    // Nothing can be saved yet, as the name is still empty. The icon and the "lights only" filter
    // already have their defaults.
    QTest::newRow("new room") << u"room"_s << QString() << QStringList() << u"New Room"_s << u"0 devices selected"_s
                              << QString() << u"living_room"_s << true << u"Create Room"_s << false;
    QTest::newRow("new zone with three lights")
        << u"zone"_s << QString() << QStringList { u"l1"_s, u"l2"_s, u"l5"_s } << u"New Zone"_s
        << u"3 lights selected"_s << QString() << u"home"_s << true << u"Create Zone"_s << false;
    // The filter starts switched off because the room has a member that is not a light, and the
    // filter would hide it. The count is that of the room's three children d4, d3 and l4.
    QTest::newRow("room holding a switch: lights only off")
        << u"room"_s << u"rb"_s << QStringList() << u"Edit Room"_s << u"3 devices selected"_s << u"Bedroom"_s
        << u"bedroom"_s << false << u"Save"_s << true;
    QTest::newRow("room of lamps") << u"room"_s << u"ra"_s << QStringList() << u"Edit Room"_s << u"2 devices selected"_s
                                   << u"Attic"_s << u"attic"_s << true << u"Save"_s << true;
    QTest::newRow("zone") << u"zone"_s << u"zu"_s << QStringList() << u"Edit Zone"_s << u"1 light selected"_s
                          << u"Upstairs"_s << u"upstairs"_s << true << u"Save"_s << true;
}

void TestHomeGroupEditor::opensFromTheRequest()
{
    QFETCH(QString, kind);
    QFETCH(QString, group);
    QFETCH(QStringList, preselected);
    QFETCH(QString, title);
    QFETCH(QString, count);
    QFETCH(QString, name);
    QFETCH(QString, archetype);
    QFETCH(bool, lightsOnly);
    QFETCH(QString, saveTitle);
    QFETCH(bool, canSave);

    HomeGroupEditorRequest request;
    // Any word other than "zone" gives a room. The same kind is used for the lookup below, so a
    // row's group has to be of the kind it names.
    request.kind = kind == u"zone"_s ? ResourceType::zone : ResourceType::room;
    if (!group.isEmpty()) {
        request.group = *m_connection->group(pellanor::ResourceRef { .rid = group.toStdString(), .rtype = request.kind });
    }
    for (const QString &id : preselected) {
        request.preselected.push_back(id.toStdString());
    }
    HomeGroupEditor *editor = open(request);
    QVERIFY(QTest::qWaitForWindowExposed(m_sheet.get()));
    QCOMPARE(editor->findChild<QLabel *>(u"editorTitle"_s)->text(), title);
    QCOMPARE(editor->findChild<QLabel *>(u"selectionCount"_s)->text(), count);
    QCOMPARE(editor->findChild<QLineEdit *>(u"groupName"_s)->text(), name);
    QCOMPARE(QString::fromStdString(editor->findChild<HomeArchetypePicker *>()->selection()), archetype);
    // The filter is read from the editor's state, as not each form of the sheet has the check box.
    // Where there is one, it has to agree with the state.
    QCOMPARE(editor->state().lightsOnly, lightsOnly);
    if (auto *box = editor->findChild<QCheckBox *>(u"lightsOnly"_s)) {
        QCOMPARE(box->isChecked(), lightsOnly);
    }
    auto *save = editor->findChild<QPushButton *>(u"save"_s);
    QCOMPARE(save->text(), saveTitle);
    QCOMPARE(save->isEnabled(), canSave);
    VERIFY_NO_CLIPPED_TEXT(*m_sheet);
    // The QByteArray on the right makes this a comparison of the texts and not of two pointers.
    // Only this row is pictured, so the others do not overwrite the image.
    if (QTest::currentDataTag() == QByteArrayLiteral("room holding a switch: lights only off")) {
        vrktest::saveShot(*m_sheet, u"room-editor"_s);
        const QString dir = qEnvironmentVariable("VRK_SHOTS_DIR");
        // The second picture is written only if the environment names a folder for it.
        if (!dir.isEmpty()) {
            m_sheet->grab().save(dir + u"/screenshot-room-editor.png"_s);
        }
    }
}

void TestHomeGroupEditor::createsAZoneAndItsGroupedLightArrives()
{
    HomeGroupEditorRequest request;
    request.kind = ResourceType::zone;
    request.preselected = { "l5" };
    HomeGroupEditor *editor = open(request);
    QVERIFY(QTest::qWaitForWindowExposed(m_sheet.get()));
    // The spaces at both ends are there on purpose: the request below has to carry the trimmed
    // name.
    editor->findChild<QLineEdit *>(u"groupName"_s)->setText(u" Garden path "_s);
    editor->findChild<HomeArchetypePicker *>()->tile("garden")->click();
    editor->findChild<QWidget *>(u"member:l2"_s)->findChild<QCheckBox *>(u"tick"_s)->click();
    QCOMPARE(editor->findChild<QLabel *>(u"selectionCount"_s)->text(), u"2 lights selected"_s);
    QSignalSpy closed(m_sheet.get(), &QDialog::finished);
    editor->findChild<QPushButton *>(u"save"_s)->click();
    // The answer can arrive only through the event loop, so directly after the click the save must
    // still be running.
    QVERIFY(editor->isSaving());
    QTRY_COMPARE(closed.count(), 1);
    QCOMPARE(m_sheet->result(), int(QDialog::Accepted));

    // l2 comes before l5 in the request although l5 was selected first, so the order does not
    // follow the ticking.
    QCOMPARE(roomstest::writes(*m_bridge),
        QStringList { uR"(POST zone {"children":[{"rid":"l2","rtype":"light"},{"rid":"l5","rtype":"light"}],"metadata":{"archetype":"garden","name":"Garden path"}})"_s });
    QCOMPARE(m_saved.size(), 1u);
    // A save without an id becomes an empty string here and fails at the next line instead of at
    // the lookups below.
    const std::string id = m_saved[0].value_or("");
    QVERIFY(!id.empty());
    // The bridge announces the zone and its grouped light; the store learns both from the event stream.
    QTRY_VERIFY(m_connection->zone(id));
    QTRY_VERIFY(pellanor::groupedLight(*m_connection, *m_connection->zone(id)));
}

void TestHomeGroupEditor::errorsBesideDataKeepTheSheetOpen()
{
    HomeGroupEditorRequest request;
    request.kind = ResourceType::zone;
    request.group = *m_connection->zone("zu");
    HomeGroupEditor *editor = open(request);
    editor->findChild<QLineEdit *>(u"groupName"_s)->setText(u"Landing"_s);
    // The request is answered, but with an error in its body. The editor has to take that for a
    // failure and not go by the answer alone.
    m_bridge->sim->answerRequestWithErrors("PUT", u"/clip/v2/resource/zone/zu"_s, 1, { u"internal error, 503"_s });
    editor->findChild<QPushButton *>(u"save"_s)->click();
    QTRY_VERIFY(!editor->isSaving());
    QVERIFY(m_sheet->isVisible());
    QVERIFY(m_saved.empty());
    QVERIFY2(editor->error().value_or(QString()).contains(u"internal error, 503"_s), qPrintable(*editor->error()));
    QVERIFY(editor->findChild<QLabel *>(u"saveError"_s)->isVisible());
    // The user must be able to try again, so the button has to be enabled once the save is over.
    QVERIFY(editor->findChild<QPushButton *>(u"save"_s)->isEnabled());
    VERIFY_NO_CLIPPED_TEXT(*m_sheet);
}

void TestHomeGroupEditor::aSaveRefusedAfterTheSheetWentIsTold()
{
    HomeGroupEditorRequest request;
    request.kind = ResourceType::zone;
    request.group = *m_connection->zone("zu");
    HomeGroupEditor *editor = open(request);
    editor->findChild<QLineEdit *>(u"groupName"_s)->setText(u"Landing"_s);
    m_bridge->sim->refuseNextWrites(503);
    // Counted before the click, as the refusal may add its entry at any time after it.
    const std::size_t errors = m_connection->recentErrors().size();
    editor->findChild<QPushButton *>(u"save"_s)->click();
    m_sheet.reset(); // before the bridge answers
    // The editor was destroyed with the sheet, so its pointer must not be used any more. Only the
    // connection can still tell of the failure.
    QTRY_COMPARE(m_connection->recentErrors().size(), errors + 1);
    // The message names the group by the new name typed in the sheet, not by the stored
    // "Upstairs".
    QCOMPARE(m_connection->recentErrors().back().context, u"Save \u201CLanding\u201D"_s);
    QVERIFY2(m_connection->recentErrors().back().message.contains(u"503"_s),
        qPrintable(m_connection->recentErrors().back().message));
    QVERIFY(m_saved.empty());
}

void TestHomeGroupEditor::failedMoveIsRolledBackAndSaid()
{
    // Moving the strip from the attic into the bedroom; the bedroom's own update is refused as too many requests.
    HomeGroupEditorRequest request;
    request.kind = ResourceType::room;
    request.group = *m_connection->room("rb");
    HomeGroupEditor *editor = open(request);
    QVERIFY(QTest::qWaitForWindowExposed(m_sheet.get()));
    editor->findChild<QWidget *>(u"member:d2"_s)->findChild<QCheckBox *>(u"tick"_s)->click();
    // Only the bedroom's request fails. The one that takes the strip out of the attic goes through
    // first, so there is something to undo.
    m_bridge->sim->failRequest("PUT", u"/clip/v2/resource/room/rb"_s, 1, 429);
    editor->findChild<QPushButton *>(u"save"_s)->click();
    QTRY_VERIFY(!editor->isSaving());
    // A room is written with its full list of children. First the attic keeps only d1, then the
    // bedroom gets d2 behind its own three, and after the refusal the attic is written again with
    // d1 and d2. Without the third write the strip would be in no room.
    QCOMPARE(roomstest::writes(*m_bridge),
        (QStringList { uR"(PUT room/ra {"children":[{"rid":"d1","rtype":"device"}]})"_s,
            uR"(PUT room/rb {"children":[{"rid":"d4","rtype":"device"},{"rid":"d3","rtype":"device"},{"rid":"l4","rtype":"light"},{"rid":"d2","rtype":"device"}]})"_s,
            uR"(PUT room/ra {"children":[{"rid":"d1","rtype":"device"},{"rid":"d2","rtype":"device"}]})"_s }));
    QVERIFY2(editor->error().value_or(QString()).endsWith(u"The devices taken from \u201CAttic\u201D were put back."_s),
        qPrintable(editor->error().value_or(QString())));
    QVERIFY(m_saved.empty());
    QVERIFY(m_sheet->isVisible());
}

void TestHomeGroupEditor::connectionGoneMidSaveKeepsTheSheetOpen_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("error");
    QTest::newRow("the bridge stops while the attic is freed") << u"stop"_s << QString();
    QTest::newRow("the connection closes once the attic is freed")
        << u"close"_s << u"The devices taken from \u201CAttic\u201D could not be put back"_s;
}

void TestHomeGroupEditor::connectionGoneMidSaveKeepsTheSheetOpen()
{
    QFETCH(QString, how);
    QFETCH(QString, error);
    // Moving the strip from the attic into the bedroom: the attic is written first, then the bedroom.
    HomeGroupEditorRequest request;
    request.kind = ResourceType::room;
    request.group = *m_connection->room("rb");
    HomeGroupEditor *editor = open(request);
    QVERIFY(QTest::qWaitForWindowExposed(m_sheet.get()));
    editor->findChild<QWidget *>(u"member:d2"_s)->findChild<QCheckBox *>(u"tick"_s)->click();
    if (how == u"stop"_s) {
        // Holds back the answer for long enough that the bridge is stopped while the attic's
        // request is still open.
        m_bridge->sim->setResponseDelay(200);
        connect(&m_bridge->sim.simulator(), &vantrelisk::sim::BridgeSimulator::requestRecorded, m_sheet.get(), [this] {
            // Queued, so that the simulator has finished with the request that sent the signal
            // before it is stopped. The sheet is the context, so nothing runs once it is gone.
            QMetaObject::invokeMethod(
                m_sheet.get(), [this] { m_bridge->sim->stop(); }, Qt::QueuedConnection);
        });
    } else {
        // The attic's answer has come, since the bedroom is written only after it; the connection closes before
        // the bedroom's answer is read.
        connect(&m_bridge->sim.simulator(), &vantrelisk::sim::BridgeSimulator::requestRecorded, m_sheet.get(), [this] {
            const auto requests = m_bridge->sim->requests();
            if (!requests.isEmpty() && requests.back().method == u"PUT"_s
                && requests.back().path.endsWith(u"/room/rb"_s)) {
                // Also queued, so the connection is not destroyed from within the signal.
                // m_connection is null afterwards, and the rest of the test must not use it.
                QMetaObject::invokeMethod(
                    m_sheet.get(), [this] { m_connection.reset(); }, Qt::QueuedConnection);
            }
        });
    }
    editor->findChild<QPushButton *>(u"save"_s)->click();
    // Longer than the usual five seconds of QTRY_VERIFY, since a lost connection can take its time
    // to be noticed.
    QTRY_VERIFY_WITH_TIMEOUT(!editor->isSaving(), 20000);
    QVERIFY(m_saved.empty());
    QVERIFY(m_sheet->isVisible());
    const QString shown = editor->findChild<QLabel *>(u"saveError"_s)->text();
    // The label may say more than the error itself, so it only has to contain it.
    QVERIFY2(editor->error() && shown.contains(*editor->error()), qPrintable(shown));
    QVERIFY2(shown.contains(error), qPrintable(shown));
}

void TestHomeGroupEditor::deleteButtonHandsTheGroupBack()
{
    HomeGroupEditorRequest request;
    request.kind = ResourceType::room;
    request.group = *m_connection->room("ra");
    HomeGroupEditor *editor = open(request);
    auto *remove = editor->findChild<QPushButton *>(u"deleteGroup"_s);
    QCOMPARE(remove->text(), u"Delete Room\u2026"_s);
    remove->click();
    // The editor deletes nothing itself: it closes and hands the group to the callback. The checks
    // below show that no write was sent.
    QCOMPARE(m_deleted, std::vector<std::string> { "ra" });
    QVERIFY(!m_sheet->isVisible());
    QVERIFY(roomstest::writes(*m_bridge).isEmpty());
}

// A zone of a 2,000-light home opens its icon grid on its selection with the first row shown whole.
void TestHomeGroupEditor::largeHomeZoneOpensWithWholeRows()
{
    vrktest::ScaledHome home;
    QVERIFY2(home.start(), home.error.c_str());
    const auto zones = home.connection->zones();
    QVERIFY(!zones->empty());
    HomeGroupEditorRequest request;
    request.kind = ResourceType::zone;
    request.group = zones->front();
    m_sheet = std::make_unique<QDialog>();
    m_sheet->setFixedSize(800, 600);
    // Built by hand, because open() uses m_connection and this editor needs the connection of the
    // large home. Nothing is saved or deleted here, so the callbacks are empty.
    auto *editor = new HomeGroupEditor(
        *m_sheet, std::move(request), *home.connection, [](auto) {}, [](auto &) {}, m_sheet.get());
    auto *layout = new QVBoxLayout(m_sheet.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(editor);
    m_sheet->open();
    QVERIFY(QTest::qWaitForWindowExposed(m_sheet.get()));
    // Events still waiting may move the layout or the scroll bar, so they are run before positions
    // are read.
    testsupport::drainPostedEvents();
    auto *picker = editor->findChild<HomeArchetypePicker *>();
    const QScrollBar *scroll = picker->verticalScrollBar();
    const HomeArchetypeTile *selected = picker->tile(picker->selection());
    QVERIFY(selected);
    const QRect tile = selected->geometry();
    // Shows that the grid really had to scroll to reach the selection. At zero the check for cut
    // rows below would prove nothing.
    QVERIFY(scroll->value() > 0);
    for (const HomeArchetypeTile *other : picker->findChildren<HomeArchetypeTile *>()) {
        // The tile's position is counted from the top of the grid, so the scroll value is taken
        // off to get its place in the view. With a scroll value of 100, a tile from 100 down is
        // whole and one ending at 99 is out of sight, but one from 80 to 140 is cut and fails.
        const int top = other->geometry().top() - scroll->value();
        QVERIFY2(top >= 0 || other->geometry().bottom() < scroll->value(), qPrintable(other->text())); // none cut at the top
    }
    // The selected tile has to lie within the visible part at both its top and its bottom edge.
    QVERIFY(tile.top() >= scroll->value() && tile.bottom() <= scroll->value() + picker->viewport()->height());
    VERIFY_NO_CLIPPED_TEXT(*m_sheet);
    vrktest::saveShot(*m_sheet, u"zone-editor-large-home"_s);
}

VRK_TEST_MAIN(TestHomeGroupEditor)
#include "TestHomeGroupEditor.moc"
