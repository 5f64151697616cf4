/*
 * Checks how a schedule's command is changed, written as a bridge action, read back and edited
 * through a widget. The functions of ScheduleDo are first called with plain values to pin down
 * their rounding, limits and fallbacks. The ScheduleDoEditor is then driven through its named
 * child controls, and three views of the result must agree: its command(), the command its signal
 * carries and the body that write() makes of it. An OfflineHome supplies the groups, the scenes
 * and the key behind the context.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <QStandardItemModel>
#include <QTest>

#include "features/automation/ClassicEditorHome.h"
#include "features/automation/schedules/ScheduleDoEditor.h"
#include "pellanor/core/Text.h"
#include "shared/Theme.h"
#include "support/ClippedText.h"
#include "support/ControlUses.h"
#include "support/DrainPostedEvents.h"
#include "support/KeySteps.h"

using namespace Qt::StringLiterals;
using pellanor::V1ScheduleCommand;
using vantrelisk::ScheduleDoEditor;
namespace ScheduleDo = vantrelisk::ScheduleDo;

namespace dotest
{

// Kitchen (1) has the scene Relax; Upstairs (2) has none.
V1ScheduleCommand command(
    V1ScheduleCommand::What what, std::string group = "1", std::optional<std::int64_t> fade = std::nullopt)
{
    // An unset fade is not the same as 0: unset leaves "transitiontime" out of the body, while 0
    // writes it as 0.
    return { .groupID = std::move(group), .what = std::move(what), .fadeSeconds = fade };
}

// The bodies are compared as text, so an expected string must list its keys in the order
// compactString() gives, which is alphabetical in the cases here.
std::string body(const V1ScheduleCommand &command, const vantrelisk::AutomationContext &ctx)
{
    return ScheduleDo::write(ctx, command).body.compactString();
}

// Gives null when the row is not there, which is how editorRows() sees that a blink has no fade;
// the "rows" widget itself must exist. Choosing another kind changes the rows, so the tests look a
// popup up again afterwards.
QComboBox *popup(QWidget &editor, const QString &name)
{
    return editor.findChild<QWidget *>(u"rows"_s)->findChild<QComboBox *>(name);
}

}

class TestScheduleDoEditor : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this after each test function and each data row, so events posted by one case
    // are dealt with before the next begins.
    void cleanup() { testsupport::drainPostedEvents(); }
    void changesAndWrites();
    void colourTemperature();
    void fades();
    void editorRows();
    void controlsActOnWhatStands_data();
    void controlsActOnWhatStands();
};

Q_DECLARE_METATYPE(pellanor::V1ScheduleCommand)

void TestScheduleDoEditor::changesAndWrites()
{
    editortest::OfflineHome home;
    const auto ctx = home.context();
    const std::string key = home.connection->credentials().appKey;
    using C = V1ScheduleCommand;

    // A scene follows the group; without scenes it becomes "turn on". A brightness keeps its values.
    QCOMPARE(ScheduleDo::withGroup(dotest::command(C::Scene { "relax" }), "2", ctx).what, C::What(C::On {}));
    // A scene that the new group does not have gives way to one that it has: "x" becomes Kitchen's
    // "relax".
    QCOMPARE(
        ScheduleDo::withGroup(dotest::command(C::Scene { "x" }, "2"), "1", ctx).what, C::What(C::Scene { "relax" }));
    QCOMPARE(ScheduleDo::withGroup(dotest::command(C::Brightness { 40, 300 }), "2", ctx).what,
        C::What(C::Brightness { 40, 300 }));
    // Asking for a scene in a group without any leaves the command at "turn on", so no scene
    // without an id can arise.
    QCOMPARE(
        ScheduleDo::withKind(dotest::command(C::On {}, "2"), ScheduleDo::Kind::scene, ctx).what, C::What(C::On {}));
    // A new brightness starts at 60 percent with no colour, so no "ct" is written until white is
    // switched on.
    QCOMPARE(ScheduleDo::withKind(dotest::command(C::On {}), ScheduleDo::Kind::brightness, ctx).what,
        C::What(C::Brightness { 60, std::nullopt }));

    // Percent becomes "bri" on a scale that ends at 254, rounded to the nearest: 1 percent is 2.54
    // and gives 3. Seconds become tenths, so a fade of 30 gives 300. A blink drops the fade it is
    // given, and a fade of 0 is still written.
    const std::vector<std::pair<V1ScheduleCommand, std::string>> writes {
        { dotest::command(C::Scene { "relax" }), R"({"scene":"relax"})" },
        { dotest::command(C::Brightness { 100, std::nullopt }), R"({"bri":254,"on":true})" },
        { dotest::command(C::Brightness { 1, 370 }, "1", 30), R"({"bri":3,"ct":370,"on":true,"transitiontime":300})" },
        { dotest::command(C::Blink {}, "1", 30), R"({"alert":"select"})" },
        { dotest::command(C::Off {}, "1", 0), R"({"on":false,"transitiontime":0})" },
    };
    for (const auto &[command, expected] : writes) {
        QCOMPARE(dotest::body(command, ctx), expected);
    }
    // The key in the address is that of the context's connection; the command itself holds only
    // the group.
    QCOMPARE(ScheduleDo::write(ctx, dotest::command(C::On {})).address.str(), "/api/" + key + "/groups/1/action");

    // Anything else reads as "turn on" of the first offered group; a 0.4 s fade reads as none at all.
    const auto other
        = ScheduleDo::read(ctx, pellanor::V1Action::make("/api/k/lights/1/state", "PUT", vrktest::json("{}")));
    QCOMPARE(other, dotest::command(C::On {}));
    const auto short_ = ScheduleDo::read(ctx,
        pellanor::V1Action::make(
            "/api/k/groups/2/action", "PUT", vrktest::json(R"({"on": true, "transitiontime": 4})")));
    // Four tenths of a second is cut to 0 whole seconds. The value is set, not absent, so it does
    // not turn into the bulbs' default.
    QCOMPARE(short_.fadeSeconds, std::optional<std::int64_t>(0));
    // A "bri" of 1 is 0.4 percent and would round to 0; it reads as 1 percent, the lowest a light
    // that is on can show.
    QCOMPARE(
        ScheduleDo::read(ctx, pellanor::V1Action::make("/api/k/groups/2/action", "PUT", vrktest::json(R"({"bri": 1})")))
            .what,
        C::What(C::Brightness { 1, std::nullopt }));
}

void TestScheduleDoEditor::colourTemperature()
{
    using C = V1ScheduleCommand;
    // Works only on a brightness that has a colour: std::get throws for another kind of command,
    // and an unset mirek must not be dereferenced.
    const auto mirek = [](const V1ScheduleCommand &command) { return *std::get<C::Brightness>(command.what).mirek; };
    // White starts at 370 mireks. Kelvin is 1,000,000 divided by mireks, here 2702.7, and the
    // label goes down to the next multiple of 50, so it reads 2700 K.
    const auto white = ScheduleDo::withWhite(dotest::command(C::Brightness { 60, std::nullopt }), true);
    QCOMPARE(mirek(white), 370);
    QCOMPARE(ScheduleDo::kelvinLabel(370), u"2700 K"_s);
    QVERIFY(qAbs(ScheduleDo::sliderKelvin(370) - 2702.7) < 0.1);
    // The slider's kelvin is rounded to whole mireks, so the label can read less than what was
    // asked for: 6500 K is 153.8, stored as 154, which is 6493.5 K and reads 6450 K. In the same
    // way 2200 K becomes 455 mireks, 2197.8 K, and reads 2150 K.
    QCOMPARE(mirek(ScheduleDo::withKelvin(white, 6500)), 154);
    QCOMPARE(ScheduleDo::kelvinLabel(154), u"6450 K"_s);
    QCOMPARE(mirek(ScheduleDo::withKelvin(white, 2200)), 455);
    QCOMPARE(ScheduleDo::kelvinLabel(455), u"2150 K"_s);
    // 150 mireks would be 6667 K, but the label stops at 6500 K. A negative value, which has no
    // meaning as a colour, gets the same end of the scale.
    QCOMPARE(ScheduleDo::kelvinLabel(150), u"6500 K"_s);
    QCOMPARE(ScheduleDo::kelvinLabel(-4), u"6500 K"_s);
    QVERIFY(!std::get<C::Brightness>(ScheduleDo::withWhite(white, false).what).mirek);
    // A percentage far outside the range of an integer is limited before it is converted, since
    // converting such a double to an integer is undefined behaviour.
    QCOMPARE(std::get<C::Brightness>(ScheduleDo::withBrightness(white, 1e300).what).percent, 1'000'000'000);
}

void TestScheduleDoEditor::fades()
{
    // Both "unset" and 0 are among the ten standard choices, so neither adds an entry.
    QCOMPARE(ScheduleDo::fadeChoices(std::nullopt).size(), std::size_t(10));
    QCOMPARE(ScheduleDo::fadeChoices(0).size(), std::size_t(10));
    // A fade that is not among the standard choices, such as one set by another app, is added at
    // the end. Without it the popup could not show the value the command holds.
    const auto odd = ScheduleDo::fadeChoices(90);
    QCOMPARE(odd.size(), std::size_t(11));
    QCOMPARE(odd.back(), (std::pair<std::optional<std::int64_t>, QString>(90, u"1 min 30 s"_s)));
    QCOMPARE(ScheduleDo::fadeChoices(7200).back().second, u"2 hr"_s);
}

void TestScheduleDoEditor::editorRows()
{
    editortest::OfflineHome home;
    using C = V1ScheduleCommand;
    // The 40 second fade is there to be lost: the blink further down must clear it.
    ScheduleDoEditor editor(home.context(), dotest::command(C::On {}, "2", 40));
    QSignalSpy edited(&editor, &ScheduleDoEditor::commandEdited);
    QComboBox *kind = dotest::popup(editor, u"kind"_s);
    auto *model = qobject_cast<QStandardItemModel *>(kind->model());
    QVERIFY(!model->item(kind->findText(u"Show a scene"_s))->isEnabled()); // Upstairs has no scenes
    QVERIFY(dotest::popup(editor, u"fade"_s));

    const int blink = kind->findText(u"Blink to get attention"_s);
    // activated() is emitted by hand because QComboBox sends it only when the user chooses;
    // setCurrentIndex() would not reach the editor.
    emit kind->activated(blink);
    QCOMPARE(editor.command().what, C::What(C::Blink {}));
    QVERIFY(!dotest::popup(editor, u"fade"_s)); // a blink has no fade
    QCOMPARE(edited.count(), 1);

    // The fade set before the blink is gone: the next action starts at the bulbs' default, and it is what is saved.
    kind = dotest::popup(editor, u"kind"_s);
    emit kind->activated(kind->findText(u"Turn on"_s));
    QCOMPARE(editor.command().fadeSeconds, std::nullopt);
    QCOMPARE(dotest::popup(editor, u"fade"_s)->currentText(), u"The bulbs' default"_s);

    kind = dotest::popup(editor, u"kind"_s);
    emit kind->activated(kind->findText(u"Set brightness"_s));
    QWidget *rows = editor.findChild<QWidget *>(u"rows"_s);
    QVERIFY(rows->findChild<QSlider *>(u"brightness"_s));
    auto *white = rows->findChild<QCheckBox *>(u"white"_s);
    QVERIFY(!white->isChecked());
    white->setChecked(true);
    // Switching white on brings in the kelvin row, so the rows are looked up again before the
    // slider is used.
    rows = editor.findChild<QWidget *>(u"rows"_s);
    rows->findChild<QSlider *>(u"kelvin"_s)->setValue(6500);
    // 60 is the brightness a new command starts with; 154 is 6500 K in whole mireks, which
    // replaces the 370 that white began with.
    QCOMPARE(editor.command().what, C::What(C::Brightness { 60, 154 }));
    QCOMPARE(rows->findChild<QLabel *>(u"kelvinLabel"_s)->text(), u"6450 K"_s);
    QVERIFY(vrktest::clippedTexts(editor).isEmpty());
    // The figures that move with the sliders keep their digits of one width.
    for (const QString &figure : { u"percent"_s, u"kelvinLabel"_s }) {
        QCOMPARE(rows->findChild<QLabel *>(figure)->font(), vantrelisk::figureFont(vantrelisk::TextStyle::body));
    }

    // By keyboard the colour moves as its label reads, and each press writes another mirek value.
    auto *kelvin = rows->findChild<QSlider *>(u"kelvin"_s);
    kelvin->setValue(4000);
    editor.show();
    // 4000 K is 250 mireks. Going up by 50 K would give 247 mireks, 4048.6 K, and the label would
    // still read 4000 K. The press therefore has to go further, to 244 mireks, before the label
    // changes.
    QTest::keyClick(kelvin, Qt::Key_Right);
    QCOMPARE(rows->findChild<QLabel *>(u"kelvinLabel"_s)->text(), u"4050 K"_s); // 244 mireks: 4098 K
    QCOMPARE(editor.command().what, C::What(C::Brightness { 60, 244 }));
    // The watch compares the text shown with the value written at each press. The label is looked
    // up on every call, and a command without a colour would read as 0.
    VERIFY_KEY_STEPS(*kelvin,
        vrktest::KeyStepWatch { .shown = [&] { return rows->findChild<QLabel *>(u"kelvinLabel"_s)->text(); },
            .written = [&] {
                return QString::number(std::get<C::Brightness>(editor.command().what).mirek.value_or(0));
            } });
}

// Each row names a starting command, two controls used in turn, and the address after the key and
// the body that must result. A control that kept the command from the time its row was built would
// undo the first use: "brightness, then fade" would then write 152, for 60 percent, in place of
// 203.
void TestScheduleDoEditor::controlsActOnWhatStands_data()
{
    using testsupport::choose;
    using testsupport::click;
    using testsupport::moveTo;
    using C = V1ScheduleCommand;
    QTest::addColumn<V1ScheduleCommand>("start");
    QTest::addColumn<testsupport::ControlUse>("first");
    QTest::addColumn<testsupport::ControlUse>("second");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("body");
    const C bright = dotest::command(C::Brightness { 60, std::nullopt });
    const C warm = dotest::command(C::Brightness { 60, 370 });
    // The sliders keep their rows; every other control then starts from what they set.
    QTest::newRow("brightness, then fade")
        << bright << moveTo(u"brightness"_s, 80) << choose(u"fade"_s, u"30"_s) << u"/groups/1/action"_s
        << uR"({"bri":203,"on":true,"transitiontime":300})"_s;
    QTest::newRow("brightness, then white") << bright << moveTo(u"brightness"_s, 80) << click(u"white"_s)
                                            << u"/groups/1/action"_s << uR"({"bri":203,"ct":370,"on":true})"_s;
    // 80 percent of 254 is 203.2, written as 203; the move to the other group keeps it, as a
    // brightness does not depend on the group.
    QTest::newRow("brightness, then room") << bright << moveTo(u"brightness"_s, 80) << choose(u"room"_s, u"2"_s)
                                           << u"/groups/2/action"_s << uR"({"bri":203,"on":true})"_s;
    QTest::newRow("colour, then brightness") << warm << moveTo(u"kelvin"_s, 4000) << moveTo(u"brightness"_s, 80)
                                             << u"/groups/1/action"_s << uR"({"bri":203,"ct":250,"on":true})"_s;
    // 4000 K gives 250 mireks and 5 seconds give 50 tenths, while the 60 percent from the start
    // stays and is written as 152.
    QTest::newRow("colour, then fade") << warm << moveTo(u"kelvin"_s, 4000) << choose(u"fade"_s, u"5"_s)
                                       << u"/groups/1/action"_s
                                       << uR"({"bri":152,"ct":250,"on":true,"transitiontime":50})"_s;
    QTest::newRow("fade, then brightness") << bright << choose(u"fade"_s, u"60"_s) << moveTo(u"brightness"_s, 1)
                                           << u"/groups/1/action"_s << uR"({"bri":3,"on":true,"transitiontime":600})"_s;
    // Turning off drops the brightness but keeps the group chosen before it.
    QTest::newRow("room, then kind") << bright << choose(u"room"_s, u"2"_s) << choose(u"kind"_s, u"Turn off"_s)
                                     << u"/groups/2/action"_s << uR"({"on":false})"_s;
}

void TestScheduleDoEditor::controlsActOnWhatStands()
{
    QFETCH(V1ScheduleCommand, start);
    QFETCH(testsupport::ControlUse, first);
    QFETCH(testsupport::ControlUse, second);
    QFETCH(QString, address);
    QFETCH(QString, body);
    editortest::OfflineHome home;
    const auto ctx = home.context();
    ScheduleDoEditor editor(ctx, start);
    std::optional<V1ScheduleCommand> told;
    // Stays empty if the editor never signals, and otherwise holds the last command it sent, so
    // the check after both uses sees the final state.
    connect(
        &editor, &ScheduleDoEditor::commandEdited, &editor, [&](const V1ScheduleCommand &command) { told = command; });
    testsupport::useInTurn(editor, first, second);
    // What the schedule editor is told, and so saves, holds both uses.
    QVERIFY(told);
    const pellanor::V1Action action = ScheduleDo::write(ctx, *told);
    const std::string key = home.connection->credentials().appKey;
    QCOMPARE(pellanor::toQString(action.address.str()), u"/api/"_s + pellanor::toQString(key) + address);
    QCOMPARE(pellanor::toQString(action.body.compactString()), body);
    // The signal and the getter must not drift apart, since either may be used to read the result.
    QCOMPARE(*told, editor.command());
}

// The moc output is included below because the Q_OBJECT class is declared in this source file and
// not in a header.
VRK_TEST_MAIN(TestScheduleDoEditor)
#include "TestScheduleDoEditor.moc"
