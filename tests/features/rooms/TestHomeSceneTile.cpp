#include <QAccessible>
#include <QApplication>
#include <QHelpEvent>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include "features/home/HomeSettings.h"
#include "features/home/HomeSupport.h"
#include "features/rooms/HomeSceneTile.h"
#include "pellanor/store/BridgeConnection.h"
#include "RoomPageHome.h"
#include "RoomsHome.h"
#include "support/AppWorld.h"
#include "support/DrainPostedEvents.h"
#include "support/Json.h"
#include "support/Shots.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;
using pellanor::HueScene;
using pellanor::SmartScene;

namespace
{

HueScene scene(const char *json)
{
    const auto decoded = vrktest::decode<HueScene>(json);
    return decoded ? *decoded : HueScene {};
}

const char *const plainScene = R"({"id": "sa", "type": "scene", "group": {"rid": "ra", "rtype": "room"},
    "actions": []})";

}

class TestHomeSceneTile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void look_data();
    void look();
    void bandColors();
    void menuEntries_data();
    void menuEntries();
    void recalls_data();
    void recalls();
    void clickCarriesTheHomeTransition_data();
    void clickCarriesTheHomeTransition();
    void smartSceneTile_data();
    void smartSceneTile();

private:
    pellanor::ManualClock m_clock;
    QTemporaryDir m_dir;
    std::unique_ptr<vrktest::SimulatedBridge> m_bridge;
    std::unique_ptr<pellanor::BridgeConnection> m_connection;
    std::unique_ptr<vrktest::TemporaryProfile> m_profile;
};

void TestHomeSceneTile::initTestCase()
{
    m_bridge = roompage::startBridge(m_dir);
    QVERIFY(m_bridge);
    m_connection = m_bridge->connect(m_clock);
    m_connection->connectToBridge();
    QTRY_VERIFY(m_connection->lastFullSync().has_value());
    QTRY_COMPARE(m_bridge->sim->eventStreamCount(), 1);
}

void TestHomeSceneTile::cleanupTestCase()
{
    m_connection.reset();
    m_bridge.reset();
    testsupport::drainPostedEvents();
}

void TestHomeSceneTile::init()
{
    m_profile = std::make_unique<vrktest::TemporaryProfile>();
    m_clock.advance(std::chrono::seconds(5)); // past the scheduler's pacing of the previous row
    m_bridge->sim->clearRequests();
}

void TestHomeSceneTile::look_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("badge");
    QTest::addColumn<QString>("accessible");
    QTest::addColumn<bool>("dynamicSymbol");
    const QString base = uR"({"id": "s", "group": {"rid": "ra", "rtype": "room"}, "actions": [],
        "metadata": {"name": "Read"})"_s;
    QTest::newRow("static is active with the check") << base + uR"(, "status": {"active": "static"}})"_s
                                                     << u"checkmark.circle.fill"_s << u"Scene Read, active"_s << false;
    QTest::newRow("dynamic palette plays") << base + uR"(, "status": {"active": "dynamic_palette"}})"_s
                                           << u"play.circle.fill"_s << u"Scene Read, active"_s << false;
    QTest::newRow("inactive") << base + uR"(, "status": {"active": "inactive"}})"_s << QString() << u"Scene Read"_s
                              << false;
    QTest::newRow("no status is inactive") << base + u"}"_s << QString() << u"Scene Read"_s << false;
    QTest::newRow("a palette colour supports dynamic mode")
        << base + uR"(, "palette": {"color": [{"color": {"xy": {"x": 0.3, "y": 0.3}}}], "dimming": [],
            "color_temperature": []}})"_s
        << QString() << u"Scene Read"_s << true;
    QTest::newRow("dimming alone does not")
        << base + uR"(, "palette": {"color": [], "dimming": [{"brightness": 50}], "color_temperature": []}})"_s
        << QString() << u"Scene Read"_s << false;
    QTest::newRow("no name is Scene") << uR"({"id": "s", "group": {"rid": "ra", "rtype": "room"}, "actions": [],
        "status": {"active": "static"}})"_s << u"checkmark.circle.fill"_s << u"Scene Scene, active"_s << false;
}

void TestHomeSceneTile::look()
{
    QFETCH(QString, json);
    QFETCH(QString, badge);
    QFETCH(QString, accessible);
    QFETCH(bool, dynamicSymbol);
    const auto decoded = vrktest::decode<HueScene>(json.toStdString());
    QVERIFY(decoded);
    QCOMPARE(homeSceneTileBadge(*decoded), badge);
    QCOMPARE(homeSceneTileAccessibleName(*decoded), accessible);
    QCOMPARE(decoded->supportsDynamic(), dynamicSymbol);
    const QStringList outline = menuOutline(homeSceneTileMenu(*m_connection, *decoded, {}));
    QCOMPARE(outline.contains(u"Recall Dynamic"_s), dynamicSymbol);

    // The dynamic-mode symbol at the name line's trailing end has its own tip; the rest of the tile recalls.
    HomeSceneTile tile(*m_connection, m_profile->settings, *decoded, {});
    tile.resize(180, tile.sizeHint().height());
    tile.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tile));
    const int nameLineMiddle = (44 + tile.height() - 4) / 2;
    const auto tipAt = [&tile](QPoint at) {
        QHelpEvent help(QEvent::ToolTip, at, tile.mapToGlobal(at));
        QApplication::sendEvent(&tile, &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    const QString recall = u"Recall \u201C"_s + QString::fromStdString(decoded->name()) + u"\u201D"_s;
    QCOMPARE(tipAt(QPoint(tile.width() - 16, nameLineMiddle)), dynamicSymbol ? u"Supports dynamic mode"_s : recall);
    QCOMPARE(tipAt(QPoint(20, 20)), recall);
    QCOMPARE(tipAt(QPoint(20, nameLineMiddle)), recall);
    QToolTip::hideText();
    if (QTest::currentDataTag() == QByteArrayLiteral("a palette colour supports dynamic mode")) {
        vrktest::saveShot(tile, u"scene-tile"_s);
    }
}

void TestHomeSceneTile::bandColors()
{
    QCOMPARE(homeSceneBandColors(scene(plainScene)), (std::vector<QColor> { HomeNamedColors::gray, HomeNamedColors::gray }));
    const auto one = scene(R"({"id": "s", "group": {"rid": "ra", "rtype": "room"}, "actions": [],
        "palette": {"color": [], "dimming": [], "color_temperature": [{"color_temperature": {"mirek": 366}}]}})");
    const auto band = homeSceneBandColors(one);
    QCOMPARE(band.size(), 2u);
    QCOMPARE(band[0], band[1]);
    std::string nine = R"({"id": "s", "group": {"rid": "ra", "rtype": "room"}, "actions": [], "palette": {"color": [)";
    for (int index = 0; index < 9; ++index) {
        nine += (index ? "," : "") + std::string(R"({"color": {"xy": {"x": )") + std::to_string(0.15 + index * 0.05)
            + R"(, "y": 0.3}}})";
    }
    nine += R"(], "dimming": [], "color_temperature": []}})";
    QCOMPARE(homeSceneBandColors(scene(nine.c_str())).size(), 9u);
}

void TestHomeSceneTile::menuEntries_data()
{
    QTest::addColumn<bool>("edit");
    QTest::addColumn<bool>("duplicate");
    QTest::addColumn<bool>("remove");
    QTest::addColumn<QStringList>("tail"); // after "Recall Slowly" and its entries
    QTest::newRow("no handlers") << false << false << false << QStringList();
    QTest::newRow("all three") << true << true << true
                               << QStringList { u"-"_s, u"Edit…"_s, u"Duplicate…"_s, u"-"_s, u"Delete…"_s };
    QTest::newRow("delete alone") << false << false << true << QStringList { u"-"_s, u"-"_s, u"Delete…"_s };
    QTest::newRow("edit alone") << true << false << false << QStringList { u"-"_s, u"Edit…"_s };
}

void TestHomeSceneTile::menuEntries()
{
    QFETCH(bool, edit);
    QFETCH(bool, duplicate);
    QFETCH(bool, remove);
    QFETCH(QStringList, tail);
    QStringList called;
    HomeSceneTileHandlers handlers;
    if (edit) {
        handlers.onEdit = [&] { called << u"edit"_s; };
    }
    if (duplicate) {
        handlers.onDuplicate = [&] { called << u"duplicate"_s; };
    }
    if (remove) {
        handlers.onDelete = [&] { called << u"delete"_s; };
    }
    const HomeMenu menu = homeSceneTileMenu(*m_connection, scene(plainScene), handlers);
    const QStringList head { u"Recall"_s, u"Recall at Brightness"_s, u"Recall at Brightness > 10%"_s,
        u"Recall at Brightness > 25%"_s, u"Recall at Brightness > 50%"_s, u"Recall at Brightness > 75%"_s,
        u"Recall at Brightness > 100%"_s, u"Recall Slowly"_s, u"Recall Slowly > 5 seconds"_s,
        u"Recall Slowly > 30 seconds"_s, u"Recall Slowly > 1 minute"_s, u"Recall Slowly > 10 minutes"_s };
    QCOMPARE(menuOutline(menu), head + tail);
    for (const QString &title : { u"Edit…"_s, u"Duplicate…"_s, u"Delete…"_s }) {
        if (const HomeMenuItem *item = menuItem(menu, { title })) {
            item->action();
        }
    }
    QCOMPARE(called.size(), int(edit) + int(duplicate) + int(remove));
}

void TestHomeSceneTile::recalls_data()
{
    QTest::addColumn<QStringList>("path");
    QTest::addColumn<QString>("body");
    QTest::newRow("recall") << QStringList { u"Recall"_s } << uR"({"recall":{"action":"active"}})"_s;
    QTest::newRow("dynamic") << QStringList { u"Recall Dynamic"_s } << uR"({"recall":{"action":"dynamic_palette"}})"_s;
    QTest::newRow("at 25%, no duration") << QStringList { u"Recall at Brightness"_s, u"25%"_s }
                                         << uR"({"recall":{"action":"active","dimming":{"brightness":25}}})"_s;
    QTest::newRow("10 minutes, no brightness") << QStringList { u"Recall Slowly"_s, u"10 minutes"_s }
                                               << uR"({"recall":{"action":"active","duration":600000}})"_s;
}

void TestHomeSceneTile::recalls()
{
    QFETCH(QStringList, path);
    QFETCH(QString, body);
    settings::homeTransitionMs.write(m_profile->settings, 400); // menu entries carry none the less
    const auto sunset = m_connection->scene("sc");
    QVERIFY(sunset);
    const HomeMenu menu = homeSceneTileMenu(*m_connection, *sunset, {});
    const HomeMenuItem *item = menuItem(menu, path);
    QVERIFY(item && item->action);
    item->action();
    QTRY_COMPARE(roomstest::writes(*m_bridge), QStringList { u"PUT scene/sc "_s + body });
}

void TestHomeSceneTile::clickCarriesTheHomeTransition_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("body");
    QTest::newRow("unset: none") << -1 << uR"({"recall":{"action":"active"}})"_s;
    QTest::newRow("zero is a duration") << 0 << uR"({"recall":{"action":"active","duration":0}})"_s;
    QTest::newRow("400 ms") << 400 << uR"({"recall":{"action":"active","duration":400}})"_s;
}

void TestHomeSceneTile::clickCarriesTheHomeTransition()
{
    QFETCH(int, stored);
    QFETCH(QString, body);
    settings::homeTransitionMs.write(m_profile->settings, stored);
    HomeSceneTile tile(*m_connection, m_profile->settings, *m_connection->scene("sa"), {});
    tile.resize(200, tile.sizeHint().height());
    tile.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tile));
    QTest::mouseClick(&tile, Qt::LeftButton, {}, QPoint(100, 20));
    QTRY_COMPARE(roomstest::writes(*m_bridge), QStringList { u"PUT scene/sa "_s + body });
    // A button from the keyboard too: it takes the focus, reads as a button, and Space recalls it the same way.
    QCOMPARE(tile.focusPolicy(), Qt::StrongFocus);
    QCOMPARE(QAccessible::queryAccessibleInterface(&tile)->role(), QAccessible::Button);
    tile.setFocus();
    m_clock.advance(std::chrono::seconds(5)); // past the scheduler's pacing of the click's write
    QTest::keyClick(&tile, Qt::Key_Space);
    QTRY_COMPARE(roomstest::writes(*m_bridge), QStringList(2, u"PUT scene/sa "_s + body));
    // Nothing changes here until the bridge reports the new status.
    QVERIFY(!tile.scene().isActive());
    QVERIFY(m_bridge->sim->changeResource(u"scene"_s, u"sa"_s,
        QJsonObject { { u"status"_s, QJsonObject { { u"active"_s, u"static"_s } } } }));
    QTRY_VERIFY(m_connection->scene("sa")->isActive());
    tile.setScene(*m_connection->scene("sa"));
    QCOMPARE(tile.accessibleName(), u"Scene Read, active"_s);
    QVERIFY(m_bridge->sim->changeResource(u"scene"_s, u"sa"_s,
        QJsonObject { { u"status"_s, QJsonObject { { u"active"_s, u"inactive"_s } } } }));
    QTRY_VERIFY(!m_connection->scene("sa")->isActive());
}

void TestHomeSceneTile::smartSceneTile_data()
{
    QTest::addColumn<QString>("state"); // empty: none
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<QString>("body");
    QTest::newRow("active") << u"active"_s << u"Natural light · on"_s << u"Deactivate smart scene"_s
                            << uR"({"recall":{"action":"deactivate"}})"_s;
    QTest::newRow("inactive") << u"inactive"_s << u"Natural light"_s << u"Activate smart scene"_s
                              << uR"({"recall":{"action":"activate"}})"_s;
    QTest::newRow("another value") << u"Active"_s << u"Natural light"_s << u"Activate smart scene"_s
                                   << uR"({"recall":{"action":"activate"}})"_s;
    QTest::newRow("no state") << QString() << u"Natural light"_s << u"Activate smart scene"_s
                              << uR"({"recall":{"action":"activate"}})"_s;
}

void TestHomeSceneTile::smartSceneTile()
{
    QFETCH(QString, state);
    QFETCH(QString, subtitle);
    QFETCH(QString, toolTip);
    QFETCH(QString, body);
    SmartScene record = *vrktest::decode<SmartScene>(
        R"({"id": "ss", "group": {"rid": "ra", "rtype": "room"}, "week_timeslots": []})");
    if (!state.isEmpty()) {
        record.state = state.toStdString();
    }
    const HomeSmartSceneLook look = homeSmartSceneLook(record);
    QCOMPARE(look.subtitle, subtitle);
    QCOMPARE(look.toolTip, toolTip);
    HomeSmartSceneTile tile(*m_connection, record);
    tile.resize(220, tile.sizeHint().height());
    tile.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tile));
    QCOMPARE(tile.toolTip(), toolTip);
    QCOMPARE(tile.accessibleName(), u"Smart scene"_s);
    QTest::mouseClick(&tile, Qt::LeftButton, {}, QPoint(100, 30));
    QTRY_COMPARE(roomstest::writes(*m_bridge), QStringList { u"PUT smart_scene/ss "_s + body });
    QCOMPARE(tile.focusPolicy(), Qt::StrongFocus);
    QCOMPARE(QAccessible::queryAccessibleInterface(&tile)->role(), QAccessible::Button);
    tile.setFocus();
    m_clock.advance(std::chrono::seconds(5)); // past the scheduler's pacing of the click's write
    QTest::keyClick(&tile, Qt::Key_Space);
    QTRY_COMPARE(roomstest::writes(*m_bridge), QStringList(2, u"PUT smart_scene/ss "_s + body));
}

VRK_TEST_MAIN(TestHomeSceneTile)
#include "TestHomeSceneTile.moc"
