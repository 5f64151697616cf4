// The Home dashboard and the room and zone screens on the home fixture scaled up to 500 lights and 2,000 scenes
// (64 rooms), with one zone of 50 lit colour lights added for the wheel. Widgets run on the offscreen platform, and
// the cases whose frames a user sees on xcb under an X server of its own as well, over windows of 10 s.
// Targets, printed from medians after the runs with each platform's figure and its ratio to its target:
// - the overview: all the dashboard derives after a light event under 3 ms; a light event to the refreshed page
//   under 8 ms; one frame of a 120 Hz drag on a room card's bar under 1/120 s; the page's first build under
//   150 ms; its widgets under 40 MB of heap;
// - at 2,000 lights (8,000 scenes, 250 rooms): the overview built and its first complete paint under 100 ms;
// - the Overview of the home fixture with a sensor in motion and nothing else changing under 0.1 % of a core, and the
//   X server under 0.1 % beside it; at 2,000 lights, 1,000 light changes a second with the whole Overview shown in
//   its window under 12 % of a core;
// - streaming: 1,000 light changes a second through the connection and the watchers, with the Overview and the
//   Lights screen (a light inspected) shown, under 20 % of a core (0.2 s of CPU per simulated second), on the
//   8-light home and on the 500-light one; and meanwhile every click on a room switch of the Overview painted in its
//   new state within 50 ms;
// - rooms and zones: the list's filter per keystroke under 2 ms; the editor's member sections for 500 devices
//   under 20 ms; a save plan under 0.1 ms; a room's page refreshed after a light event under 8 ms; a wheel
//   movement among 50 markers, with its write and the markers redrawn, under 1 ms.
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include "features/home/HomeSupport.h"
#include "features/home/inspector/HomeInspectorScreens.h"
#include "features/home/lights/LightScreens.h"
#include "features/home/overview/HomeGroupTile.h"
#include "features/home/overview/HomeOverviewModel.h"
#include "features/home/overview/HomeSensorStrip.h"
#include "features/home/overview/OverviewView.h"
#include "features/rooms/HomeGroupBrowser.h"
#include "features/rooms/HomeGroupControls.h"
#include "features/rooms/HomeGroupDetail.h"
#include "features/rooms/HomeGroupMembers.h"
#include "features/rooms/HomeGroupSave.h"
#include "home-gen/HomeGen.h"
#include "pellanor/core/Clock.h"
#include "pellanor/core/Text.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/network/BridgeDiscovery.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/BridgeRegistry.h"
#include "pellanor/store/ConnectionWatcher.h"
#include "pellanor/store/CredentialStore.h"
#include "pellanor/store/Relations.h"
#include "shared/BrightnessSlider.h"
#include "shared/HueColorWheel.h"
#include "shared/PowerToggle.h"
#include "shell/AppModel.h"
#include "shell/ScreenContext.h"
#include "shell/ScreenRegistry.h"
#include "shell/SensorHistoryService.h"
#include "support/CpuTime.h"
#include "support/MedianReporter.h"
#include "support/OfflineWorld.h"
#include "support/Platforms.h"
#include "support/ScreenBench.h"
#include "support/ShownOverview.h"
#include "support/SwitchPaints.h"

namespace
{

using namespace vantrelisk;
using pellanor::BridgeConnection;
using pellanor::HueGroup;
using pellanor::JSONValue;
using pellanor::Light;

constexpr std::size_t markerCount = 50;
const std::string benchZoneID = "bench-zone-50-colour-lights";

// The scaled home, synced offline, and what a screen is handed: an application model on a temporary profile.
struct World : bench::OfflineWorld
{
    explicit World(homegen::Options options = { .lights = 500, .scenes = 2000, .seed = 1 })
        : OfflineWorld(options, addBenchZone)
    {
    }

    // A zone of the first 50 colour lights, each switched on, so the wheel shows 50 markers.
    static void addBenchZone(pellanor::JSONArray &resources)
    {
        pellanor::JSONArray children;
        std::size_t taken = 0;
        for (JSONValue &resource : resources) {
            const JSONValue *type = resource.find("type");
            if (taken == markerCount || !type || type->stringValue() != "light" || !resource.find("color")) {
                continue;
            }
            resource.set("on", JSONValue::object({ { "on", true } }));
            children.push_back(JSONValue::object(
                { { "rid", resource.find("id")->stringValue().value_or("") }, { "rtype", "light" } }));
            ++taken;
        }
        resources.push_back(JSONValue::object({ { "id", benchZoneID }, { "type", "zone" },
            { "metadata", JSONValue::object({ { "name", "Bench zone" }, { "archetype", "living_room" } }) },
            { "children", JSONValue(std::move(children)) }, { "services", JSONValue(pellanor::JSONArray()) } }));
    }
};

std::unique_ptr<World> madeWorld; // made on first use, gone before the application object
std::map<std::size_t, std::unique_ptr<World>> otherWorlds; // by light count: the fixture's own home is 0

World &world()
{
    if (!madeWorld) {
        madeWorld = std::make_unique<World>();
    }
    return *madeWorld;
}

World &worldOf(std::size_t lights)
{
    if (lights == 500) {
        return world();
    }
    std::unique_ptr<World> &made = otherWorlds[lights];
    if (!made) {
        made = std::make_unique<World>(homegen::Options { .lights = lights, .scenes = lights * 4, .seed = 1 });
    }
    return *made;
}

bool skipWithoutWorld(benchmark::State &state)
{
    if (!world().error.empty()) {
        state.SkipWithError(world().error.c_str());
        return true;
    }
    return false;
}

pellanor::HueEvent lightEvent(const std::string &lightID, bool on, double brightness)
{
    return pellanor::HueEvent { .id = "bench",
        .kind = pellanor::HueEvent::Kind::update,
        .creationTime = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now()),
        .data
        = { JSONValue::object({ { "id", lightID }, { "type", "light" }, { "on", JSONValue::object({ { "on", on } }) },
            { "dimming", JSONValue::object({ { "brightness", brightness } }) } }) } };
}

// A room with a grouped light and at least four lights, in the middle of the list.
HueGroup busyRoom(BridgeConnection &connection)
{
    const auto rooms = connection.rooms();
    for (std::size_t i = rooms->size() / 2; i < rooms->size(); ++i) {
        const HueGroup &room = (*rooms)[i];
        if (pellanor::groupedLight(connection, room) && pellanor::lights(connection, room).size() >= 4) {
            return room;
        }
    }
    return rooms->front();
}

// Lets the watchers deliver and the widgets lay out and paint what changed.
template <class Refreshes> void settle(Refreshes refreshes)
{
    const int before = refreshes();
    QElapsedTimer waited;
    waited.start();
    while (refreshes() == before && waited.elapsed() < 500) {
        QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
}

// Untimed: the page's watcher lets a stream of changes through at most once a frame (less often while its page
// takes long to redraw), so each timed change comes after a quiet spell, as a single change would, once the
// connection's watchers rest no more.
void untilQuiet(benchmark::State &state)
{
    state.PauseTiming();
    const pellanor::ConnectionWatcher clock(*world().connection, {});
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 4 * pellanor::ConnectionWatcher::frame.count() || clock.isResting()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    state.ResumeTiming();
}

// The writes a control queued go nowhere here; they are dropped untimed so no send is ever attempted.
void dropWrites(benchmark::State &state)
{
    state.PauseTiming();
    world().connection->cancelPendingWrites();
    state.ResumeTiming();
}

// Everything the dashboard's header, sensor strip, cards, tiles and chips compute from the connection.
std::size_t deriveDashboard(BridgeConnection &connection)
{
    std::size_t derived = 0;
    const HomeStats stats = homeStats(connection);
    derived += homeStatTiles(stats).size();
    derived += std::size_t(homeSubtitle(QStringLiteral("Bridge"), stats.litLights, stats.lights).size());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const HomeSensorEntry &entry : homeSensorEntries(connection)) {
        derived += sensorStatus(entry, now).has_value() ? 1 : 0;
    }
    for (const bool zone : { false, true }) {
        for (const HueGroup &group : *(zone ? connection.zones() : connection.rooms())) {
            const std::vector<Light> lights = pellanor::lights(connection, group);
            const int lit
                = int(std::count_if(lights.begin(), lights.end(), [](const Light &l) { return homeIsLit(l); }));
            derived += homeColors(lights).size();
            if (pellanor::groupedLight(connection, group)) {
                benchmark::DoNotOptimize(homeTint(lights));
            }
            const QString line = zone ? zoneStateLine(int(lights.size()), lit) : roomStateLine(int(lights.size()), lit);
            derived += std::size_t(line.size());
            derived += std::size_t(groupAccessibleLabel(group, int(lights.size()), lit, zone).size());
            const pellanor::SharedList<pellanor::HueScene> scenes
                = zone ? pellanor::scenes(connection, group) : homeSortedScenes(connection, group);
            derived += scenes->size();
        }
    }
    const auto chips = [&](const std::vector<Light> &lights) {
        for (const Light &light : lights) {
            derived += std::size_t(lightChipSubtitle(connection, light).size());
            derived += std::size_t(lightChipToolTip(light).size());
        }
    };
    chips(litNowLights(connection));
    chips(unassignedLights(connection));
    return derived;
}

// Light events across the home, switching and dimming, so every iteration changes something.
struct EventCycle
{
    std::vector<std::string> lights;
    std::size_t next = 0;

    explicit EventCycle(BridgeConnection &connection)
    {
        for (const Light &light : *connection.lights()) {
            lights.push_back(light.id);
        }
    }
    pellanor::HueEvent operator()()
    {
        const std::size_t n = next++;
        return lightEvent(lights[(n * 7) % lights.size()], n % 3 != 0, double(n % 97) + 1);
    }
};

void BM_DashboardDerivesAfterEvent(benchmark::State &state)
{
    if (skipWithoutWorld(state)) {
        return;
    }
    BridgeConnection &connection = *world().connection;
    EventCycle events(connection);
    for (auto _ : state) {
        connection.apply(events());
        benchmark::DoNotOptimize(deriveDashboard(connection));
    }
}
BENCHMARK(BM_DashboardDerivesAfterEvent)->Unit(benchmark::kMillisecond);

std::unique_ptr<OverviewView> shownOverview()
{
    auto view = std::make_unique<OverviewView>(world().context());
    view->resize(1280, 900);
    view->show();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return view;
}

void BM_OverviewEventToRefreshedPage(benchmark::State &state)
{
    if (skipWithoutWorld(state)) {
        return;
    }
    BridgeConnection &connection = *world().connection;
    const std::unique_ptr<OverviewView> view = shownOverview();
    EventCycle events(connection);
    for (auto _ : state) {
        untilQuiet(state);
        connection.apply(events());
        settle([&] { return view->refreshCount(); });
    }
}
BENCHMARK(BM_OverviewEventToRefreshedPage)->Unit(benchmark::kMillisecond);

void sendMouse(QWidget *widget, QEvent::Type type, QPointF at)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, widget->mapToGlobal(at), button,
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// One frame of a drag on a room card's brightness bar: the movement, its write applied to the store at once, and
// the page redrawn from it.
void BM_OverviewDragFrame(benchmark::State &state)
{
    if (skipWithoutWorld(state)) {
        return;
    }
    const std::unique_ptr<OverviewView> view = shownOverview();
    const HueGroup room = busyRoom(*world().connection);
    HomeGroupTile *card = view->roomCard(room.id);
    auto *bar = card ? card->findChild<BrightnessSlider *>(QStringLiteral("homeGroupBrightness")) : nullptr;
    if (!bar || bar->width() < 40) {
        state.SkipWithError("no room card with a brightness bar");
        return;
    }
    const double y = bar->height() / 2.0;
    sendMouse(bar, QEvent::MouseButtonPress, QPointF(bar->width() / 2.0, y));
    world().connection->cancelPendingWrites();
    int step = 0;
    for (auto _ : state) {
        untilQuiet(state);
        const double x = 10 + (step++ % 20) * (bar->width() - 20) / 20.0;
        sendMouse(bar, QEvent::MouseMove, QPointF(x, y));
        settle([&] { return view->refreshCount(); });
        dropWrites(state);
    }
    sendMouse(bar, QEvent::MouseButtonRelease, QPointF(bar->width() / 2.0, y));
}
BENCHMARK(BM_OverviewDragFrame)->Unit(benchmark::kMillisecond);

void BM_OverviewFirstBuild(benchmark::State &state)
{
    if (skipWithoutWorld(state)) {
        return;
    }
    for (auto _ : state) {
        std::unique_ptr<OverviewView> view = shownOverview();
        state.PauseTiming();
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OverviewFirstBuild)->Unit(benchmark::kMillisecond);

std::size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Heap the shown page holds: its widgets, their texts and what they cache, counted after its first paint.
void BM_OverviewMemory(benchmark::State &state)
{
    if (skipWithoutWorld(state)) {
        return;
    }
    double bytes = 0;
    double widgets = 0;
    for (auto _ : state) {
        (void)deriveDashboard(*world().connection); // the store's memos are not the page's
        malloc_trim(0);
        const std::size_t before = heapInUse();
        std::unique_ptr<OverviewView> view = shownOverview();
        bytes = double(heapInUse()) - double(before);
        widgets = double(view->findChildren<QWidget *>().size());
    }
    state.counters["MB"] = bytes / 1e6;
    state.counters["widgets"] = widgets;
}
BENCHMARK(BM_OverviewMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// One keystroke of a search typed into the rooms list: the filter over 64 rooms and their 500 lights.
const std::vector<QString> &keystrokes()
{
    static const std::vector<QString> typed = [] {
        std::vector<QString> texts;
        for (const QString &word :
            { QStringLiteral("Living lamp"), QStringLiteral("hue go 4"), QStringLiteral("zzz") }) {
            for (qsizetype length = 1; length <= word.size(); ++length) {
                texts.push_back(word.left(length));
            }
        }
        return texts;
    }();
    return typed;
}

void BM_RoomsFilterKeystroke(benchmark::State &state)
{
    if (skipWithoutWorld(state)) {
        return;
    }
    BridgeConnection &connection = *world().connection;
    const std::vector<HueGroup> rooms = *connection.rooms();
    std::size_t next = 0;
    for (auto _ : state) {
        const QString &search = keystrokes()[next++ % keystrokes().size()];
        benchmark::DoNotOptimize(filterHomeGroups(connection, rooms, search));
    }
    state.counters["rooms"] = double(rooms.size());
}
BENCHMARK(BM_RoomsFilterKeystroke)->Unit(benchmark::kMicrosecond);

// The same keystroke through the Rooms section: its list rows and the selected room's page follow the search.
void BM_RoomsBrowserKeystroke(benchmark::State &state)
{
    if (skipWithoutWorld(state)) {
        return;
    }
    HomeGroupBrowser browser(pellanor::ResourceType::room, world().context());
    browser.resize(1280, 900);
    browser.show();
    QCoreApplication::processEvents();
    auto *search = browser.findChild<QLineEdit *>();
    if (!search) {
        state.SkipWithError("no search field");
        return;
    }
    std::size_t next = 0;
    for (auto _ : state) {
        search->setText(keystrokes()[next++ % keystrokes().size()]);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_RoomsBrowserKeystroke)->Unit(benchmark::kMillisecond);

void BM_EditorRoomMemberSections(benchmark::State &state)
{
    if (skipWithoutWorld(state)) {
        return;
    }
    BridgeConnection &connection = *world().connection;
    const HueGroup room = busyRoom(connection);
    std::set<std::string> members;
    for (const pellanor::ResourceRef &child : room.children) {
        members.insert(child.rid);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(roomMemberSections(connection, room.id, members, false, QString()));
    }
    state.counters["devices"] = double(connection.devices()->size());
}
BENCHMARK(BM_EditorRoomMemberSections)->Unit(benchmark::kMillisecond);

void BM_EditorZoneMemberSections(benchmark::State &state)
{
    if (skipWithoutWorld(state)) {
        return;
    }
    BridgeConnection &connection = *world().connection;
    for (auto _ : state) {
        benchmark::DoNotOptimize(zoneMemberSections(connection, QString()));
    }
    state.counters["lights"] = double(connection.lights()->size());
}
BENCHMARK(BM_EditorZoneMemberSections)->Unit(benchmark::kMillisecond);

// Renaming a room and taking two devices from another room into it.
void BM_SavePlan(benchmark::State &state)
{
    if (skipWithoutWorld(state)) {
        return;
    }
    BridgeConnection &connection = *world().connection;
    const std::vector<HueGroup> rooms = *connection.rooms();
    const HueGroup room = busyRoom(connection);
    const HueGroup &other = rooms.front().id == room.id ? rooms.back() : rooms.front();
    HomeGroupEditorState input;
    input.name = QStringLiteral("Renamed room");
    input.archetype = "office";
    for (const pellanor::ResourceRef &child : room.children) {
        input.members.insert(child.rid);
    }
    for (std::size_t i = 0; i < 2 && i < other.children.size(); ++i) {
        input.members.insert(other.children[i].rid);
    }
    HomeGroupEditorRequest request;
    request.group = room;
    for (auto _ : state) {
        benchmark::DoNotOptimize(planHomeGroupSave(request, input, rooms));
    }
}
BENCHMARK(BM_SavePlan)->Unit(benchmark::kMicrosecond);

void BM_RoomPageEventToRefreshedPage(benchmark::State &state)
{
    if (skipWithoutWorld(state)) {
        return;
    }
    BridgeConnection &connection = *world().connection;
    const HueGroup room = busyRoom(connection);
    HomeGroupDetail page(
        world().context(), room, [] {}, [] {});
    page.resize(1000, 900);
    page.show();
    QCoreApplication::processEvents();
    std::vector<std::string> lights;
    for (const Light &light : pellanor::lights(connection, room)) {
        lights.push_back(light.id);
    }
    std::size_t next = 0;
    for (auto _ : state) {
        untilQuiet(state);
        const std::size_t n = next++;
        connection.apply(lightEvent(lights[n % lights.size()], n % 3 != 0, double(n % 97) + 1));
        settle([&] { return page.refreshCount(); });
    }
}
BENCHMARK(BM_RoomPageEventToRefreshedPage)->Unit(benchmark::kMillisecond);

// One pointer movement on the wheel among 50 markers: the marker's light written (to the store at once) and the
// markers made again from the store, as the page does on the watcher's signal.
void BM_WheelMovementAmongMarkers(benchmark::State &state)
{
    if (skipWithoutWorld(state)) {
        return;
    }
    BridgeConnection &connection = *world().connection;
    const std::shared_ptr<const HueGroup> zone = connection.zone(benchZoneID);
    if (!zone) {
        state.SkipWithError("no bench zone");
        return;
    }
    for (const Light &light : pellanor::lights(connection, *zone)) {
        connection.apply(lightEvent(light.id, true, 60)); // the benchmarks before may have switched some off
    }
    HomeGroupControls controls(world().context(), *zone, pellanor::lights(connection, *zone));
    controls.resize(720, controls.sizeHint().height());
    controls.show();
    QCoreApplication::processEvents();
    controls.setIndividually(true);
    HueColorWheel *wheel = controls.wheel();
    if (wheel->markers().size() != qsizetype(markerCount)) {
        state.SkipWithError("the zone does not show 50 markers");
        return;
    }
    const QPointF centre(wheel->width() / 2.0, wheel->height() / 2.0);
    const double radius = std::min(wheel->width(), wheel->height()) / 2.0;
    sendMouse(wheel, QEvent::MouseButtonPress, centre + QPointF(radius * 0.05, radius * 0.05));
    sendMouse(wheel, QEvent::MouseMove, centre + QPointF(radius * 0.1, radius * 0.1));
    connection.cancelPendingWrites();
    int step = 0;
    for (auto _ : state) {
        const double angle = (step++ % 64) * 0.1;
        sendMouse(wheel, QEvent::MouseMove, centre + QPointF(std::cos(angle), std::sin(angle)) * radius * 0.6);
        controls.setGroup(*zone, pellanor::lights(connection, *zone));
        dropWrites(state);
    }
    sendMouse(wheel, QEvent::MouseButtonRelease, centre);
    state.counters["markers"] = double(wheel->markers().size());
}
BENCHMARK(BM_WheelMovementAmongMarkers)->Unit(benchmark::kMicrosecond);

// A switch to the Overview of a 2,000-light home: the page built in a shown window, and the first paint of the
// dashboard with what its viewport shows.
void BM_OverviewFirstPaint(benchmark::State &state)
{
    World &home = worldOf(std::size_t(state.range(0)));
    if (!home.error.empty()) {
        state.SkipWithError(home.error.c_str());
        return;
    }
    QWidget window;
    window.resize(1280, 900);
    window.show();
    QCoreApplication::processEvents();
    // What the connection decodes once and keeps, any screen before this one would have read.
    (void)deriveDashboard(*home.connection);
    std::size_t built = 0;
    for (auto _ : state) {
        auto view = std::make_unique<OverviewView>(home.context());
        auto *scroll = view->findChild<QScrollArea *>(QStringLiteral("overviewDashboard"));
        QWidget *page = scroll ? scroll->widget() : nullptr; // it covers the viewport, which is not painted
        if (!page) {
            state.SkipWithError("the overview shows no dashboard");
            return;
        }
        bench::showInWindowUntilPainted(window, *view, *page);
        state.PauseTiming();
        built = std::size_t(view->findChildren<QWidget *>().size());
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["widgets"] = double(built);
}
BENCHMARK(BM_OverviewFirstPaint)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(10);

// The Overview and the Lights screen (its first light inspected) shown on a home, as a storm finds them.
struct StormScreens
{
    ScreenRegistry screens;
    std::unique_ptr<OverviewView> overview;
    std::unique_ptr<QWidget> lights;

    explicit StormScreens(World &home)
    {
        registerLightScreens(screens);
        registerLightInspectors(screens);
        ScreenContext context = home.context();
        context.registry = &screens;
        overview = std::make_unique<OverviewView>(context);
        overview->resize(1280, 900);
        overview->show();
        lights.reset(screens.makeScreen(AppSection::lights, context));
        if (lights) {
            lights->resize(1280, 800);
            lights->show();
        }
        for (int turn = 0; turn < 20; ++turn) {
            QCoreApplication::processEvents();
        }
    }
};

// `seconds` simulated seconds of 1,000 light changes each, one every millisecond as the event stream would hand them
// over (late ticks catch up, so each second keeps its 1,000 changes however busy the machine), and what the last of
// them still redraw. `during` is called on each tick with the milliseconds since the start. Returns the process's CPU
// seconds.
double stormFor(World &home, EventCycle &events, int seconds, const std::function<void(qint64)> &during = {})
{
    QEventLoop loop;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    ticks.setInterval(1);
    const int changes = 1000 * seconds;
    int applied = 0;
    QElapsedTimer since;
    QObject::connect(&ticks, &QTimer::timeout, &loop, [&] {
        const int due = std::min<int>(changes, int(since.elapsed()) + 1);
        while (applied < due) {
            home.connection->apply(events());
            ++applied;
        }
        if (during) {
            during(since.elapsed());
        }
        if (applied == changes) {
            ticks.stop();
            QTimer::singleShot(50, &loop, &QEventLoop::quit);
        }
    });
    since.start();
    const double cpu = bench::processSeconds();
    ticks.start();
    loop.exec();
    return bench::processSeconds() - cpu;
}

double stormSecond(World &home, EventCycle &events, const std::function<void(qint64)> &during = {})
{
    return stormFor(home, events, 1, during);
}

// The windows of the cases that measure what a user pays for a screen on view: shorter ones leave out what comes
// round only now and then.
constexpr int windowSeconds = 10;

// One simulated second of a busy home: 1,000 light changes applied through the connection while the Overview and the
// Lights screen are shown. Timed in CPU time of the whole process, idle waits between the events left out.
void BM_StreamingSecond(benchmark::State &state)
{
    World &home = worldOf(std::size_t(state.range(0)));
    if (!home.error.empty()) {
        state.SkipWithError(home.error.c_str());
        return;
    }
    StormScreens shown(home);
    if (!shown.lights) {
        state.SkipWithError("no Lights screen");
        return;
    }
    EventCycle events(*home.connection);
    double wall = 0;
    const int overviewBefore = shown.overview->refreshCount();
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        state.SetIterationTime(stormSecond(home, events));
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        state.PauseTiming();
        home.connection->cancelPendingWrites();
        state.ResumeTiming();
    }
    state.counters["wall_s"] = wall / double(state.iterations());
    state.counters["overview_redraws"]
        = double(shown.overview->refreshCount() - overviewBefore) / double(state.iterations());
    state.counters["lights"] = double(home.connection->lights()->size());
}
BENCHMARK(BM_StreamingSecond)->Arg(0)->Arg(500)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The process's share of a core while the event loop runs `ms` with nothing else to do.
double idleShare(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    QElapsedTimer wall;
    wall.start();
    const double cpu = bench::processSeconds();
    loop.exec();
    return (bench::processSeconds() - cpu) / (double(wall.nsecsElapsed()) / 1e9);
}

// The Overview of the home fixture with a motion sensor in motion and nothing else changing: only its chip's symbol
// pulses. The process's share of a core over two cycles of the pulse.
void BM_OverviewIdleWithMotion(benchmark::State &state)
{
    World &home = worldOf(0);
    if (!home.error.empty()) {
        state.SkipWithError(home.error.c_str());
        return;
    }
    const std::vector<std::string> motions = home.connection->bucket(pellanor::ResourceType::motion).ids();
    if (motions.empty()) {
        state.SkipWithError("the home has no motion sensor");
        return;
    }
    const std::string now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
    home.connection->apply(pellanor::HueEvent { .id = "bench",
        .kind = pellanor::HueEvent::Kind::update,
        .creationTime = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now()),
        .data = { JSONValue::object({ { "id", motions.front() }, { "type", "motion" },
            { "motion",
                JSONValue::object({ { "motion", true }, { "motion_valid", true },
                    { "motion_report", JSONValue::object({ { "changed", now }, { "motion", true } }) } }) } }) } });
    const bench::ShownOverview shown(home.context());
    int pulsing = 0;
    for (HomeSensorChip *chip : shown.view->findChildren<HomeSensorChip *>()) {
        pulsing += chip->isPulsing() ? 1 : 0;
    }
    if (pulsing == 0) {
        state.SkipWithError("no sensor chip pulses");
        return;
    }
    (void)idleShare(500); // what the first frames still had to do
    const std::optional<double> server = bench::xServerSeconds();
    QElapsedTimer wall;
    wall.start();
    bench::PaintCount painted;
    for (auto _ : state) {
        state.SetIterationTime(idleShare(windowSeconds * 1000));
    }
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    state.counters["pulsing_chips"] = pulsing;
    state.counters["paints_per_s"] = double(painted.paints) / seconds;
    state.counters["painted_px_per_s"] = painted.pixels / seconds;
    if (server) {
        state.counters["xserver_percent"] = (bench::xServerSeconds().value_or(*server) - *server) / seconds * 100;
    }
}
BENCHMARK(BM_OverviewIdleWithMotion)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// One simulated second of 1,000 light changes on a 2,000-light home with the whole Overview shown in its window:
// the process's CPU time, as BM_StreamingSecond measures it.
void BM_OverviewStormSecond(benchmark::State &state)
{
    World &home = worldOf(std::size_t(state.range(0)));
    if (!home.error.empty()) {
        state.SkipWithError(home.error.c_str());
        return;
    }
    const bench::ShownOverview shown(home.context());
    EventCycle events(*home.connection);
    (void)stormSecond(home, events); // the caches the first changes fill
    const int before = shown.view->refreshCount();
    for (auto _ : state) {
        state.SetIterationTime(stormFor(home, events, windowSeconds) / windowSeconds);
        state.PauseTiming();
        home.connection->cancelPendingWrites();
        state.ResumeTiming();
    }
    state.counters["overview_redraws_per_s"]
        = double(shown.view->refreshCount() - before) / double(state.iterations() * windowSeconds);
    state.counters["widgets"] = double(shown.view->findChildren<QWidget *>().size());
}
BENCHMARK(BM_OverviewStormSecond)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The user switches a room on the Overview during the storm of BM_StreamingSecond on the 500-light home, five times a
// simulated second over a window: the time from each click to the switch painted in its new state, the median of a
// window's clicks for each iteration, and the slowest beside it, as every click must be shown in time. The storm's
// CPU share while the user clicks is reported too.
void BM_OwnSwitchDuringStorm(benchmark::State &state)
{
    World &home = worldOf(500);
    if (!home.error.empty()) {
        state.SkipWithError(home.error.c_str());
        return;
    }
    StormScreens shown(home);
    PowerToggle *power = nullptr;
    for (PowerToggle *candidate : shown.overview->findChildren<PowerToggle *>(QStringLiteral("homeGroupPower"))) {
        if (candidate->isVisible()) {
            power = candidate;
            break;
        }
    }
    if (!power || !shown.lights) {
        state.SkipWithError("no room switch shown");
        return;
    }
    bench::SwitchPaints paints(*power);
    EventCycle events(*home.connection);
    double cpu = 0;
    std::vector<double> all;
    for (auto _ : state) {
        paints.latencies.clear();
        int clicks = 0;
        cpu += stormFor(home, events, windowSeconds, [&](qint64 elapsed) {
            if (clicks < 5 * windowSeconds && elapsed >= 100 + 200 * clicks && !paints.waiting()) {
                paints.clicked();
                home.connection->cancelPendingWrites(); // the optimistic value stays; no bridge answers here
                ++clicks;
            }
        });
        const std::optional<double> median = bench::median(paints.latencies);
        if (!median || paints.latencies.size() < std::size_t(3 * windowSeconds)) {
            state.SkipWithError("the switch was not repainted after its clicks");
            return;
        }
        all.insert(all.end(), paints.latencies.begin(), paints.latencies.end());
        state.SetIterationTime(*median);
    }
    state.counters["slowest_ms"] = all.empty() ? 0 : *std::max_element(all.begin(), all.end()) * 1e3;
    state.counters["storm_cpu_percent"] = cpu / double(state.iterations() * windowSeconds) * 100;
}
BENCHMARK(BM_OwnSwitchDuringStorm)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}

int main(int argc, char **argv)
{
    if (bench::isPlatformChild()) {
        QApplication application(argc, argv);
        bench::MedianReporter reporter;
        if (!bench::runBenchmarks(argc, argv, reporter)) {
            return 1;
        }
        bench::finishPlatformChild(reporter);
        madeWorld.reset();
        otherWorlds.clear();
        benchmark::Shutdown();
        return 0;
    }
    // On a display as well: the cases whose frames a user sees put on the screen.
    const std::vector<bench::PlatformRun> runs = bench::runOnPlatforms(
        argc, argv, "BM_StreamingSecond|BM_OverviewStormSecond|BM_OverviewIdleWithMotion|BM_OwnSwitchDuringStorm");
    using bench::counterTarget;
    using bench::timeTarget;
    bench::printTargets(runs,
        {
            timeTarget("dashboard derives after an event", "BM_DashboardDerivesAfterEvent", 1e3, "ms", 3),
            timeTarget("light event to refreshed overview", "BM_OverviewEventToRefreshedPage", 1e3, "ms", 8),
            timeTarget("drag frame on a card's bar (120 Hz)", "BM_OverviewDragFrame", 1e3, "ms", 1000.0 / 120),
            timeTarget("first build of the overview", "BM_OverviewFirstBuild", 1e3, "ms", 150),
            timeTarget("rooms filter per keystroke", "BM_RoomsFilterKeystroke", 1e3, "ms", 2),
            timeTarget("room editor member sections", "BM_EditorRoomMemberSections", 1e3, "ms", 20),
            timeTarget("zone editor member sections", "BM_EditorZoneMemberSections", 1e3, "ms", 20),
            timeTarget("save plan", "BM_SavePlan", 1e3, "ms", 0.1),
            timeTarget("light event to refreshed room page", "BM_RoomPageEventToRefreshedPage", 1e3, "ms", 8),
            timeTarget("wheel movement, 50 markers, with write", "BM_WheelMovementAmongMarkers", 1e3, "ms", 1),
            timeTarget("overview built and painted, 2,000 lights", "BM_OverviewFirstPaint/2000", 1e3, "ms", 100),
            timeTarget("1,000 changes/s, 8 lights: CPU", "BM_StreamingSecond/0", 100, "% core", 20),
            timeTarget("1,000 changes/s, 500 lights: CPU", "BM_StreamingSecond/500", 100, "% core", 20),
            timeTarget(
                "1,000 changes/s, 2,000 lights, whole Overview: CPU", "BM_OverviewStormSecond/2000", 100, "% core", 12),
            timeTarget("Overview idle, a sensor in motion: CPU", "BM_OverviewIdleWithMotion", 100, "% core", 0.1),
            counterTarget(
                "  the X server beside it: CPU", "BM_OverviewIdleWithMotion", "xserver_percent", "% core", 0.1),
            timeTarget(
                "own room switch repainted during 1,000 changes/s, median", "BM_OwnSwitchDuringStorm", 1e3, "ms", 50),
            counterTarget("own room switch repainted during 1,000 changes/s, slowest", "BM_OwnSwitchDuringStorm",
                "slowest_ms", "ms", 50),
            counterTarget("overview widgets' heap", "BM_OverviewMemory", "MB", "MB", 40),
        });
    // For reference, without targets of their own: the storm's share while the user clicks (its clicks' frames come
    // on top of the 500-light line above), and the whole rooms section's keystroke, which the list's rows and the
    // page of the first room the search leaves follow.
    for (const bench::PlatformRun &run : runs) {
        if (const std::optional<double> share = run.figures.counter("BM_OwnSwitchDuringStorm", "storm_cpu_percent")) {
            std::printf("%-58s  %s %10.3f %% core (for reference)\n", "  storm and five clicks a second: CPU",
                run.platform.c_str(), *share);
        }
        if (const std::optional<double> seconds = run.figures.seconds("BM_RoomsBrowserKeystroke")) {
            std::printf("%-58s  %s %10.3f ms (for reference)\n", "rooms section per keystroke", run.platform.c_str(),
                *seconds * 1e3);
        }
    }
    return runs.empty() ? 1 : 0;
}
