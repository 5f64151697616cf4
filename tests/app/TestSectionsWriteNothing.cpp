#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "WindowOnBridge.h"
#include "app/AppContext.h"
#include "app/FeatureScreens.h"
#include "app/LaunchServices.h"
#include "app/MainWindow.h"
#include "app/RootView.h"
#include "app/SectionHost.h"
#include "home-gen/HomeGen.h"
#include "pellanor/store/AppSupport.h"
#include "shell/AppSection.h"
#include "support/AppWorld.h"
#include "support/Simulator.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using pellanor::BridgeConnection;
using vantrelisk::AppSection;

namespace
{

// Every light that offers its own candle runs it already, as another app or the Hue app left it: a screen that
// puts options on playing effects has something to send.
void runCandle(QJsonObject &light)
{
    for (const QString &block : { u"effects_v2"_s, u"effects"_s }) {
        if (!light.contains(block)) {
            continue;
        }
        QJsonObject effects = light.value(block).toObject();
        const QJsonArray offered = block == u"effects_v2"
            ? effects.value(u"action"_s).toObject().value(u"effect_values"_s).toArray()
            : effects.value(u"effect_values"_s).toArray();
        if (!offered.contains(u"candle"_s)) {
            continue;
        }
        if (block == u"effects_v2") {
            QJsonObject status = effects.value(u"status"_s).toObject();
            status.insert(u"effect"_s, u"candle"_s);
            effects.insert(u"status"_s, status);
        } else {
            effects.insert(u"status"_s, u"candle"_s);
        }
        light.insert(block, effects);
    }
}

// `home` (a "/clip/v2/resource" answer) with its lights running candle, written into `dir` as the simulator's state.
vantrelisk::sim::BridgeSimulator::Options homeWithCandle(const QByteArray &home, const QTemporaryDir &dir)
{
    QJsonObject answer = QJsonDocument::fromJson(home).object();
    QJsonArray data = answer.value(u"data"_s).toArray();
    for (QJsonValueRef item : data) {
        QJsonObject resource = item.toObject();
        if (resource.value(u"type"_s) == u"light"_s) {
            runCandle(resource);
            item = resource;
        }
    }
    answer.insert(u"data"_s, data);
    vantrelisk::sim::BridgeSimulator::Options options;
    options.stateFile = dir.filePath(u"home.json"_s);
    QFile file(options.stateFile);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QJsonDocument(answer).toJson(QJsonDocument::Compact));
    }
    return options;
}

QByteArray testHome()
{
    QFile file(QStringLiteral(VRK_FIXTURES_DIR "/home.json"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}

// Every section of the main window, opened and left as a user goes through them, writes nothing to the bridge: the
// simulator's log holds no PUT, POST or DELETE. The sections come from the program's own list, so a new one is
// walked too.
class TestSectionsWriteNothing final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { vrktest::drainEvents(); }
    void openingAndLeavingWritesNothing_data();
    void openingAndLeavingWritesNothing();
};

void TestSectionsWriteNothing::openingAndLeavingWritesNothing_data()
{
    QTest::addColumn<QByteArray>("home");
    QTest::addColumn<bool>("candle"); // the lights that offer candle run it on their own
    QTest::newRow("test home") << testHome() << false;
    QTest::newRow("test home, candle running") << testHome() << true;
    std::string error;
    const std::string scaled = vantrelisk::homegen::scaledFixture({ .lights = 400, .scenes = 400, .seed = 7 }, &error);
    QTest::newRow("home-gen home, candle running") << QByteArray::fromStdString(scaled) << true;
}

void TestSectionsWriteNothing::openingAndLeavingWritesNothing()
{
    QFETCH(QByteArray, home);
    QFETCH(bool, candle);
    QVERIFY(!home.isEmpty());
    QTemporaryDir dir;
    vantrelisk::sim::BridgeSimulator::Options options;
    options.stateFile = dir.filePath(u"home.json"_s);
    if (candle) {
        options = homeWithCandle(home, dir);
    } else {
        QFile file(options.stateFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(home);
    }
    vrktest::SimulatedBridge live(options);
    QVERIFY2(live.start(), qPrintable(live.sim.errorString()));
    vrktest::WindowOnBridge app;
    vrktest::ModelWorld &world = app.world;
    QVERIFY(app.pair(live.info(), live.bridgeCredentials(), 20000));
    live.sim->clearRequests();

    QStringList wrote;
    // What was written since the last look, blamed on `when`.
    const auto blame = [&](const QString &when) {
        const QStringList writes = vrktest::recordedWrites(live.sim);
        if (!writes.isEmpty()) {
            wrote << when + u": "_s + writes.join(u", "_s);
            live.sim->clearRequests();
        }
    };
    const auto sections = vantrelisk::allSections();
    QVERIFY(!sections.empty());
    QString left;
    // Each section in turn, then the first again, so the last one is left too.
    for (std::size_t i = 0; i <= sections.size(); ++i) {
        const AppSection section = sections[i % sections.size()];
        const QString title = vantrelisk::sectionTitle(section);
        QVERIFY(app.open(section));
        // What the screen starts as it comes into view, on timers of the screen's clock and of its own; a write
        // seen now may as well be the last section's, made as it was left.
        for (int step = 0; step < 4; ++step) {
            world.clock.advance(1s);
            QTest::qWait(150);
        }
        QVERIFY(app.settle()); // what those timers asked of the bridge sent and answered
        blame(left.isEmpty() ? QString(u"opening "_s + title) : QString(u"leaving "_s + left + u" for "_s + title));
        left = title;
        if (i == sections.size()) {
            break;
        }
        // A minute on the section: its periodic work reads, it does not write.
        for (int step = 0; step < 12; ++step) {
            world.clock.advance(5s);
            QTest::qWait(25);
        }
        QVERIFY(app.settle());
        blame(u"a minute on "_s + title);
        // Its first rows and first card chosen, as a click does: an inspector or editor opened writes nothing.
        const QStringList chose = app.chooseFirst();
        if (!chose.isEmpty()) {
            for (int step = 0; step < 4; ++step) {
                world.clock.advance(1s);
                QTest::qWait(100);
            }
            QVERIFY(app.settle());
            blame(title + u", choosing "_s + chose.join(u", "_s));
        }
    }
    QVERIFY2(wrote.isEmpty(), qPrintable(wrote.join(u'\n')));
}

VRK_TEST_MAIN(TestSectionsWriteNothing)
#include "TestSectionsWriteNothing.moc"
