/*
 * Pins down the stored JSON of actions, hot keys and trigger rules, together with the sentences an
 * action shows and the bodies it would send. Cases are mostly table rows: Qt Test runs a slot once
 * for each row of its _data partner, and the slot fetches the columns by name. JSON rows are
 * decoded, encoded and decoded again, so reading and writing must agree. Summaries and bodies are
 * worked out from a synced connection on a manual clock and compared as exact text. The class has
 * no data members, so no slot depends on another having run.
 */
#include <unordered_set>

#include <QSet>
#include <QTest>

#include "features/integration/HotkeyBinding.h"
#include "features/integration/IntegrationWorld.h"
#include "features/integration/MacAction.h"
#include "features/integration/MacActionRunner.h"
#include "features/integration/MacTriggers.h"
#include "pellanor/core/Clock.h"
#include "support/AppWorld.h"
#include "support/Json.h"

using namespace vantrelisk;
using namespace Qt::StringLiterals;
using vrktest::json;

// Makes the enum known to Qt's meta-type system, so that a test column can hold it and QFETCH can
// take it out again. The macro stands outside any namespace, hence the qualified name.
Q_DECLARE_METATYPE(vantrelisk::MacTriggerEvent)

// The stored forms of actions, hot keys and trigger rules, and what an action says and sends.
class TestMacAction final : public QObject
{
    Q_OBJECT

private slots:
    void actionJSON_data();
    void actionJSON();
    void equalityKeepsAbsentApartFromZero();
    void equalValuesHashAlike();
    void hotkeyAndRuleJSON_data();
    void hotkeyAndRuleJSON();
    void comboDisplay();
    void eventTable();
    void eventTitlesNameTheComputer_data();
    void eventTitlesNameTheComputer();
    void summary_data();
    void summary();
    void bodies_data();
    void bodies();
    void unreadableColourNamesItsText();
};

// Each row pairs a stored text with the compact text expected after decoding and encoding. One bad
// field refuses the whole action; the rows show which deviations are forgiven and which are not.
void TestMacAction::actionJSON_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("written"); // empty: does not read

    QTest::newRow("kind only") << uR"({"kind":"allOff"})"_s << uR"({"kind":"allOff"})"_s;
    // The stored keys come in a free order, while the written ones are sorted by name, inside the
    // target too, where "id" moves ahead of "type". Settings therefore compare as text once they
    // have been rewritten.
    QTest::newRow("every field")
        << uR"({"kind":"setColor","bridgeID":"B","target":{"type":"room","id":"r"},"sceneID":"s","value":7.5,"color":"red","transitionMs":400})"_s
        << uR"({"bridgeID":"B","color":"red","kind":"setColor","sceneID":"s","target":{"id":"r","type":"room"},"transitionMs":400,"value":7.5})"_s;
    // A null optional field counts as absent, and encoding then leaves the key out instead of
    // writing null back.
    QTest::newRow("null is absent") << uR"({"kind":"toggle","bridgeID":null})"_s << uR"({"kind":"toggle"})"_s;
    QTest::newRow("unknown keys ignored") << uR"({"kind":"turnOn","extra":1})"_s << uR"({"kind":"turnOn"})"_s;
    QTest::newRow("unknown kind") << uR"({"kind":"dim"})"_s << u""_s;
    QTest::newRow("no kind") << uR"({"target":{"type":"room","id":"r"}})"_s << u""_s;
    QTest::newRow("kind differs in case") << uR"({"kind":"Toggle"})"_s << u""_s;
    QTest::newRow("target without id") << uR"({"kind":"toggle","target":{"type":"room"}})"_s << u""_s;
    // A wrong type is not treated like null: the number 5 for bridgeID refuses the action,
    // although the field may be missing altogether.
    QTest::newRow("bridge not a string") << uR"({"kind":"toggle","bridgeID":5})"_s << u""_s;
    // Transitions are whole milliseconds, so 1.5 is refused and not cut to 1. The "value" field
    // does take fractions, as 7.5 above shows.
    QTest::newRow("fractional transition") << uR"({"kind":"toggle","transitionMs":1.5})"_s << u""_s;
    QTest::newRow("not an object") << uR"(["toggle"])"_s << u""_s;
}

void TestMacAction::actionJSON()
{
    QFETCH(QString, stored);
    QFETCH(QString, written);
    const std::optional<MacAction> action = MacAction::decode(json(stored.toStdString()));
    QCOMPARE(action.has_value(), !written.isEmpty());
    if (action) {
        QCOMPARE(QString::fromStdString(action->encode().compactString()), written);
        // Both sides are optionals, so a second decode that fails shows up here as a mismatch.
        QCOMPARE(MacAction::decode(action->encode()), action);
    }
}

// An absent transition and a transition of 0 mean different things when an action runs: absent
// lets the default fade apply, while 0 overrides it. Equality has to keep them apart for that
// reason.
void TestMacAction::equalityKeepsAbsentApartFromZero()
{
    const MacAction absent { .kind = MacAction::Kind::toggle };
    MacAction zero = absent;
    zero.transitionMs = 0;
    QVERIFY(absent != zero);
    MacAction plus { .kind = MacAction::Kind::brighter, .value = 0.0 };
    MacAction minus { .kind = MacAction::Kind::brighter, .value = -0.0 };
    // Doubles compare 0.0 and -0.0 as equal although their bits differ, so a hash taken from the
    // raw bits would break the rule that equal values hash alike.
    QVERIFY(plus == minus);
}

void TestMacAction::equalValuesHashAlike()
{
    // Built field by field, and read back from what a setting stores: equal, so one entry in every container.
    MacAction built { .kind = MacAction::Kind::setBrightness, .bridgeID = std::string("B") };
    built.target = MacActionTarget { .type = std::string("room"), .id = std::string("r") };
    // Negative zero here meets the plain 0 in the JSON below. The two actions are equal, so the
    // hash must bring both zeros to one form.
    built.value = -0.0;
    built.transitionMs = 400;
    const auto read = MacAction::decode(json(
        R"({"transitionMs":400,"value":0,"target":{"id":"r","type":"room"},"kind":"setBrightness","bridgeID":"B"})"));
    QVERIFY(read);
    QCOMPARE(*read, built);
    QCOMPARE(qHash(*read), qHash(built));
    // A seed has to enter the hash of both values in the same way; QSet passes one of its own when
    // it looks up an entry.
    QCOMPARE(qHash(*read, 7), qHash(built, 7));
    QCOMPARE(std::hash<MacAction> {}(*read), std::hash<MacAction> {}(built));
    QCOMPARE(qHash(*read->target), qHash(MacActionTarget { .type = "room", .id = "r" }));
    // Equal values with different hashes could both stay in a set, so a size of 1 tests equality
    // and hash together. The target gets the same check, because it can be a key by itself.
    QCOMPARE(QSet<MacAction>({ built, *read }).size(), 1);
    QCOMPARE((std::unordered_set<MacAction> { built, *read }).size(), std::size_t(1));
    QCOMPARE((std::unordered_set<MacActionTarget> { *built.target, *read->target }).size(), std::size_t(1));
    // Absent and zero stay apart, as equality keeps them.
    MacAction zero = built;
    zero.transitionMs = 0;
    MacAction absent = built;
    absent.transitionMs = std::nullopt;
    // The three differ in transitionMs alone, 400, 0 and absent, and must remain three entries.
    QCOMPARE((std::unordered_set<MacAction> { built, zero, absent }).size(), std::size_t(3));
    QCOMPARE(QSet<MacAction>({ built, zero, absent }).size(), 3);
}

// One table serves two types: isRule picks the decoder, and reads says whether decoding should
// succeed.
void TestMacAction::hotkeyAndRuleJSON_data()
{
    QTest::addColumn<bool>("isRule");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("reads");

    // The rows share this id, spelled in capitals, because the test also checks that a rule writes
    // it back in the same case.
    const QString id = u"\"id\":\"0F8A2C4E-1B3D-4E5F-8A9B-0C1D2E3F4A5B\""_s;
    QTest::newRow("binding without combo")
        << false << u"{"_s + id + uR"(,"action":{"kind":"toggle"},"enabled":true})"_s << true;
    QTest::newRow("binding with null combo")
        << false << u"{"_s + id + uR"(,"combo":null,"action":{"kind":"toggle"},"enabled":false})"_s << true;
    QTest::newRow("binding with combo") << false
                                        << u"{"_s + id
            + uR"(,"combo":{"keyCode":108,"carbonModifiers":2304,"keyLabel":"L"},"action":{"kind":"toggle"},"enabled":true})"_s
                                        << true;
    // "enabled" has no default: a binding without it is refused, whereas a missing or null combo
    // is accepted.
    QTest::newRow("binding without enabled") << false << u"{"_s + id + uR"(,"action":{"kind":"toggle"}})"_s << false;
    QTest::newRow("binding with a bad action")
        << false << u"{"_s + id + uR"(,"action":{"kind":"x"},"enabled":true})"_s << false;
    // The id must be a complete UUID; a prefix of one is refused, even though it is a string of
    // hex digits.
    QTest::newRow("binding with a short id")
        << false << uR"({"id":"0F8A","action":{"kind":"toggle"},"enabled":true})"_s << false;
    QTest::newRow("rule, bare") << true
                                << u"{"_s + id
            + uR"(,"enabled":true,"event":"screenLocked","action":{"kind":"turnOff"},"delaySeconds":0})"_s
                                << true;
    // The window starts at 1320 and ends at 360, which as minutes of a day are 22:00 and 06:00.
    // Decoding accepts a start later than the end, so a check that the start comes first would
    // refuse this rule.
    QTest::newRow("rule, full") << true
                                << u"{"_s + id
            + uR"(,"enabled":false,"event":"appQuit","appBundleID":"org.gnome.Terminal","appName":"Terminal","action":{"kind":"turnOn"},"activeFromMinute":1320,"activeToMinute":360,"delaySeconds":2.5})"_s
                                << true;
    QTest::newRow("rule, null end") << true
                                    << u"{"_s + id
            + uR"(,"enabled":true,"event":"screensaverStopped","action":{"kind":"turnOff"},"activeToMinute":null,"delaySeconds":0})"_s
                                    << true;
    // A rule must state its delay even when it is 0, as the bare rule above does. This row differs
    // from that one just by the missing key.
    QTest::newRow("rule without delay") << true
                                        << u"{"_s + id
            + uR"(,"enabled":true,"event":"screenLocked","action":{"kind":"turnOff"}})"_s
                                        << false;
    QTest::newRow("rule without enabled")
        << true << u"{"_s + id + uR"(,"event":"screenLocked","action":{"kind":"turnOff"},"delaySeconds":0})"_s << false;
    // Event names match exactly, capitals included, like the action kinds.
    QTest::newRow("rule, event in another case")
        << true
        << u"{"_s + id + uR"(,"enabled":true,"event":"ScreenLocked","action":{"kind":"turnOff"},"delaySeconds":0})"_s
        << false;
}

void TestMacAction::hotkeyAndRuleJSON()
{
    QFETCH(bool, isRule);
    QFETCH(QString, stored);
    QFETCH(bool, reads);
    const pellanor::JSONValue tree = json(stored.toStdString());
    if (isRule) {
        const std::optional<MacTriggerRule> rule = MacTriggerRule::decode(tree);
        QCOMPARE(rule.has_value(), reads);
        if (rule) {
            QCOMPARE(MacTriggerRule::decode(rule->encode()), rule);
            // A null end has to disappear on encoding: if the key is written at all, the rule must
            // really have an end.
            QVERIFY(!rule->encode().find("activeToMinute") || rule->activeToMinute);
            QCOMPARE(*rule->encode().find("id")->asString(), std::string("0F8A2C4E-1B3D-4E5F-8A9B-0C1D2E3F4A5B"));
        }
    } else {
        const std::optional<HotkeyBinding> binding = HotkeyBinding::decode(tree);
        QCOMPARE(binding.has_value(), reads);
        if (binding) {
            QCOMPARE(HotkeyBinding::decode(binding->encode()), binding);
            // The combo key is present exactly when the binding has a combo, so "no combo" has a
            // single written form, whether it was read from a missing key or from null.
            QCOMPARE(binding->encode().find("combo") != nullptr, binding->combo.has_value());
        }
    }
}

// The order of the names is fixed and does not follow the order in which the flags are combined.
// Command is shown as Ctrl and control as Super, so command with option reads "Ctrl+Alt" and not
// "Super+Alt".
void TestMacAction::comboDisplay()
{
    const KeyCombo all { .keyCode = 0xffc2,
        .carbonModifiers = KeyCombo::command | KeyCombo::option | KeyCombo::shift | KeyCombo::control,
        .keyLabel = "F5" };
    QCOMPARE(all.display(), std::string("Ctrl+Super+Alt+Shift+F5"));
    const KeyCombo two { .keyCode = 'l', .carbonModifiers = KeyCombo::command | KeyCombo::option, .keyLabel = "L" };
    QCOMPARE(two.display(), std::string("Ctrl+Alt+L"));
    KeyCombo relabelled = two;
    relabelled.keyLabel = "l";
    // The label takes part in equality, so the same key and modifiers with "l" in place of "L"
    // make a different combo.
    QVERIFY(relabelled != two);
}

// Walks the whole event list and checks the helpers against each other, so an event added to the
// enum but left out of one of them is likely to show here.
void TestMacAction::eventTable()
{
    // Adding an event means changing this count, and the count of persistent events further down
    // if the new one is delivered that way.
    QCOMPARE(allMacTriggerEvents().size(), std::size_t(11));
    int persistentCount = 0;
    for (MacTriggerEvent event : allMacTriggerEvents()) {
        QCOMPARE(macTriggerEventFromRaw(rawValue(event)), event);
        if (std::optional<MacTriggerEvent> other = opposite(event)) {
            // Opposites must point at each other: if one event names a second, the second has to
            // name the first. An event with no opposite passes solely when it is willPowerOff.
            QCOMPARE(opposite(*other), event);
        } else {
            QCOMPARE(event, MacTriggerEvent::willPowerOff);
        }
        QCOMPARE(needsApp(event), event == MacTriggerEvent::appLaunched || event == MacTriggerEvent::appQuit);
        // Three events ask for persistent delivery, which sends again after a refusal. Waking is
        // one of them, checked by name below.
        persistentCount += delivery(event) == MacActionDelivery::persistent ? 1 : 0;
    }
    QCOMPARE(persistentCount, 3);
    QCOMPARE(delivery(MacTriggerEvent::didWake), MacActionDelivery::persistent);
}

void TestMacAction::eventTitlesNameTheComputer_data()
{
    QTest::addColumn<MacTriggerEvent>("event");
    QTest::addColumn<QString>("expected");
    QTest::newRow("sleep") << MacTriggerEvent::willSleep << u"Computer goes to sleep"_s;
    QTest::newRow("wake") << MacTriggerEvent::didWake << u"Computer wakes"_s;
    QTest::newRow("power off") << MacTriggerEvent::willPowerOff << u"Computer shuts down or logs out"_s;
}

void TestMacAction::eventTitlesNameTheComputer()
{
    QFETCH(MacTriggerEvent, event);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromUtf8(title(event)), expected);
    // Covers the full event list, not just the row's event, so a title outside the table cannot
    // mention a Mac either. The search is case-sensitive.
    for (MacTriggerEvent any : allMacTriggerEvents()) {
        const QString shown = QString::fromUtf8(title(any));
        QVERIFY2(!shown.contains(u"Mac"_s), qPrintable(shown));
    }
}

void TestMacAction::summary_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("text");

    const std::string room = vrktest::homeIDs::kitchen;
    // An action without a target still gets a sentence, with an em dash in the place of the
    // target's name.
    QTest::newRow("toggle without target") << uR"({"kind":"toggle"})"_s << u"Toggle \u2014"_s;
    // Target and colour are both missing, so each side of the arrow has its own placeholder: a
    // dash for the target and a question mark for the colour.
    QTest::newRow("colour without anything") << uR"({"kind":"setColor"})"_s << u"\u2014 \u2192 ?"_s;
    QTest::newRow("turn on a room")
        << (uR"({"kind":"turnOn","target":{"type":"room","id":"%1"}})"_s).arg(QString::fromStdString(room))
        << u"Turn on Kitchen"_s;
    QTest::newRow("home is all lights") << (uR"({"kind":"turnOff","target":{"type":"bridge_home","id":"%1"}})"_s)
                                               .arg(QString::fromStdString(vrktest::homeIDs::homeGroup))
                                        << u"Turn off All lights"_s;
    // An id that the bridge does not know falls back to a word for the target's type. Later rows
    // use the same "gone" id to keep real names out of their texts.
    QTest::newRow("deleted room") << uR"({"kind":"turnOff","target":{"type":"room","id":"gone"}})"_s
                                  << u"Turn off Room"_s;
    // The shown step is cut, not rounded: 7.9 becomes 7.
    QTest::newRow("brighter cuts the step")
        << uR"({"kind":"brighter","value":7.9,"target":{"type":"room","id":"gone"}})"_s << u"Room brighter (+7)"_s;
    // Without a value the step is 10. The sign is the real minus character, U+2212, and not a
    // hyphen, so the text has to match it.
    QTest::newRow("dimmer default") << uR"({"kind":"dimmer","target":{"type":"room","id":"gone"}})"_s
                                    << u"Room dimmer (\u221210)"_s;
    QTest::newRow("brightness default") << uR"({"kind":"setBrightness","target":{"type":"room","id":"gone"}})"_s
                                        << u"Room to 100%"_s;
    // 1e300 does not fit a 64-bit integer, and converting it directly would be undefined in C++.
    // The expected text is the largest such integer, so the value is clamped first.
    QTest::newRow("huge brightness")
        << uR"({"kind":"setBrightness","value":1e300,"target":{"type":"room","id":"gone"}})"_s
        << u"Room to 9223372036854775807%"_s;
    QTest::newRow("known scene")
        << (uR"({"kind":"recallScene","sceneID":"%1"})"_s).arg(QString::fromStdString(vrktest::homeIDs::relax))
        << u"Recall Relax (Living room)"_s;
    QTest::newRow("unknown scene") << uR"({"kind":"recallScene","sceneID":"nope"})"_s << u"Recall scene"_s;
    // The bridge named here is not in the list, yet the sentence stays the same, since it mentions
    // no bridge.
    QTest::newRow("all off") << uR"({"kind":"allOff","bridgeID":"elsewhere"})"_s << u"All lights off"_s;
}

void TestMacAction::summary()
{
    QFETCH(QString, action);
    QFETCH(QString, text);
    pellanor::ManualClock clock;
    auto connection = vrktest::syncedConnection(clock);
    vrktest::FixedConnections bridges;
    bridges.list = { connection.get() };
    const std::optional<MacAction> read = MacAction::decode(json(action.toStdString()));
    QVERIFY(read);
    QCOMPARE(QString::fromStdString(read->summary(bridges)), text);
}

// Each row gives the parts of an action and the exact body for it. The expected texts depend on
// the state of the simulated home, such as which rooms are lit, so a change to that home can
// change them.
void TestMacAction::bodies_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("id");
    QTest::addColumn<double>("value"); // NaN: absent
    QTest::addColumn<QString>("color");
    QTest::addColumn<QString>("body");

    const double none = std::nan("");
    const QString living = QString::fromStdString(vrktest::homeIDs::livingRoom);
    const QString hallway = QString::fromStdString(vrktest::homeIDs::hallway);
    const QString ceiling = QString::fromStdString(vrktest::homeIDs::livingCeiling);
    const QString bloom = QString::fromStdString(vrktest::homeIDs::readingBloom);
    const QString coffee = u"74a8a22d-d729-4a27-bdc7-6baab8489d65"_s; // off, no dimming
    const QString bedside = u"5b43bd75-2772-4240-8cc3-965eb7e84a17"_s; // on at 40 %, 153…454 mirek

    QTest::newRow("toggle a lit room") << u"toggle"_s << u"room"_s << living << none << u""_s
                                       << uR"({"on":{"on":false}})"_s;
    QTest::newRow("toggle an unlit room")
        << u"toggle"_s << u"room"_s << hallway << none << u""_s << uR"({"on":{"on":true}})"_s;
    // An off light counts as brightness 0, and the missing value means a step of 10, so 0 + 10
    // gives 10. The body also switches the light on.
    QTest::newRow("brighter on an off light") << u"brighter"_s << u"light"_s << bloom << none << u""_s
                                              << uR"({"dimming":{"brightness":10},"on":{"on":true}})"_s;
    QTest::newRow("brighter caps at 100") << u"brighter"_s << u"light"_s << ceiling << 30.0 << u""_s
                                          << uR"({"dimming":{"brightness":100},"on":{"on":true}})"_s;
    // 40 + 2.5 is 42.5, which goes up to 43; rounding halves to the even number would give 42.
    QTest::newRow("brighter rounds halves away") << u"brighter"_s << u"light"_s << bedside << 2.5 << u""_s
                                                 << uR"({"dimming":{"brightness":43},"on":{"on":true}})"_s;
    // Dimming stops at 1 and keeps the light on; going to 0 would turn a dimmer step into
    // switching off.
    QTest::newRow("dimmer floors at 1") << u"dimmer"_s << u"room"_s << living << 90.0 << u""_s
                                        << uR"({"dimming":{"brightness":1},"on":{"on":true}})"_s;
    // The unlit room starts at 0, so 0 - 10 is -10, which is raised to 1. Dimming a dark room
    // therefore turns it on at the lowest level.
    QTest::newRow("dimmer on an unlit room") << u"dimmer"_s << u"room"_s << hallway << none << u""_s
                                             << uR"({"dimming":{"brightness":1},"on":{"on":true}})"_s;
    // Zero and anything below it become a plain "off" with no dimming part, unlike a dimmer step,
    // which ends at 1.
    QTest::newRow("brightness zero is off")
        << u"setBrightness"_s << u"room"_s << living << 0.0 << u""_s << uR"({"on":{"on":false}})"_s;
    QTest::newRow("brightness negative is off")
        << u"setBrightness"_s << u"room"_s << living << -5.0 << u""_s << uR"({"on":{"on":false}})"_s;
    QTest::newRow("brightness capped") << u"setBrightness"_s << u"room"_s << living << 150.0 << u""_s
                                       << uR"({"dimming":{"brightness":100},"on":{"on":true}})"_s;
    // A brightness set directly keeps its fraction, while brighter rounds. The dimming part is
    // sent even though this light has no dimming of its own.
    QTest::newRow("brightness keeps fractions") << u"setBrightness"_s << u"light"_s << coffee << 33.3 << u""_s
                                                << uR"({"dimming":{"brightness":33.3},"on":{"on":true}})"_s;
    // Mirek is a million divided by kelvin: 1000000 / 2700 is about 370.4, sent as 370.
    QTest::newRow("kelvin for a room") << u"setColor"_s << u"room"_s << living << none << u"2700K"_s
                                       << uR"({"color_temperature":{"mirek":370},"on":{"on":true}})"_s;
    // 1000 K would be 1000 mirek, beyond this light's upper limit of 454, so the limit is sent.
    QTest::newRow("kelvin clamped to the light") << u"setColor"_s << u"light"_s << bedside << none << u"1000K"_s
                                                 << uR"({"color_temperature":{"mirek":454},"on":{"on":true}})"_s;
}

void TestMacAction::bodies()
{
    QFETCH(QString, kind);
    QFETCH(QString, type);
    QFETCH(QString, id);
    QFETCH(double, value);
    QFETCH(QString, color);
    QFETCH(QString, body);
    pellanor::ManualClock clock;
    auto connection = vrktest::syncedConnection(clock);
    // The kind is dereferenced unchecked, so each row must spell one that exists. NaN is found
    // with isnan because it does not compare equal even to itself.
    const pellanor::JSONValue built = MacActionRunner::body(*macActionKindFromRaw(kind.toStdString()),
        std::isnan(value) ? std::nullopt : std::optional(value),
        color.isEmpty() ? std::nullopt : std::optional(color.toStdString()),
        MacActionTarget { .type = type.toStdString(), .id = id.toStdString() }, *connection);
    QCOMPARE(QString::fromStdString(built.compactString()), body);
}

// A colour that cannot be read and one that is missing are reported alike; the missing one leaves
// nothing between the quotation marks.
void TestMacAction::unreadableColourNamesItsText()
{
    pellanor::ManualClock clock;
    auto connection = vrktest::syncedConnection(clock);
    const MacActionTarget room { .type = "room", .id = vrktest::homeIDs::livingRoom };
    for (const auto &[text, sentence] :
        { std::pair { std::optional<std::string>("blau"), "Unknown colour \u201Cblau\u201D." },
            std::pair { std::optional<std::string>(), "Unknown colour \u201C\u201D." } }) {
        try {
            MacActionRunner::body(MacAction::Kind::setColor, std::nullopt, text, room, *connection);
            // Reached when body returns instead of throwing, which would mean that a bad colour
            // had become a request.
            QFAIL("an unreadable colour was sent");
        } catch (const MacActionError &error) {
            QCOMPARE(error.kind(), MacActionError::Case::badValue);
            QCOMPARE(error.description(), std::string(sentence));
        }
    }
}

// The generated moc code is included below because the Q_OBJECT class is declared in this source
// file and not in a header.
VRK_TEST_MAIN(TestMacAction)
#include "TestMacAction.moc"
