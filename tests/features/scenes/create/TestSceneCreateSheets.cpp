/*
 * Exercises the sheets that make scenes, by saving the lights' current state or duplicating a
 * scene, along with the naming and palette rules behind them. A simulated bridge is started once
 * and shared by the test functions, so scenes made earlier stay on it and the order of the
 * functions counts. A typical sheet test builds a ScenesModel, opens a sheet in m_dialog, triggers
 * its write, turns the event loop and clock with settle() and reads the JSON the bridge recorded.
 * Outcomes show in the request body, the dialog's state and the model's path or banner. The last
 * test destroys the page while its write is under way and expects the model to report it all the
 * same.
 */
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "bridge-sim/EventPacing.h"
#include "features/scenes/SceneEditorControls.h"
#include "features/scenes/SceneGroups.h"
#include "features/scenes/ScenesFixture.h"
#include "features/scenes/ScenesModel.h"
#include "features/scenes/create/SceneCreateSheets.h"
#include "features/scenes/create/ScenePaletteComposer.h"
#include "features/scenes/editor/SceneEditorView.h"
#include "pellanor/core/Text.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/model/HueScene.h"
#include "pellanor/scenes/SceneDraft.h"
#include "support/ClippedText.h"
#include "support/DrainPostedEvents.h"
#include "support/PageTexts.h"
#include "support/Profile.h"
#include "support/Shots.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;
using pellanor::SceneLightDraft;
using pellanor::SceneLightMode;

// QTest stores column values by their meta type, so the vector needs one before it can be a column
// in paletteFromLights_data.
Q_DECLARE_METATYPE(std::vector<SceneLightDraft>)

class TestSceneCreateSheets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void uniqueNames_data();
    void uniqueNames();
    void uniqueNamesAgainstTheRoom();
    void pickerEntries();
    void paletteFromLights_data();
    void paletteFromLights();
    void saveCurrentState();
    void saveCurrentStateTwiceAndFailure();
    // Qt Test runs the slots in the order they are declared, and the bridge keeps the scenes they
    // make. This one expects "Read copy" to be free in room "ra", so it has to stay ahead of
    // duplicateBodies, which creates a scene of that name.
    void duplicateProposals();
    void duplicateBodies();
    void pageClosedMidFlight_data();
    void pageClosedMidFlight();

private:
    std::unique_ptr<ScenesModel> model();
    // A sheet dialog holding the content that `make` builds on it, shown.
    template <class Sheet, class Make> Sheet *open(Make make);
    // Turns the loop and the clock until `done`.
    bool settle(const std::function<bool()> &done);
    // The compact JSON of the recorded POST on "scene", without its path.
    pellanor::JSONValue postedScene(const QStringList &writes);

    scenestest::LiveHome m_home;
    std::unique_ptr<vrktest::TemporaryProfile> m_profile;
    // Owns the sheet as well, as the dialog's child. A second open() replaces the dialog and so
    // destroys the earlier sheet; a pointer from the first call must not be used after that.
    std::unique_ptr<QDialog> m_dialog;
};

void TestSceneCreateSheets::initTestCase()
{
    QVERIFY(m_home.start());
}

void TestSceneCreateSheets::cleanupTestCase()
{
    m_home.stop();
}

void TestSceneCreateSheets::init()
{
    m_profile = std::make_unique<vrktest::TemporaryProfile>();
    // The clock is shared like the bridge and is moved on rather than reset, so each test starts
    // five seconds after the point the previous one reached.
    m_home.clock.advance(std::chrono::seconds(5));
    m_home.bridge->sim->clearRequests();
    m_home.bridge->sim->eventPacing().setHoldBackMs(0);
}

void TestSceneCreateSheets::cleanup()
{
    // A failed QVERIFY or QCOMPARE returns from the test function at once, so the delay that
    // pageClosedMidFlight sets is taken back here too. Otherwise it would slow the answers in
    // whatever runs next.
    m_home.bridge->sim->setResponseDelay(0);
    m_dialog.reset();
    // Runs what the dialog's destruction may have left in the queue, such as deferred deletes,
    // before the next test starts.
    testsupport::drainPostedEvents();
}

std::unique_ptr<ScenesModel> TestSceneCreateSheets::model()
{
    return std::make_unique<ScenesModel>(m_profile->settings, m_home.clock);
}

// The dialog exists before make() runs, because the sheets take it as a constructor argument and
// later set its result. Adding the sheet to the layout makes the dialog its parent, whether or not
// make() passed one.
template <class Sheet, class Make> Sheet *TestSceneCreateSheets::open(Make make)
{
    m_dialog = std::make_unique<QDialog>();
    auto *layout = new QVBoxLayout(m_dialog.get());
    layout->setContentsMargins(0, 0, 0, 0);
    Sheet *sheet = make(*m_dialog);
    layout->addWidget(sheet);
    m_dialog->resize(560, 560);
    m_dialog->show();
    return sheet;
}

// Two kinds of time have to pass: the bridge's answers arrive through the event loop, which
// qWaitFor turns, and the fixture's clock moves by 20 ms at each poll. Returns false if done()
// still fails after qWaitFor's default limit of five real seconds, so callers wrap it in QVERIFY.
bool TestSceneCreateSheets::settle(const std::function<bool()> &done)
{
    return QTest::qWaitFor([&] {
        m_home.clock.advance(std::chrono::milliseconds(20));
        return done();
    });
}

pellanor::JSONValue TestSceneCreateSheets::postedScene(const QStringList &writes)
{
    for (const QString &write : writes) {
        // A recorded write is the path, a space and the body. The brace in the prefix rules out a
        // write to an existing scene, such as "scene/sa {". Dropping six characters, "scene " with
        // its space, leaves the text starting at the brace. The first match wins, so a test that
        // posts twice clears the recorded requests in between.
        if (write.startsWith(u"scene {"_s)) {
            return *pellanor::JSONValue::parse(write.mid(6).toStdString());
        }
    }
    return {};
}

// The rules the rows pin down: a wanted name is cut to 32 characters, a blank one becomes "Scene",
// and a clash gets the first free number from 2 upwards, with the name shortened further to make
// room for it.
void TestSceneCreateSheets::uniqueNames_data()
{
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<QString>("expected");

    QTest::newRow("free") << u"Relax"_s << QStringList { u"Read"_s } << u"Relax"_s;
    QTest::newRow("case clash") << u"Relax"_s << QStringList { u"relax"_s } << u"Relax 2"_s;
    // The search compares without regard to case but keeps the wanted spelling. "RELAX" blocks the
    // plain name and "relax 2" the first suffix, which leaves "Relax 3".
    QTest::newRow("next free") << u"Relax"_s << QStringList { u"RELAX"_s, u"relax 2"_s } << u"Relax 3"_s;
    // The blank name is replaced before the comparison, so it is "Scene" that clashes with "scene"
    // and gets the number.
    QTest::newRow("blank") << u"   "_s << QStringList { u"scene"_s } << u"Scene 2"_s;
    // Spaces count in the comparison. The taken names have a doubled space and a trailing one, so
    // neither blocks "Rel ax".
    QTest::newRow("inner spacing differs") << u"Rel ax"_s << QStringList { u"rel  ax"_s, u"rel ax "_s }
                                            << u"Rel ax"_s;
    QTest::newRow("cut to 32 without a clash") << QString(40, u'a') << QStringList {} << QString(32, u'a');
    // The suffix " 2" takes two of the 32 places, so 30 letters remain. Appending it to the full
    // name would give 34.
    QTest::newRow("32 characters clash") << QString(32, u'b') << QStringList { QString(32, u'b') }
                                          << QString(30, u'b') + u" 2"_s;
    // Holds the plain 32-letter name and its forms with 2 to 9, each with 30 letters before the
    // suffix. The next candidate, " 10", is three characters long, so the stem shrinks to 29.
    QStringList upTo9 { QString(32, u'c') };
    for (int n = 2; n <= 9; ++n) {
        upTo9 << QString(30, u'c') + u" "_s + QString::number(n);
    }
    QTest::newRow("two digits leave 29") << QString(32, u'c') << upTo9 << QString(29, u'c') + u" 10"_s;
    // Takes "full" and "full 2" to "full 99". With those gone the wanted name comes back without a
    // number, so a caller can still end up with a duplicate.
    QStringList all { u"full"_s };
    for (int n = 2; n <= 99; ++n) {
        all << u"full "_s + QString::number(n);
    }
    QTest::newRow("every suffix taken") << u"Full"_s << all << u"Full"_s;
    // A composed é and e with a combining accent are one name; emoji count as one character each.
    QTest::newRow("canonically equal") << u"Caf\u00E9"_s << QStringList { u"cafe\u0301"_s } << u"Caf\u00E9 2"_s;
    // Three emoji tied by two joiners: five code points and eight UTF-16 units, but one character
    // to a reader. A string of 32 families has 256 UTF-16 units and still fits the limit exactly.
    // The clash then cuts it to 30 whole families, where a cut by units would split one.
    const QString family = u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s;
    QString families;
    for (int i = 0; i < 32; ++i) {
        families += family;
    }
    QString cut;
    for (int i = 0; i < 30; ++i) {
        cut += family;
    }
    QTest::newRow("graphemes") << families << QStringList { families } << cut + u" 2"_s;
}

void TestSceneCreateSheets::uniqueNames()
{
    QFETCH(QString, wanted);
    QFETCH(QStringList, taken);
    QFETCH(QString, expected);
    std::unordered_set<std::string> keys;
    for (const QString &name : taken) {
        // uniqueName looks its candidates up in a set of keys, so the taken names must go through
        // nameKey first. Raw names would miss clashes that differ in case or in how an accent is
        // composed.
        keys.insert(SceneGroups::nameKey(name.toStdString()));
    }
    QCOMPARE(pellanor::toQString(SceneGroups::uniqueName(wanted.toStdString(), keys)), expected);
}

// This overload gathers the taken names from the bridge itself, within the one group given. "Read"
// is taken in "ra" and free in "rb", and with no group there is nothing to clash with.
void TestSceneCreateSheets::uniqueNamesAgainstTheRoom()
{
    pellanor::BridgeConnection &bridge = *m_home.connection;
    QCOMPARE(SceneGroups::uniqueName("Read", std::string("ra"), bridge), std::string("Read 2"));
    QCOMPARE(SceneGroups::uniqueName("Read", std::string("rb"), bridge), std::string("Read")); // another room
    QCOMPARE(SceneGroups::uniqueName("Read", std::nullopt, bridge), std::string("Read"));
    QCOMPARE(SceneGroups::uniqueName(" ", std::string("ra"), bridge), std::string("Scene 2")); // the nameless one
}

void TestSceneCreateSheets::pickerEntries()
{
    SceneGroupPicker picker(*m_home.connection, u"Room or zone"_s);
    const QStringList groups { u"-- Rooms"_s, u"Attic"_s, u"Bedroom"_s, u"-- Zones"_s, u"Upstairs"_s };
    // While nothing is selected, the "Choose…" entry stands ahead of the groups and shifts their
    // indices by one.
    QCOMPARE(picker.entryTexts(), QStringList { u"Choose\u2026"_s } + groups);
    QSignalSpy chosen(&picker, &SceneGroupPicker::chosen);
    // Emitting activated() stands in for the user's pick. Changing the index from code would not
    // emit it, since QComboBox keeps that signal for user interaction.
    picker.activated(picker.findText(u"Upstairs"_s));
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(picker.selection(), std::optional<std::string>("zu"));
    QCOMPARE(picker.entryTexts(), groups); // nothing chosen is no longer offered
    QCOMPARE(picker.currentText(), u"Upstairs"_s);
    // The "Choose…" entry is gone after the first choice, so index 0 is now the "Rooms" heading.
    // The count staying at 1 shows that chosen() was not emitted for it.
    picker.activated(0); // a heading chooses nothing
    QCOMPARE(chosen.count(), 1);
    // An id with no entry leaves the box without a current index. The "Choose…" entry does not
    // come back.
    picker.setSelection(std::string("gone"));
    QCOMPARE(picker.currentIndex(), -1);
    QCOMPARE(picker.entryTexts(), groups);
}

// The rows cover what a light adds to the palette. Lights that are off or have brightness alone
// add nothing; equal colours are merged; whites are reduced to the first one. The dimming is the
// mean brightness of the lights that do contribute.
void TestSceneCreateSheets::paletteFromLights_data()
{
    QTest::addColumn<std::vector<SceneLightDraft>>("lights");
    QTest::addColumn<int>("colors");
    QTest::addColumn<QList<int>>("whites");
    QTest::addColumn<QList<double>>("dimming");

    auto light = [](SceneLightMode mode, double brightness, bool on = true) {
        SceneLightDraft draft = SceneLightDraft::fresh("l", brightness);
        draft.mode = mode;
        draft.on = on;
        return draft;
    };
    // Five distinct points, with x running from 0.1 to 0.3 in steps of 0.05 at a fixed y.
    SceneLightDraft gradient = light(SceneLightMode::gradient, 50);
    for (int i = 0; i < 5; ++i) {
        gradient.gradientPoints.push_back({ .x = 0.1 + 0.05 * i, .y = 0.2 });
    }
    SceneLightDraft other = light(SceneLightMode::color, 70);
    other.xy = { .x = 0.6, .y = 0.3 };
    SceneLightDraft warm = light(SceneLightMode::temperature, 20);
    warm.mirek = 400;
    SceneLightDraft cool = light(SceneLightMode::temperature, 40);
    cool.mirek = 200;

    // Neither draft is given an xy, so both keep the same starting colour and count as one. Their
    // brightness still counts twice: (40 + 60) / 2 = 50.
    QTest::newRow("same colour twice") << std::vector { light(SceneLightMode::color, 40), light(SceneLightMode::color, 60) }
                                       << 1 << QList<int> {} << QList<double> { 50 };
    // The second white is left out of the list but not out of the mean: (20 + 40) / 2 = 30.
    QTest::newRow("whites only: the first") << std::vector { warm, cool } << 0 << QList<int> { 400 }
                                             << QList<double> { 30 };
    // The colour light is off, so its 40 stays out of the mean and the dimming is the white's own
    // 20 rather than 30.
    QTest::newRow("off lights give nothing") << std::vector { light(SceneLightMode::color, 40, false), warm } << 0
                                             << QList<int> { 400 } << QList<double> { 20 };
    QTest::newRow("all off: none") << std::vector { light(SceneLightMode::color, 40, false) } << 0 << QList<int> {}
                                   << QList<double> {};
    QTest::newRow("brightness only: none") << std::vector { light(SceneLightMode::brightness, 40) } << 0
                                           << QList<int> {} << QList<double> {};
    // The second gradient repeats the first one's five points and adds no colour; the colour light
    // brings the sixth. The mean is taken over lights, not colours, so both gradients count: (50 +
    // 50 + 70 + 20) / 4 = 47.5.
    QTest::newRow("gradient points first, then nine") << std::vector { gradient, gradient, other, warm } << 6
                                                      << QList<int> { 400 } << QList<double> { 47.5 };
}

void TestSceneCreateSheets::paletteFromLights()
{
    QFETCH(std::vector<SceneLightDraft>, lights);
    QFETCH(int, colors);
    QFETCH(QList<int>, whites);
    QFETCH(QList<double>, dimming);
    const pellanor::ScenePaletteDraft palette = SceneCreation::paletteFromLights(lights);
    QCOMPARE(int(palette.colors.size()), colors);
    QList<int> mireks;
    for (const auto &white : palette.temperatures) {
        mireks << int(white.mirek);
        // A white in the palette carries the mean brightness, not that of the light it came from.
        // value(0) yields 0 for an empty list instead of asserting, so a row that wrongly produced
        // a white would fail the comparison and not crash.
        QCOMPARE(white.brightness, dimming.value(0));
    }
    QCOMPARE(mireks, whites);
    QCOMPARE(QList<double>(palette.dimming.begin(), palette.dimming.end()), dimming);
    QCOMPARE(palette.isEmpty(), colors == 0 && whites.isEmpty());
}

// Follows one save from the proposed name to the posted body. It starts without a group to see the
// default, moves to "rb", saves with the editor option on, then compares the body with the state
// of that room's one light.
void TestSceneCreateSheets::saveCurrentState()
{
    auto scenes = model();
    auto *sheet = open<SceneSaveCurrentSheet>([&](QDialog &dialog) {
        return new SceneSaveCurrentSheet(dialog, std::nullopt, *scenes, *m_home.connection);
    });
    QCOMPARE(sheet->groupID(), std::optional<std::string>("ra")); // the first room by name
    const QString proposed = sheet->nameField()->text();
    // The rest of the proposal depends on the time, so just the fixed start is compared.
    QVERIFY2(proposed.startsWith(u"Snapshot "_s), qPrintable(proposed));
    QCOMPARE(sheet->findChild<SceneEditorSection *>()->titleLabel()->text(), u"2 lights"_s);
    QStringList shown;
    for (const vrktest::PageText &text : vrktest::pageTexts(*m_dialog)) {
        shown << text.text;
    }
    for (const QString &text : { u"Save Current State as Scene"_s,
             u"Captures on/off, brightness, colour or white, gradients and effects for every light in the room or zone."_s,
             u"Room or zone"_s, u"Name"_s, u"Add a dynamic palette from the lights\u2019 colours"_s,
             u"Open in editor after saving"_s, u"Cancel"_s, u"Save Scene"_s }) {
        QVERIFY2(shown.contains(text), qPrintable(text));
    }
    QCOMPARE(sheet->findChild<QWidget *>(u"saveCurrentForm"_s)->height(), 210); // a grouped form of fixed height
    VERIFY_NO_CLIPPED_TEXT(*m_dialog);
    vrktest::saveShot(*m_dialog, u"scenes-save-current"_s);

    // Typed before the change of group, to show that choosing another room replaces even a name
    // the user has entered.
    sheet->nameField()->setText(u"Typed"_s);
    sheet->setGroupID(std::string("rb"));
    // The typed name gives way to the room's default (its minute may have moved on).
    QVERIFY2(sheet->nameField()->text().startsWith(u"Snapshot "_s), qPrintable(sheet->nameField()->text()));
    QCOMPARE(sheet->findChild<SceneEditorSection *>()->titleLabel()->text(), u"1 light"_s);

    sheet->editorToggle()->setChecked(true);
    // The spy is attached before the click, so it cannot miss the signal. finished carries true
    // for success and false for failure.
    QSignalSpy finished(sheet, &SceneSaveCurrentSheet::finished);
    sheet->saveButton()->click();
    // The event loop has not run since the click, so the answer cannot have been handled yet. The
    // disabled button keeps a second click from posting the scene twice in the meantime.
    QVERIFY(sheet->isBusy() && !sheet->saveButton()->isEnabled());
    QVERIFY(settle([&] { return finished.count() == 1; }));
    QCOMPARE(finished.first().first().toBool(), true);
    QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
    // With the editor option on, success pushes a single edit route onto the model's path.
    QCOMPARE(scenes->path().size(), std::size_t(1));
    QCOMPARE(scenes->path().front().kind, SceneRoute::Kind::edit);

    // The ceiling is white at 30 %: one action, a palette of one white and the dimming.
    const pellanor::JSONValue body = postedScene(m_home.writesAfter(1));
    QCOMPARE(*body.findPath("group"), pellanor::JSONValue::object({ { "rid", "rb" }, { "rtype", "room" } }));
    QCOMPARE(body.findPath("actions")->asArray()->size(), std::size_t(1));
    QCOMPARE(*body.findPath("actions/0/target/rid"), pellanor::JSONValue("l4"));
    QCOMPARE(*body.findPath("actions/0/action/color_temperature/mirek"), pellanor::JSONValue(300));
    // The palette has its colour list even when no light shows a colour; the list is there and
    // empty, not left out.
    QCOMPARE(body.findPath("palette/color")->asArray()->size(), std::size_t(0));
    QCOMPARE(*body.findPath("palette/color_temperature/0/color_temperature/mirek"), pellanor::JSONValue(300));
    QCOMPARE(*body.findPath("palette/dimming/0/brightness"), pellanor::JSONValue(30));
    // The sheet has no control used here for speed or automatic play, so these are the values a
    // saved scene gets by default.
    QCOMPARE(*body.findPath("speed"), pellanor::JSONValue(0.6));
    QCOMPARE(*body.findPath("auto_dynamic"), pellanor::JSONValue(false));
    // The name is read back from the field, since the proposal is not known in advance.
    QCOMPARE(*body.findPath("metadata/name"), pellanor::JSONValue(sheet->nameField()->text().toStdString()));
}

// Covers a save without a palette and then a refused save on the same zone. Both sheets share one
// model, so the empty path at the end speaks for both: the first save did not ask for the editor,
// and the second asked but failed.
void TestSceneCreateSheets::saveCurrentStateTwiceAndFailure()
{
    auto scenes = model();
    auto *sheet = open<SceneSaveCurrentSheet>([&](QDialog &dialog) {
        return new SceneSaveCurrentSheet(dialog, std::string("zu"), *scenes, *m_home.connection);
    });
    QCOMPARE(sheet->groupID(), std::optional<std::string>("zu"));
    sheet->paletteToggle()->setChecked(false);
    sheet->nameField()->setText(u"Desk only"_s);
    QSignalSpy finished(sheet, &SceneSaveCurrentSheet::finished);
    sheet->save();
    QVERIFY(settle([&] { return finished.count() == 1; }));
    const pellanor::JSONValue body = postedScene(m_home.writesAfter(1));
    // With the palette option off, the key is missing from the body altogether, not present and
    // empty.
    QVERIFY(!body.find("palette"));
    QCOMPARE(*body.findPath("actions/0/action/color/xy"),
        pellanor::JSONValue::object({ { "x", 0.3 }, { "y", 0.3 } }));

    // A second sheet on the same zone proposes its name again, now taken: " 2".
    m_home.bridge->sim->clearRequests();
    auto *second = open<SceneSaveCurrentSheet>([&](QDialog &dialog) {
        return new SceneSaveCurrentSheet(dialog, std::string("zu"), *scenes, *m_home.connection);
    });
    // Choosing "ra" and then "zu" again puts a fresh proposal in the field, so the typed name does
    // not come back with its zone.
    second->nameField()->setText(u"Desk only"_s);
    second->setGroupID(std::string("ra"));
    second->setGroupID(std::string("zu"));
    QVERIFY2(second->nameField()->text().startsWith(u"Snapshot "_s), qPrintable(second->nameField()->text()));

    m_home.bridge->sim->refuseNextWrites(500);
    // Turned on so that the empty path checked below means something: a failed save must not lead
    // into the editor even when that was asked for.
    second->editorToggle()->setChecked(true);
    QSignalSpy failed(second, &SceneSaveCurrentSheet::finished);
    // The connection is shared by the tests and may already hold errors, so the check is for one
    // more than before, not for a fixed number.
    const std::size_t errors = m_home.connection->recentErrors().size();
    second->save();
    QVERIFY(settle([&] { return failed.count() == 1; }));
    QCOMPARE(failed.first().first().toBool(), false);
    // After a failure the sheet stays open and its button works again, so the user can retry
    // without entering everything anew.
    QVERIFY(m_dialog->isVisible() && second->saveButton()->isEnabled());
    QCOMPARE(m_home.connection->recentErrors().size(), errors + 1);
    QVERIFY(scenes->path().empty());
}

// Looks at what the duplicate sheet offers before anything is written, then calls the name and
// draft helpers directly for cases the sheet would not reach, such as a scene or a group that does
// not exist.
void TestSceneCreateSheets::duplicateProposals()
{
    auto scenes = model();
    auto *sheet = open<SceneDuplicateSheet>([&](QDialog &dialog) {
        return new SceneDuplicateSheet(dialog, "sa", *scenes, *m_home.connection);
    });
    QCOMPARE(sheet->titleLabel()->text(), u"Duplicate \u201CRead\u201D"_s);
    QCOMPARE(sheet->groupID(), std::optional<std::string>("ra"));
    QCOMPARE(sheet->nameField()->text(), u"Read copy"_s);
    QStringList shown;
    for (const vrktest::PageText &text : vrktest::pageTexts(*m_dialog)) {
        shown << text.text;
    }
    for (const QString &text : { u"Copy to the same room, or another room or zone \u2014 lights are matched by name, "
                                 u"then type, and the rest of the look is spread across the new lights."_s,
             u"Copy to"_s, u"Name"_s, u"Preview"_s, u"Cancel"_s, u"Duplicate"_s }) {
        QVERIFY2(shown.contains(text), qPrintable(text));
    }
    QCOMPARE(sheet->findChild<QWidget *>(u"duplicateForm"_s)->height(), 120); // a grouped form of fixed height
    VERIFY_NO_CLIPPED_TEXT(*m_dialog);
    vrktest::saveShot(*m_dialog, u"scenes-duplicate"_s);
    // The preview's cells stand 8 apart across and 6 down: two cells in one column are 6 apart.
    QWidget *grid = sheet->findChild<QWidget *>(u"lightGrid"_s);
    const QList<QWidget *> cells = grid->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    QCOMPARE(cells.size(), 2);
    // At a width of 250 the two cells fit in one column, so the height is two cells plus one gap
    // of 6. A side-by-side layout would give the height of a single cell.
    QCOMPARE(grid->layout()->totalHeightForWidth(250), 2 * cells.front()->height() + 6);
    // The word "copy" is added when the target already has the name. "Read" is free in "rb", so it
    // is proposed unchanged, and going back to "ra" brings "Read copy" again.
    sheet->setGroupID(std::string("rb"));
    QCOMPARE(sheet->nameField()->text(), u"Read"_s);
    sheet->setGroupID(std::string("ra"));
    QCOMPARE(sheet->nameField()->text(), u"Read copy"_s);

    pellanor::BridgeConnection &bridge = *m_home.connection;
    // A scene without a name is treated as "Scene" before the clash is looked for. The same
    // fallback serves an id that no longer exists, as the "gone" case below shows.
    QCOMPARE(SceneCreation::duplicateName(bridge, "sn", std::string("ra")), std::string("Scene copy"));
    QCOMPARE(SceneCreation::duplicateName(bridge, "sb", std::string("rb")), std::string("Relax copy"));
    QCOMPARE(SceneCreation::duplicateName(bridge, "sc", std::string("ra")), std::string("Concentrate"));
    QCOMPARE(SceneCreation::duplicateName(bridge, "gone", std::nullopt), std::string("Scene copy"));
    // A draft needs both its source scene and its target group; if either is missing the result is
    // empty, so callers have to test it before use.
    QCOMPARE(SceneCreation::duplicateDraft(bridge, "gone", std::string("ra"), "x"), std::nullopt);
    QCOMPARE(SceneCreation::duplicateDraft(bridge, "sa", std::string("gone"), "x"), std::nullopt);

    // Into another room the actions follow the target's lights; the palette and speed stay.
    const auto intoBedroom = SceneCreation::duplicateDraft(bridge, "sb", std::string("ra"), "Relax");
    QVERIFY(intoBedroom);
    QCOMPARE(intoBedroom->group.rid, std::string("ra"));
    // The draft is built from the target's lights, in the order l1, l2, and not from the lights
    // that the source scene names.
    QCOMPARE(intoBedroom->lights.size(), std::size_t(2));
    QCOMPARE(intoBedroom->lights[0].id, std::string("l1"));
    QCOMPARE(intoBedroom->lights[1].id, std::string("l2"));
    QCOMPARE(intoBedroom->palette.colors.size(), std::size_t(2));
    QCOMPARE(intoBedroom->speed, 0.4);
    // A scene without actions gives each target light the default.
    const auto fromEmpty = SceneCreation::duplicateDraft(bridge, "sx", std::string("rb"), "Lost");
    QVERIFY(fromEmpty);
    QCOMPARE(fromEmpty->lights.size(), std::size_t(1));
    // With no action to copy from, the light falls back to brightness mode at full level, which
    // sets neither a colour nor a white.
    QCOMPARE(fromEmpty->lights[0].brightness, 100.0);
    QCOMPARE(fromEmpty->lights[0].mode, SceneLightMode::brightness);
}

void TestSceneCreateSheets::duplicateBodies()
{
    auto scenes = model();
    auto *sheet = open<SceneDuplicateSheet>([&](QDialog &dialog) {
        return new SceneDuplicateSheet(dialog, "sa", *scenes, *m_home.connection);
    });
    // Into its own room the actions go as stored.
    QSignalSpy finished(sheet, &SceneDuplicateSheet::finished);
    sheet->duplicateButton()->click();
    QVERIFY(settle([&] { return finished.count() == 1; }));
    QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
    pellanor::JSONValue body = postedScene(m_home.writesAfter(1));
    const pellanor::JSONValue source = *m_home.connection->bucket(pellanor::ResourceType::scene).find("sa");
    // The stored scene is read into a draft and written out again for the expected value, so both
    // sides have passed through the same writer. Comparing with the raw stored JSON would also
    // trip over fields that the writer leaves out or formats differently.
    QCOMPARE(*body.findPath("actions"), *pellanor::SceneDraft::read(source)->createBody().findPath("actions"));
    QCOMPARE(*body.findPath("metadata/name"), pellanor::JSONValue("Read copy"));
    QCOMPARE(scenes->banner(), u"Created \u201CRead copy\u201D"_s);

    // Into the zone: one action per zone light; the name typed goes as typed; the empty name becomes Scene.
    m_home.bridge->sim->clearRequests();
    auto *second = open<SceneDuplicateSheet>([&](QDialog &dialog) {
        return new SceneDuplicateSheet(dialog, "sa", *scenes, *m_home.connection);
    });
    // The first copy has landed and its name is now taken in the room, so the proposal gets a
    // number after "copy".
    QCOMPARE(second->nameField()->text(), u"Read copy 2"_s);
    // The group is chosen before the name is typed, because a change of group puts a new proposal
    // in the field.
    second->setGroupID(std::string("zu"));
    second->nameField()->setText(u"  "_s);
    QSignalSpy done(second, &SceneDuplicateSheet::finished);
    second->duplicate();
    QVERIFY(settle([&] { return done.count() == 1; }));
    body = postedScene(m_home.writesAfter(1));
    QCOMPARE(*body.findPath("group"), pellanor::JSONValue::object({ { "rid", "zu" }, { "rtype", "zone" } }));
    QCOMPARE(body.findPath("actions")->asArray()->size(), std::size_t(1));
    // The zone has one light, l1, so one action is posted although the source room has two lights.
    QCOMPARE(*body.findPath("actions/0/target/rid"), pellanor::JSONValue("l1"));
    QCOMPARE(*body.findPath("actions/0/action/dimming/brightness"), pellanor::JSONValue(80));
    QCOMPARE(*body.findPath("metadata/name"), pellanor::JSONValue("Scene"));
}

// Each page that writes a scene, closed while the bridge answers: the write still lands and is confirmed.
void TestSceneCreateSheets::pageClosedMidFlight_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("write"); // the start of the write that must land
    QTest::addColumn<QString>("banner");
    QTest::newRow("save current state") << u"saveCurrent"_s << u"scene {"_s << u"Created \u201CEvening glow\u201D"_s;
    QTest::newRow("duplicate") << u"duplicate"_s << u"scene {"_s << u"Created \u201CRead again\u201D"_s;
    // The editor changes a scene that exists, so its write goes to that scene's own path and the
    // banner says "Saved" where the others say "Created".
    QTest::newRow("scene editor") << u"editor"_s << u"scene/sa {"_s << u"Saved \u201CRead\u201D"_s;
    QTest::newRow("palette composer") << u"composer"_s << u"scene {"_s << u"Created \u201CZone mix\u201D"_s;
}

void TestSceneCreateSheets::pageClosedMidFlight()
{
    QFETCH(QString, page);
    QFETCH(QString, write);
    QFETCH(QString, banner);
    // The model is created apart from the page and outlives it. The banner is read from the model,
    // so it can still arrive when the page that asked for the write is gone.
    auto scenes = model();
    ScenesModel *const made = scenes.get();
    auto dialog = std::make_unique<QDialog>();
    // Holds the editor or the composer. The two sheets are children of the dialog instead, so
    // resetting both owners below destroys the page in every branch.
    std::unique_ptr<QWidget> shown;
    // The bridge holds its answer for 80 ms, which leaves time to destroy the page first. The busy
    // check in each branch confirms that the write is still open at that moment.
    m_home.bridge->sim->setResponseDelay(80);
    if (page == u"saveCurrent"_s) {
        auto *sheet = new SceneSaveCurrentSheet(*dialog, std::string("rb"), *made, *m_home.connection, dialog.get());
        sheet->nameField()->setText(u"Evening glow"_s);
        sheet->save();
        QVERIFY(sheet->isBusy());
    } else if (page == u"duplicate"_s) {
        auto *sheet = new SceneDuplicateSheet(*dialog, "sa", *made, *m_home.connection, dialog.get());
        sheet->nameField()->setText(u"Read again"_s);
        sheet->duplicate();
        QVERIFY(sheet->isBusy());
    } else if (page == u"editor"_s) {
        made->setPath({ SceneRoute { .kind = SceneRoute::Kind::edit, .id = "sa", .file = nullptr } });
        auto editor = std::make_unique<SceneEditorView>("sa", *made, *m_home.connection, nullptr);
        editor->show();
        QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
        editor->save(true);
        QVERIFY(editor->isSaving());
        shown = std::move(editor);
    } else {
        auto composer = std::make_unique<ScenePaletteComposer>(*made, *m_home.connection);
        composer->setColors({ { 0.6, 0.35 }, { 0.2, 0.1 } });
        composer->setGroupID(std::string("zu"));
        composer->setName(u"Zone mix"_s);
        composer->setRecallAfter(false);
        composer->create();
        QVERIFY(composer->isBusy());
        shown = std::move(composer);
    }
    shown.reset(); // the page goes while its write is on the way
    dialog.reset();
    QVERIFY(settle([&] { return made->banner() == banner; }));
    m_home.bridge->sim->setResponseDelay(0);
    const QStringList writes = vrktest::recordedWrites(m_home.bridge->sim, 4);
    // Looks for the write among those recorded rather than at a fixed place, since a page may send
    // others as well. Without a match, the failure message lists what was recorded.
    QVERIFY2(std::any_of(writes.begin(), writes.end(), [&](const QString &each) { return each.startsWith(write); }),
        qPrintable(writes.join(u'\n')));
}

VRK_TEST_MAIN(TestSceneCreateSheets)
#include "TestSceneCreateSheets.moc"
