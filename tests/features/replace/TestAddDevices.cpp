#include <QAccessible>
#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "bridge-sim/DeviceSearch.h"
#include "features/system/ClippedControls.h"
#include "features/system/ScaledHome.h"
#include "features/replace/AddDevicesModel.h"
#include "features/replace/AddDevicesSheet.h"
#include "pellanor/core/Clock.h"
#include "pellanor/core/Text.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/ResourceBucket.h"
#include "shared/Buttons.h"
#include "shared/FooterMessage.h"
#include "shared/PowerToggle.h"
#include "shared/SheetDialog.h"
#include "shared/SymbolView.h"
#include "shared/Theme.h"
#include "support/Awaiting.h"
#include "support/ClippedText.h"
#include "support/DrainPostedEvents.h"
#include "support/Json.h"
#include "support/Shots.h"
#include "support/Simulator.h"

using namespace Qt::StringLiterals;
using vantrelisk::AddDevicesModel;
using vantrelisk::AddDevicesSheet;
using vantrelisk::sim::DeviceSearch;

namespace
{

// A device and its services as the bridge adds them when it joins.
DeviceSearch::Joiner joiner(const QString &tail, const QString &name, const QString &serviceType)
{
    const QString device = u"dd000000-0000-4000-8000-00000000"_s + tail;
    const QString service = u"55000000-0000-4000-8000-00000000"_s + tail;
    QJsonObject serviceJSON { { u"id"_s, service }, { u"type"_s, serviceType },
        { u"owner"_s, QJsonObject { { u"rid"_s, device }, { u"rtype"_s, u"device"_s } } } };
    if (serviceType == u"light"_s) {
        serviceJSON.insert(u"on"_s, QJsonObject { { u"on"_s, true } });
        serviceJSON.insert(u"dimming"_s, QJsonObject { { u"brightness"_s, 100 } });
        serviceJSON.insert(u"metadata"_s, QJsonObject { { u"name"_s, name }, { u"archetype"_s, u"classic_bulb"_s } });
    }
    DeviceSearch::Joiner joining;
    joining.resources = QJsonArray {
        QJsonObject { { u"id"_s, device }, { u"type"_s, u"device"_s },
            { u"metadata"_s, QJsonObject { { u"name"_s, name }, { u"archetype"_s, u"classic_bulb"_s } } },
            { u"product_data"_s, QJsonObject { { u"product_name"_s, u"Hue white lamp"_s }, { u"model_id"_s, u"LWA001"_s } } },
            { u"services"_s, QJsonArray { QJsonObject { { u"rid"_s, service }, { u"rtype"_s, serviceType } } } } },
        serviceJSON,
    };
    return joining;
}

// The devices of joiners as a bridge lists them, for an offline connection.
pellanor::JSONArray resourcesOf(const std::vector<DeviceSearch::Joiner> &joiners)
{
    pellanor::JSONArray resources;
    for (const DeviceSearch::Joiner &joining : joiners) {
        const QByteArray text = QJsonDocument(joining.resources).toJson(QJsonDocument::Compact);
        const pellanor::JSONValue list = vrktest::json(text.toStdString());
        for (const pellanor::JSONValue &resource : *list.asArray()) {
            resources.push_back(resource);
        }
    }
    return resources;
}

// A step's number circle sits with its centre 5 points above the title's first baseline; a tip's symbol is level
// with its title's top. Both titles are of medium weight.
void verifyHintRows(const QWidget &area, const QString &rowName)
{
    const auto rows = area.findChildren<QWidget *>(rowName);
    QVERIFY(!rows.isEmpty());
    for (const QWidget *row : rows) {
        const auto *title = row->findChild<QLabel *>(u"hintTitle"_s);
        QCOMPARE(title->font().weight(), QFont::Medium);
        const QPoint titleTop = title->mapTo(row, title->contentsRect().topLeft());
        if (const QWidget *number = row->findChild<QWidget *>(u"stepNumber"_s)) {
            const int baseline = titleTop.y() + title->fontMetrics().ascent();
            const int centre = number->mapTo(row, QPoint(0, number->height() / 2)).y();
            QVERIFY2(qAbs(baseline - 5 - centre) <= 1, qPrintable(u"%1 %2"_s.arg(baseline).arg(centre)));
        } else {
            const auto *symbol = row->findChild<vantrelisk::SymbolView *>(u"tipSymbol"_s);
            QCOMPARE(symbol->role(), vantrelisk::Theme::secondaryLabel);
            QCOMPARE(symbol->mapTo(row, QPoint()).y(), titleTop.y());
            QCOMPARE(symbol->parentWidget()->width(), 22);
        }
    }
}

// The subtitle as the sheet shows it: it changes on the sheet's refresh, with the emblem's rings, not before.
QString shownSubtitle(const AddDevicesSheet &sheet)
{
    return sheet.findChild<QLabel *>(u"subtitle"_s)->text();
}

}

class TestAddDevices : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void serials_data();
    void serials();
    void subtitles_data();
    void subtitles();
    void countdown_data();
    void countdown();
    void pulseRings_data();
    void pulseRings();
    void cardEntrance_data();
    void cardEntrance();
    void aCardJoiningTheListEntersFromTheTop();
    void nothingFoundTipsAndOptions();
    void newDevicesNewestFirst();
    void searchJoinsAndPlacesLights();
    void cardActionsReachTheBridge();
    void largeHomeFitsTheSheet();
    void aSearchRefusedAfterTheSheetWentIsTold();
    void noRoomsNoRoomPicker();
};

void TestAddDevices::serials_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QStringList>("tokens");
    QTest::addColumn<QStringList>("invalid");
    QTest::newRow("mixed separators") << u"1a2b3c, 4D5E6F;zz"_s << QStringList { u"1a2b3c"_s, u"4D5E6F"_s, u"zz"_s }
                                      << QStringList { u"zz"_s };
    QTest::newRow("lines and blanks") << u"  ABCDEF\n\n123456  "_s << QStringList { u"ABCDEF"_s, u"123456"_s } << QStringList {};
    QTest::newRow("seven digits") << u"1234567"_s << QStringList { u"1234567"_s } << QStringList { u"1234567"_s };
    QTest::newRow("empty") << QString() << QStringList {} << QStringList {};
}

void TestAddDevices::serials()
{
    QFETCH(QString, field);
    QFETCH(QStringList, tokens);
    QFETCH(QStringList, invalid);
    QCOMPARE(AddDevicesModel::serialList(field), tokens);
    QCOMPARE(AddDevicesModel::invalidSerials(field), invalid);
}

void TestAddDevices::subtitles_data()
{
    QTest::addColumn<bool>("searching");
    QTest::addColumn<int>("found");
    QTest::addColumn<bool>("started");
    QTest::addColumn<bool>("discovery");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<int>("area");
    QTest::newRow("searching") << true << 0 << true << true << u"Searching\u2026"_s << int(AddDevicesModel::Area::searching);
    QTest::newRow("searching, three found") << true << 3 << true << true << u"Searching\u2026 3 found so far"_s
                                            << int(AddDevicesModel::Area::found);
    QTest::newRow("one joined") << false << 1 << true << true << u"1 new device joined"_s << int(AddDevicesModel::Area::found);
    QTest::newRow("two joined") << false << 2 << true << true << u"2 new devices joined"_s << int(AddDevicesModel::Area::found);
    QTest::newRow("before a search") << false << 0 << false << true << u"Lights, switches and sensors"_s
                                     << int(AddDevicesModel::Area::introduction);
    QTest::newRow("no discovery") << false << 0 << false << false
                                  << u"This bridge doesn't offer device search over the local API"_s
                                  << int(AddDevicesModel::Area::introduction);
    QTest::newRow("finished") << false << 0 << true << true << u"Search finished"_s
                              << int(AddDevicesModel::Area::nothingFound);
    // Another application's search: searching without a start of ours.
    QTest::newRow("someone else's search") << true << 0 << false << true << u"Searching\u2026"_s
                                           << int(AddDevicesModel::Area::searching);
}

void TestAddDevices::subtitles()
{
    QFETCH(bool, searching);
    QFETCH(int, found);
    QFETCH(bool, started);
    QFETCH(bool, discovery);
    QFETCH(QString, subtitle);
    QFETCH(int, area);
    QCOMPARE(AddDevicesModel::subtitle(searching, found, started, discovery), subtitle);
    QCOMPARE(int(AddDevicesModel::area(false, found, searching, started)), area);
    QCOMPARE(AddDevicesModel::area(true, found, searching, started), AddDevicesModel::Area::options);
}

void TestAddDevices::countdown_data()
{
    QTest::addColumn<double>("elapsed");
    QTest::addColumn<QString>("text");
    QTest::newRow("start") << 0.0 << u"About 60 s left"_s;
    QTest::newRow("half way") << 30.0 << u"About 30 s left"_s;
    QTest::newRow("fifty and a half") << 50.5 << u"About 9 s left"_s;
    QTest::newRow("held at five") << 57.9 << u"About 5 s left"_s;
    QTest::newRow("finishing") << 60.0 << u"Finishing\u2026"_s;
}

void TestAddDevices::countdown()
{
    QFETCH(double, elapsed);
    QFETCH(QString, text);
    QCOMPARE(AddDevicesModel::countdownText(elapsed), text);
    QVERIFY(AddDevicesModel::countdownShare(elapsed) <= 0.97);
}

void TestAddDevices::pulseRings_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<int>("ring");
    QTest::addColumn<double>("scale");
    QTest::addColumn<double>("opacity");
    QTest::newRow("a period starts small and half seen") << 4.8 << 0 << 0.45 << 0.5;
    QTest::newRow("half way") << 1.2 << 0 << 0.725 << 0.25;
    QTest::newRow("the next ring a third ahead") << 0.0 << 1 << 0.45 + 0.55 / 3 << 0.5 * 2 / 3;
    QTest::newRow("the last ring two thirds ahead") << 0.0 << 2 << 0.45 + 0.55 * 2 / 3 << 0.5 / 3;
}

void TestAddDevices::pulseRings()
{
    QFETCH(double, seconds);
    QFETCH(int, ring);
    QFETCH(double, scale);
    QFETCH(double, opacity);
    const AddDevicesModel::PulseRing drawn = AddDevicesModel::pulseRing(seconds, ring);
    QVERIFY2(qAbs(drawn.scale - scale) < 1e-9, qPrintable(QString::number(drawn.scale)));
    QVERIFY2(qAbs(drawn.opacity - opacity) < 1e-9, qPrintable(QString::number(drawn.opacity)));
    // Just before a wrap a ring is all of the frame and gone; it starts again small.
    const AddDevicesModel::PulseRing late = AddDevicesModel::pulseRing(2.4 - 1e-9, 0);
    QVERIFY(late.scale > 0.999 && late.opacity < 1e-6);
}

void TestAddDevices::cardEntrance_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<double>("open");
    QTest::newRow("joins closed and unseen") << 0.0 << 0.0;
    QTest::newRow("a quarter second on, mostly there") << 0.25 << 0.9;
    QTest::newRow("in its place once the spring settled") << AddDevicesModel::cardEntranceMs / 1000.0 << 1.0;
}

void TestAddDevices::cardEntrance()
{
    QFETCH(double, seconds);
    QFETCH(double, open);
    const AddDevicesModel::CardEntrance shown = AddDevicesModel::cardEntrance(seconds, 70);
    QVERIFY2(qAbs(shown.open - open) < 0.02, qPrintable(QString::number(shown.open)));
    QCOMPARE(shown.opacity, shown.open);
    QCOMPARE(shown.offset, -70 * (1 - shown.open)); // its bottom edge where the list has opened to
}

void TestAddDevices::newDevicesNewestFirst()
{
    AddDevicesModel model;
    QVERIFY(model.found({ "a", "b" }).empty()); // before the sheet appears nothing is new
    QVERIFY(model.noteNewDevices({ "a", "x" }, 1).empty());
    model.appear({ "a", "b" });
    model.appear({ "a", "b", "c" }); // only the first appearance counts
    QCOMPARE(model.noteNewDevices({ "a", "b", "c", "d" }, 10), (std::vector<std::string> { "c", "d" }));
    QCOMPARE(model.noteNewDevices({ "a", "b", "c", "d", "e" }, 20), (std::vector<std::string> { "e" }));
    // "f" joined with no stamp yet (the count didn't change): listed last. Within one batch the later id is newer.
    QCOMPARE(model.found({ "a", "b", "c", "d", "e", "f" }), (std::vector<std::string> { "e", "d", "c", "f" }));
}

void TestAddDevices::searchJoinsAndPlacesLights()
{
    vrktest::SimulatedBridge bridge;
    QVERIFY2(bridge.start(), qPrintable(bridge.sim.errorString()));
    auto connection = bridge.connect(pellanor::Clock::system());
    connection->connectToBridge(); // the event stream brings the search's status and the joiners
    QTRY_VERIFY_WITH_TIMEOUT(!connection->rooms()->empty() && bridge.sim->eventStreamCount() > 0, 10'000);
    const auto rooms = connection->rooms();
    QVERIFY(!rooms->empty());
    const pellanor::HueGroup room = rooms->front();

    DeviceSearch &search = bridge.sim->deviceSearch();
    search.setSearchMs(1500);
    search.setJoinDelayMs(100);
    search.queue(joiner(u"0001"_s, u"Hall lamp"_s, u"light"_s));
    search.queue(joiner(u"0002"_s, u"Porch lamp"_s, u"light"_s));
    search.queue(joiner(u"0003"_s, u"Dimmer"_s, u"button"_s));

    vantrelisk::SheetDialog dialog(nullptr);
    auto *sheet = new AddDevicesSheet(dialog, *connection, nullptr, room.id);
    dialog.setContent(sheet);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(shownSubtitle(*sheet), u"Lights, switches and sensors"_s);
    verifyHintRows(*sheet, u"step"_s);
    if (QTest::currentTestFailed()) {
        return;
    }
    VERIFY_NO_CLIPPED_TEXT(dialog);
    // The room picker as wide as its longest room, and the search drawn as the sheet's main button.
    auto *picker = sheet->findChild<QComboBox *>(u"targetRoom"_s);
    QVERIFY(picker && picker->isVisible() && picker->count() > 2);
    QTRY_VERIFY2(picker->width() >= picker->sizeHint().width(),
        qPrintable(u"%1 < %2"_s.arg(picker->width()).arg(picker->sizeHint().width())));
    QVERIFY(vantrelisk::isProminent(sheet->findChild<QPushButton *>(u"search"_s)));
    vrktest::saveShot(dialog, u"add-devices-start"_s);
    // The emblem stands still until the bridge searches: its disc and bulb in the accent colour.
    auto *pulse = sheet->findChild<QWidget *>(u"pulse"_s);
    auto *frames = pulse->findChild<QTimer *>(u"pulseFrames"_s);
    QCOMPARE(pulse->size(), QSize(52, 52));
    QVERIFY(!frames->isActive());
    const QColor accent = vantrelisk::Theme::color(vantrelisk::Theme::accent, pulse->palette());
    const QImage emblem = pulse->grab().toImage();
    const QColor centre = emblem.pixelColor(emblem.rect().center());
    QVERIFY2(qAbs(centre.hue() - accent.hue()) <= 8 && centre.saturation() > 60, qPrintable(centre.name()));
    // Each step's number in the selected-text colour on an accent circle.
    const QList<QWidget *> steps = sheet->findChildren<QWidget *>(u"stepNumber"_s);
    QCOMPARE(steps.size(), 4);
    for (QWidget *step : steps) {
        const QImage drawn = step->grab().toImage();
        const QColor ink(255, 255, 255);
        int inked = 0;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                const QColor pixel = drawn.pixelColor(x, y);
                inked += qAbs(pixel.red() - ink.red()) + qAbs(pixel.green() - ink.green())
                        + qAbs(pixel.blue() - ink.blue()) < 40 ? 1 : 0;
            }
        }
        QVERIFY2(inked >= 6, qPrintable(QString::number(inked)));
        // The accent, deepened where white would not read on it.
        QCOMPARE(drawn.pixelColor(drawn.width() / 2, drawn.height() - 3).rgb(), vantrelisk::fillUnder(accent, ink).rgb());
    }

    bridge.sim->clearRequests();
    sheet->startSearch();
    QTRY_VERIFY_WITH_TIMEOUT(shownSubtitle(*sheet).startsWith(u"Searching"_s), 10'000);
    QVERIFY(frames->isActive()); // the rings run while the bridge searches
    const auto searchWrites = vrktest::recordedWrites(bridge.sim, 4);
    QCOMPARE(searchWrites.size(), 1);
    QVERIFY2(searchWrites.front().endsWith(u"{\"action\":{\"action_type\":\"search\"}}"_s), qPrintable(searchWrites.front()));

    // Three devices join at once: both lights land in the room, each PUT on the list the one before wrote; the
    // switch is listed but stays where the bridge put it.
    const auto inRoom = [&](const std::string &id) {
        const auto now = connection->room(room.id);
        return now && std::any_of(now->children.begin(), now->children.end(), [&](const auto &c) { return c.rid == id; });
    };
    QTRY_VERIFY_WITH_TIMEOUT(inRoom("dd000000-0000-4000-8000-000000000001") && inRoom("dd000000-0000-4000-8000-000000000002"), 10'000);
    QVERIFY(!inRoom("dd000000-0000-4000-8000-000000000003"));
    QTRY_COMPARE_WITH_TIMEOUT(shownSubtitle(*sheet), u"3 new devices joined"_s, 10'000);
    QVERIFY(!frames->isActive());
    for (const auto &child : room.children) {
        QVERIFY(inRoom(child.rid)); // nothing that was there was lost
    }
    QVERIFY(sheet->findChild<QWidget *>(u"card-dd000000-0000-4000-8000-000000000001"_s));
    QVERIFY(sheet->findChild<QWidget *>(u"card-dd000000-0000-4000-8000-000000000003"_s));
    QTRY_VERIFY(sheet->cardsSettled());
    vrktest::saveShot(dialog, u"add-devices-found"_s);
    VERIFY_NO_CLIPPED_TEXT(dialog);
    QCOMPARE(sheet->findChild<QPushButton *>(u"search"_s)->text(), u"Search Again"_s);
}

void TestAddDevices::cardActionsReachTheBridge()
{
    vrktest::SimulatedBridge bridge;
    QVERIFY2(bridge.start(), qPrintable(bridge.sim.errorString()));
    auto connection = bridge.connect(pellanor::Clock::system());
    connection->connectToBridge();
    QTRY_VERIFY_WITH_TIMEOUT(!connection->rooms()->empty() && bridge.sim->eventStreamCount() > 0, 10'000);
    const pellanor::HueGroup room = connection->rooms()->front();
    DeviceSearch &search = bridge.sim->deviceSearch();
    search.setSearchMs(1500);
    search.setJoinDelayMs(100);
    search.queue(joiner(u"0001"_s, u"Hall lamp"_s, u"light"_s));
    search.queue(joiner(u"0003"_s, u"Dimmer"_s, u"button"_s));

    vantrelisk::SheetDialog dialog(nullptr);
    auto *sheet = new AddDevicesSheet(dialog, *connection, nullptr, std::nullopt);
    dialog.setContent(sheet);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    sheet->startSearch();
    // While the bridge searches, its view fits the sheet.
    QTRY_VERIFY_WITH_TIMEOUT(shownSubtitle(*sheet).startsWith(u"Searching"_s), 10'000);
    vrktest::saveShot(dialog, u"add-devices-searching"_s);
    VERIFY_NO_CLIPPED_TEXT(dialog);

    const std::string lampID = "dd000000-0000-4000-8000-000000000001";
    const QString lampLight = u"55000000-0000-4000-8000-000000000001"_s;
    // The cards are built anew while devices join: found once the search has ended, they stay.
    QTRY_COMPARE_WITH_TIMEOUT(shownSubtitle(*sheet), u"2 new devices joined"_s, 10'000);
    QWidget *lamp = nullptr;
    QWidget *dimmer = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((lamp = sheet->findChild<QWidget *>(u"card-"_s + QString::fromStdString(lampID)))
            && (dimmer = sheet->findChild<QWidget *>(u"card-dd000000-0000-4000-8000-000000000003"_s)),
        10'000);
    // A light has its badge, switch and replace button; the switch has the symbol of its kind and neither.
    auto *power = lamp->findChild<vantrelisk::PowerToggle *>(u"power"_s);
    QVERIFY(power && power->isOn());
    QVERIFY(lamp->findChild<QWidget *>(u"badge"_s));
    QVERIFY(!dimmer->findChild<vantrelisk::PowerToggle *>());
    QVERIFY(!dimmer->findChild<vantrelisk::SymbolView *>(u"symbol"_s));
    QCOMPARE(dimmer->findChild<QWidget *>(u"symbol"_s)->property("symbol").toString(), u"lightswitch.on"_s);
    QVERIFY(!dimmer->findChild<QWidget *>(u"replace"_s)->isVisible());
    // Without a light its symbol stands on a faint disc.
    QWidget *disc = dimmer->findChild<QWidget *>(u"symbol"_s);
    QCOMPARE(disc->size(), QSize(44, 44));
    const QImage discDrawn = disc->grab().toImage();
    QVERIFY2(discDrawn.pixelColor(4, 22) != discDrawn.pixelColor(0, 0), "no disc behind the symbol");
    // The icon buttons are buttons to assistive tools, named by what they do.
    for (const auto &[name, says] : { std::pair { u"identify"_s, u"Blink so you can find it"_s },
             std::pair { u"replace"_s,
                 u"Use this light to replace an existing one (keeps its room, scenes and automations)"_s } }) {
        QAccessibleInterface *button = QAccessible::queryAccessibleInterface(lamp->findChild<QToolButton *>(name));
        QVERIFY(button);
        QCOMPARE(button->role(), QAccessible::Button);
        QCOMPARE(button->text(QAccessible::Name), says);
    }
    QTRY_VERIFY(sheet->cardsSettled());
    vrktest::saveShot(dialog, u"add-devices-cards"_s);
    VERIFY_NO_CLIPPED_TEXT(dialog);

    const auto writes = [&] { return vrktest::recordedWrites(bridge.sim, 4); };
    auto *name = lamp->findChild<QLineEdit *>(u"name"_s);
    const auto enter = [&](const QString &text) {
        name->setText(text);
        QTest::keyClick(name, Qt::Key_Return);
        QTest::qWait(100);
    };
    // Blanks only, the unchanged name with blanks around it: nothing is sent.
    bridge.sim->clearRequests();
    enter(u" \t "_s);
    enter(u"  Hall lamp\u00A0"_s);
    QVERIFY2(writes().isEmpty(), qPrintable(writes().join(u'\n')));
    // Forty characters: the first 32 are sent; the field keeps what was typed until the bridge's name comes back.
    const QString forty = u"Hallway lamp by the front door \u2600\uFE0F and more"_s;
    QCOMPARE(pellanor::characterCount(forty), std::size_t(41));
    enter(forty);
    const QString cut = pellanor::firstCharacters(forty, 32);
    QTRY_COMPARE(writes(),
        QStringList { u"device/"_s + QString::fromStdString(lampID) + u" {\"metadata\":{\"name\":\""_s + cut + u"\"}}"_s });
    QTRY_COMPARE(name->text(), cut);

    // A room chosen while a name is being edited: the name goes first, then the move.
    bridge.sim->clearRequests();
    name->setText(u"Porch lamp"_s);
    auto *rooms = lamp->findChild<QComboBox *>(u"room"_s);
    const int roomIndex = rooms->findData(QString::fromStdString(room.id));
    QVERIFY(roomIndex > 0);
    rooms->setFocus();
    QTest::keyClick(rooms, Qt::Key_End); // the last room, through the menu's own key handling
    const QString chosen = rooms->currentData().toString();
    QVERIFY(!chosen.isEmpty());
    QTRY_COMPARE(writes().size(), 2);
    QVERIFY2(writes()[0].startsWith(u"device/"_s + QString::fromStdString(lampID) + u" {\"metadata\":{\"name\":\"Porch lamp\""_s),
        qPrintable(writes().join(u'\n')));
    QVERIFY2(writes()[1].startsWith(u"room/"_s + chosen), qPrintable(writes().join(u'\n')));
    QTRY_VERIFY(connection->room(chosen.toStdString()) && std::ranges::any_of(connection->room(chosen.toStdString())->children,
        [&](const auto &child) { return child.rid == lampID; }));
    QTRY_COMPARE(rooms->currentData().toString(), chosen); // once the watcher has told the sheet
    // "No room" takes it out again.
    QTest::keyClick(rooms, Qt::Key_Home);
    QTRY_VERIFY(std::ranges::none_of(*connection->rooms(), [&](const pellanor::HueGroup &group) {
        return std::ranges::any_of(group.children, [&](const auto &child) { return child.rid == lampID; });
    }));

    // The switch writes the light's new state, with no transition; the blink button the identify action.
    bridge.sim->clearRequests();
    QTest::mouseClick(power, Qt::LeftButton);
    QTRY_COMPARE(writes(), QStringList { u"light/"_s + lampLight + u" {\"on\":{\"on\":false}}"_s });
    QTRY_VERIFY(!power->isOn());
    bridge.sim->clearRequests();
    auto *identify = lamp->findChild<QToolButton *>(u"identify"_s);
    QVERIFY(identify->focusPolicy() & Qt::TabFocus);
    identify->setFocus(Qt::TabFocusReason);
    QTest::keyClick(identify, Qt::Key_Space); // the keyboard's way to the blink
    QTRY_COMPARE(writes(),
        QStringList { u"device/"_s + QString::fromStdString(lampID) + u" {\"identify\":{\"action\":\"identify\"}}"_s });

    // A failed rename is said on the card; a room change that works clears it.
    bridge.sim->refuseNextWrites(400);
    enter(u"Refused name"_s);
    auto *error = lamp->findChild<QLabel *>(u"cardError"_s);
    QTRY_VERIFY(error->isVisible());
    QVERIFY2(error->text().startsWith(u"Rename failed: "_s), qPrintable(error->text()));
    vrktest::saveShot(dialog, u"add-devices-card-error"_s);
    VERIFY_NO_CLIPPED_TEXT(dialog);
    name->setText(cut); // nothing pending
    QTest::keyClick(rooms, Qt::Key_End);
    QTRY_VERIFY(!error->isVisible());
}

// A 2,000-light home: 253 rooms in the room picker, long room names; the sheet keeps its size and everything fits.
void TestAddDevices::largeHomeFitsTheSheet()
{
    vrktest::ScaledHome home;
    QVERIFY2(home.start(), home.error.c_str());
    vantrelisk::SheetDialog dialog(nullptr);
    auto *sheet = new AddDevicesSheet(dialog, *home.connection, home.model.get(), home.connection->rooms()->back().id);
    dialog.setContent(sheet);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    testsupport::drainPostedEvents();
    QCOMPARE(sheet->size(), QSize(640, 520));
    auto *rooms = sheet->findChild<QComboBox *>(u"targetRoom"_s);
    QCOMPARE(rooms->count(), int(home.connection->rooms()->size()) + 2);
    // The sheet redraws on every keystroke and every half second while it searches: the picker, perhaps open, is
    // not filled again while the rooms stay as they are.
    QSignalSpy refilled(rooms->model(), &QAbstractItemModel::rowsRemoved);
    sheet->findChild<QLineEdit *>(u"serials"_s)->setText(u"A1B2C3"_s);
    QCOMPARE(refilled.count(), 0);
    QCOMPARE(rooms->count(), int(home.connection->rooms()->size()) + 2);
    VERIFY_NO_CLIPPED_TEXT(dialog);
    VERIFY_NO_CLIPPED_CONTROLS(*sheet);
    vrktest::saveShot(dialog, u"add-devices-large-home"_s);
}

// The sheet closes while the bridge is still asked to search: the search's refusal is told in the recent errors.
void TestAddDevices::aSearchRefusedAfterTheSheetWentIsTold()
{
    vrktest::SimulatedBridge bridge;
    QVERIFY2(bridge.start(), qPrintable(bridge.sim.errorString()));
    auto connection = bridge.connect(pellanor::Clock::system());
    connection->connectToBridge();
    QTRY_VERIFY_WITH_TIMEOUT(!connection->rooms()->empty() && bridge.sim->eventStreamCount() > 0, 10'000);
    auto dialog = std::make_unique<vantrelisk::SheetDialog>(nullptr);
    auto *sheet = new AddDevicesSheet(*dialog, *connection, nullptr, std::nullopt);
    dialog->setContent(sheet);
    dialog->show();
    bridge.sim->refuseNextWrites(503);
    sheet->startSearch();
    dialog.reset(); // before the bridge answers
    QTRY_COMPARE_WITH_TIMEOUT(connection->recentErrors().size(), std::size_t(1), 10'000);
    QCOMPARE(connection->recentErrors().front().context, u"Search for new devices"_s);
    QVERIFY2(connection->recentErrors().front().message.contains(u"503"_s),
        qPrintable(connection->recentErrors().front().message));
}

// A card that joins a list already on screen moves in from the top as it fades in, on the list's spring; the
// cards there stay as they are, with what is typed in them. The first card comes with the list.
void TestAddDevices::aCardJoiningTheListEntersFromTheTop()
{
    pellanor::ManualClock clock;
    pellanor::BridgeConnection connection(pellanor::BridgeInfo::make("001788fffe5a1b2c", "Home", "127.0.0.1:9"),
        pellanor::BridgeCredentials { .appKey = "key", .clientKey = std::nullopt }, nullptr, clock);
    connection.loadOffline({});
    vantrelisk::SheetDialog dialog(nullptr);
    auto *sheet = new AddDevicesSheet(dialog, connection, nullptr, std::nullopt);
    dialog.setContent(sheet);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const auto hall = joiner(u"0001"_s, u"Hall lamp"_s, u"light"_s);
    const auto porch = joiner(u"0002"_s, u"Porch lamp"_s, u"light"_s);
    connection.loadOffline(resourcesOf({ hall }));
    QWidget *first = nullptr;
    QTRY_VERIFY((first = sheet->findChild<QWidget *>(u"card-dd000000-0000-4000-8000-000000000001"_s)));
    QVERIFY(sheet->cardsSettled());
    QVERIFY(!first->graphicsEffect());
    auto *name = first->findChild<QLineEdit *>(u"name"_s);
    name->setText(u"Hall lamp, typed"_s); // not sent

    connection.loadOffline(resourcesOf({ hall, porch }));
    sheet->findChild<QLineEdit *>(u"serials"_s)->setText(u"A"_s); // the sheet redraws now, before any animation step
    auto *joining = sheet->findChild<QWidget *>(u"card-dd000000-0000-4000-8000-000000000002"_s);
    QVERIFY(joining);
    QVERIFY(!sheet->cardsSettled());
    auto *fade = qobject_cast<QGraphicsOpacityEffect *>(joining->graphicsEffect());
    QVERIFY(fade);
    QCOMPARE(fade->opacity(), 0.0);
    QCOMPARE(joining->parentWidget()->sizeHint().height(), 0); // the list has not opened for it yet
    QTRY_VERIFY(sheet->cardsSettled());
    QVERIFY(!joining->graphicsEffect());
    QCOMPARE(joining->y(), 0);
    QTRY_COMPARE(joining->parentWidget()->height(), joining->height());
    QCOMPARE(sheet->findChild<QWidget *>(u"card-dd000000-0000-4000-8000-000000000001"_s), first);
    QCOMPARE(name->text(), u"Hall lamp, typed"_s);

    // More cards than the sheet shows: the scroll bar takes the list's right padding, and no card is cut.
    std::vector<DeviceSearch::Joiner> many;
    for (int i = 1; i <= 8; ++i) {
        many.push_back(joiner(u"000"_s + QString::number(i), u"Lamp %1"_s.arg(i), u"light"_s));
    }
    connection.loadOffline(resourcesOf(many));
    QTRY_COMPARE(sheet->findChildren<QWidget *>(u"cardSlot"_s).size(), 8);
    QTRY_VERIFY(sheet->cardsSettled());
    auto *cards = sheet->findChild<QWidget *>(u"cards"_s);
    QTRY_VERIFY(cards->parentWidget()->width() < cards->parentWidget()->parentWidget()->width()); // the bar shows
    testsupport::drainPostedEvents();
    QVERIFY2(cards->width() <= cards->parentWidget()->width(), "the list is wider than its view, and cut");
    for (const QWidget *slot : sheet->findChildren<QWidget *>(u"cardSlot"_s)) {
        const QWidget *power = slot->findChild<QWidget *>(u"power"_s);
        const QRect drawn(power->mapTo(cards->parentWidget(), QPoint()), power->size());
        QVERIFY2(drawn.right() < cards->parentWidget()->width(),
            qPrintable(u"%1 past %2"_s.arg(drawn.right()).arg(cards->parentWidget()->width())));
    }
    vrktest::saveShot(dialog, u"add-devices-many"_s);
}

// A search the bridge refuses is said in the footer; one that finds nothing offers the tips, and the options are
// a grouped form.
void TestAddDevices::nothingFoundTipsAndOptions()
{
    vrktest::SimulatedBridge bridge;
    QVERIFY2(bridge.start(), qPrintable(bridge.sim.errorString()));
    auto connection = bridge.connect(pellanor::Clock::system());
    connection->connectToBridge();
    QTRY_VERIFY_WITH_TIMEOUT(!connection->rooms()->empty() && bridge.sim->eventStreamCount() > 0, 10'000);
    bridge.sim->deviceSearch().setSearchMs(300);
    vantrelisk::SheetDialog dialog(nullptr);
    auto *sheet = new AddDevicesSheet(dialog, *connection, nullptr, std::nullopt);
    dialog.setContent(sheet);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    bridge.sim->refuseNextWrites(503);
    sheet->startSearch();
    auto *error = sheet->findChild<vantrelisk::FooterMessage *>(u"error"_s);
    QTRY_VERIFY_WITH_TIMEOUT(error->isVisible(), 10'000);
    QVERIFY2(error->text().contains(u"503"_s), qPrintable(error->text()));
    QCOMPARE(error->symbol(), u"exclamationmark.triangle.fill"_s);
    QCOMPARE(error->role(), vantrelisk::Theme::red);
    QCOMPARE(error->lines(), QStringList { error->text() }); // the footer has room for it on one line
    VERIFY_NO_CLIPPED_TEXT(dialog);
    vrktest::saveShot(dialog, u"add-devices-refused"_s);

    sheet->startSearch();
    QVERIFY(!error->isVisible()); // a new request clears it
    QTRY_COMPARE_WITH_TIMEOUT(shownSubtitle(*sheet), u"Search finished"_s, 10'000);
    auto *title = sheet->findChild<QWidget *>(u"nothingFound"_s);
    QVERIFY(title->isVisible());
    QCOMPARE(title->findChild<vantrelisk::SymbolView *>()->symbol(), u"magnifyingglass"_s);
    QCOMPARE(title->findChild<QLabel *>()->text(), u"No new lights found"_s);
    verifyHintRows(*title->parentWidget(), u"tip"_s);
    if (QTest::currentTestFailed()) {
        return;
    }
    QStringList tipSymbols;
    for (const auto *tip : title->parentWidget()->findChildren<vantrelisk::SymbolView *>(u"tipSymbol"_s)) {
        tipSymbols << tip->symbol();
    }
    QCOMPARE(tipSymbols, (QStringList { u"number"_s, u"powerplug"_s, u"antenna.radiowaves.left.and.right"_s, u"app.badge"_s }));
    VERIFY_NO_CLIPPED_TEXT(dialog);
    vrktest::saveShot(dialog, u"add-devices-nothing-found"_s);

    sheet->findChild<QPushButton *>(u"optionsToggle"_s)->click();
    QWidget *options = sheet->findChild<QWidget *>(u"options"_s);
    QVERIFY(options->isVisible());
    QStringList headers;
    for (const QLabel *header : options->findChildren<QLabel *>(u"sectionHeader"_s)) {
        headers << header->text();
    }
    QCOMPARE(headers, (QStringList { u"Lights used with another bridge"_s, u"Other Zigbee devices"_s }));
    sheet->findChild<QLineEdit *>(u"serials"_s)->setText(u"1a2b3c, zz"_s);
    auto *invalid = sheet->findChild<QLabel *>(u"invalidSerials"_s);
    QVERIFY(invalid->isVisible());
    QCOMPARE(invalid->text(), u"Not a valid serial: zz"_s);
    QVERIFY(!sheet->findChild<QPushButton *>(u"search"_s)->isEnabled());
    VERIFY_NO_CLIPPED_TEXT(dialog);
    vrktest::saveShot(dialog, u"add-devices-options"_s);
}

VRK_TEST_MAIN(TestAddDevices)

// A bridge with no rooms: neither the picker nor its label shows.
void TestAddDevices::noRoomsNoRoomPicker()
{
    pellanor::ManualClock clock;
    pellanor::BridgeConnection connection(pellanor::BridgeInfo::make("001788fffe5a1b2c", "Home", "127.0.0.1:9"),
        pellanor::BridgeCredentials { .appKey = "key", .clientKey = std::nullopt }, nullptr, clock);
    connection.loadOffline({});
    vantrelisk::SheetDialog dialog(nullptr);
    auto *sheet = new AddDevicesSheet(dialog, connection, nullptr, std::nullopt);
    dialog.setContent(sheet);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(!sheet->findChild<QComboBox *>(u"targetRoom"_s)->isVisible());
    for (const QLabel *label : sheet->findChildren<QLabel *>()) {
        QVERIFY2(!(label->text() == u"Put new lights in"_s && label->isVisible()), "the label of a hidden picker shows");
    }
}

#include "TestAddDevices.moc"
