/*
 * Covers the light effects editor from its helper functions up to the widget. The helpers for
 * names, speeds and request bodies are checked on lights decoded from small JSON fragments, with
 * no bridge traffic. The widget tests take a light from the simulated bridge, send an effect, and
 * hand the changed light back through setLight, after which the status text and tiles must agree
 * with it. Since the writes arrive asynchronously, each one is awaited by count before its text is
 * read.
 */
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include "features/home/inspector/HomeEffectsEditor.h"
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

// Wraps the fragment in the identity fields a light needs. Pass bare JSON members without a
// leading comma, or an empty string for a light with nothing else; the decoded value is
// dereferenced unchecked, so the fragment must be valid.
Light lightForEffects(const std::string &members)
{
    return *vrktest::decode<Light>(R"({"id": "l", "type": "light", "owner": {"rid": "d", "rtype": "device"})"
        + (members.empty() ? std::string() : ", " + members) + "}");
}

// Bodies are compared as text, so key order counts: the expected strings in this test have their
// keys in alphabetical order.
QString compact(const pellanor::JSONValue &value)
{
    return QString::fromStdString(value.compactString());
}

}

class TestHomeEffectsEditor final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void names();
    void bodies_data();
    void bodies();
    void reportedSpeed();
    void writes();
    void drawsTheEditor();

private:
    std::unique_ptr<vrktest::InspectorBridge> m_home;
    Light light(const char *id) { return *m_home->connection->light(id); }
};

void TestHomeEffectsEditor::init()
{
    m_home = std::make_unique<vrktest::InspectorBridge>();
    QVERIFY(m_home->start());
}

void TestHomeEffectsEditor::cleanup()
{
    m_home.reset();
    testsupport::drainPostedEvents();
}

void TestHomeEffectsEditor::names()
{
    // This id has a wording of its own. Others are split at underscores and each word is recased,
    // so deep_SEA reads Deep Sea.
    QCOMPARE(homeEffectName("no_effect"), u"None"_s);
    QCOMPARE(homeEffectName("candle"), u"Candle"_s);
    QCOMPARE(homeEffectName("deep_SEA"), u"Deep Sea"_s);
    QCOMPARE(homeEffectSpeed(0.456), 0.46);
    // 0.125 is exact in binary, so this row pins that a half rounds up, to 0.13 and not to the
    // even 0.12.
    QCOMPARE(homeEffectSpeed(0.125), 0.13);
    QCOMPARE(homeEffectSpeed(0.5), 0.5);
}

void TestHomeEffectsEditor::bodies_data()
{
    QTest::addColumn<QString>("members");
    QTest::addColumn<QString>("effect");
    QTest::addColumn<QString>("patch");
    // Both fixtures carry the same xy and mirek. Only the on state and mirek_valid differ, so
    // those two decide what the bodies contain.
    const QString offWhite = uR"("on": {"on": false}, "effects_v2": {}, "color": {"xy": {"x": 0.5, "y": 0.4}}, "color_temperature": {"mirek": 366, "mirek_valid": true})"_s;
    const QString onColour = uR"("on": {"on": true}, "effects_v2": {}, "color": {"xy": {"x": 0.5, "y": 0.4}}, "color_temperature": {"mirek": 366, "mirek_valid": false})"_s;
    // The light shows a valid white, so the effect takes over mirek 366, and because it is off the
    // patch also turns it on.
    QTest::newRow("candle, off, white") << offWhite << u"candle"_s
        << uR"({"effects_v2":{"action":{"effect":"candle","parameters":{"color_temperature":{"mirek":366},"speed":0.5}}},"on":{"on":true}})"_s;
    // The mirek is not valid here and this effect gets no colour, which leaves the speed alone.
    // The light is already on, so there is no on member.
    QTest::newRow("prism, on, colour") << onColour << u"prism"_s
        << uR"({"effects_v2":{"action":{"effect":"prism","parameters":{"speed":0.5}}}})"_s;
    QTest::newRow("opal takes the colour") << onColour << u"opal"_s
        << uR"({"effects_v2":{"action":{"effect":"opal","parameters":{"color":{"xy":{"x":0.5,"y":0.4}},"speed":0.5}}}})"_s;
    // A light that doesn't report its on state is treated as off, and the patch switches it on.
    QTest::newRow("no on block") << uR"("effects_v2": {})"_s << u"fire"_s
        << uR"({"effects_v2":{"action":{"effect":"fire","parameters":{"speed":0.5}}},"on":{"on":true}})"_s;
}

void TestHomeEffectsEditor::bodies()
{
    QFETCH(QString, members);
    QFETCH(QString, effect);
    QFETCH(QString, patch);
    const HomeEffectWrite write = homeEffectWrite(lightForEffects(members.toStdString()), effect.toStdString(), 0.5);
    QCOMPARE(compact(write.patch), patch);
    // The optimistic body fills in the status, where a running effect is read, and not the action
    // that was sent. It says on even when the patch leaves that out.
    QCOMPARE(compact(write.optimistic),
        u"{\"effects_v2\":{\"status\":{\"effect\":\""_s + effect + u"\"}},\"on\":{\"on\":true}}"_s);
}

void TestHomeEffectsEditor::reportedSpeed()
{
    QCOMPARE(homeReportedEffectSpeed(lightForEffects(R"("effects_v2": {"status": {"parameters": {"speed": 0.8}}})")),
        std::optional(0.8));
    // A speed that is not a number counts as not reported, instead of failing the whole light.
    QCOMPARE(homeReportedEffectSpeed(lightForEffects(R"("effects_v2": {"status": {"parameters": {"speed": "fast"}}})")),
        std::nullopt);
    QCOMPARE(homeReportedEffectSpeed(lightForEffects(R"("effects": {"status": "candle"})")), std::nullopt);
    HomeEffectsEditor editor(*m_home->connection,
        lightForEffects(R"("effects_v2": {"action": {"effect_values": ["candle"]}, "status": {"parameters": {"speed": 0.8}}})"));
    // The slider opens at the speed the light reports, not at a default.
    QCOMPARE(editor.speed(), 0.8);
}

void TestHomeEffectsEditor::writes()
{
    HomeEffectsEditor desk(*m_home->connection, light("light-desk")); // newer block, showing a white
    auto *stop = desk.findChild<QPushButton *>(u"stop"_s);
    auto *status = desk.findChild<QLabel *>(u"status"_s);
    QVERIFY(!stop->isEnabled());
    QCOMPARE(status->text(), u"No effect running"_s);
    // The count of one after the next command also proves that this call sent nothing.
    desk.finishSpeedDrag(); // nothing runs: nothing is sent
    desk.apply("fire");
    QTRY_COMPARE(m_home->writes().size(), 1);
    // Only the start is compared, since the parameters that follow depend on the light's present
    // state.
    QVERIFY(m_home->writes().last().startsWith(uR"(PUT light/light-desk {"effects_v2":{"action":{"effect":"fire")"_s));
    desk.setLight(light("light-desk")); // the optimistic status
    QCOMPARE(status->text(), u"Running: Fire"_s);
    QVERIFY(desk.findChild<HomeEffectTile *>(u"effect-fire"_s)->isActive());
    // The running effect's symbol pulses, and only it.
    QVERIFY(desk.findChild<HomeEffectTile *>(u"effect-fire"_s)->isPulsing());
    QVERIFY(!desk.findChild<HomeEffectTile *>(u"effect-candle"_s)->isPulsing());
    desk.setSpeed(0.456);
    QCOMPARE(m_home->writes().size(), 1); // a drag sends nothing until it ends
    // Ending the drag sends the running effect again with the new speed, rounded from 0.456 to
    // 0.46.
    desk.finishSpeedDrag();
    QTRY_COMPARE(m_home->writes().size(), 2);
    QVERIFY(m_home->writes().last().contains(u"\"speed\":0.46"_s));
    QVERIFY(m_home->writes().last().contains(u"\"effect\":\"fire\""_s));
    // The keys move the speed a hundredth, as it is written, and write it at once; a Page key ten.
    auto *speed = desk.findChild<QSlider *>(u"speed"_s);
    // The steps build on each other from 0.46: up to 0.47, back to 0.46, up ten to 0.56 and back.
    // Reordering them changes the expected values.
    const std::pair<Qt::Key, QString> keys[] = { { Qt::Key_Right, u"0.47"_s }, { Qt::Key_Left, u"0.46"_s },
        { Qt::Key_PageUp, u"0.56"_s }, { Qt::Key_PageDown, u"0.46"_s } };
    for (const auto &[key, written] : keys) {
        // Waiting for exactly one more write makes sure that the last entry belongs to this key
        // and not to the one before.
        const qsizetype before = m_home->writes().size();
        QTest::keyClick(speed, key);
        QTRY_COMPARE(m_home->writes().size(), before + 1);
        QVERIFY2(m_home->writes().last().contains(u"\"speed\":"_s + written), qPrintable(m_home->writes().last()));
    }
    QVERIFY(stop->isEnabled());
    const qsizetype beforeStop = m_home->writes().size();
    // Stopping is a write like the others, with no_effect as the effect.
    stop->click();
    QTRY_COMPARE(m_home->writes().size(), beforeStop + 1);
    QVERIFY(m_home->writes().last().contains(u"\"effect\":\"no_effect\""_s));
    desk.setLight(light("light-desk"));
    QVERIFY(!desk.findChild<HomeEffectTile *>(u"effect-fire"_s)->isActive());
    QVERIFY(!desk.findChild<HomeEffectTile *>(u"effect-fire"_s)->isPulsing());

    // Only the older block: the plain effect command, and no speed row.
    const Light old = lightForEffects(R"("effects": {"effect_values": ["no_effect", "candle"]})");
    HomeEffectsEditor older(*m_home->connection, old);
    // The row may be hidden itself or through a parent; isHidden sees only the first case,
    // isVisibleTo both.
    QVERIFY(older.findChild<QWidget *>(u"speed"_s)->isHidden() || !older.findChild<QWidget *>(u"speed"_s)->isVisibleTo(&older));
}

void TestHomeEffectsEditor::drawsTheEditor()
{
    HomeEffectsEditor desk(*m_home->connection, light("light-desk"));
    desk.setObjectName(u"effects"_s);
    desk.apply("candle");
    // The light must carry the effect before it is handed back, or the picture would show the
    // editor with nothing running.
    QTRY_VERIFY(m_home->connection->light("light-desk")->activeEffect() == std::optional<std::string>("candle"));
    desk.setLight(light("light-desk"));
    desk.resize(348, desk.sizeHint().height());
    desk.show();
    QVERIFY(QTest::qWaitForWindowExposed(&desk));
    VERIFY_NO_CLIPPED_TEXT(desk);
    vrktest::saveShot(desk, u"home-light-effects"_s);
}

VRK_TEST_MAIN(TestHomeEffectsEditor)
#include "TestHomeEffectsEditor.moc"
