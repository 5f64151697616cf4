/*
 * Table-driven Qt tests for the wording and choices that the static functions of MotionSensorPage
 * derive from a motion sensor's state. Most tests take the fixture's classic JSON document, edit
 * its sensors, rules, groups or scenes, and only then build a MotionHome from it. The home
 * supplies the context and the sensor info that are handed to the page function, whose result is
 * compared with the row's expected text or id. The tables use compact strings such as
 * "4:Hallway:Room", which the test bodies split into JSON objects or set-up values.
 */
#include <QTest>

#include "features/automation/motion/MotionSensorInfo.h"
#include "features/automation/motion/MotionSensorPage.h"
#include "features/system/SysFormat.h"
#include "pellanor/core/Text.h"
#include "support/TestMain.h"
#include "MotionFixture.h"

using namespace Qt::StringLiterals;
using namespace pellanor;
using namespace vantrelisk;
using motiontest::MotionHome;
using motiontest::now;

namespace
{

// The ids have to agree with the fixture: 12 and 13 are the presence and light-level sensors of
// device d-hall, and 4 is the group whose name appears as Hallway in the expected texts. Tests
// that store this set-up look it up again through that device.
MotionSetup hallwaySetup()
{
    return MotionSetup::suggested("12", "Hall presence", "13", "4", "read");
}

// Joins symbol and sentence into one string per row, so a single list comparison covers the number
// of rows, their order and both fields.
QStringList describedRows(const std::vector<MotionDescription> &rows)
{
    QStringList found;
    for (const MotionDescription &row : rows) {
        found << row.symbol + u" | "_s + row.sentence;
    }
    return found;
}

// Merges into the rules already present. Inserting the new object directly under "rules" would
// replace them all, including the fixture's own rule 1 that later counts rely on. A rule with an
// id already in use overwrites the earlier one.
QJsonObject withExtraRules(QJsonObject document, const QJsonObject &rules)
{
    QJsonObject all = document.value(u"rules"_s).toObject();
    for (auto it = rules.begin(); it != rules.end(); ++it) {
        all.insert(it.key(), it.value());
    }
    document.insert(u"rules"_s, all);
    return document;
}

// The condition's address decides which sensor the rule belongs to; the action is the same for
// every rule made here. The texts go into the JSON unescaped, so a quote or backslash in the name
// would make parsing fail and yield an empty object.
QJsonObject sensorRule(const QString &name, const QString &sensorAddress)
{
    return QJsonDocument::fromJson(QStringLiteral(R"({"name": "%1", "status": "enabled",
        "conditions": [{"address": "%2", "operator": "dx"}],
        "actions": [{"address": "/groups/5/action", "method": "PUT", "body": {"on": true}}]})")
                                       .arg(name, sensorAddress)
                                       .toUtf8())
        .object();
}

}

// Qt Test runs each private slot as a test and calls a slot once per row of the slot with the same
// name plus "_data". The two names must therefore be kept in step when one is renamed.
class TestMotionTexts : public QObject
{
    Q_OBJECT

private slots:
    void sensorsAreGatheredInNameOrder();
    void statusText_data();
    void statusText();
    void describe_data();
    void describe();
    void whatItDoesShort_data();
    void whatItDoesShort();
    void otherRulesLeaveOutOnlyTheSetUp();
    void matchingGroup_data();
    void matchingGroup();
    void suggested_data();
    void suggested();
    void liveValues();
};

// Code-point order with ids breaking ties; one entry per device however many motion services it has; a service
// missing from its bucket counts as absent.
void TestMotionTexts::sensorsAreGatheredInNameOrder()
{
    MotionHome home;
    QStringList found;
    for (const MotionSensorInfo &info : MotionSensorInfo::all(*home.connection)) {
        // One line per device: id, motion service id, classic presence id, classic light-level id,
        // flags for light, temperature and power, then the room. A dash marks whatever is absent,
        // as in "c-hall m-plain - - --- -".
        found << toQString(info.id()) + u' ' + toQString(info.motion.id) + u' '
                + toQString(info.v1PresenceID.value_or("-")) + u' ' + toQString(info.v1LightLevelID.value_or("-"))
                + u' ' + (info.light ? u"L"_s : u"-"_s) + (info.temperature ? u"T"_s : u"-"_s)
                + (info.power ? u"P"_s : u"-"_s) + u' ' + (info.room ? toQString(info.room->name()) : u"-"_s);
    }
    // d-attic comes before c-hall, so the list can't be sorted by id alone. The result also shows
    // what other tests build on: c-hall has no classic ids, and d-attic has presence sensor 20 but
    // no room.
    QCOMPARE(found,
        QStringList({ u"d-attic m-attic1 20 - --- -"_s, u"c-hall m-plain - - --- -"_s,
            u"d-hall m-hall 12 13 LTP Hallway"_s }));
}

void TestMotionTexts::statusText_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("stamp"); // the motion report's, "" for none
    QTest::addColumn<QString>("lastUpdated"); // of the classic sensor
    QTest::addColumn<QString>("expected"); // "" for none; "@" stands for the relative time of `at`
    QTest::addColumn<QDateTime>("at");
    const QDateTime report = QDateTime(QDate(2026, 12, 18), QTime(9, 55), Qt::UTC);
    const QDateTime classic = QDateTime(QDate(2026, 12, 18), QTime(9, 40), Qt::UTC);
    QTest::newRow("motion now") << "c-hall" << "" << "" << "Motion now" << QDateTime();
    // The two sources carry different times, 09:55 and 09:40, so the result shows that the motion
    // report is preferred over the classic update.
    QTest::newRow("report with fraction and zone") << "d-hall" << "2026-12-18T09:55:00.123Z"
                                                   << "2026-12-18T09:40:00" << "@" << report;
    // "yesterday" is no timestamp, so the classic time is used; it has no zone and is expected to
    // be read as UTC.
    QTest::newRow("unreadable report: classic update") << "d-hall" << "yesterday" << "2026-12-18T09:40:00" << "@"
                                                        << classic;
    QTest::newRow("neither") << "d-hall" << "yesterday" << "none" << "" << QDateTime();
}

void TestMotionTexts::statusText()
{
    QFETCH(QString, device);
    QFETCH(QString, stamp);
    QFETCH(QString, lastUpdated);
    QFETCH(QString, expected);
    QFETCH(QDateTime, at);
    // Each toObject() gives a copy, so the change has to be written back from the inside out:
    // state into the sensor, sensor into the sensors, sensors into the document.
    QJsonObject classic = motiontest::classicDocument();
    QJsonObject sensors = classic.value(u"sensors"_s).toObject();
    QJsonObject presence = sensors.value(u"12"_s).toObject();
    presence.insert(u"state"_s, QJsonObject { { u"presence"_s, false }, { u"lastupdated"_s, lastUpdated } });
    sensors.insert(u"12"_s, presence);
    classic.insert(u"sensors"_s, sensors);
    MotionHome home(classic);
    MotionSensorInfo info = home.info(toStdString(device));
    // The report's stamp isn't part of the classic document, so it is set on this local info after
    // the home is built. For a device without a motion report the stamp column has no effect.
    if (info.motion.motion && info.motion.motion->motionReport) {
        info.motion.motion->motionReport->changed = toStdString(stamp);
    }
    const std::optional<QString> text = MotionSensorPage::statusText(home.ctx(), info, now);
    // An empty column stands for no text at all, which is not the same as an empty string.
    if (expected.isEmpty()) {
        QCOMPARE(text, std::nullopt);
    } else if (expected == u"@") {
        // The expected time comes from the same formatter, so this checks which timestamp was
        // chosen, the prefix and the wide style. The next line rules out the abbreviated "min."
        // and may dereference the text because a failed comparison has already returned.
        QCOMPARE(text, u"Last motion "_s + SysFormat::relative(at, now, SysFormat::Relative::wide));
        QVERIFY(!text->contains(u"min."));
    } else {
        QCOMPARE(text, expected);
    }
}

void TestMotionTexts::describe_data()
{
    QTest::addColumn<bool>("darkOnly");
    QTest::addColumn<bool>("lightSensor");
    QTest::addColumn<bool>("leaveManual");
    QTest::addColumn<QString>("slotList"); // from-to:action, comma separated
    QTest::addColumn<qint64>("off"); // 0 for never
    QTest::addColumn<bool>("dim");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("suggested") << true << true << true << "07:00-22:00:read,22:00-07:00:10" << 5LL << true
                               << QStringList { u"figure.walk.motion | When there's motion, if it's dark and the "
                                                u"lights are off:"_s,
                                      u"clock | 07:00–22:00 → Read in Hallway"_s,
                                      u"clock | 22:00–07:00 → Hallway at 10%"_s,
                                      u"moon.zzz | Turns Hallway off after 5 minutes without motion, dimming a "
                                      u"minute before"_s,
                                      u"hand.raised | Only turns off lights it turned on itself"_s };
    // Dark only has no effect without a light sensor, so the first row doesn't mention darkness. A
    // slot that starts and ends at 08:00 covers the whole day, and one minute takes the singular.
    QTest::newRow("dark without a light sensor, leaving lights") << true << false << true << "08:00-08:00:50" << 1LL
                                                                 << false
                                                                 << QStringList {
                                                                        u"figure.walk.motion | When there's motion, "
                                                                        u"if the lights are off:"_s,
                                                                        u"clock | Any time → Hallway at 50%"_s,
                                                                        u"moon.zzz | Turns Hallway off after 1 minute "
                                                                        u"without motion"_s,
                                                                        u"hand.raised | Only turns off lights it "
                                                                        u"turned on itself"_s };
    // The slot with action "x" gets no row, and the unknown scene "gone" becomes "a scene".
    // Seconds are shown only where they aren't zero. With no switch-off time the dimming flag is
    // ignored.
    QTest::newRow("no condition, nothing slot, unknown scene, seconds, never")
        << true << false << false << "T07:00:30-09:00:gone,09:00-10:00:x" << 0LL << true
        << QStringList { u"figure.walk.motion | When there's motion:"_s,
               u"clock | 07:00:30–09:00 → a scene in Hallway"_s, u"lightbulb | Never turns the lights off"_s };
}

void TestMotionTexts::describe()
{
    QFETCH(bool, darkOnly);
    QFETCH(bool, lightSensor);
    QFETCH(bool, leaveManual);
    QFETCH(QString, slotList);
    QFETCH(qint64, off);
    QFETCH(bool, dim);
    QFETCH(QStringList, rows);
    MotionHome home;
    // Everything the rows depend on is overwritten below. The suggested slots are cleared first,
    // since otherwise the table's slots would be added after them.
    MotionSetup setup = hallwaySetup();
    setup.onlyWhenDark = darkOnly;
    setup.lightLevelSensorID = lightSensor ? std::optional<std::string>("13") : std::nullopt;
    setup.leaveManualLights = leaveManual;
    setup.offAfterMinutes = off ? std::optional<std::int64_t>(off) : std::nullopt;
    setup.dimFirst = dim;
    setup.timeSlots.clear();
    // "22:00-07:00:10" splits at the hyphen into "22:00" and "07:00:10", and the latter at the
    // colons into hour, minute and action. Only the start can therefore carry seconds, as in
    // "T07:00:30".
    for (const QString &slot : slotList.split(u',')) {
        const QStringList parts = slot.split(u'-');
        const QStringList to = parts[1].split(u':');
        MotionSetup::Slot made;
        made.from = *V1TimeOfDay::parse(toStdString(parts[0]));
        made.to = *V1TimeOfDay::parse(toStdString(to[0] + u':' + to[1]));
        const QString action = to[2];
        // The order matters: "x" is tested first, then a leading digit means a brightness, and
        // what is left is a scene id. A scene id in this table must not begin with a digit.
        if (action == u"x") {
            made.action = MotionNothing {};
        } else if (action[0].isDigit()) {
            made.action = MotionBrightness { action.toLongLong() };
        } else {
            made.action = MotionScene { toStdString(action) };
        }
        setup.timeSlots.push_back(made);
    }
    QCOMPARE(describedRows(MotionSensorPage::describe(home.ctx(), setup)), rows);
}

void TestMotionTexts::whatItDoesShort_data()
{
    QTest::addColumn<bool>("withSetup");
    // The fixture's own rule is counted too, so 0 extra rules give "1 rule" and 2 give "3 rules".
    QTest::addColumn<int>("extraRules"); // other rules on sensor 12 besides the fixture's one
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("expected");
    QTest::newRow("one rule of another app") << false << 0 << "d-hall" << "1 rule from other apps";
    QTest::newRow("three") << false << 2 << "d-hall" << "3 rules from other apps";
    // A recognised set-up takes precedence over the count, even with three other rules on the
    // sensor.
    QTest::newRow("set up") << true << 2 << "d-hall" << "Lights Hallway";
    QTest::newRow("no classic id") << true << 2 << "c-hall" << "Not set up";
    QTest::newRow("no rules") << false << 0 << "d-attic" << "Not set up";
}

void TestMotionTexts::whatItDoesShort()
{
    QFETCH(bool, withSetup);
    QFETCH(int, extraRules);
    QFETCH(QString, device);
    QFETCH(QString, expected);
    QJsonObject classic = motiontest::classicDocument();
    if (withSetup) {
        classic = motiontest::withSetup(classic, hallwaySetup());
    }
    QJsonObject rules;
    for (int index = 0; index < extraRules; ++index) {
        // Ids from 50 upwards keep the extra rules apart from the fixture's rule 1, which would
        // otherwise be replaced and lower the count.
        rules.insert(QString::number(50 + index), sensorRule(u"Extra"_s, u"/sensors/12/state/lastupdated"_s));
    }
    MotionHome home(withExtraRules(classic, rules));
    QCOMPARE(MotionSensorPage::whatItDoesShort(home.ctx(), home.info(toStdString(device))), expected);
}

// A rule named as the application's own that reads the sensor but is no part of its set-up is someone's rule
// on the sensor too; so is one on the light-level sensor only.
void TestMotionTexts::otherRulesLeaveOutOnlyTheSetUp()
{
    QJsonObject classic = motiontest::withSetup(motiontest::classicDocument(), hallwaySetup());
    // Rule 62 reads sensor 20, which belongs to d-attic, so it must not turn up for d-hall.
    classic = withExtraRules(classic,
        { { u"60"_s, sensorRule(u"VRK: Hall lamp"_s, u"/sensors/12/state/presence"_s) },
            { u"61"_s, sensorRule(u"Dark hall"_s, u"/sensors/13/state/dark"_s) },
            { u"62"_s, sensorRule(u"Attic"_s, u"/sensors/20/state/presence"_s) } });
    MotionHome home(classic);
    QStringList names;
    for (const V1Rule &each : MotionSensorPage::otherRules(home.ctx(), home.info("d-hall"))) {
        names << toQString(each.id) + u' ' + toQString(each.name);
    }
    QCOMPARE(names, QStringList({ u"1 Hall on"_s, u"60 VRK: Hall lamp"_s, u"61 Dark hall"_s }));
    // The stored set-up must still be recognised with foreign rules beside it. The next line
    // covers a device without classic ids, to which no rule can be tied.
    QVERIFY(MotionSensorPage::existingSetup(home.ctx(), home.info("d-hall")).has_value());
    QVERIFY(MotionSensorPage::otherRules(home.ctx(), home.info("c-hall")).empty());
}

void TestMotionTexts::matchingGroup_data()
{
    QTest::addColumn<QString>("groups"); // id:name:type, comma separated
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected"); // "" for none
    // "sensor" is a stop word, which leaves "hall". Groups 6 and 7 both contain it, and the room
    // wins; "Hallway" doesn't count, as whole words are compared.
    QTest::newRow("room beats zone on one word") << "6:Hall spots:Zone,4:Hallway:Room,7:Hall:Room" << "Hall sensor"
                                                 << "7";
    // The zone shares "upper" and "hall", the room only "hall", so two words beat one before the
    // room preference is considered.
    QTest::newRow("more words win over a room") << "4:Hall:Room,6:Upper hall:Zone" << "Upper hall motion" << "6";
    QTest::newRow("stop words only") << "4:Hallway:Room,6:Sensor room:Zone" << "The motion sensor" << "";
    QTest::newRow("full tie: earlier picker group") << "5:Kids bath:Room,4:Bath:Room" << "Bath" << "4";
    // Matching ignores case beyond ASCII too, and the slash separates words.
    QTest::newRow("case and punctuation") << "4:Küche:Room" << "KÜCHE/sensor" << "4";
}

void TestMotionTexts::matchingGroup()
{
    QFETCH(QString, groups);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QJsonObject classic = motiontest::classicDocument();
    QJsonObject made;
    for (const QString &group : groups.split(u',')) {
        const QStringList parts = group.split(u':');
        // QJsonObject keeps its keys sorted, so the order of groups in the table doesn't reach the
        // page.
        made.insert(parts[0], QJsonObject { { u"name"_s, parts[1] }, { u"type"_s, parts[2] } });
    }
    classic.insert(u"groups"_s, made);
    MotionHome home(classic);
    const auto found = MotionSensorPage::matchingGroup(home.ctx(), toStdString(name));
    // No match becomes a null QString, which compares equal to the empty string in the table.
    QCOMPARE(found ? toQString(*found) : QString(), expected);
}

void TestMotionTexts::suggested_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("groups"); // id:name:type
    QTest::addColumn<QString>("scenes"); // id:name:group
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("dayScene"); // "" for brightness 100
    // Group 9 matches the sensor's name word for word, yet the device's room leads to group 4.
    // "Read" is picked although "Relax" has the lower id.
    QTest::newRow("the room's path beats a better name") << "d-hall" << "4:Hallway:Room,9:Hall sensor:Zone"
                                                         << "a:Relax:4,b:Read:4" << "4" << "b";
    // Without a preferred scene name, "Dimmed" sorts before "Relax", so b is chosen despite its
    // later id.
    QTest::newRow("named scene missing: first by name") << "d-hall" << "4:Hallway:Room" << "a:Relax:4,b:Dimmed:4"
                                                        << "4" << "b";
    // d-attic has no room, so the name decides. "Arctic" would be first alphabetically, so
    // choosing c shows that "Normal" is preferred by name.
    QTest::newRow("matched by name") << "d-attic" << "4:Hallway:Room,5:Attic:Room" << "c:Normal:5,d:Arctic:5"
                                     << "5" << "c";
    QTest::newRow("first picker group") << "d-attic" << "6:Upstairs:Zone,4:Hallway:Room" << "" << "4" << "";
    QTest::newRow("no groups") << "c-hall" << "" << "" << "0" << "";
}

void TestMotionTexts::suggested()
{
    QFETCH(QString, device);
    QFETCH(QString, groups);
    QFETCH(QString, scenes);
    QFETCH(QString, group);
    QFETCH(QString, dayScene);
    QJsonObject classic = motiontest::classicDocument();
    QJsonObject madeGroups;
    // Splitting an empty string would otherwise give one empty part, and parts[1] would be out of
    // range for the rows without groups or scenes.
    for (const QString &each : groups.split(u',', Qt::SkipEmptyParts)) {
        const QStringList parts = each.split(u':');
        madeGroups.insert(parts[0], QJsonObject { { u"name"_s, parts[1] }, { u"type"_s, parts[2] } });
    }
    QJsonObject madeScenes;
    for (const QString &each : scenes.split(u',', Qt::SkipEmptyParts)) {
        const QStringList parts = each.split(u':');
        madeScenes.insert(parts[0],
            QJsonObject { { u"name"_s, parts[1] }, { u"type"_s, u"GroupScene"_s }, { u"group"_s, parts[2] } });
    }
    classic.insert(u"groups"_s, madeGroups);
    classic.insert(u"scenes"_s, madeScenes);
    MotionHome home(classic);
    const MotionSensorInfo info = home.info(toStdString(device));
    const MotionSetup setup = MotionSensorPage::suggested(home.ctx(), info);
    // The expected value goes through the same factory, so the test covers the choice of ids,
    // name, group and scene, but not the defaults the factory fills in.
    const MotionSetup expected = MotionSetup::suggested(info.v1PresenceID.value_or(""),
        device == u"d-hall" ? "Hall presence" : info.device.name(), info.v1LightLevelID, toStdString(group),
        dayScene.isEmpty() ? std::nullopt : std::optional(toStdString(dayScene)));
    QCOMPARE(setup, expected);
}

// Lux at the edges of "Dark" and of rounding, a lux beyond 64 bits, and a temperature in C-locale form.
void TestMotionTexts::liveValues()
{
    // 0.999 would round to 1 but still counts as dark, so the limit is checked before rounding.
    // 2.5 gives 3, so halves are not rounded to the even number.
    QCOMPARE(MotionSensorPage::luxText(0.999), u"Dark"_s);
    QCOMPARE(MotionSensorPage::luxText(1.0), u"1 lx"_s);
    QCOMPARE(MotionSensorPage::luxText(2.5), u"3 lx"_s);
    QCOMPARE(MotionSensorPage::luxText(1e30), u"1e+30 lx"_s);
    // German writes a decimal comma, so the points expected below show that the text doesn't
    // follow the default locale. Whole degrees keep one decimal.
    QLocale::setDefault(QLocale(QLocale::German));
    QCOMPARE(MotionSensorPage::temperatureText(21.26), u"21.3°C"_s);
    QCOMPARE(MotionSensorPage::temperatureText(-3), u"-3.0°C"_s);
    QLocale::setDefault(QLocale::c());
}

// The moc include has to come after the class, because Q_OBJECT is used in a source file and the
// generated code needs the full class definition.
VRK_TEST_GUILESS_MAIN(TestMotionTexts)
#include "TestMotionTexts.moc"
