/*
 * Checks a light's power-on settings at two levels. homePowerupBody() and homePowerupLoaded() are
 * run directly on lights decoded from JSON text, going from an editor state to a request body and
 * from a light to a state. The widget tests start a simulated bridge, open a HomePowerupEditor on
 * one of its lights, work its controls or setState(), and then read the editor, the recorded
 * writes or the simulator. Answers arrive through the event loop, so the end of a save is awaited
 * with QTRY macros, while a check straight after apply() still sees it in flight. Each widget test
 * builds its own bridge and declares it before the editor, so the editor is destroyed first.
 */
#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include "shared/BrightnessSlider.h"
#include "shared/ColorTemperatureSlider.h"

#include "features/home/inspector/HomePowerupEditor.h"
#include "features/home/inspector/HomePowerupModel.h"
#include "pellanor/color/HueColor.h"
#include "pellanor/model/Light.h"
#include "support/AccessibleGroup.h"
#include "support/ClippedText.h"
#include "support/DrainPostedEvents.h"
#include "support/InspectorHome.h"
#include "support/Json.h"
#include "support/Shots.h"

// Lets QVariant carry the state, which addColumn and QFETCH need for the data-driven tests; it has
// to stand before their first use of the type.
Q_DECLARE_METATYPE(vantrelisk::HomePowerupState)

using namespace Qt::StringLiterals;
using namespace vantrelisk;
using pellanor::Light;

namespace
{

// Wraps the given members in the fixed head of a light. The head ends in a comma, so members must
// hold at least one JSON member and no trailing comma.
Light lightForPowerup(const std::string &members)
{
    return *vrktest::decode<Light>(R"({"id": "l", "type": "light", "owner": {"rid": "d", "rtype": "device"}, )"
        + members + "}");
}

// A light with dimming, colour and white. The presence of these members decides which parts a body
// may contain, and gamut type A is what the clamping test relies on.
const std::string colourLight = R"("dimming": {"brightness": 50},
    "color": {"xy": {"x": 0.3, "y": 0.3}, "gamut_type": "A"},
    "color_temperature": {"mirek_schema": {"mirek_minimum": 153, "mirek_maximum": 500}}, "powerup": {"preset": "safety"})";

// Builds a custom-preset state. Brightness, mirek and colour keep the defaults of
// HomePowerupState, so a test that cares about them sets them afterwards.
HomePowerupState custom(std::string on, std::string dim = "dimming", std::string color = "color_temperature")
{
    HomePowerupState state;
    state.preset = "custom";
    state.onChoice = std::move(on);
    state.dimMode = std::move(dim);
    state.colorMode = std::move(color);
    return state;
}

}

class TestHomePowerupEditor final : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and after each row of a data-driven one, so that
    // events left by one case do not reach the next.
    void cleanup() { testsupport::drainPostedEvents(); }

    // Qt Test pairs a slot with the one of the same name plus _data and runs it once per row, so
    // the two must be renamed together.
    void body_data();
    void body();
    void colourIsClampedIntoTheGamut();
    void load_data();
    void load();
    void dirtyComparesBodies();

    void appliesRevertsAndWaitsForTheLight();
    void failedSaveStaysDirty_data();
    void failedSaveStaysDirty();
    void eventsReloadOnlyAClean();
    void applyOutlivesTheEditor();
    void pairsOfControlsBothReachTheBody_data();
    void pairsOfControlsBothReachTheBody();
    void drawsTheEditor();
};

// The rows give a light, a state and the body expected from them. The expected JSON may be spaced
// and broken over lines freely, because body() parses it and compares compact strings.
void TestHomePowerupEditor::body_data()
{
    QTest::addColumn<QString>("light");
    QTest::addColumn<HomePowerupState>("state");
    QTest::addColumn<QString>("body");
    const QString colour = QString::fromStdString(colourLight);
    const QString plug = uR"("powerup": {"preset": "safety"})"_s;
    // Starts from a full custom state and changes the preset alone, so the row shows that the
    // leftover on, dimming and colour choices are dropped from the body.
    HomePowerupState preset = custom("off");
    preset.preset = "last_on_state";
    QTest::newRow("a preset sends only itself") << colour << preset
                                                << uR"({"powerup": {"preset": "last_on_state"}})"_s;
    QTest::newRow("off, also on a colour light")
        << colour << custom("off") << uR"({"powerup": {"preset": "custom", "on": {"mode": "on", "on": {"on": false}}}})"_s;
    // Like off, toggle goes without dimming and colour, even though the state carries modes for
    // both.
    QTest::newRow("toggle passes through")
        << colour << custom("toggle") << uR"({"powerup": {"preset": "custom", "on": {"mode": "toggle"}}})"_s;
    HomePowerupState half = custom("on");
    // Brightness is rounded to a whole number in the body: 49.5 is sent as 50. The mirek of 250
    // lies within the light's 153 to 500 and is sent as it is.
    half.brightness = 49.5;
    half.mirek = 250;
    QTest::newRow("on with fixed values")
        << colour << half
        << uR"({"powerup": {"preset": "custom", "on": {"mode": "on", "on": {"on": true}},
               "dimming": {"mode": "dimming", "dimming": {"brightness": 50}},
               "color": {"mode": "color_temperature", "color_temperature": {"mirek": 250}}}})"_s;
    QTest::newRow("previous modes") << colour << custom("on", "previous", "previous")
                                    << uR"({"powerup": {"preset": "custom", "on": {"mode": "on", "on": {"on": true}},
               "dimming": {"mode": "previous"}, "color": {"mode": "previous"}}})"_s;
    QTest::newRow("unknown modes are sent as previous")
        << colour << custom("on", "fade", "rainbow")
        << uR"({"powerup": {"preset": "custom", "on": {"mode": "on", "on": {"on": true}},
               "dimming": {"mode": "previous"}, "color": {"mode": "previous"}}})"_s;
    // The state still says dimming and color_temperature, the defaults of custom(), but this light
    // has neither member, so both parts are left out.
    QTest::newRow("a plug sends preset and on") << plug << custom("on")
                                                << uR"({"powerup": {"preset": "custom", "on": {"mode": "on", "on": {"on": true}}}})"_s;
}

void TestHomePowerupEditor::body()
{
    QFETCH(QString, light);
    QFETCH(HomePowerupState, state);
    QFETCH(QString, body);
    // Both sides go through the same parser type and compactString(), so the layout of the
    // expected text cannot cause a difference.
    QCOMPARE(homePowerupBody(state, lightForPowerup(light.toStdString())).compactString(),
        vrktest::json(body.toStdString()).compactString());
}

void TestHomePowerupEditor::colourIsClampedIntoTheGamut()
{
    // Brightness is set to previous so that the colour is the one fixed value in this body.
    HomePowerupState state = custom("on", "previous", "color");
    state.color = pellanor::RGB { .r = 0, .g = 0, .b = 1 }; // below gamut A's blue-to-red edge
    const Light light = lightForPowerup(colourLight);
    const pellanor::JSONValue body = homePowerupBody(state, light);
    const pellanor::XY sent { .x = *body.at("powerup/color/color/xy/x")->doubleValue(),
        .y = *body.at("powerup/color/color/xy/y")->doubleValue() };
    QCOMPARE(*body.at("powerup/color/mode")->stringValue(), std::string("color"));
    const pellanor::XY raw = pellanor::HueColor::xy(state.color).xy;
    // Guards the test itself: if the raw colour already lay inside the gamut, clamping would
    // change nothing and the comparison below would prove nothing.
    QVERIFY(!pellanor::HueColor::isInside(raw, light.gamut()));
    // The nearest point on the gamut's edge, sent unrounded.
    QVERIFY(sent == pellanor::HueColor::clamp(raw, light.gamut()));
}

// Each row gives the members of a light and the state expected when it is loaded over a default
// state.
void TestHomePowerupEditor::load_data()
{
    QTest::addColumn<QString>("light");
    QTest::addColumn<HomePowerupState>("expected");
    // The light has white, so the colour mode expected without a color member is
    // color_temperature, which custom() already supplies.
    HomePowerupState onWithoutValue = custom("on");
    QTest::newRow("on without a value is On")
        << uR"("color_temperature": {"mirek_schema": {"mirek_minimum": 153, "mirek_maximum": 500}},
               "powerup": {"preset": "custom", "on": {"mode": "on"}})"_s
        << onWithoutValue;
    // With no color_temperature on the light, a missing colour mode loads as previous. The
    // brightness mode still loads as dimming, although the light has no dimming member either.
    HomePowerupState off = custom("off", "dimming", "previous");
    QTest::newRow("off, no colour mode without white")
        << uR"("powerup": {"preset": "custom", "on": {"mode": "on", "on": {"on": false}}})"_s << off;
    // A stored brightness survives even while its mode is previous, and a stored colour mode is
    // kept although the light lists no white. The mirek is cut, not rounded: 400.9 loads as 400.
    HomePowerupState full = custom("toggle", "previous", "color_temperature");
    full.brightness = 30;
    full.mirek = 400;
    QTest::newRow("values and modes kept")
        << uR"("powerup": {"preset": "custom", "on": {"mode": "toggle"},
               "dimming": {"mode": "previous", "dimming": {"brightness": 30}},
               "color": {"mode": "color_temperature", "color_temperature": {"mirek": 400.9}}})"_s
        << full;
    // Members of the wrong type count as absent, so the expected values are the defaults of
    // HomePowerupState. A mirek of 1e300 is a number but far beyond an int, and it falls back too.
    HomePowerupState mistyped;
    // This light has no white, so the fallback for the colour mode is previous.
    mistyped.colorMode = "previous";
    QTest::newRow("mistyped members fall back")
        << uR"("powerup": {"preset": 4, "on": {"mode": 1}, "dimming": {"mode": true, "dimming": {"brightness": "x"}},
               "color": {"color_temperature": {"mirek": 1e300}}})"_s
        << mistyped;
    // A preset the editor does not know is kept as text instead of being replaced, so loading does
    // not change what the light says.
    HomePowerupState unknown = custom("on", "dimming", "previous");
    unknown.preset = "night";
    QTest::newRow("unknown preset stays") << uR"("powerup": {"preset": "night"})"_s << unknown;
}

void TestHomePowerupEditor::load()
{
    QFETCH(QString, light);
    QFETCH(HomePowerupState, expected);
    // The first argument is the state to load over; values the light does not give, such as the
    // colour here, stay as they were in it.
    const std::optional<HomePowerupState> loaded = homePowerupLoaded(HomePowerupState(), lightForPowerup(light.toStdString()));
    QVERIFY(loaded);
    QCOMPARE(loaded->preset, expected.preset);
    QCOMPARE(loaded->onChoice, expected.onChoice);
    QCOMPARE(loaded->dimMode, expected.dimMode);
    QCOMPARE(loaded->brightness, expected.brightness);
    QCOMPARE(loaded->colorMode, expected.colorMode);
    QCOMPARE(loaded->mirek, expected.mirek);
    QVERIFY(loaded->color == HomePowerupState::defaultColor()); // no xy: the colour stays
}

// The editor is dirty when the body it would send differs from the body of the loaded state, not
// when some field of the state differs. The steps below change fields that do and do not reach the
// body.
void TestHomePowerupEditor::dirtyComparesBodies()
{
    vrktest::InspectorBridge home;
    QVERIFY(home.start());
    // The attic: custom, on, 54.5 % fixed, dimmable only.
    HomePowerupEditor editor(*home.connection, *home.connection->light("light-attic"));
    QVERIFY(!editor.isDirty());
    // The state keeps the light's exact value; rounding to 55 happens when the body is built.
    QCOMPARE(editor.state().brightness, 54.5);
    HomePowerupState state = editor.state();
    state.brightness = 55.4; // still 55 once rounded
    editor.setState(state);
    QVERIFY(!editor.isDirty());
    state.color = pellanor::RGB { .r = 1, .g = 0, .b = 0 }; // the attic has no colour to send
    editor.setState(state);
    QVERIFY(!editor.isDirty());
    // 56 is the first value here that rounds to something other than the loaded 55, so the body
    // changes.
    state.brightness = 56;
    editor.setState(state);
    QVERIFY(editor.isDirty());
    state.preset = "safety"; // the custom values no longer reach the body
    editor.setState(state);
    // Still dirty, because the loaded body is a custom one and the new body holds the safety
    // preset alone.
    QVERIFY(editor.isDirty());
    QCOMPARE(editor.body().compactString(), std::string(R"({"powerup":{"preset":"safety"}})"));
}

void TestHomePowerupEditor::appliesRevertsAndWaitsForTheLight()
{
    vrktest::InspectorBridge home;
    QVERIFY(home.start());
    // With this delay the light does not confirm by itself, so the waiting text stays up until
    // confirmPowerups() is called below.
    home.sim().lightRules().setPowerupDelay(-1);
    HomePowerupEditor editor(*home.connection, *home.connection->light("light-hall"));
    auto *apply = editor.findChild<QPushButton *>(u"apply"_s);
    auto *revert = editor.findChild<QPushButton *>(u"revert"_s);
    QVERIFY(!apply->isEnabled() && !revert->isEnabled());

    editor.findChild<QAbstractButton *>(u"preset-powerfail"_s)->click();
    QVERIFY(apply->isEnabled() && revert->isEnabled());
    // Revert goes back to the loaded preset, which for this light is safety, and that leaves
    // nothing to apply.
    revert->click();
    QCOMPARE(editor.state().preset, std::string("safety"));
    QVERIFY(!apply->isEnabled());

    editor.findChild<QAbstractButton *>(u"preset-powerfail"_s)->click();
    apply->click();
    // No event loop has run since the click, so the answer cannot have been handled yet and the
    // saving state can be checked without a race.
    QVERIFY(editor.isSaving());
    QVERIFY(!apply->isEnabled() && !revert->isEnabled());
    QTRY_VERIFY(!editor.isSaving());
    // One entry in the list also shows that the earlier click and its revert sent nothing. An
    // entry is the method, the path and the compact body, separated by spaces.
    QCOMPARE(home.writes(), QStringList { uR"(PUT light/light-hall {"powerup":{"preset":"powerfail"}})"_s });
    QVERIFY(!editor.isDirty());
    // The bridge's event says the light has not confirmed yet; that outranks the saved message.
    QTRY_COMPARE(editor.statusText(), u"Waiting for the light to confirm…"_s);
    home.sim().lightRules().confirmPowerups();
    QTRY_COMPARE(editor.statusText(), u"Saved to the light"_s);
}

// inPart picks the kind of failure: an answer that carries errors, or a refusal with status 503.
// cut says whether the message is too long for the status label at the width used.
void TestHomePowerupEditor::failedSaveStaysDirty_data()
{
    QTest::addColumn<bool>("inPart");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("cut");
    QTest::newRow("refused") << false << u"HTTP 503: Service Unavailable"_s << false;
    // Carried out, but with a sentence beside the data: not saved either.
    QTest::newRow("answered with errors") << true << u"device (light-hall) is unreachable"_s << false;
    QTest::newRow("a long sentence stops at three lines")
        << true
        << u"device (light-hall) is unreachable because its radio link dropped while the bridge was writing the new "
           "power-on behaviour, and the bridge will not try again until the light answers once more"_s
        << true;
}

void TestHomePowerupEditor::failedSaveStaysDirty()
{
    QFETCH(bool, inPart);
    QFETCH(QString, message);
    QFETCH(bool, cut);
    vrktest::InspectorBridge home;
    QVERIFY(home.start());
    HomePowerupEditor editor(*home.connection, *home.connection->light("light-hall"));
    editor.findChild<QAbstractButton *>(u"preset-last_on_state"_s)->click();
    // The failure has to be arranged before apply(), since it concerns the next write the
    // simulator receives.
    if (inPart) {
        home.sim().answerNextWritesWithErrors({ message });
    } else {
        home.sim().refuseNextWrites(503);
    }
    editor.apply();
    QTRY_VERIFY(!editor.isSaving());
    // A write carried out in part waits for the light first, then shows its error.
    QTRY_COMPARE(editor.statusText(), message);
    QVERIFY(editor.isDirty());
    QVERIFY(editor.findChild<QPushButton *>(u"apply"_s)->isEnabled());
    // The user's choice survives the failure, so Apply can be pressed again without choosing anew.
    QCOMPARE(editor.state().preset, std::string("last_on_state"));

    // The height is asked for after the message is in place, because the wrapped status text takes
    // part in it.
    editor.resize(320, editor.heightForWidth(320));
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    auto *status = editor.findChild<LineLimitedLabel *>(u"status"_s);
    const QStringList shown = status->lines();
    QVERIFY(shown.size() <= 3);
    QCOMPARE(status->height(), shown.size() * status->fontMetrics().lineSpacing()); // room for each line, no more
    if (cut) {
        QCOMPARE(shown.size(), 3);
        QVERIFY(shown.last().endsWith(u'…'));
        vrktest::saveShot(editor, u"home-powerup-editor-long-failure"_s);
    } else {
        // Lines joined with spaces give back the whole message, so the label wrapped at spaces and
        // left nothing out.
        QCOMPARE(shown.join(u' '), message);
    }
}

void TestHomePowerupEditor::eventsReloadOnlyAClean()
{
    vrktest::InspectorBridge home;
    QVERIFY(home.start());
    // The editor has no edit yet, so the first change of the resource is taken over by it.
    HomePowerupEditor editor(*home.connection, *home.connection->light("light-strip"));
    QVERIFY(home.sim().changeResource(u"light"_s, u"light-strip"_s,
        QJsonObject { { u"powerup"_s, QJsonObject { { u"preset"_s, u"safety"_s } } } }));
    QTRY_COMPARE(editor.state().preset, std::string("safety"));

    // The light now says safety, so choosing custom makes the editor dirty and the next change
    // must leave it alone.
    editor.findChild<QAbstractButton *>(u"preset-custom"_s)->click();
    QVERIFY(home.sim().changeResource(u"light"_s, u"light-strip"_s,
        QJsonObject { { u"powerup"_s, QJsonObject { { u"preset"_s, u"powerfail"_s } } } }));
    // Waits until the connection's own copy of the light has the new preset. Without this the
    // check below could pass simply because the event had not arrived.
    QTRY_COMPARE(home.connection->light("light-strip")->powerup->at("preset")->stringValue(),
        std::optional<std::string>("powerfail"));
    QCOMPARE(editor.state().preset, std::string("custom")); // the user's edit stays
}

// Apply, then leave the light before the bridge answers: the write lands; a failure then is an error toast.
void TestHomePowerupEditor::applyOutlivesTheEditor()
{
    vrktest::InspectorBridge home;
    QVERIFY(home.start());
    // Holds the answer back long enough for one editor to be destroyed and another opened while
    // the write is still under way.
    home.sim().setResponseDelay(40);
    auto editor = std::make_unique<HomePowerupEditor>(*home.connection, *home.connection->light("light-hall"));
    editor->findChild<QAbstractButton *>(u"preset-powerfail"_s)->click();
    editor->apply();
    QVERIFY(editor->isSaving());
    // The save job is a child of the connection, not of the editor, so it lives on after this and
    // can report its result.
    editor.reset();
    // An editor opened on the light meanwhile waits for the same save.
    editor = std::make_unique<HomePowerupEditor>(*home.connection, *home.connection->light("light-hall"));
    QVERIFY(editor->isSaving());
    editor.reset();
    // Reads the simulator's own resource, which shows that the write landed and not merely that a
    // client copy changed.
    QTRY_COMPARE(
        home.sim().resource(u"light"_s, u"light-hall"_s)->value(u"powerup"_s).toObject().value(u"preset"_s).toString(),
        u"powerfail"_s);
    QTRY_COMPARE(home.connection->findChildren<HomePowerupSaveJob *>().size(), 0); // answered, and gone
    // A save that succeeds without an editor leaves no error behind. This also makes the count of
    // one further down mean the second save.
    QVERIFY(home.connection->recentErrors().empty());

    editor = std::make_unique<HomePowerupEditor>(*home.connection, *home.connection->light("light-hall"));
    editor->findChild<QAbstractButton *>(u"preset-last_on_state"_s)->click();
    home.sim().refuseNextWrites(503);
    editor->apply();
    editor.reset();
    // With no editor left to show the failure, it is recorded on the connection, with the light's
    // name in its context so that the user can tell which light is meant.
    QTRY_COMPARE(home.connection->recentErrors().size(), std::size_t(1));
    QCOMPARE(home.connection->recentErrors().front().context, u"Power-on behaviour of \u201CHall\u201D"_s);
    QCOMPARE(home.connection->recentErrors().front().message, u"HTTP 503: Service Unavailable"_s);
    QTRY_COMPARE(home.connection->findChildren<HomePowerupSaveJob *>().size(), 0);
}

// Two controls used one after the other: the body Apply writes holds what each of them shows.
void TestHomePowerupEditor::pairsOfControlsBothReachTheBody_data()
{
    // The names are those of the steps in the test below. brightness and mirek stand for setting
    // the mode and then moving the slider; the two mode names stand for the mode alone.
    QTest::addColumn<QStringList>("controls");
    QTest::newRow("brightness, then colour mode") << QStringList { u"brightness"_s, u"colourMode"_s };
    QTest::newRow("colour mode, then colour temperature") << QStringList { u"colourMode"_s, u"mirek"_s };
    QTest::newRow("colour temperature, then brightness") << QStringList { u"mirek"_s, u"brightness"_s };
    QTest::newRow("brightness mode, then brightness") << QStringList { u"brightnessMode"_s, u"brightness"_s };
    QTest::newRow("brightness, then colour temperature") << QStringList { u"brightness"_s, u"mirek"_s };
}

void TestHomePowerupEditor::pairsOfControlsBothReachTheBody()
{
    QFETCH(QStringList, controls);
    vrktest::InspectorBridge home;
    QVERIFY(home.start());
    HomePowerupEditor editor(*home.connection, *home.connection->light("light-desk"));
    editor.findChild<QAbstractButton *>(u"preset-custom"_s)->click();
    // Selects by the item's data, not its visible text. Qt emits activated for a user's choice but
    // not for setCurrentIndex(), so the signal is emitted by hand to act as a user would.
    auto choose = [&](const QString &box, const QString &value) {
        auto *combo = editor.findChild<QComboBox *>(box);
        const int index = combo->findData(value);
        QVERIFY2(index >= 0, qPrintable(box + u' ' + value));
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    };
    // Dimming and colour reach the body only when the light is to turn on, so this has to be
    // chosen for the later checks to find them.
    choose(u"power"_s, u"on"_s);
    auto *brightness = editor.findChild<BrightnessSlider *>(u"brightness"_s);
    auto *mirek = editor.findChild<ColorTemperatureSlider *>(u"mirek"_s);
    for (const QString &control : controls) {
        if (control == u"brightness"_s) {
            // The mode comes first because a brightness is sent for the mode dimming, while
            // previous sends no value.
            choose(u"brightnessMode"_s, u"dimming"_s);
            // Moves towards the other half of the range so that the key press is not lost at an
            // end: a slider at 100 could not go up, so it goes down. The mirek slider is split at
            // 300 in the same way.
            QTest::keyClick(brightness, brightness->value() < 50 ? Qt::Key_Up : Qt::Key_Down);
        } else if (control == u"mirek"_s) {
            choose(u"colourMode"_s, u"color_temperature"_s);
            QTest::keyClick(mirek, mirek->mirek() < 300 ? Qt::Key_Up : Qt::Key_Down);
        } else if (control == u"colourMode"_s) {
            choose(u"colourMode"_s, u"color_temperature"_s);
        } else {
            choose(u"brightnessMode"_s, u"dimming"_s);
        }
    }
    // Read after both controls were used and before the save, so these are the values the user saw
    // when pressing Apply.
    const double shownBrightness = brightness->value();
    const int shownMirek = mirek->mirek();
    QVERIFY(editor.isDirty());
    editor.apply();
    QTRY_VERIFY(!editor.isSaving());
    QCOMPARE(home.writes().size(), 1);
    // A recorded write reads as method, path, body. Taking everything from the third field on
    // keeps the body whole even if it contains spaces.
    const auto written = pellanor::JSONValue::parse(home.writes().front().section(u' ', 2).toStdString());
    QVERIFY(written);
    // A missing path gives an empty string, so the comparison fails with a readable message.
    // Strings keep their JSON quotes, which is why the expected modes below are quoted.
    const auto at = [&](const char *path) {
        const pellanor::JSONValue *value = written->findPath(path);
        return value ? QString::fromStdString(value->compactString()) : QString();
    };
    QCOMPARE(at("powerup/on/on/on"), u"true"_s);
    // Checks both controls after the second was used, so a second control that put back the first
    // one's value would be caught here.
    for (const QString &control : controls) {
        if (control == u"brightness"_s) {
            // The body holds the rounded brightness, so the shown value is rounded too;
            // QString::number then writes a whole double without decimals, such as 55.
            QCOMPARE(at("powerup/dimming/dimming/brightness"), QString::number(std::round(shownBrightness)));
        } else if (control == u"mirek"_s) {
            QCOMPARE(at("powerup/color/color_temperature/mirek"), QString::number(shownMirek));
        } else if (control == u"colourMode"_s) {
            QCOMPARE(at("powerup/color/mode"), u"\"color_temperature\""_s);
        } else {
            QCOMPARE(at("powerup/dimming/mode"), u"\"dimming\""_s);
        }
    }
}

void TestHomePowerupEditor::drawsTheEditor()
{
    vrktest::InspectorBridge home;
    QVERIFY(home.start());
    HomePowerupEditor editor(*home.connection, *home.connection->light("light-desk"));
    editor.findChild<QAbstractButton *>(u"preset-custom"_s)->click();
    // The size hint is taken after custom is chosen, so the height fits the editor in that state.
    editor.resize(320, editor.sizeHint().height());
    editor.show();
    // The window has to be on screen before the text is measured and the picture taken.
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    VERIFY_NO_CLIPPED_TEXT(editor);
    // The radios' caption is not drawn, but assistive tools read them as one named group.
    QVERIFY(vrktest::verifyAccessibleGroup(*editor.findChild<QWidget *>(u"presets"_s), u"When power returns"_s,
        QAccessible::RadioButton,
        { u"Bright white"_s, u"Power-loss recovery"_s, u"Last on state"_s, u"Custom"_s }));
    vrktest::saveShot(editor, u"home-powerup-editor"_s);
}

// The class has Q_OBJECT in a source file, so its moc output must be included here, after the
// class definition, or the test would not link.
VRK_TEST_MAIN(TestHomePowerupEditor)
#include "TestHomePowerupEditor.moc"
