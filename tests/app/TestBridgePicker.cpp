/*
 * Checks how a bridge's connection state is turned into text, colour and menu entries in the
 * picker, its glyph, the bridge menu and the status bar. The data-driven tests call the plain
 * functions with a status and a problem. The others build the real widgets on an AppModel and
 * change the connection underneath. The widgets catch up on a later turn of the event loop, so
 * their state is mostly awaited with QTRY, while the model can often be compared at once. Menus
 * are compared as text lines, and their entries are found by title and triggered without opening
 * the menu.
 */
#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidgetAction>

#include "app/BridgePicker.h"
#include "app/ConnectionStatusBar.h"
#include "shared/BridgeGlyph.h"
#include "shared/ElidedLabel.h"
#include "support/AppWorld.h"
#include "support/Awaiting.h"
#include "support/ClippedText.h"
#include "support/Events.h"
#include "support/Json.h"
#include "support/Shots.h"
#include "support/Simulator.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using vantrelisk::Theme;
using vrktest::ModelWorld;

// These types are used as data columns below, and Qt Test looks columns up by meta type.
Q_DECLARE_METATYPE(Theme::Role)
Q_DECLARE_METATYPE(std::optional<Theme::Role>)
using pellanor::BridgeConnection;
using vantrelisk::AppModel;
using Status = BridgeConnection::Status;
using Problem = BridgeConnection::Problem;

Q_DECLARE_METATYPE(Status)
Q_DECLARE_METATYPE(std::optional<Problem>)
Q_DECLARE_METATYPE(std::optional<Status>)

namespace
{

// The menu as text: one line per entry, submenus indented, "[x]" before a checked bridge.
QStringList menuLines(const QMenu &menu, const QString &indent = {})
{
    QStringList lines;
    for (QAction *action : menu.actions()) {
        if (action->isSeparator()) {
            // A separator with text is a section heading and becomes "## Bridges"; one without
            // text becomes "---".
            lines << indent + (action->text().isEmpty() ? u"---"_s : u"## "_s + action->text());
        } else if (action->menu()) {
            lines << indent + action->text();
            // Each level adds two spaces, so an entry of the Troubleshoot submenu reads "  Pair
            // Again…".
            lines << menuLines(*action->menu(), indent + u"  "_s);
        } else {
            lines << indent + (action->isChecked() ? u"[x] "_s : QString()) + action->text()
                    + (action->toolTip() != action->text() ? u" | "_s + action->toolTip() : QString());
        }
    }
    return lines;
}

// Searches depth first in menu order and returns the first entry whose text matches exactly, or
// nullptr. The raw text is compared, so callers must write the ellipsis character and a doubled
// "&" just as the menu holds them.
QAction *actionNamed(const QMenu &menu, const QString &text)
{
    for (QAction *action : menu.actions()) {
        if (action->text() == text) {
            return action;
        }
        // A submenu's own title was compared above, so both the title and the entries inside can
        // be found.
        if (action->menu()) {
            if (QAction *found = actionNamed(*action->menu(), text)) {
                return found;
            }
        }
    }
    return nullptr;
}

}

class TestBridgePicker final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { vrktest::drainEvents(); }
    void shortStatusByState_data();
    void shortStatusByState();
    void statusBarByState_data();
    void statusBarByState();
    void textsForEveryState_data();
    void textsForEveryState();
    void longStatusIsCutAfterTwoLines_data();
    void longStatusIsCutAfterTwoLines();
    void faceWithoutABridge();
    void faceAndMenuOfAConnectedBridge();
    void largeHomeSummaryFitsTheSidebar();
    void menuOfABridgeThatIsNotConnected();
    void menuActionsRecordRequests();
    void statusBarFollowsTheConnection();
    void troubleshootTitleKeepsAmpersands();
    void hoverBrightensTheFace();
    void rejectedKeyThroughTheRealWidgets();
};

void TestBridgePicker::shortStatusByState_data()
{
    QTest::addColumn<Status>("status");
    QTest::addColumn<std::optional<Problem>>("problem");
    QTest::addColumn<QString>("text");
    // The reason "timed out" is left out of the short text; only the longer texts carry it.
    QTest::newRow("reconnecting") << Status::reconnecting(u"timed out"_s) << std::optional(Problem::unreachable)
                                  << u"Can't connect \u00b7 retrying"_s;
    QTest::newRow("key rejected") << Status::failed(BridgeConnection::keyRejectedMessage)
                                  << std::optional(Problem::keyRejected) << u"Needs pairing again"_s;
    // Like the row above this is a failed status, so the problem decides the wording: only a
    // rejected key asks for pairing again, and any other failure reads "Can't connect".
    QTest::newRow("certificate changed") << Status::failed(BridgeConnection::certificateChangedMessage)
                                         << std::optional(Problem::certificateChanged) << u"Can't connect"_s;
    QTest::newRow("failed, no problem") << Status::failed(u"x"_s) << std::optional<Problem>() << u"Can't connect"_s;
    QTest::newRow("disconnected") << Status::disconnected() << std::optional<Problem>() << u"Disconnected"_s;
    QTest::newRow("connecting") << Status::connecting() << std::optional<Problem>() << u"Connecting\u2026"_s;
    QTest::newRow("connected") << Status::connected() << std::optional<Problem>() << u"Connected"_s;
}

void TestBridgePicker::shortStatusByState()
{
    QFETCH(Status, status);
    QFETCH(std::optional<Problem>, problem);
    QFETCH(QString, text);
    QCOMPARE(vantrelisk::shortStatus(status, problem), text);
}

void TestBridgePicker::statusBarByState_data()
{
    QTest::addColumn<Status>("status");
    QTest::addColumn<bool>("visible");
    // Optional because a connected bridge has no bar and therefore no dot.
    QTest::addColumn<std::optional<Theme::Role>>("dot");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("retry");
    QTest::newRow("connected: no bar") << Status::connected() << false << std::optional<Theme::Role>() << QString()
                                       << false;
    QTest::newRow("connecting") << Status::connecting() << true << std::optional(Theme::orange) << u"Connecting\u2026"_s
                                << false;
    // The reason from the status is added in parentheses. Retry stays off, as the next attempt
    // comes without the user.
    QTest::newRow("reconnecting retries by itself")
        << Status::reconnecting(u"The bridge did not answer."_s) << true << std::optional(Theme::orange)
        << u"Reconnecting\u2026 (The bridge did not answer.)"_s << false;
    // The one state with a Retry button: a failed connection waits for the user.
    QTest::newRow("failed offers retry") << Status::failed(BridgeConnection::keyRejectedMessage) << true
                                         << std::optional(Theme::red) << BridgeConnection::keyRejectedMessage << true;
    QTest::newRow("disconnected") << Status::disconnected() << true << std::optional(Theme::gray) << u"Disconnected"_s
                                  << false;
}

void TestBridgePicker::statusBarByState()
{
    QFETCH(Status, status);
    QFETCH(bool, visible);
    QFETCH(std::optional<Theme::Role>, dot);
    QFETCH(QString, text);
    QFETCH(bool, retry);
    QCOMPARE(vantrelisk::statusBarState(status),
        (vantrelisk::StatusBarState { .visible = visible, .dot = dot, .text = text, .showsRetry = retry }));
    // The connected row is left out, since its dot is empty here while statusRole() still gives a
    // colour, green, for the glyph.
    if (visible) {
        QCOMPARE(std::optional(vantrelisk::statusRole(status)), dot); // the glyph's dot takes the same colour
    }
}

void TestBridgePicker::textsForEveryState_data()
{
    QTest::addColumn<Status>("status");
    QTest::addColumn<std::optional<Problem>>("problem");
    QTest::addColumn<QString>("summary");
    // The longer of the two texts: where the summary shortens a failure, this one gives the status
    // in full.
    QTest::addColumn<QString>("subtitle"); // also the glyph's tooltip, except when connected
    QTest::addColumn<Theme::Role>("dot");
    const QString retrying = u"Reconnecting\u2026 (The bridge did not answer.)"_s;
    QTest::newRow("connected") << Status::connected() << std::optional<Problem>() << u"12 lights \u00b7 3 rooms"_s
                               << u"12 lights \u00b7 192.168.1.20"_s << Theme::green;
    QTest::newRow("connecting") << Status::connecting() << std::optional<Problem>() << u"Connecting\u2026"_s
                                << u"Connecting\u2026"_s << Theme::orange;
    QTest::newRow("reconnecting") << Status::reconnecting(u"The bridge did not answer."_s)
                                  << std::optional(Problem::unreachable) << u"Can't connect \u00b7 retrying"_s
                                  << retrying << Theme::orange;
    QTest::newRow("failed, key rejected")
        << Status::failed(BridgeConnection::keyRejectedMessage) << std::optional(Problem::keyRejected)
        << u"Needs pairing again"_s << BridgeConnection::keyRejectedMessage << Theme::red;
    QTest::newRow("failed, certificate changed")
        << Status::failed(BridgeConnection::certificateChangedMessage) << std::optional(Problem::certificateChanged)
        << u"Can't connect"_s << BridgeConnection::certificateChangedMessage << Theme::red;
    QTest::newRow("disconnected") << Status::disconnected() << std::optional<Problem>() << u"Disconnected"_s
                                  << u"Disconnected"_s << Theme::gray;
}

void TestBridgePicker::textsForEveryState()
{
    QFETCH(Status, status);
    QFETCH(std::optional<Problem>, problem);
    QFETCH(QString, summary);
    QFETCH(QString, subtitle);
    QFETCH(Theme::Role, dot);
    // The counts and the address are the same in every row. The rows that are not connected thus
    // prove that known numbers stay out of the text until the bridge is connected.
    const vantrelisk::BridgeFacts bridge { .name = u"Hall"_s,
        .host = u"192.168.1.20"_s,
        .status = status,
        .problem = problem,
        .isPro = true,
        .lights = 12,
        .rooms = 3 };
    QCOMPARE(vantrelisk::pickerFace(bridge),
        (vantrelisk::PickerFace { .name = u"Hall"_s,
            .summary = summary,
            .accessibleName = u"Bridge: Hall"_s,
            .status = status,
            .isPro = true }));
    QCOMPARE(vantrelisk::bridgeMenuSubtitle(bridge), subtitle);
    // The connected glyph says just "Connected", because the menu subtitle holds facts about the
    // home in that state.
    QCOMPARE(vantrelisk::glyphToolTip(status), status.isConnected() ? u"Connected"_s : subtitle);
    QCOMPARE(vantrelisk::statusRole(status), dot);
}

void TestBridgePicker::longStatusIsCutAfterTwoLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("cut");
    QTest::newRow("short") << u"Disconnected"_s << 1 << false;
    // Sixty characters against a width measured for forty: the first line cannot hold them, the
    // second takes the rest.
    QTest::newRow("two lines") << BridgeConnection::certificateChangedMessage.left(60) << 2 << false;
    // Three copies of the message need more than two lines, so the second one must end in an
    // ellipsis.
    QTest::newRow("longer") << BridgeConnection::certificateChangedMessage.repeated(3) << 2 << true;
}

void TestBridgePicker::longStatusIsCutAfterTwoLines()
{
    QFETCH(QString, text);
    QFETCH(int, lines);
    QFETCH(bool, cut);
    QFont font;
    // A size in pixels does not depend on the screen's resolution, unlike one in points.
    font.setPixelSize(11);
    // The width is taken from the text itself rather than set to a number, so the rows hold with
    // whatever font is installed. "Disconnected" has 12 characters, fewer than 40, so its width is
    // exactly that of the whole text and it must fit on one line without being cut.
    const int width = QFontMetrics(font).horizontalAdvance(text.left(40));
    const QStringList shown = vantrelisk::wrappedLines(text, font, width, 2);
    QCOMPARE(shown.size(), lines);
    QCOMPARE(shown.last().endsWith(u'\u2026'), cut);
    for (const QString &line : shown) {
        QVERIFY(QFontMetrics(font).horizontalAdvance(line) <= width);
    }
    if (!cut) {
        // Lines break at spaces and drop them, so joining with a space must restore the text.
        QCOMPARE(shown.join(u' '), text);
    } else {
        // Only the first line is compared, because the last one was altered to make room for the
        // ellipsis.
        QVERIFY(text.startsWith(shown.first()));
    }
}

void TestBridgePicker::faceWithoutABridge()
{
    ModelWorld world;
    AppModel &model = world.loadModel();
    vantrelisk::BridgePicker picker(model);
    // The missing status is nullopt and not "disconnected", which keeps "no bridge at all" apart
    // from a bridge that is offline.
    QCOMPARE(picker.face(),
        (vantrelisk::PickerFace { .name = u"No Bridge"_s,
            .summary = u"Add a bridge to begin"_s,
            .accessibleName = u"Bridge: none"_s,
            .status = std::nullopt,
            .isPro = false }));
    QCOMPARE(picker.accessibleName(), u"Bridge: none"_s);
    auto *glyph = picker.findChild<vantrelisk::BridgeGlyph *>();
    QCOMPARE(glyph->status(), std::nullopt);
    QCOMPARE(glyph->toolTip(), QString());

    QMenu menu;
    vantrelisk::fillBridgeMenu(menu, model);
    // Settings, Troubleshoot and Reconnect act on the current bridge, so without one only the
    // heading and the Add entry remain.
    QCOMPARE(menuLines(menu), (QStringList { u"## Bridges"_s, u"---"_s, u"Add Bridge\u2026"_s }));
}

void TestBridgePicker::faceAndMenuOfAConnectedBridge()
{
    ModelWorld world;
    AppModel &model = world.loadModel();
    // Pairing also selects the bridge, which is why current() can be used on the next line.
    model.addPairedBridge(vrktest::bridgeInfo("HOME", "Home bridge", "127.0.0.1:10"), vrktest::keyFor("HOME"));
    BridgeConnection *bridge = model.current();
    // Created before the resources are loaded, so the counts have to reach the picker as an update
    // and not through its constructor.
    vantrelisk::BridgePicker picker(model);
    bridge->loadOffline(vrktest::homeResources()); // synced and connected, without a network
    const std::size_t lights = bridge->lights()->size();
    const std::size_t rooms = bridge->rooms()->size();
    // Guards the comparisons below: with empty test data, "0 lights" would match without proving
    // that anything was loaded.
    QVERIFY(lights > 0 && rooms > 0);
    QTRY_COMPARE(picker.face().summary, u"%1 lights \u00b7 %2 rooms"_s.arg(lights).arg(rooms)); // after the burst
    QCOMPARE(picker.face().name, u"Home bridge"_s);
    QCOMPARE(picker.accessibleName(), u"Bridge: Home bridge"_s);
    QCOMPARE(picker.findChild<vantrelisk::BridgeGlyph *>()->toolTip(), u"Connected"_s);

    QMenu menu;
    vantrelisk::fillBridgeMenu(menu, model);
    // There is no Reconnect entry, as the bridge is connected. The expected light count comes from
    // the model, so the test data may grow without changes here.
    QCOMPARE(menuLines(menu),
        (QStringList { u"## Bridges"_s, u"[x] Home bridge | %1 lights \u00b7 127.0.0.1:10"_s.arg(lights), u"---"_s,
            u"Bridge Settings\u2026"_s, u"Troubleshoot \u201cHome bridge\u201d"_s, u"  Change Address\u2026"_s,
            u"  Pair Again\u2026"_s, u"  ---"_s, u"  Remove Bridge\u2026"_s, u"Add Bridge\u2026"_s }));
}

// "2000 lights · 253 rooms" is wider than the sidebar leaves it: the summary stays on its one line, cut, whole in its
// tooltip, and the picker keeps the height it has for a small home, so nothing below it moves.
void TestBridgePicker::largeHomeSummaryFitsTheSidebar()
{
    ModelWorld world;
    AppModel &model = world.loadModel();
    model.addPairedBridge(vrktest::bridgeInfo("LARGE", "Home", "127.0.0.1:10"), vrktest::keyFor("LARGE"));
    // Builds just enough resources to be counted: home(12, 3) makes lights l0 to l11 and rooms r0
    // to r2. The IDs are numbered because each resource needs its own. The rooms have no children,
    // which does not matter for a summary that only counts them.
    const auto home = [](int lights, int rooms) {
        pellanor::JSONArray resources;
        for (int i = 0; i < lights; ++i) {
            const std::string n = std::to_string(i);
            resources.push_back(vrktest::json(R"({"id":"l)" + n + R"(","type":"light","metadata":{"name":"Light )"
                + n + R"("},"owner":{"rid":"d)" + n + R"(","rtype":"device"},"on":{"on":false}})"));
        }
        for (int i = 0; i < rooms; ++i) {
            const std::string n = std::to_string(i);
            resources.push_back(vrktest::json(R"({"id":"r)" + n + R"(","type":"room","metadata":{"name":"Room )"
                + n + R"(","archetype":"other"},"children":[],"services":[]})"));
        }
        return resources;
    };
    // The small home goes first, since its geometry is the measure for the large one.
    model.current()->loadOffline(home(12, 3));
    QWidget sidebar; // as wide as the main window's sidebar starts, the picker inset by 10
    auto *column = new QVBoxLayout(&sidebar);
    // With 10 pixels on each side, the 220 wide sidebar leaves the picker 200.
    column->setContentsMargins(10, 4, 10, 4);
    auto *picker = new vantrelisk::BridgePicker(model, &sidebar);
    column->addWidget(picker);
    // The stretch takes the spare height. Without it the layout could hand that height to the
    // picker and hide a change in the height it asks for.
    column->addStretch(1);
    sidebar.resize(220, 140);
    sidebar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sidebar));
    QTRY_COMPARE(picker->face().summary, u"12 lights \u00b7 3 rooms"_s);
    // The layout must have settled before the geometry is recorded, or the later comparison would
    // use a passing state.
    vrktest::drainEvents();
    const QRect smallHome = picker->geometry();

    model.current()->loadOffline(home(2000, 253));
    QTRY_COMPARE(picker->face().summary, u"2000 lights \u00b7 253 rooms"_s);
    vrktest::drainEvents();
    auto *summary = picker->findChild<vantrelisk::ElidedLabel *>(u"pickerSummary"_s);
    QVERIFY(summary);
    // The label keeps the full text; only what it paints is shortened.
    QCOMPARE(summary->text(), picker->face().summary);
    QCOMPARE(summary->toolTip(), picker->face().summary);
    QCOMPARE(summary->height(), summary->sizeHint().height()); // one line
    // Compares position and size together, so neither a second line nor a wider summary may move
    // the picker.
    QCOMPARE(picker->geometry(), smallHome);
    VERIFY_NO_CLIPPED_TEXT(sidebar);
    vrktest::saveShot(sidebar, u"bridge-picker-large-home"_s);

    // As wide as the sidebar goes: the whole summary on its line.
    sidebar.resize(280, 140);
    vrktest::drainEvents();
    // At 280 the picker gets 260, and the label must now be at least as wide as its whole text.
    QVERIFY(summary->width() >= summary->fontMetrics().horizontalAdvance(summary->text()));
    QCOMPARE(picker->height(), smallHome.height());
    vrktest::saveShot(sidebar, u"bridge-picker-large-home-wide"_s);
}

void TestBridgePicker::menuOfABridgeThatIsNotConnected()
{
    ModelWorld world;
    world.remember(vrktest::bridgeInfo("AAA", "Attic"));
    world.remember(vrktest::bridgeInfo("BBB", "Basement"));
    AppModel &model = world.loadModel();
    vantrelisk::BridgePicker picker(model);
    BridgeConnection *attic = model.connection("AAA");
    // Both bridges point to dead addresses. The first one is selected by default, and its first
    // attempt has to fail before the texts are of interest.
    QTRY_COMPARE(attic->status().kind(), Status::Kind::reconnecting);
    QTRY_COMPARE(picker.face().summary, u"Can't connect \u00b7 retrying"_s);
    // The tooltip gives the full status label with its reason, where the face has only the short
    // form.
    QCOMPARE(picker.findChild<vantrelisk::BridgeGlyph *>()->toolTip(), attic->status().label());

    QMenu menu;
    vantrelisk::fillBridgeMenu(menu, model);
    const QStringList lines = menuLines(menu);
    // The labels are read from the connections with no turn of the event loop since the menu was
    // filled. Basement may still be connecting or already retrying, and the text matches either
    // way.
    QCOMPARE(lines.mid(0, 3),
        (QStringList { u"## Bridges"_s, u"[x] Attic | "_s + attic->status().label(),
            u"Basement | "_s + model.connection("BBB")->status().label() }));
    QVERIFY(lines.contains(u"Reconnect"_s));
}

void TestBridgePicker::menuActionsRecordRequests()
{
    ModelWorld world;
    world.remember(vrktest::bridgeInfo("AAA", "Attic"));
    world.remember(vrktest::bridgeInfo("BBB", "Basement"));
    AppModel &model = world.loadModel();
    QMenu menu;
    vantrelisk::fillBridgeMenu(menu, model);

    // Choosing a bridge in the menu selects it in the model and stores the choice.
    actionNamed(menu, u"Basement"_s)->trigger();
    QCOMPARE(model.current()->id(), "BBB");
    QCOMPARE(world.settings.value(u"selectedBridgeID"_s).toString(), u"BBB"_s);
    // Removed so that the next check can see a fresh write; with the old value in place it would
    // pass even if nothing was stored.
    world.settings.remove(u"selectedBridgeID"_s);
    actionNamed(menu, u"Basement"_s)->trigger(); // the checked one: stored again, nothing else
    QCOMPARE(world.settings.value(u"selectedBridgeID"_s).toString(), u"BBB"_s);

    // Filled again after the selection changed, so that the entries below belong to Basement.
    vantrelisk::fillBridgeMenu(menu, model);
    actionNamed(menu, u"Change Address\u2026"_s)->trigger();
    QCOMPARE(model.bridgeRepair(), std::optional(vantrelisk::BridgeRepair::changeAddress("BBB")));
    // Replaces the address request made above: the model holds one repair at a time, and its ID is
    // made of the kind and the bridge, here "pair-BBB".
    actionNamed(menu, u"Pair Again\u2026"_s)->trigger();
    QCOMPARE(model.bridgeRepair()->id(), u"pair-BBB"_s);
    // Only notes which bridge is to be removed. The connection still exists, and the rest of the
    // test goes on using it.
    actionNamed(menu, u"Remove Bridge\u2026"_s)->trigger();
    QCOMPARE(model.pendingBridgeRemoval(), std::optional<std::string>("BBB"));
    actionNamed(menu, u"Bridge Settings\u2026"_s)->trigger();
    QCOMPARE(model.selectedSection(), std::optional(vantrelisk::AppSection::bridge));
    actionNamed(menu, u"Add Bridge\u2026"_s)->trigger();
    QVERIFY(model.isAddingBridge());

    BridgeConnection *basement = model.connection("BBB");
    // Waiting here keeps the first failed attempt out of the spy's count, so that only the restart
    // is counted.
    QTRY_COMPARE(basement->status().kind(), Status::Kind::reconnecting);
    QSignalSpy restarted(basement, &BridgeConnection::statusChanged);
    actionNamed(menu, u"Reconnect"_s)->trigger();
    QCOMPARE(restarted.count(), 2); // disconnected, then connecting again at once
    QCOMPARE(basement->status(), Status::connecting());
}

void TestBridgePicker::statusBarFollowsTheConnection()
{
    pellanor::ManualClock clock;
    auto bridge = std::make_unique<BridgeConnection>(
        vrktest::bridgeInfo("AAA", "Attic", "127.0.0.1:10"), vrktest::keyFor("AAA"), nullptr, clock);
    // The bar refers to the connection and is declared after it, so it is destroyed first.
    vantrelisk::ConnectionStatusBar bar(*bridge);
    QCOMPARE(bar.toolTip(), u"Disconnected\n127.0.0.1:10"_s);
    QVERIFY(!bar.isHidden());
    QCOMPARE(bar.state().text, u"Disconnected"_s);
    // Puts the connection into the connected state without a network. The bar hears of it by
    // signal, hence the wait.
    bridge->loadOffline(vrktest::homeResources());
    QTRY_VERIFY(bar.isHidden()); // connected: takes no space
}

void TestBridgePicker::troubleshootTitleKeepsAmpersands()
{
    ModelWorld world;
    world.remember(vrktest::bridgeInfo("AAA", "Tom & Jerry"));
    AppModel &model = world.loadModel();
    QMenu menu;
    vantrelisk::fillBridgeMenu(menu, model);
    // In an action's text Qt reads a single "&" as the mark of a shortcut letter, so the name "Tom
    // & Jerry" must be written with "&&" to be shown with its ampersand.
    QMenu *troubleshoot = actionNamed(menu, u"Troubleshoot \u201cTom && Jerry\u201d"_s)->menu();
    QVERIFY(troubleshoot);
    // The pointer to the first submenu must not be used after this call.
    vantrelisk::fillBridgeMenu(menu, model); // opened again: the earlier submenu goes with its entry
    // Submenus are children of the menu, so any left over would pile up with each opening. No
    // event loop turn lies in between, which means the old one must be gone at once and not merely
    // marked for later deletion.
    QCOMPARE(menu.findChildren<QMenu *>(Qt::FindDirectChildrenOnly).size(), 1);
}

void TestBridgePicker::hoverBrightensTheFace()
{
    ModelWorld world;
    vantrelisk::BridgePicker picker(world.loadModel());
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    vrktest::saveShot(picker, u"bridge-picker"_s);
    VERIFY_NO_CLIPPED_TEXT(picker);
    // The value at rest, which the picker has to return to once the pointer leaves.
    QCOMPARE(picker.fill(), 0.045);
    // The events are made by hand and sent straight to the widget, so the test does not depend on
    // where the real pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), picker.mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(&picker, &enter);
    // Polled until the value is reached, so a gradual change passes as well as a sudden one.
    QTRY_COMPARE(picker.fill(), 0.08);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&picker, &leave);
    QTRY_COMPARE(picker.fill(), 0.045);
}

// The key is revoked on the bridge: the face, the glyph and the status bar say so, and Retry starts over.
void TestBridgePicker::rejectedKeyThroughTheRealWidgets()
{
    vrktest::SimulatedBridge live;
    QVERIFY2(live.start(), qPrintable(live.sim.errorString()));
    ModelWorld world;
    AppModel &model = world.loadModel();
    model.addPairedBridge(live.info(), live.bridgeCredentials());
    BridgeConnection &bridge = *model.current();
    // Picker and bar watch the same connection, so one change of state must show in both.
    vantrelisk::BridgePicker picker(model);
    vantrelisk::ConnectionStatusBar bar(bridge);
    auto *glyph = picker.findChild<vantrelisk::BridgeGlyph *>();
    // An open event stream, counted on the simulator's side, means that the connection is
    // complete, so the status can be compared without waiting.
    QTRY_COMPARE(live.sim->eventStreamCount(), 1);
    QCOMPARE(bridge.status(), Status::connected());
    QTRY_COMPARE( // the views follow on the loop's next turn
        picker.face().summary, u"%1 lights \u00b7 %2 rooms"_s.arg(bridge.lights()->size()).arg(bridge.rooms()->size()));
    QTRY_VERIFY(bar.isHidden());

    // The key is revoked before the streams are dropped, so that the next attempt is sure to be
    // refused. The other way round, a reconnect could still get through with the old key.
    QVERIFY(live.sim->revokeApplicationKey(live.credentials.username));
    live.sim->dropEventStreams();
    QTRY_COMPARE(bridge.status().kind(), Status::Kind::reconnecting);
    // The retry waits on the manual clock, so the connection would stay in "reconnecting" without
    // this step. The attempt it sets off is answered with the refusal and ends in the failed
    // state.
    world.clock.advance(2s);
    QTRY_COMPARE(bridge.status(), Status::failed(BridgeConnection::keyRejectedMessage));
    QTRY_COMPARE(picker.face().summary, u"Needs pairing again"_s);
    // The face has just been awaited; the glyph is compared without a wait, as both change in the
    // same update.
    QCOMPARE(glyph->status(), std::optional(bridge.status()));
    QCOMPARE(glyph->toolTip(), BridgeConnection::keyRejectedMessage);
    QTRY_VERIFY(!bar.isHidden());
    QCOMPARE(bar.state(),
        (vantrelisk::StatusBarState {
            .visible = true, .dot = Theme::red, .text = BridgeConnection::keyRejectedMessage, .showsRetry = true }));
    QCOMPARE(bar.toolTip(), BridgeConnection::keyRejectedMessage + u'\n' + live.sim.hostAndPort());
    // Wrapping depends on the width, so the bar is given 200 pixels and the height it asks for at
    // that width. The joined lines must then give back the full message, with no ellipsis.
    bar.resize(200, bar.heightForWidth(200));
    bar.show();
    QTRY_COMPARE(bar.shownLines().join(u' '), BridgeConnection::keyRejectedMessage); // the whole message, wrapped
    QMenu menu;
    vantrelisk::fillBridgeMenu(menu, model);
    // The menu offers the same way out as the bar's button.
    QVERIFY(actionNamed(menu, u"Reconnect"_s));

    auto *retry = bar.findChild<QAbstractButton *>(u"retry"_s);
    QVERIFY(!retry->isHidden());
    // Held answers keep the new attempt in "Connecting…" long enough for the views' next turn to show it.
    live.sim->setResponseDelay(1000);
    QTest::mouseClick(retry, Qt::LeftButton);
    // The click restarts the connection within the same call, so the status is compared at once,
    // while the bar and the face are awaited.
    QCOMPARE(bridge.status(), Status::connecting());
    QTRY_COMPARE(bar.state().text, u"Connecting\u2026"_s);
    QCOMPARE(bar.state().dot, std::optional(Theme::orange));
    // Retry belongs to the failed state alone and goes away as soon as a new attempt runs.
    QVERIFY(retry->isHidden());
    QTRY_COMPARE(picker.face().summary, u"Connecting\u2026"_s);
}

VRK_TEST_MAIN(TestBridgePicker)
#include "TestBridgePicker.moc"
