/*
 * Checks how the candidates for a room or zone are sorted into sections, labelled, ticked and
 * drawn. Before each test init() builds a connection from the roomstest::home fixture, and the
 * section functions and the column widget read from it. The list tests flatten sections into
 * string lists and compare them whole, so titles, order, indentation and notes all count. The
 * widget tests show a real column and look up its rows by object names of the form "member:" plus
 * an id.
 */
#include <algorithm>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "features/rooms/HomeGroupMembers.h"
#include "pellanor/core/Clock.h"
#include "pellanor/network/BridgeInfo.h"
#include "pellanor/store/BridgeConnection.h"
#include "RoomsHome.h"
#include "support/ClippedText.h"
#include "support/DrainPostedEvents.h"
#include "support/Json.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;
using pellanor::ResourceType;

namespace
{

// Flattens room sections for one comparison: titles flush left, devices indented by two spaces. A
// ticked d1 under "In Attic" becomes "  d1 · moves from Attic". The separating space is added only
// with a note, so plain rows end at the id.
QStringList roomOutline(const std::vector<RoomMemberSection> &sections, const std::set<std::string> &members)
{
    QStringList lines;
    for (const RoomMemberSection &section : sections) {
        lines.append(section.title);
        for (const RoomMemberRow &row : section.rows) {
            QString line = u"  "_s + QString::fromStdString(row.device.id);
            const QString note = movesFromNote(row, members.contains(row.device.id));
            if (!note.isEmpty()) {
                line += u' ' + note;
            }
            lines.append(line);
        }
    }
    return lines;
}

QStringList zoneOutline(const std::vector<ZoneMemberSection> &sections)
{
    QStringList lines;
    for (const ZoneMemberSection &section : sections) {
        lines.append(section.title);
        for (const auto &light : section.lights) {
            lines.append(u"  "_s + QString::fromStdString(light.id));
        }
    }
    return lines;
}

// Converts test data to the set type the member functions take. Duplicates collapse and the listed
// order is lost, so the order of ticks in a data row can't influence the expected outline.
std::set<std::string> ids(const QStringList &list)
{
    std::set<std::string> set;
    for (const QString &id : list) {
        set.insert(id.toStdString());
    }
    return set;
}

}

class TestHomeGroupMembers : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void capabilityWord_data();
    void capabilityWord();
    void roomSections_data();
    void roomSections();
    void zoneSections_data();
    void zoneSections();
    void sectionButtonTogglesShownLights();
    void tickingShowsTheNote();
    void rowsAlternateTheirBackgrounds();

private:
    // Declared before the connection that is given this clock, so it is destroyed after it.
    pellanor::ManualClock m_clock;
    std::unique_ptr<pellanor::BridgeConnection> m_connection;
};

// Gives each test, and each data row, a fresh connection filled from JSON instead of a bridge. The
// fixture must parse to a JSON array, because the result of asArray() is dereferenced directly.
void TestHomeGroupMembers::init()
{
    m_connection = std::make_unique<pellanor::BridgeConnection>(
        pellanor::BridgeInfo::make("001788fffe5a1b2c", "Home", "127.0.0.1:9"),
        pellanor::BridgeCredentials { .appKey = "k", .clientKey = std::nullopt }, nullptr, m_clock);
    m_connection->loadOffline(*vrktest::json(roomstest::home).asArray());
}

void TestHomeGroupMembers::cleanup()
{
    // The connection goes first, so that events still queued after its destruction are handled
    // here and not during the next test.
    m_connection.reset();
    testsupport::drainPostedEvents();
}

void TestHomeGroupMembers::capabilityWord_data()
{
    QTest::addColumn<QString>("light");
    QTest::addColumn<QString>("word");
    // The rows pin a precedence. This light has gradient, color and dimming at once and must be
    // called by the first; the following rows drop one capability after another until "On/off" is
    // left.
    QTest::newRow("gradient first") << uR"({"id": "a", "owner": {"rid": "d", "rtype": "device"}, "gradient": {}, "color": {}, "dimming": {}})"_s << u"Gradient"_s;
    QTest::newRow("colour") << uR"({"id": "a", "owner": {"rid": "d", "rtype": "device"}, "color": {}, "dimming": {}})"_s << u"Colour"_s;
    QTest::newRow("white with a range")
        << uR"({"id": "a", "owner": {"rid": "d", "rtype": "device"}, "color_temperature": {"mirek_schema": {"mirek_minimum": 153, "mirek_maximum": 454}}, "dimming": {}})"_s
        << u"White ambiance"_s;
    // A mirek value alone doesn't make a white ambiance light: without mirek_schema the word falls
    // back to dimming.
    QTest::newRow("white without a range is only dimmable")
        << uR"({"id": "a", "owner": {"rid": "d", "rtype": "device"}, "color_temperature": {"mirek": 300}, "dimming": {}})"_s << u"Dimmable"_s;
    QTest::newRow("nothing") << uR"({"id": "a", "owner": {"rid": "d", "rtype": "device"}})"_s << u"On/off"_s;
}

void TestHomeGroupMembers::capabilityWord()
{
    QFETCH(QString, light);
    QFETCH(QString, word);
    const auto record = vrktest::decode<pellanor::Light>(light.toStdString());
    QVERIFY(record);
    QCOMPARE(lightCapabilityWord(*record), word);
}

void TestHomeGroupMembers::roomSections_data()
{
    QTest::addColumn<QString>("edited");
    QTest::addColumn<QStringList>("members");
    QTest::addColumn<bool>("lightsOnly");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("outline");

    // An empty "edited" stands for a new room. d3 is missing from the expected outline because it
    // is neither ticked nor a light, and lightsOnly is on.
    QTest::newRow("new room: every room its section, the switch hidden")
        << QString() << QStringList() << true << QString()
        << QStringList { u"Not in a room"_s, u"  d5"_s, u"In Attic"_s, u"  d1"_s, u"  d2"_s, u"In Bedroom"_s, u"  d4"_s };
    QTest::newRow("preselected devices show where they move from")
        << QString() << QStringList { u"d1"_s, u"d4"_s } << true << QString()
        << QStringList { u"Not in a room"_s, u"  d5"_s, u"In Attic"_s, u"  d1 · moves from Attic"_s, u"  d2"_s,
               u"In Bedroom"_s, u"  d4 · moves from Bedroom"_s };
    // d3 and d4 already belong to rb, so they carry no note although both are ticked. Being ticked
    // also keeps d3 listed despite lightsOnly.
    QTest::newRow("editing: this room first; a ticked switch stays visible")
        << u"rb"_s << QStringList { u"d3"_s, u"d4"_s } << true << QString()
        << QStringList { u"In this room"_s, u"  d4"_s, u"  d3"_s, u"Not in a room"_s, u"  d5"_s, u"In Attic"_s,
               u"  d1"_s, u"  d2"_s };
    // No member is ticked, yet d1 and d2 stay under "In this room": that section follows the
    // stored room, not the current ticks.
    QTest::newRow("an unticked switch shows only with lights only off")
        << u"ra"_s << QStringList() << false << QString()
        << QStringList { u"In this room"_s, u"  d1"_s, u"  d2"_s, u"Not in a room"_s, u"  d5"_s, u"In Bedroom"_s,
               u"  d4"_s, u"  d3"_s };
    QTest::newRow("product names are searched, ignoring case")
        << u"ra"_s << QStringList() << true << u"LIGHTSTRIP"_s << QStringList { u"In this room"_s, u"  d2"_s };
    QTest::newRow("a search that matches nothing leaves no section")
        << QString() << QStringList() << true << u"garage"_s << QStringList();
}

void TestHomeGroupMembers::roomSections()
{
    QFETCH(QString, edited);
    QFETCH(QStringList, members);
    QFETCH(bool, lightsOnly);
    QFETCH(QString, search);
    QFETCH(QStringList, outline);
    // Turns the empty column value into nullopt, the form that means no room is being edited.
    const auto editedID = edited.isEmpty() ? std::nullopt : std::optional(edited.toStdString());
    const auto sections = roomMemberSections(*m_connection, editedID, ids(members), lightsOnly, search);
    QCOMPARE(roomOutline(sections, ids(members)), outline);
}

void TestHomeGroupMembers::zoneSections_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("outline");
    // The ceiling's light is listed by the bedroom both through its device and by itself: one row.
    QTest::newRow("rooms in name order, then lights in no room")
        << QString()
        << QStringList { u"Attic"_s, u"  l1"_s, u"  l2"_s, u"Bedroom"_s, u"  l4"_s, u"Not in a room"_s, u"  l5"_s };
    QTest::newRow("search by light name; no empty sections") << u"desk"_s << QStringList { u"Attic"_s, u"  l1"_s };
    // l2 is absent here although "strip" finds it in the button test, so a match on one light
    // doesn't pull in its section neighbours.
    QTest::newRow("a light without a name counts as Light") << u"light"_s << QStringList { u"Not in a room"_s, u"  l5"_s };
}

void TestHomeGroupMembers::zoneSections()
{
    QFETCH(QString, search);
    QFETCH(QStringList, outline);
    QCOMPARE(zoneOutline(zoneMemberSections(*m_connection, search)), outline);
}

void TestHomeGroupMembers::sectionButtonTogglesShownLights()
{
    // l1 is in the Attic section and l4 in Bedroom, so the first section starts partly ticked. One
    // unticked light is enough for "Select All"; toggling adds l2 and leaves l4 alone.
    std::set<std::string> members { "l1", "l4" };
    auto sections = zoneMemberSections(*m_connection, QString());
    QCOMPARE(zoneSectionButtonTitle(sections[0], members), u"Select All"_s);
    toggleZoneSection(sections[0], members);
    QCOMPARE(members, (std::set<std::string> { "l1", "l2", "l4" }));
    QCOMPARE(zoneSectionButtonTitle(sections[0], members), u"Deselect All"_s);
    // Under a search only the matching lights count.
    sections = zoneMemberSections(*m_connection, u"strip"_s);
    // The section now holds just l2, which is ticked, so the toggle removes it. l1 is in the same
    // room but hidden by the search, and keeps its tick.
    toggleZoneSection(sections[0], members);
    QCOMPARE(members, (std::set<std::string> { "l1", "l4" }));
}

void TestHomeGroupMembers::tickingShowsTheNote()
{
    HomeGroupEditorRequest request;
    request.kind = ResourceType::room;
    request.group = *m_connection->room("rb");
    HomeGroupEditorState state;
    // The column works on this very object: the click below is checked through state.members. It
    // is declared before the column so that it outlives it.
    state.members = { "d3", "d4" };
    HomeGroupMembersColumn column(*m_connection, request, state);
    column.resize(440, 460);
    column.show();
    QVERIFY(QTest::qWaitForWindowExposed(&column));

    QWidget *desk = column.findChild<QWidget *>(u"member:d1"_s);
    QVERIFY(desk);
    // An unticked device of another room has no note label at all, so the label's later presence
    // proves the change.
    QVERIFY(!desk->findChild<QLabel *>(u"movesFrom"_s));
    desk->findChild<QCheckBox *>(u"tick"_s)->click();
    QVERIFY(state.members.contains("d1"));
    // The tick replaces the row widget, so the test waits in the event loop until the name
    // resolves to another object. From here on desk is compared as a pointer and not used, since
    // the old row may be gone.
    QTRY_VERIFY(column.findChild<QWidget *>(u"member:d1"_s) && column.findChild<QWidget *>(u"member:d1"_s) != desk);
    const QLabel *note = column.findChild<QWidget *>(u"member:d1"_s)->findChild<QLabel *>(u"movesFrom"_s);
    QVERIFY(note);
    QCOMPARE(note->text(), u"· moves from Attic"_s);
    VERIFY_NO_CLIPPED_TEXT(column);
}

void TestHomeGroupMembers::rowsAlternateTheirBackgrounds()
{
    HomeGroupEditorRequest request;
    request.kind = ResourceType::zone;
    HomeGroupEditorState state;
    HomeGroupMembersColumn column(*m_connection, request, state);
    column.resize(440, 460);
    column.show();
    QVERIFY(QTest::qWaitForWindowExposed(&column));
    QList<QWidget *> rows;
    for (QWidget *child : column.findChildren<QWidget *>()) {
        if (child->objectName().startsWith(u"member:"_s)) {
            rows.push_back(child);
        }
    }
    // findChildren() follows the object tree, not the screen, so the rows are put in top to bottom
    // order before neighbours are compared.
    std::sort(rows.begin(), rows.end(), [](QWidget *a, QWidget *b) { return a->y() < b->y(); });
    // The last check reads rows[2], which needs at least three rows.
    QVERIFY(rows.size() >= 3);
    const QImage image = column.grab().toImage();
    // Sampled at the rows' leading edge, where no control is drawn.
    const auto face = [&](QWidget *row) { return image.pixelColor(row->mapTo(&column, QPoint(2, row->height() / 2))); };
    // Neighbours are compared across section titles too, so the alternation has to continue from
    // one section into the next.
    for (qsizetype i = 1; i < rows.size(); ++i) {
        QVERIFY2(face(rows[i]) != face(rows[i - 1]), qPrintable(rows[i]->objectName()));
    }
    // Differing neighbours alone would also allow three colours; this holds the pattern to two.
    QCOMPARE(face(rows[0]), face(rows[2]));
}

VRK_TEST_MAIN(TestHomeGroupMembers)
#include "TestHomeGroupMembers.moc"
