/*
 * Checks a light's editors for timed effects, signals and identity, along with its technical
 * facts, against a simulated bridge. Pure helper functions are tested on small decoded lights. The
 * editors themselves are built on the bridge's connection, driven through their setters or child
 * widgets, and judged by the requests that reach the simulator. Such a request reads as method,
 * resource path and JSON body, for instance a PUT to light/light-desk. Requests and answers travel
 * through the event loop, so a check on them waits with QTRY, and a count of writes runs on
 * through a test until the requests are cleared. Each test starts on a fresh bridge.
 */
#include <QAbstractButton>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "features/home/HomeSupport.h"
#include "features/home/inspector/HomeLightIdentityEditor.h"
#include "features/home/inspector/HomeLightTechInfo.h"
#include "features/home/inspector/HomeSignalEditor.h"
#include "features/home/inspector/HomeTimedEffectsEditor.h"
#include "pellanor/color/HueColor.h"
#include "pellanor/core/Text.h"
#include "shared/Buttons.h"
#include "support/ClippedText.h"
#include "support/DrainPostedEvents.h"
#include "support/InspectorHome.h"
#include "support/Json.h"
#include "support/Shots.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;
using pellanor::Light;

namespace
{

// Wraps raw JSON members in the least that makes a light here: id, type and owner. Passing
// "color": {} gives a light with those three and an empty colour block. Empty members add no
// comma, since a trailing one would break the JSON. The decoded value is dereferenced at once, so
// callers must pass members that decode.
Light lightForEditors(const std::string &members)
{
    return *vrktest::decode<Light>(R"({"id": "l", "type": "light", "owner": {"rid": "d", "rtype": "device"})"
        + (members.empty() ? std::string() : ", " + members) + "}");
}

// Keeps the order of the signals, so comparing the result checks both which signals are offered
// and how they are sorted.
QStringList labels(const std::vector<HomeSignal> &signals_)
{
    QStringList list;
    for (const HomeSignal &signal : signals_) {
        list.append(signal.label);
    }
    return list;
}

// Drops a fact whose value is missing or empty and joins the rest, so Mode with the value normal
// becomes "Mode: normal". An expected list therefore also proves which facts have nothing to show.
QStringList shown(const std::vector<HomeFact> &facts)
{
    QStringList list;
    for (const HomeFact &fact : facts) {
        if (fact.value && !fact.value->isEmpty()) {
            list.append(fact.label + u": "_s + *fact.value);
        }
    }
    return list;
}

}

// Qt Test runs init and cleanup around each test function and around each data row, so no row sees
// another row's writes. The _data functions run before init and must not touch the bridge.
class TestHomeLightEditors final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void timedEffectList_data();
    void timedEffectList();
    void timedTexts();
    void timedEffectsStartAndStop();

    void offeredSignals();
    void signalColours();
    void signalStartStopAndIdentify();

    void identityReadsDeviceFirst();
    void identityWritesToDeviceOrLight();
    void identityKeepsOnlyTheNewestWaitingChoice();
    void identityErrorBannerFollowsTheLastWrite();
    void identityChoicesOutliveTheEditor();
    void identityPairsOfChoicesBothLand_data();
    void identityPairsOfChoicesBothLand();

    void techFacts_data();
    void techFacts();
    void techCopiesStoredJSON();

    void drawsTheEditors();

private:
    // Null outside the span from init to cleanup. Editors hold on to its connection, so they have
    // to be gone before it is reset; locals of a test function are.
    std::unique_ptr<vrktest::InspectorBridge> m_home;
    // Returns a copy as the connection knows the light at that moment, so a later change on the
    // bridge does not show in it. The id must exist, because the lookup is dereferenced unchecked.
    Light light(const char *id) { return *m_home->connection->light(id); }
};

void TestHomeLightEditors::init()
{
    m_home = std::make_unique<vrktest::InspectorBridge>();
    // A failure here makes Qt Test skip the test function, so the tests can rely on a started
    // bridge.
    QVERIFY(m_home->start());
}

void TestHomeLightEditors::cleanup()
{
    m_home.reset();
    // Runs after the reset, so that events posted while the bridge was torn down are handled here
    // and not in the middle of the next test.
    testsupport::drainPostedEvents();
}

void TestHomeLightEditors::timedEffectList_data()
{
    QTest::addColumn<QString>("members");
    QTest::addColumn<QStringList>("effects");
    QTest::newRow("no block") << QString() << QStringList();
    QTest::newRow("no values") << uR"("timed_effects": {"status": "no_effect"})"_s << QStringList();
    // The value no_effect means that nothing runs, so a light that lists only this has no timed
    // effect to offer. The inspector leaves its wake up section out for such a light.
    QTest::newRow("only no_effect") << uR"("timed_effects": {"effect_values": ["no_effect"]})"_s << QStringList();
    // Sunset stays ahead of sunrise because the light lists it first; only no_effect is taken out
    // from between them.
    QTest::newRow("in the light's order") << uR"("timed_effects": {"effect_values": ["sunset", "no_effect", "sunrise"]})"_s
                                          << QStringList { u"sunset"_s, u"sunrise"_s };
}

void TestHomeLightEditors::timedEffectList()
{
    QFETCH(QString, members);
    QFETCH(QStringList, effects);
    QStringList found;
    for (const std::string &effect : homeTimedEffectList(lightForEditors(members.toStdString()))) {
        found.append(pellanor::toQString(effect));
    }
    QCOMPARE(found, effects);
}

void TestHomeLightEditors::timedTexts()
{
    QCOMPARE(homeTimedTitle("no_effect"), u"None"_s);
    QCOMPARE(homeTimedTitle("sunrise"), u"Sunrise"_s);
    // A name of several words is split at its underscores and each word gets a capital.
    QCOMPARE(homeTimedTitle("deep_sea_dive"), u"Deep Sea Dive"_s);
    // The arguments are the tile's own effect, the light's status and the chosen minutes. When
    // effect and status agree the minutes are not shown; otherwise the tile says how long a start
    // would take.
    QCOMPARE(homeTimedSubtitle("sunset", std::string("sunset"), 15), u"Running"_s);
    QCOMPARE(homeTimedSubtitle("sunrise", std::string("sunset"), 45), u"Over 45 min"_s);
    QCOMPARE(homeTimedSubtitle("sunrise", std::nullopt, 15), u"Over 15 min"_s);
    QCOMPARE(homeTimedTooltip("sunrise"), u"Gradually wake up: deep red to bright daylight"_s);
    QCOMPARE(homeTimedTooltip("deep_sea_dive"), u"Gradually wind down to off"_s);
    // No status at all and the status no_effect both mean that there is nothing to stop.
    QVERIFY(!homeTimedCanStop(std::nullopt));
    QVERIFY(!homeTimedCanStop(std::string("no_effect")));
    QVERIFY(homeTimedCanStop(std::string("unlisted"))); // a status no tile shows can still be stopped
}

void TestHomeLightEditors::timedEffectsStartAndStop()
{
    HomeTimedEffectsEditor editor(*m_home->connection, light("light-desk"), homeTimedEffectList(light("light-desk")));
    auto *sunrise = editor.findChild<HomeTimedEffectTile *>(u"tile-sunrise"_s);
    auto *sunset = editor.findChild<HomeTimedEffectTile *>(u"tile-sunset"_s);
    auto *stop = editor.findChild<QPushButton *>(u"stop"_s);
    QVERIFY(sunrise && sunset);
    // The desk light runs no timed effect at the start, so there is nothing to stop yet.
    QVERIFY(!stop->isEnabled());
    QCOMPARE(stop->font(), vantrelisk::controlFont(vantrelisk::ControlSize::small)); // as the effects editor's Stop
    QCOMPARE(sunrise->subtitle(), u"Over 15 min"_s);

    sunrise->click();
    QTRY_VERIFY(sunrise->isRunning()); // the optimistic status, before the bridge answers
    QVERIFY(stop->isEnabled());
    QCOMPARE(sunrise->subtitle(), u"Running"_s);
    // The default of 15 minutes is sent in milliseconds: 15 × 60 × 1000 = 900000.
    QTRY_COMPARE(m_home->writes(),
        QStringList { uR"(PUT light/light-desk {"timed_effects":{"duration":900000,"effect":"sunrise"}})"_s });

    // Changing the minutes touches only the tiles that are not running and sends nothing by
    // itself: the next write counted below is the one from the click on sunset.
    editor.setMinutes(60);
    QCOMPARE(sunset->subtitle(), u"Over 60 min"_s);
    QCOMPARE(sunrise->subtitle(), u"Running"_s);
    sunset->click();
    // The count is waited for first, because until the second write arrives the last one is still
    // the sunrise.
    QTRY_COMPARE(m_home->writes().size(), 2);
    // 60 minutes × 60 × 1000 = 3600000. One write is enough to change effects; no stop goes out
    // between the two.
    QCOMPARE(m_home->writes().last(),
        uR"(PUT light/light-desk {"timed_effects":{"duration":3600000,"effect":"sunset"}})"_s);
    // A light has one timed status, so starting sunset also ends the sunrise tile's running state.
    QTRY_VERIFY(sunset->isRunning() && !sunrise->isRunning());

    stop->click();
    QTRY_VERIFY(!stop->isEnabled());
    QVERIFY(!sunset->isRunning());
    QTRY_COMPARE(m_home->writes().size(), 3);
    // Stopping is a write of no_effect, and it carries no duration.
    QCOMPARE(m_home->writes().last(), uR"(PUT light/light-desk {"timed_effects":{"effect":"no_effect"}})"_s);
}

void TestHomeLightEditors::offeredSignals()
{
    // The desk light's own list offers all three signals, in the order in which the editor shows
    // them.
    QCOMPARE(labels(homeOfferedSignals(light("light-desk"))),
        (QStringList { u"Blink"_s, u"Blink colour"_s, u"Alternate"_s }));
    // The light names alternating before on_off, yet Blink comes first: the order is the editor's,
    // unlike the timed effects, which keep the light's order.
    QCOMPARE(labels(homeOfferedSignals(lightForEditors(R"("signaling": {"signal_values": ["alternating", "on_off"]})"))),
        (QStringList { u"Blink"_s, u"Alternate"_s }));
    // A light that does not say which signals it knows still gets the plain blink, while one that
    // says it knows none, like the porch below, gets nothing. A missing list and an empty list
    // must not be treated alike.
    QCOMPARE(labels(homeOfferedSignals(light("light-hall"))), QStringList { u"Blink"_s }); // no list
    QCOMPARE(labels(homeOfferedSignals(light("light-lamp"))), QStringList { u"Blink"_s }); // no block
    QCOMPARE(labels(homeOfferedSignals(light("light-porch"))), QStringList()); // an empty list
}

void TestHomeLightEditors::signalColours()
{
    const pellanor::RGB red = HomeSignalEditor::initialFirst;
    const pellanor::RGB blue = HomeSignalEditor::initialSecond;
    const Light lamp = light("light-lamp"); // no colour block: gamut C
    // The plain blink takes no colour, so the two chosen ones are left out altogether.
    QCOMPARE(homeSignalColors("on_off", red, blue, lamp).size(), 0u);
    const auto one = homeSignalColors("on_off_color", red, blue, lamp);
    QCOMPARE(one.size(), 1u);
    // The chosen RGB colour is turned into an xy point and then pulled into the triangle of
    // colours the light can show.
    QVERIFY(one[0] == pellanor::HueColor::clamp(pellanor::HueColor::xy(red).xy, pellanor::HueColor::gamutC));
    const auto two = homeSignalColors("alternating", red, blue, light("light-strip"));
    QCOMPARE(two.size(), 2u);
    // Blue lies outside the strip's own gamut: it is sent as the nearest point of its border.
    const pellanor::Gamut strip = light("light-strip").gamut();
    // Guards the test itself: if blue lay inside the strip's gamut, clamping would change nothing
    // and the next two checks would prove little.
    QVERIFY(!pellanor::HueColor::isInside(pellanor::HueColor::xy(blue).xy, strip));
    // The colours keep the order of the arguments, so index 1 is the second one, blue.
    QVERIFY(two[1] == pellanor::HueColor::clamp(pellanor::HueColor::xy(blue).xy, strip));
    QVERIFY(!(two[1] == pellanor::HueColor::xy(blue).xy));
}

void TestHomeLightEditors::signalStartStopAndIdentify()
{
    HomeSignalEditor editor(*m_home->connection, light("light-desk"));
    // Started without any choice, the editor sends the plain blink for 5 seconds, written as 5000
    // milliseconds.
    editor.start();
    QTRY_COMPARE(m_home->writes(),
        QStringList { uR"(PUT light/light-desk {"signaling":{"duration":5000,"signal":"on_off"}})"_s });

    editor.setSignal("alternating");
    // The editor is never shown here, so isVisible would be false for its children. isVisibleTo
    // asks whether the well would show if the editor did.
    QVERIFY(editor.findChild<HomeColorWell *>(u"secondColor"_s)->isVisibleTo(&editor));
    // The length is capped at 60 seconds: 61 becomes 60, which goes out as 60000 below.
    editor.setSeconds(61);
    QCOMPARE(editor.seconds(), 60);
    editor.start();
    QTRY_COMPARE(m_home->writes().size(), 2);
    // The write is split at spaces: part 0 is the method, part 1 the path, and everything from
    // part 2 on is the body. Parsing the body lets the test count the colours without spelling out
    // their coordinates.
    const auto sent = vrktest::json(m_home->writes().last().section(u' ', 2).toStdString());
    QCOMPARE(sent.at("signaling/duration")->intValue(), 60000);
    QCOMPARE(sent.at("signaling/colors")->arrayValue()->size(), 2u);

    editor.setSignal("on_off");
    editor.start();
    QTRY_COMPARE(m_home->writes().size(), 3);
    QVERIFY(!m_home->writes().last().contains(u"colors"_s)); // colours chosen earlier are not sent

    // Stopping is also a write to the light, with the signal no_signal and a duration of 0.
    editor.stop();
    QTRY_COMPARE(m_home->writes().size(), 4);
    QCOMPARE(m_home->writes().last(), uR"(PUT light/light-desk {"signaling":{"duration":0,"signal":"no_signal"}})"_s);

    // Identify goes to the device that owns the light, not to the light as the signals do.
    editor.identify();
    QTRY_COMPARE(m_home->writes().size(), 5);
    QCOMPARE(m_home->writes().last(), uR"(PUT device/dev-desk {"identify":{"action":"identify"}})"_s);

    HomeSignalEditor orphan(*m_home->connection, light("light-lamp"));
    orphan.identify(); // its device is gone: nothing to send
    orphan.start();
    // Five writes were counted before, and the sixth is the start on the lamp, so the identify
    // just ahead of it added none. A signal needs only the light itself and works without a
    // device.
    QTRY_COMPARE(m_home->writes().size(), 6);
    QVERIFY(m_home->writes().last().startsWith(u"PUT light/light-lamp"_s));
}

void TestHomeLightEditors::identityReadsDeviceFirst()
{
    // Builds a device in the way lightForEditors builds a light, with the same rule about the
    // comma.
    const auto device = [](const std::string &members) {
        return vrktest::decode<pellanor::Device>(R"({"id": "d", "type": "device", "services": [])"
            + (members.empty() ? std::string() : ", " + members) + "}");
    };
    const Light pendant = lightForEditors(R"("metadata": {"archetype": "pendant_round"})");
    // The device's icon wins over the light's own. A device without one falls back to the light,
    // as here, and if neither has one the result is unknown_archetype.
    QCOMPARE(homeCurrentArchetype(device({}), pendant), std::string("pendant_round"));
    QCOMPARE(homeCurrentArchetype(device(R"("metadata": {"archetype": "spot_bulb"})"), pendant), std::string("spot_bulb"));
    QCOMPARE(homeCurrentArchetype(std::nullopt, lightForEditors({})), std::string("unknown_archetype"));
    QCOMPARE(homeCurrentFunction(lightForEditors({})), std::string("mixed"));
    QCOMPARE(homeFunctionHelp("mixed"), u"Both functional and decorative"_s);
    // A function the editor does not know gets an empty help text. The strip light below has such
    // a function and therefore shows no help line.
    QCOMPARE(homeFunctionHelp("sparkly"), QString());
    const auto sultan = device(R"("product_data": {"product_archetype": "sultan_bulb"})");
    // The line about the factory icon appears only when the product's icon is known and differs
    // from the current one. It is absent for the same icon, for a device without product data and
    // for no device.
    QCOMPARE(homeFactoryIconLine(sultan, "pendant_round"), std::optional(u"Factory icon: Sultan bulb"_s));
    QCOMPARE(homeFactoryIconLine(sultan, "sultan_bulb"), std::nullopt);
    QCOMPARE(homeFactoryIconLine(device({}), "pendant_round"), std::nullopt);
    QCOMPARE(homeFactoryIconLine(std::nullopt, "pendant_round"), std::nullopt);
}

void TestHomeLightEditors::identityWritesToDeviceOrLight()
{
    HomeLightIdentityEditor desk(*m_home->connection, light("light-desk"));
    auto *icon = desk.findChild<QComboBox *>(u"icon"_s);
    // The icon shown at first comes from the same device-first lookup as above. The product's own
    // icon is another one, so the factory line shows as well.
    QCOMPARE(icon->currentData().toString(), u"pendant_round"_s);
    QCOMPARE(desk.findChild<QLabel *>(u"factory"_s)->text(), u"Factory icon: Sultan bulb"_s);
    QVERIFY(desk.findChild<QAbstractButton *>(u"function-functional"_s)->isChecked());
    // The two choices are made back to back. They go out one after the other in the order made,
    // and to different places: the icon to the device, the function to the light.
    desk.setArchetype("spot_bulb");
    desk.setFunction("decorative");
    QTRY_COMPARE(m_home->writes(),
        (QStringList { uR"(PUT device/dev-desk {"metadata":{"archetype":"spot_bulb"}})"_s,
            uR"(PUT light/light-desk {"metadata":{"function":"decorative"}})"_s }));
    // The device's new archetype shows once the bridge reports it.
    QTRY_COMPARE(icon->currentData().toString(), u"spot_bulb"_s);
    QTRY_VERIFY(desk.findChild<QAbstractButton *>(u"function-decorative"_s)->isChecked());

    // Empties the recorded requests, so the whole list compared below belongs to the lamp.
    m_home->sim().clearRequests();
    HomeLightIdentityEditor lamp(*m_home->connection, light("light-lamp"));
    QCOMPARE(lamp.findChild<QComboBox *>(u"icon"_s)->currentData().toString(), u"unknown_archetype"_s);
    QVERIFY(lamp.findChild<QLabel *>(u"factory"_s)->isHidden());
    // The lamp's device is gone, so the icon is written to the light's own metadata instead.
    lamp.setArchetype("plug");
    QTRY_COMPARE(m_home->writes(), QStringList { uR"(PUT light/light-lamp {"metadata":{"archetype":"plug"}})"_s });

    HomeLightIdentityEditor strip(*m_home->connection, light("light-strip")); // function "sparkly"
    // The search returns all buttons of the editor, so the name prefix picks out the function
    // segments. None of them may be checked, since showing one would claim a function the light
    // does not have.
    for (auto *segment : strip.findChildren<QAbstractButton *>()) {
        QVERIFY2(!segment->objectName().startsWith(u"function-"_s) || !segment->isChecked(),
            qPrintable(segment->objectName()));
    }
    QVERIFY(strip.findChild<QLabel *>(u"help"_s)->isHidden());
}

void TestHomeLightEditors::identityKeepsOnlyTheNewestWaitingChoice()
{
    // Answers are held back so that the first write is still running while the next choices are
    // made.
    m_home->sim().setResponseDelay(40);
    HomeLightIdentityEditor editor(*m_home->connection, light("light-desk"));
    editor.setArchetype("spot_bulb");
    editor.setArchetype("flood_bulb"); // waits, then is replaced
    editor.setArchetype("candle_bulb");
    // Stays true from the first write until nothing waits any more, so the line after it waits for
    // the whole queue and not just for one answer.
    QVERIFY(editor.isWriting());
    QTRY_VERIFY(!editor.isWriting());
    // Three choices make two writes. The first was already on its way and cannot be taken back;
    // the second was only waiting, and the third took its place.
    QCOMPARE(m_home->writes(),
        (QStringList { uR"(PUT device/dev-desk {"metadata":{"archetype":"spot_bulb"}})"_s,
            uR"(PUT device/dev-desk {"metadata":{"archetype":"candle_bulb"}})"_s }));
    // Reads the simulator's own copy of the device, which shows that the newest choice was carried
    // out and not merely sent.
    QTRY_COMPARE(m_home->sim().resource(u"device"_s, u"dev-desk"_s)->value(u"metadata"_s).toObject().value(u"archetype"_s),
        QJsonValue(u"candle_bulb"_s));
}

void TestHomeLightEditors::identityErrorBannerFollowsTheLastWrite()
{
    HomeLightIdentityEditor editor(*m_home->connection, light("light-desk"));
    QVERIFY(editor.errorText().isEmpty());
    editor.setArchetype("lava_lamp");
    // The banner shows the HTTP status followed by the bridge's own sentence.
    QTRY_COMPARE(editor.errorText(), u"HTTP 400: invalid value for metadata.archetype: unknown archetype"_s);
    // After the refusal the box goes back to the icon the light really has, so it never stays on a
    // value the bridge did not take.
    QCOMPARE(editor.findChild<QComboBox *>(u"icon"_s)->currentData().toString(), u"pendant_round"_s);
    // A function choice clears the error left by the icon: there is one banner for the editor, not
    // one for each control.
    editor.setFunction("functional");
    QTRY_VERIFY(!editor.isWriting());
    QVERIFY(editor.errorText().isEmpty());

    // A write the bridge carried out only in part shows its sentence too.
    m_home->sim().answerNextWritesWithErrors({ u"device (dev-desk) is unreachable"_s });
    editor.setFunction("decorative");
    QTRY_COMPARE(editor.errorText(), u"device (dev-desk) is unreachable"_s);
}

// A choice made while the previous write runs is sent after the user left the light; a failure after the
// editor went is an error toast.
void TestHomeLightEditors::identityChoicesOutliveTheEditor()
{
    m_home->sim().setResponseDelay(40);
    auto editor = std::make_unique<HomeLightIdentityEditor>(*m_home->connection, light("light-desk"));
    editor->setArchetype("spot_bulb");
    editor->setFunction("decorative"); // waits for the first write
    QVERIFY(editor->isWriting());
    // Goes away with one write running and one choice waiting. Both must still reach the bridge.
    editor.reset();
    QTRY_COMPARE(m_home->writes(),
        (QStringList { uR"(PUT device/dev-desk {"metadata":{"archetype":"spot_bulb"}})"_s,
            uR"(PUT light/light-desk {"metadata":{"function":"decorative"}})"_s }));
    // Waits until the connection's own record carries the new function, so the second half starts
    // with the first half's writes finished.
    QTRY_COMPARE(m_home->connection->light("light-desk")->metadata->function, std::optional<std::string>("decorative"));
    // Writes that succeed after the editor went leave no toast.
    QVERIFY(m_home->connection->recentErrors().empty());

    // An editor opened while a write still runs queues behind it.
    m_home->sim().clearRequests();
    editor = std::make_unique<HomeLightIdentityEditor>(*m_home->connection, light("light-desk"));
    editor->setFunction("mixed");
    editor.reset();
    editor = std::make_unique<HomeLightIdentityEditor>(*m_home->connection, light("light-desk"));
    // This editor has made no choice yet and still reports a running write: the queue belongs to
    // the light, not to the editor that started it.
    QVERIFY(editor->isWriting());
    editor->setArchetype("lava_lamp"); // the bridge refuses it
    editor.reset();
    // With the editor gone there is no banner to show the refusal, so it lands in the connection's
    // error list instead.
    QTRY_COMPARE(m_home->connection->recentErrors().size(), std::size_t(1));
    const auto &error = m_home->connection->recentErrors().front();
    // The context names the control and the light, as the user may be looking at something else by
    // now.
    QCOMPARE(error.context, u"Change the icon of \u201CDesk\u201D"_s);
    QCOMPARE(error.message, u"HTTP 400: invalid value for metadata.archetype: unknown archetype"_s);
    // The accepted function and the refused icon: a write counts as sent whatever the bridge
    // answers.
    QCOMPARE(m_home->writes().size(), 2);
    // The jobs are children of the connection, which lets them outlive an editor. Each must remove
    // itself when its queue is done, or they would pile up while the connection lives.
    QTRY_COMPARE(m_home->connection->findChildren<HomeIdentityJob *>().size(), 0);
}

// Two controls used one after the other, the second while the first one's write runs: the light ends with both.
void TestHomeLightEditors::identityPairsOfChoicesBothLand_data()
{
    // The rows cover both orders of two different controls and the same control used twice, as a
    // choice that waits may be kept or replaced depending on what came before.
    QTest::addColumn<QStringList>("controls"); // "icon:<archetype>" or "function:<function>"
    QTest::newRow("icon, then function") << QStringList { u"icon:spot_bulb"_s, u"function:decorative"_s };
    QTest::newRow("function, then icon") << QStringList { u"function:mixed"_s, u"icon:candle_bulb"_s };
    QTest::newRow("icon, then another icon") << QStringList { u"icon:spot_bulb"_s, u"icon:flood_bulb"_s };
    QTest::newRow("function, then another") << QStringList { u"function:decorative"_s, u"function:mixed"_s };
}

void TestHomeLightEditors::identityPairsOfChoicesBothLand()
{
    QFETCH(QStringList, controls);
    m_home->sim().setResponseDelay(40);
    HomeLightIdentityEditor editor(*m_home->connection, light("light-desk"));
    auto *icon = editor.findChild<QComboBox *>(u"icon"_s);
    // What the desk light has before any choice. The loop overwrites these, so at the end they
    // hold the last choice for each control, which is what the light must end with.
    QString archetype = u"pendant_round"_s;
    QString function = u"functional"_s;
    for (const QString &control : controls) {
        // Takes what follows the first colon: "icon:spot_bulb" gives spot_bulb.
        const QString value = control.section(u':', 1);
        if (control.startsWith(u"icon:"_s)) {
            const int index = icon->findData(value);
            QVERIFY(index >= 0);
            icon->setCurrentIndex(index);
            // QComboBox emits activated only when a user picks an entry, and not from
            // setCurrentIndex, so the signal is sent by hand to act as a pick.
            emit icon->activated(index);
            archetype = value;
        } else {
            editor.findChild<QAbstractButton *>(u"function-"_s + value)->click();
            function = value;
        }
    }
    QTRY_VERIFY(!editor.isWriting());
    // A row without an icon choice writes nothing to the device, so there is nothing to look up
    // there.
    if (archetype != u"pendant_round"_s) {
        QTRY_COMPARE(m_home->sim()
                         .resource(u"device"_s, u"dev-desk"_s)
                         ->value(u"metadata"_s)
                         .toObject()
                         .value(u"archetype"_s)
                         .toString(),
            archetype);
    }
    // Needs no such condition: the desk light already has a function in its own metadata, and an
    // untouched one must still be there.
    QTRY_COMPARE(m_home->sim()
                     .resource(u"light"_s, u"light-desk"_s)
                     ->value(u"metadata"_s)
                     .toObject()
                     .value(u"function"_s)
                     .toString(),
        function);
    QTRY_COMPARE(icon->currentData().toString(), archetype); // and the editor shows both
    QTRY_VERIFY(editor.findChild<QAbstractButton *>(u"function-"_s + function)->isChecked());
}

void TestHomeLightEditors::techFacts_data()
{
    QTest::addColumn<QString>("light");
    QTest::addColumn<QStringList>("facts");
    // The whole list in its display order. The colour temperature is given in mirek and in kelvin,
    // which is one million divided by mirek: 1000000 / 500 = 2000 and 1000000 / 153 ≈ 6536. The
    // larger mirek is the lower kelvin, so the ends swap places.
    QTest::newRow("desk") << u"light-desk"_s
                          << QStringList { u"Light ID: light-desk"_s, u"v1 ID: /lights/1"_s, u"Device ID: dev-desk"_s,
                                 u"Product: Hue color lamp"_s, u"Model: LCA001"_s,
                                 u"Maker: Signify Netherlands B.V."_s, u"Firmware: 1.104.2"_s, u"Update: no update"_s,
                                 u"Hardware: 100b-112"_s, u"Certified: Yes (Friends of Hue)"_s,
                                 u"Zigbee MAC: 00:17:88:01:0b:aa:bb:01"_s, u"Zigbee: connected"_s, u"Mode: normal"_s,
                                 u"Gamut: C — R 0.692,0.308 G 0.170,0.700 B 0.153,0.048"_s,
                                 u"Mirek: 153–500 (2000–6536 K)"_s, u"Min dim: 0.20%"_s,
                                 u"Dynamics: none, dynamic_palette"_s, u"Alerts: breathe"_s, u"Room: Living"_s,
                                 u"Zones: Downstairs, Living"_s, u"Service ID: 0"_s };
    // A light with fewer details simply has fewer lines; no placeholder stands in for a missing v1
    // ID or model. For the range, 1000000 / 454 ≈ 2203.
    QTest::newRow("hall") << u"light-hall"_s
                          << QStringList { u"Light ID: light-hall"_s, u"Device ID: dev-hall"_s,
                                 u"Product: Hue ambiance ceiling"_s, u"Zigbee: connectivity issue"_s,
                                 u"Mirek: 153–454 (2203–6536 K)"_s, u"Room: Hallway"_s, u"Zones: Downstairs"_s };
    // Not certified is a fact of its own and is shown. The hall light, where nothing is known
    // about it, has no such line.
    QTest::newRow("porch: not certified") << u"light-porch"_s
                                          << QStringList { u"Light ID: light-porch"_s, u"Device ID: dev-porch"_s,
                                                 u"Product: Hue smart plug"_s, u"Certified: No"_s };
    // The corners belong to the strip's own gamut and differ from those of the desk light's.
    QTest::newRow("strip: own gamut, gradient") << u"light-strip"_s
                                                << QStringList { u"Light ID: light-strip"_s, u"Device ID: dev-strip"_s,
                                                       u"Product: Hue gradient lightstrip"_s,
                                                       u"Gamut: A — R 0.680,0.310 G 0.200,0.700 B 0.150,0.050"_s,
                                                       u"Gradient: 5 points · 0 pixels"_s, u"Room: Living"_s };
    // Without a device the product, firmware and Zigbee lines have no source, and only the light's
    // own ID is left.
    QTest::newRow("lamp: device gone") << u"light-lamp"_s << QStringList { u"Light ID: light-lamp"_s };
}

void TestHomeLightEditors::techFacts()
{
    QFETCH(QString, light);
    QFETCH(QStringList, facts);
    const Light record = *m_home->connection->light(pellanor::toStdString(light));
    // The facts are worked out in two steps: first the records around the light are gathered from
    // the connection, then the lines are made from them. Only the lines with a value are compared.
    QCOMPARE(shown(homeTechFacts(record, homeTechSources(*m_home->connection, record))), facts);
    // A colour block without a gamut gets a question mark for its letter, with the same corners as
    // gamut C in the desk row above.
    QCOMPARE(homeGamutText(lightForEditors(R"("color": {})")), u"? — R 0.692,0.308 G 0.170,0.700 B 0.153,0.048"_s);
}

void TestHomeLightEditors::techCopiesStoredJSON()
{
    HomeLightTechInfo lamp(*m_home->connection, light("light-lamp"));
    // No device record exists, so there is no device JSON to copy.
    QVERIFY(!lamp.findChild<QPushButton *>(u"copyDeviceJSON"_s)->isEnabled());

    HomeLightTechInfo desk(*m_home->connection, light("light-desk"));
    desk.copyLightJSON();
    // The copied text must equal the stored record in its indented form, so nothing is lost or
    // reworded on the way to the clipboard.
    QCOMPARE(QGuiApplication::clipboard()->text(),
        pellanor::toQString(m_home->connection->bucket(pellanor::ResourceType::light).find("light-desk")->prettyString()));
    desk.copyDeviceJSON();
    QVERIFY(QGuiApplication::clipboard()->text().contains(u"\"Hue color lamp\""_s));
    // Takes the record out of the store behind the open section. The copy reads the store when
    // asked, so it yields an empty text instead of stale JSON, and it also replaces the device
    // JSON copied just before.
    m_home->connection->bucket(pellanor::ResourceType::light).remove("light-desk");
    desk.copyLightJSON();
    QCOMPARE(QGuiApplication::clipboard()->text(), QString());
}

void TestHomeLightEditors::drawsTheEditors()
{
    // Lives on the stack and owns the editors added to its layout. All of them are destroyed when
    // the function returns, before cleanup takes away the connection they use.
    QWidget page;
    page.setObjectName(u"editors"_s);
    auto *column = new QVBoxLayout(&page);
    column->setSpacing(16);
    column->addWidget(new HomeTimedEffectsEditor(*m_home->connection, light("light-desk"), { "sunrise", "sunset" }));
    auto *signal = new HomeSignalEditor(*m_home->connection, light("light-desk"));
    signal->setSignal("alternating");
    column->addWidget(signal);
    column->addWidget(new HomeLightIdentityEditor(*m_home->connection, light("light-desk")));
    column->addWidget(new HomeLightTechInfo(*m_home->connection, light("light-desk")));
    // Labels that wrap need more height at 340 points than the size hint may allow for.
    // heightForWidth gives -1 when nothing depends on the width, and taking the larger of the two
    // covers both cases.
    page.resize(340, std::max(page.sizeHint().height(), page.heightForWidth(340)));
    page.show();
    // The layout has to be done before texts are measured and the picture is taken.
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    VERIFY_NO_CLIPPED_TEXT(page);
    vrktest::saveShot(page, u"home-light-editors"_s);
}

// The class has Q_OBJECT inside a source file, so the moc output is included after it.
VRK_TEST_MAIN(TestHomeLightEditors)
#include "TestHomeLightEditors.moc"
