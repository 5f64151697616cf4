#include <clocale>
#include <cmath>
#include <limits>

#include <QAbstractButton>
#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include "bridge-sim/BridgeSimulator.h"
#include "features/settings/PerformanceSettingsTab.h"
#include "features/settings/SettingsWorld.h"
#include "pellanor/store/LightCommands.h"
#include "support/Contrast.h"
#include "support/DrainPostedEvents.h"
#include "support/KeySteps.h"
#include "support/Shots.h"
#include "support/Simulator.h"

using namespace vantrelisk;
using namespace Qt::StringLiterals;
using pellanor::BridgeConnection;

namespace
{

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

QString text(const PerformanceSettingsTab &tab, const QString &name)
{
    return tab.findChild<QLabel *>(name)->text();
}

QStringList valueTexts(const PerformanceSettingsTab &tab)
{
    return { text(tab, u"value0"_s), text(tab, u"value1"_s), text(tab, u"value2"_s) };
}

// The preset segments shown, with the selected one in brackets.
QString segments(const PerformanceSettingsTab &tab)
{
    QStringList shown;
    for (const QString &name : { u"Gentle"_s, u"Standard"_s, u"Snappy"_s, u"Custom"_s }) {
        auto *button = tab.findChild<QAbstractButton *>(u"preset"_s + name);
        if (button->isVisibleTo(&tab)) {
            shown << (button->isChecked() ? u"["_s + name + u"]"_s : name);
        }
    }
    return shown.join(u' ');
}

// When the writes to one light arrived, leaving out the first, which may have waited for a new connection.
std::vector<qint64> writeArrivals(vrktest::SimulatedBridge &bridge, const QString &path)
{
    std::vector<qint64> arrivals;
    for (const vantrelisk::sim::RecordedRequest &request : bridge.sim->requests()) {
        if (request.method == u"PUT" && request.path == path) {
            arrivals.push_back(request.arrivalMs);
        }
    }
    if (!arrivals.empty()) {
        arrivals.erase(arrivals.begin());
    }
    return arrivals;
}

// One late arrival shortens the gap after it, so the writes are judged by the time they span together.
bool pacedAtLeast(const std::vector<qint64> &arrivals, qint64 intervalMs)
{
    const qint64 span = arrivals.back() - arrivals.front();
    const qint64 least = qint64(arrivals.size() - 1) * intervalMs - 100;
    if (span < least) {
        qWarning() << "the writes spanned" << span << "ms, less than" << least;
    }
    return span >= least;
}

}

// The write pacing: presets, sliders rounded to 10 ms, the rates they allow, and the limits handed to every bridge.
class TestPerformanceSettingsTab final : public QObject
{
    Q_OBJECT

private slots:
    // Runs what the test left queued (a connection's run loop ending, its answers cancelled), which is never freed
    // otherwise.
    void cleanup() { testsupport::drainPostedEvents(); }
    void presetsAndRates_data();
    void presetsAndRates();
    void rounding_data();
    void rounding();
    void strangeIntervalsShowWithoutFailing_data();
    void strangeIntervalsShowWithoutFailing();
    void ratesKeepThePointInACommaLocale();
    void opensOnStandard();
    void sliderLeavesAndReturnsToAPreset();
    void keysMoveEachSliderByWhatIsStored_data();
    void keysMoveEachSliderByWhatIsStored();
    void choosingAPresetSetsAllThreeAtOnce();
    void storedValuesAreShownNotRewritten();
    void limitsReachEveryBridgeAndPaceItsWrites();
};

void TestPerformanceSettingsTab::presetsAndRates_data()
{
    QTest::addColumn<double>("global");
    QTest::addColumn<double>("light");
    QTest::addColumn<double>("group");
    QTest::addColumn<int>("preset"); // -1: custom
    QTest::addColumn<QString>("lightRate");
    QTest::addColumn<QString>("roomRate");

    QTest::newRow("gentle") << 120.0 << 200.0 << 1000.0 << 0 << u"≈ 5"_s << u"≈ 1.0"_s;
    QTest::newRow("standard") << 80.0 << 100.0 << 350.0 << 1 << u"≈ 10"_s << u"≈ 2.9"_s;
    QTest::newRow("snappy") << 50.0 << 70.0 << 250.0 << 2 << u"≈ 14"_s << u"≈ 4.0"_s;
    QTest::newRow("light one step off standard") << 80.0 << 110.0 << 350.0 << -1 << u"≈ 9"_s << u"≈ 2.9"_s;
    QTest::newRow("no tolerance") << 80.0 << 100.0000001 << 350.0 << -1 << u"≈ 10"_s << u"≈ 2.9"_s;
    QTest::newRow("global governs the light figure, not the room's")
        << 300.0 << 50.0 << 100.0 << -1 << u"≈ 3"_s << u"≈ 10.0"_s;
    QTest::newRow("halves go to the even neighbour") << 80.0 << 80.0 << 160.0 << -1 << u"≈ 12"_s << u"≈ 6.2"_s;
    QTest::newRow("range minimums") << 20.0 << 50.0 << 100.0 << -1 << u"≈ 20"_s << u"≈ 10.0"_s;
    QTest::newRow("range maximums") << 300.0 << 600.0 << 2000.0 << -1 << u"≈ 2"_s << u"≈ 0.5"_s;
    QTest::newRow("zero gives no rate") << 0.0 << 0.0 << 0.0 << -1 << u"—"_s << u"—"_s;
    QTest::newRow("no number gives no rate") << notANumber << notANumber << infinity << -1 << u"—"_s << u"≈ 0.0"_s;
}

void TestPerformanceSettingsTab::presetsAndRates()
{
    QFETCH(double, global);
    QFETCH(double, light);
    QFETCH(double, group);
    QFETCH(int, preset);
    QFETCH(QString, lightRate);
    QFETCH(QString, roomRate);
    const WriteLimitSettings limits { .globalMs = global, .lightMs = light, .groupMs = group };
    const std::optional<std::size_t> matched = matchingPreset(limits);
    QCOMPARE(matched ? int(*matched) : -1, preset);
    QCOMPARE(lightRateText(limits), lightRate);
    QCOMPARE(roomRateText(limits), roomRate);
}

void TestPerformanceSettingsTab::rounding_data()
{
    QTest::addColumn<double>("raw");
    QTest::addColumn<double>("stored");
    QTest::newRow("half goes up") << 25.0 << 30.0;
    QTest::newRow("just under half goes down") << 24.9 << 20.0;
    QTest::newRow("another half") << 105.0 << 110.0;
    QTest::newRow("on the grid") << 300.0 << 300.0;
    QTest::newRow("negative half away from zero") << -5.0 << -10.0;
}

void TestPerformanceSettingsTab::rounding()
{
    QFETCH(double, raw);
    QFETCH(double, stored);
    QCOMPARE(roundedToTen(raw), stored);
}

void TestPerformanceSettingsTab::strangeIntervalsShowWithoutFailing_data()
{
    QTest::addColumn<double>("ms");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("position"); // on the "Same light" slider, 50 to 600

    QTest::newRow("whole") << 80.0 << u"80 ms"_s << 80;
    QTest::newRow("fraction dropped") << 99.9 << u"99 ms"_s << 100;
    QTest::newRow("below the range") << 5.0 << u"5 ms"_s << 50;
    QTest::newRow("above the range") << 5000.0 << u"5000 ms"_s << 600;
    QTest::newRow("largest whole number held") << 9.0e18 << u"9000000000000000000 ms"_s << 600;
    QTest::newRow("beyond a 64-bit integer") << 1.0e19 << u"— ms"_s << 600;
    QTest::newRow("far below one") << -1.0e300 << u"— ms"_s << 50;
    QTest::newRow("infinite") << infinity << u"— ms"_s << 600;
    QTest::newRow("no number") << notANumber << u"— ms"_s << 50;
}

void TestPerformanceSettingsTab::strangeIntervalsShowWithoutFailing()
{
    QFETCH(double, ms);
    QFETCH(QString, shown);
    QFETCH(int, position);
    QCOMPARE(intervalText(ms), shown);
    QCOMPARE(sliderPosition(ms, 50, 600), position);

    // The same value in the settings, as a hand-edited store cannot give but an assignment can.
    settingstest::SettingsWorld world;
    world.integration.setWriteLimits({ .globalMs = 80, .lightMs = ms, .groupMs = 350 });
    PerformanceSettingsTab tab(world.integration);
    QCOMPARE(text(tab, u"value1"_s), shown);
    QCOMPARE(tab.findChild<QSlider *>(u"slider1"_s)->value(), position);
}

void TestPerformanceSettingsTab::ratesKeepThePointInACommaLocale()
{
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    bool switched = false;
    for (const char *name : { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8" }) {
        if (std::setlocale(LC_NUMERIC, name)) {
            switched = true;
            break;
        }
    }
    if (!switched) {
        QSKIP("No locale with a decimal comma is installed.");
    }
    const QString room = roomRateText({ .globalMs = 80, .lightMs = 80, .groupMs = 160 });
    std::setlocale(LC_NUMERIC, before.c_str());
    QCOMPARE(room, u"≈ 6.2"_s);
}

void TestPerformanceSettingsTab::opensOnStandard()
{
    settingstest::SettingsWorld world;
    PerformanceSettingsTab tab(world.integration);
    QCOMPARE(segments(tab), u"Gentle [Standard] Snappy"_s);
    QCOMPARE(valueTexts(tab), (QStringList { u"80 ms"_s, u"100 ms"_s, u"350 ms"_s }));
    QCOMPARE(text(tab, u"lightRate"_s), u"≈ 10"_s);
    QCOMPARE(text(tab, u"roomRate"_s), u"≈ 2.9"_s);
    QVERIFY(!world.settings.contains(IntegrationSettings::writeLimitsKey)); // showing writes nothing

    // The chosen segment's text on its selection fill, and the others', read at rest, hovered and pressed.
    tab.resize(640, 480);
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    const QStringList unread = vrktest::buttonsThatDoNotRead(tab);
    QVERIFY2(unread.isEmpty(), qPrintable(unread.join(u'\n')));

    // A segment is drawn here, its focus ring too: Tab shows where it is, and Space chooses it.
    tab.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&tab));
    auto *snappy = tab.findChild<QAbstractButton *>(u"presetSnappy"_s);
    snappy->setFocus(Qt::TabFocusReason);
    auto *ring = tab.findChild<QWidget *>(u"focusRing"_s);
    QVERIFY(ring && ring->isVisible());
    vrktest::saveShot(tab, u"settings-performance-focus"_s);
    QTest::keyClick(snappy, Qt::Key_Space);
    QCOMPARE(segments(tab), u"Gentle Standard [Snappy]"_s);
}

void TestPerformanceSettingsTab::sliderLeavesAndReturnsToAPreset()
{
    settingstest::SettingsWorld world;
    PerformanceSettingsTab tab(world.integration);
    auto *light = tab.findChild<QSlider *>(u"slider1"_s);
    QSignalSpy saved(&world.integration, &IntegrationSettings::writeLimitsChanged);

    light->setValue(108); // as a drag reports it
    QCOMPARE(world.integration.writeLimits().lightMs, 110.0);
    QCOMPARE(light->value(), 110);
    QCOMPARE(segments(tab), u"Gentle Standard Snappy [Custom]"_s);
    QCOMPARE(text(tab, u"lightRate"_s), u"≈ 9"_s);
    QCOMPARE(world.settings.value(IntegrationSettings::writeLimitsKey).toByteArray(),
        QByteArray(R"({"globalMs":80,"groupMs":350,"lightMs":110})"));

    // Within one band the same value is saved again at every reported position.
    world.settings.remove(IntegrationSettings::writeLimitsKey);
    light->setValue(112);
    QCOMPARE(world.integration.writeLimits().lightMs, 110.0);
    QVERIFY(world.settings.contains(IntegrationSettings::writeLimitsKey));

    light->setValue(97);
    QCOMPARE(segments(tab), u"Gentle [Standard] Snappy"_s);
    QCOMPARE(saved.count(), 2); // out to custom and back; the repeat changed nothing
}

void TestPerformanceSettingsTab::keysMoveEachSliderByWhatIsStored_data()
{
    QTest::addColumn<int>("slider");
    QTest::addColumn<double>("stored"); // before the keys
    QTest::addColumn<double>("afterRight");
    QTest::newRow("any request") << 0 << 80.0 << 90.0;
    QTest::newRow("same light") << 1 << 100.0 << 110.0;
    QTest::newRow("same room or zone") << 2 << 350.0 << 360.0;
    QTest::newRow("same light, off the 10 ms grid") << 1 << 105.5 << 120.0; // from 106: 116, stored as 120
}

void TestPerformanceSettingsTab::keysMoveEachSliderByWhatIsStored()
{
    QFETCH(int, slider);
    QFETCH(double, stored);
    QFETCH(double, afterRight);
    settingstest::SettingsWorld world;
    WriteLimitSettings limits = performancePresets()[1].limits;
    limits.*(intervalSliders()[std::size_t(slider)].field) = stored;
    world.integration.setWriteLimits(limits);
    PerformanceSettingsTab tab(world.integration);
    tab.show();
    auto *control = tab.findChild<QSlider *>(u"slider"_s + QString::number(slider));
    const auto written = [&] { return world.integration.writeLimits().*(intervalSliders()[std::size_t(slider)].field); };
    QTest::keyClick(control, Qt::Key_Right);
    QCOMPARE(written(), afterRight);
    QCOMPARE(tab.findChild<QLabel *>(u"value"_s + QString::number(slider))->text(),
        QString::number(int(afterRight)) + u" ms"_s);
    QCOMPARE(control->value(), int(afterRight)); // the thumb stays where the label says
    VERIFY_KEY_STEPS(*control,
        vrktest::KeyStepWatch { .shown = [&] { return text(tab, u"value"_s + QString::number(slider)); },
            .written = [&] { return QString::number(written()); } });
}

void TestPerformanceSettingsTab::choosingAPresetSetsAllThreeAtOnce()
{
    settingstest::SettingsWorld world;
    world.integration.setWriteLimits({ .globalMs = 90, .lightMs = 100, .groupMs = 350 });
    PerformanceSettingsTab tab(world.integration);
    QSignalSpy saved(&world.integration, &IntegrationSettings::writeLimitsChanged);

    tab.findChild<QAbstractButton *>(u"presetCustom"_s)->click(); // already chosen: nothing changes
    QCOMPARE(world.integration.writeLimits(), (WriteLimitSettings { .globalMs = 90, .lightMs = 100, .groupMs = 350 }));

    tab.findChild<QAbstractButton *>(u"presetGentle"_s)->click();
    QCOMPARE(saved.count(), 1);
    QCOMPARE(world.integration.writeLimits(), performancePresets()[0].limits);
    QCOMPARE(valueTexts(tab), (QStringList { u"120 ms"_s, u"200 ms"_s, u"1000 ms"_s }));
    QCOMPARE(tab.findChild<QSlider *>(u"slider2"_s)->value(), 1000);
    QCOMPARE(segments(tab), u"[Gentle] Standard Snappy"_s);
}

void TestPerformanceSettingsTab::storedValuesAreShownNotRewritten()
{
    settingstest::SettingsWorld seed;
    const QByteArray stored = R"({"globalMs":5,"lightMs":105.5,"groupMs":5000})";
    seed.settings.setValue(IntegrationSettings::writeLimitsKey, stored);
    IntegrationSettings reread(seed.settings, seed.bridges);
    PerformanceSettingsTab tab(reread);
    QCOMPARE(valueTexts(tab), (QStringList { u"5 ms"_s, u"105 ms"_s, u"5000 ms"_s }));
    QCOMPARE(text(tab, u"lightRate"_s), u"≈ 9"_s);
    QCOMPARE(text(tab, u"roomRate"_s), u"≈ 0.2"_s);
    QCOMPARE(segments(tab), u"Gentle Standard Snappy [Custom]"_s);
    QCOMPARE(tab.findChild<QSlider *>(u"slider0"_s)->value(), 20);
    QCOMPARE(reread.writeLimits().globalMs, 5.0);
    QCOMPARE(seed.settings.value(IntegrationSettings::writeLimitsKey).toByteArray(), stored);
}

void TestPerformanceSettingsTab::limitsReachEveryBridgeAndPaceItsWrites()
{
    auto secondOptions = vrktest::seedOptions();
    secondOptions.bridgeId = u"001788fffe000002"_s;
    vrktest::SimulatedBridge first(vrktest::seedOptions());
    vrktest::SimulatedBridge second(secondOptions);
    QVERIFY2(first.start(), qPrintable(first.sim->errorString()));
    QVERIFY2(second.start(), qPrintable(second.sim->errorString()));
    settingstest::SettingsWorld world(true);
    world.app.addPairedBridge(first.info(), first.bridgeCredentials());
    world.app.addPairedBridge(second.info(), second.bridgeCredentials());
    QCOMPARE(world.app.connections().size(), 2u);
    for (BridgeConnection *connection : world.app.connections()) {
        QTRY_VERIFY(connection->status().isConnected());
    }
    PerformanceSettingsTab tab(world.integration);

    tab.findChild<QAbstractButton *>(u"presetGentle"_s)->click();
    const pellanor::WriteScheduler::Limits gentle { .globalInterval = std::chrono::milliseconds(120),
        .lightInterval = std::chrono::milliseconds(200),
        .groupInterval = std::chrono::milliseconds(1000) };
    for (BridgeConnection *connection : world.app.connections()) {
        QTRY_COMPARE(connection->scheduler().limits(), gentle);
    }

    // Each write is queued the moment the last one arrives, so the scheduler alone sets the gaps.
    BridgeConnection &paced = *world.app.connections().front();
    const QString path = u"/clip/v2/resource/light/"_s + QString::fromStdString(vrktest::seed::light);
    int sent = 0;
    const auto writeOnArrival = [&] {
        const QList<vantrelisk::sim::RecordedRequest> requests = first.sim->requests();
        if (!requests.isEmpty() && requests.last().method == u"PUT" && sent < 8) {
            pellanor::setBrightness(paced, vrktest::seed::light, 10 + ++sent);
        }
    };
    QObject context;
    connect(&first.sim.simulator(), &vantrelisk::sim::BridgeSimulator::requestRecorded, &context, writeOnArrival);
    pellanor::setBrightness(paced, vrktest::seed::light, 5);
    QTRY_COMPARE_WITH_TIMEOUT(writeArrivals(first, path).size(), 6u, 10000);
    QVERIFY(pacedAtLeast(writeArrivals(first, path), 200));

    // A slider's value is used from the next write on.
    first.sim->clearRequests();
    tab.findChild<QSlider *>(u"slider1"_s)->setValue(402);
    QTRY_COMPARE(paced.scheduler().limits().lightInterval, std::chrono::milliseconds(400));
    QCOMPARE(world.app.connections().back()->scheduler().limits().lightInterval, std::chrono::milliseconds(400));
    sent = 0;
    pellanor::setBrightness(paced, vrktest::seed::light, 60);
    QTRY_COMPARE_WITH_TIMEOUT(writeArrivals(first, path).size(), 4u, 10000);
    QVERIFY(pacedAtLeast(writeArrivals(first, path), 400));
}

VRK_TEST_MAIN(TestPerformanceSettingsTab)
#include "TestPerformanceSettingsTab.moc"
