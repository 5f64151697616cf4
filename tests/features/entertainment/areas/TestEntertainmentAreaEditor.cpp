/*
 * Drives the entertainment area editor through its widgets against a simulated bridge and checks
 * what is shown, what is sent and what comes back. Plain rules and list ordering are checked on
 * values; the other tests start an EntertainmentWorld, open the editor in a sheet, and edit by
 * mouse, by keyboard or through editDraft. Save then turns the draft into a request, which
 * areaWrites reads back from the simulator to compare with the draft's own body. A successful save
 * or delete destroys the sheet and its editor, so a draft to be compared has to be copied
 * beforehand. Replies arrive through the event loop, which is why their effects are awaited with
 * the QTRY macros.
 */
#include <QApplication>
#include <QCheckBox>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolTip>
#include <QHelpEvent>
#include <QToolButton>

#include "features/entertainment/EntertainmentWorld.h"
#include "features/entertainment/PlayControls.h"
#include "features/entertainment/areas/AreaEditorModel.h"
#include "features/entertainment/areas/AreasScreens.h"
#include "features/entertainment/areas/EntertainmentAreaEditor.h"
#include "features/entertainment/play/EntertainmentScreen.h"
#include "features/entertainment/play/EntertainmentScreens.h"
#include "shared/FooterMessage.h"
#include "shared/SheetDialog.h"
#include "shell/ScreenContext.h"
#include "shell/ScreenRegistry.h"
#include "support/ClippedText.h"
#include "support/ControlUses.h"
#include "support/DrainPostedEvents.h"
#include "support/Shots.h"

using namespace vantrelisk;
using namespace Qt::StringLiterals;
using enttest::EntertainmentWorld;
using enttest::tvArea;
using pellanor::Position3D;
using Draft = pellanor::EntertainmentAreaDraft;

namespace
{

const std::string gradientService = "925cc618-3052-4a2d-97c2-356f5e140106"; // "TV gradient", three segments
const std::string kitchenService = "86240402"; // the prefix of "Kitchen pendant"'s service

// An editor sheet made the way the screen makes it, shown.
struct OpenEditor
{
    // Owns the sheet through Qt parenthood, so it has to live as long as the test looks at the
    // editor.
    QWidget host;
    // QPointers turn null when their object is destroyed, so !sheet tells that the sheet has
    // closed and been deleted, not merely hidden.
    QPointer<SheetDialog> sheet;
    QPointer<EntertainmentAreaEditor> editor;
    // The ids handed to the saved callback, in order. Deleting an area adds nothing here.
    std::vector<std::string> saved;

    OpenEditor(pellanor::BridgeConnection &bridge, std::optional<std::string> areaID)
    {
        host.resize(1100, 760);
        host.show();
        // The callback captures this, and a save can finish after the sheet is gone, so the
        // OpenEditor has to outlive a running save.
        openAreaEditor(host, bridge, std::move(areaID), [this](const std::string &id) { saved.push_back(id); });
        // The sheet is reached as a child of host. If none was opened, both pointers stay null,
        // which the tests catch by verifying editor first.
        sheet = host.findChild<SheetDialog *>();
        editor = sheet ? sheet->findChild<EntertainmentAreaEditor *>() : nullptr;
        if (sheet && !QTest::qWaitForWindowExposed(sheet)) {
            qWarning("the sheet was not shown");
        }
    }

    // Dereferences editor unchecked, so it may be called only while the sheet is still open.
    template <class T = QWidget> T *find(const QString &name) const { return editor->findChild<T *>(name); }
    QPushButton *save() const { return find<QPushButton>(u"save"_s); }
    // The tick of the light row of that name.
    QCheckBox *tick(const QString &lightName) const
    {
        for (QWidget *row : editor->findChildren<QWidget *>(u"lightRow"_s)) {
            if (row->accessibleName() == lightName) {
                return row->findChild<QCheckBox *>();
            }
        }
        return nullptr;
    }
    // Gives the light rows as shown, the number in front where the row has a number label, as in
    // "1 TV gradient", and the bare name otherwise.
    QStringList rows() const
    {
        QStringList names;
        for (QWidget *row : editor->findChildren<QWidget *>(u"lightRow"_s)) {
            const auto *number = row->findChild<QLabel *>(u"lightNumber"_s);
            names.append((number ? number->text() + u' ' : QString()) + row->accessibleName());
        }
        return names;
    }
};

// Returns the first service id that begins with the prefix, or an empty string when none does.
// This lets a test name a service by the short start of its id.
std::string serviceStartingWith(const std::vector<AreaLight> &lights, const std::string &prefix)
{
    for (const AreaLight &light : lights) {
        // Searching backwards from position 0 can match only at the very start, so this is a
        // "starts with" test that doesn't scan the rest of the id.
        if (light.serviceID.rfind(prefix, 0) == 0) {
            return light.serviceID;
        }
    }
    return {};
}

// The bodies the simulator took for entertainment areas, as "METHOD path-end body".
QStringList areaWrites(EntertainmentWorld &w)
{
    QStringList writes;
    for (const auto &request : w.live.sim->requests()) {
        if (request.path.contains(u"entertainment_configuration"_s) && request.method != u"GET"_s) {
            // Section 5 of the path is what follows the resource type: the area's id for PUT and
            // DELETE, nothing for POST. A POST therefore reads "POST", two spaces, body, and a
            // DELETE without a body ends in a space; the expected strings keep those spaces.
            writes.append(request.method + u' ' + request.path.section(u'/', 5) + u' '
                + (request.body.isEmpty()
                        ? QString()
                        : QString::fromUtf8(QJsonDocument::fromJson(request.body).toJson(QJsonDocument::Compact))));
        }
    }
    return writes;
}

// Passes a body through QJsonDocument just as areaWrites does, so that spacing and key order come
// out alike on both sides and the texts can be compared directly.
QString compact(const pellanor::JSONValue &body)
{
    return QString::fromUtf8(
        QJsonDocument::fromJson(QByteArray::fromStdString(body.compactString())).toJson(QJsonDocument::Compact));
}

}

// Qt Test runs the private slots in the order declared, and a slot ending in _data supplies rows
// for the one of the same name. As the class is declared in a .cpp with Q_OBJECT, the .moc file
// has to be included at the end.
class TestEntertainmentAreaEditor final : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and each data row, so events posted by one don't
    // linger into the next.
    void cleanup() { testsupport::drainPostedEvents(); }
    void plainRules();
    void lightsInNameOrderByRoom();
    void createsAnAreaThatBecomesTheSelectedOne();
    void theRegisteredScreenOpensTheRegisteredEditor();
    void editsPlacesAndDeletesAnArea();
    void controlsActOnWhatStands_data();
    void controlsActOnWhatStands();
    void flashAsksTheBridgeToSignal();
    void refusedSaveShowsTheBridgesSentence();
    void cancelWhileSavingStillSelectsTheNewArea();
    void streamingAreaCannotBeSaved();
};

// Checks the free functions behind the editor on plain values, with no bridge or widget: when Save
// is allowed, the words for a position, and the plan's geometry.
void TestEntertainmentAreaEditor::plainRules()
{
    const Draft original("Den", Draft::Kind::screen, { Draft::Placement("a", {}) });
    Draft changed = original;
    // One added space is enough to differ from the original, as names are compared as typed and
    // not trimmed first.
    changed.name = "Den ";
    struct Case
    {
        const char *what;
        AreaSaveState state;
        Draft draft;
        bool expected;
    };
    // The saving and streaming rows use the changed draft, which could otherwise be saved, so that
    // the state alone accounts for the refusal. A new area needs no change against the original,
    // but it still needs a name that isn't blank and at least one light.
    const Case cases[] = {
        { "unchanged", {}, original, false },
        { "a trailing space", {}, changed, true },
        { "while saving", { .saving = true }, changed, false },
        { "while streaming", { .streaming = true }, changed, false },
        { "a new area as loaded", { .creating = true }, original, true },
        { "a name of spaces", { .creating = true }, Draft("   ", Draft::Kind::screen, { Draft::Placement("a", {}) }), false },
        { "no lights", { .creating = true }, Draft("Den", Draft::Kind::screen, {}), false },
    };
    for (const Case &c : cases) {
        QVERIFY2(canSave(c.state, c.draft, original) == c.expected, c.what);
    }

    // The values 0.2499 and 0.25 pin one boundary from both sides: a height of exactly 0.25
    // already counts as "High".
    const std::pair<double, const char *> heights[] = { { -1, "Floor" }, { -0.6, "Low" }, { -0.2, "Eye level" },
        { 0.2499, "Eye level" }, { 0.25, "High" }, { 0.65, "Ceiling" } };
    for (const auto &[z, word] : heights) {
        QCOMPARE(heightWord(z), QString::fromUtf8(word));
    }
    QCOMPARE(positionText({ 0, 0, 0 }), u"Middle, centre · x 0.00  y 0.00  z 0.00"_s);
    // The first number runs from left to right and the second from behind to front, so x -0.5 is
    // left and y 0.8 is front.
    QCOMPARE(positionText({ -0.5, 0.8, 0.1 }), u"Front, left · x -0.50  y 0.80  z 0.10"_s);
    // Pins the edges: x 0.15 already counts as right, while y -0.30 is still "Middle" and -0.31 in
    // the next case is behind. A tiny negative height keeps its sign when rounded and reads -0.00.
    QCOMPARE(positionText({ 0.15, -0.3, -0.004 }), u"Middle, right · x 0.15  y -0.30  z -0.00"_s);
    QCOMPARE(positionText({ -0.15, -0.31, 1 }), u"Behind You, left · x -0.15  y -0.31  z 1.00"_s);

    // The plan leaves 46 at each side, 52 above and 40 below. At 1000 by 400 the height left is
    // 308, and the width is held to 1.45 times that, 446.6, and centred.
    QCOMPARE(areaplan::planRect(QSizeF(1000, 400)), QRectF((1000 - 1.45 * 308) / 2, 52, 1.45 * 308, 308));
    // In a narrow canvas the width is the limit: 200 less twice 46 is 108, far below 1.45 times
    // the height of 508, so the plan fills the width.
    QCOMPARE(areaplan::planRect(QSizeF(200, 600)), QRectF(46, 52, 108, 508));
    const QRectF plan(100, 52, 400, 300);
    QCOMPARE(areaplan::position(plan.center(), plan, 0.3), (Position3D { 0, 0, 0.3 }));
    // The plan's centre is (300, 202) and its half sizes are 200 and 150. The point lies 100 to
    // the left, giving x -0.5, and 75 above, giving y 0.5: y grows upwards although canvas
    // coordinates grow downwards.
    QCOMPARE(areaplan::position(QPointF(200, 127), plan, 0), (Position3D { -0.5, 0.5, 0 }));
    // The point is 1.2 right of the centre, which is 0.006 of the half width and is rounded to
    // hundredths as 0.01.
    QCOMPARE(areaplan::position(QPointF(300 + 0.003 * 400, 202), plan, 0).x, 0.01);
    // Points outside the plan are held to its edge, and a height beyond the range to its end, so
    // x, y and z stay within -1 to 1.
    QCOMPARE(areaplan::position(QPointF(-50, 900), plan, 3), (Position3D { -1, -1, 1 }));
    // Height shows as size: a dot grows from 28 at the floor to 34 at the ceiling.
    QCOMPARE(areaplan::dotDiameter(-1), 28.0);
    QCOMPARE(areaplan::dotDiameter(1), 34.0);
    pellanor::Light off;
    // A missing light and a default-constructed one share the same grey, so a placement without a
    // known light can still be drawn.
    QCOMPARE(areaplan::dotFill(std::nullopt), (pellanor::RGB { 0.75, 0.75, 0.75 }));
    QCOMPARE(areaplan::dotFill(off), (pellanor::RGB { 0.75, 0.75, 0.75 }));
}

void TestEntertainmentAreaEditor::lightsInNameOrderByRoom()
{
    QVERIFY(naturallyBefore(u"Light 2"_s, u"light 10"_s));
    // Digits are compared as numbers. Compared character by character, "10" would come before "9",
    // since 1 is less than 9.
    QVERIFY(!naturallyBefore(u"Light 10"_s, u"Light 9"_s));
    std::vector<AreaLight> lights { { "s3", u"Lamp 10"_s, u"Den"_s, {}, 1 }, { "s1", u"Lamp 2"_s, noRoom, {}, 1 },
        { "s2", u"Strip"_s, u"Attic"_s, {}, 1 }, { "s4", u"Lamp 9"_s, u"Den"_s, {}, 1 } };
    // Sorting by name comes first and grouping second; each room's lights then stand in name
    // order, here Lamp 9 before Lamp 10.
    std::stable_sort(lights.begin(), lights.end(), [](const auto &a, const auto &b) { return naturallyBefore(a.name, b.name); });
    const auto groups = lightsByRoom(lights);
    QStringList shown;
    for (const auto &[room, members] : groups) {
        for (const auto &light : members) {
            shown.append(room + u": "_s + light.name);
        }
    }
    // Rooms don't follow the order of their lights: Lamp 2 sorts first by name, yet its group "No
    // room" comes last, while Strip sorts last and its room "Attic" leads.
    QCOMPARE(shown, (QStringList { u"Attic: Strip"_s, u"Den: Lamp 9"_s, u"Den: Lamp 10"_s, u"No room: Lamp 2"_s }));

    EntertainmentWorld w;
    QVERIFY(w.start());
    const std::vector<AreaLight> bridgeLights = areaLights(*w.bridge);
    QStringList names;
    for (const AreaLight &light : bridgeLights) {
        names.append(light.name + u'/' + QString::number(light.segments));
    }
    // The bridge's own service (no renderer) is not offered.
    QCOMPARE(names, (QStringList { u"Kitchen pendant/1"_s, u"Living ceiling/1"_s, u"Reading bloom/1"_s, u"TV gradient/3"_s }));
}

// The section's screen and the editor come from two registrations; the screen finds the editor in the registry.
void TestEntertainmentAreaEditor::theRegisteredScreenOpensTheRegisteredEditor()
{
    EntertainmentWorld w;
    QVERIFY(w.start());
    w.model().setSelectedSection(AppSection::entertainment);
    ScreenRegistry registry;
    registerEntertainmentScreens(registry);
    // The context holds a pointer to the registry, not a snapshot, so a registration made after
    // this line is still seen by screens made from it.
    const ScreenContext context { .connection = *w.bridge,
        .model = w.model(),
        .clock = pellanor::Clock::system(),
        .settings = w.world.settings,
        .registry = &registry };
    // Whether "New Area" on a screen made by the registry opens the editor's sheet.
    const auto openNewArea = [&] {
        std::unique_ptr<QWidget> screen(registry.makeScreen(AppSection::entertainment, context));
        screen->resize(1100, 760);
        screen->show();
        if (!QTest::qWaitForWindowExposed(screen.get())) {
            return false;
        }
        QTest::mouseClick(screen->findChild<QToolButton *>(u"newArea"_s), Qt::LeftButton);
        const SheetDialog *sheet = screen->findChild<SheetDialog *>();
        return sheet && sheet->isVisible() && sheet->findChild<EntertainmentAreaEditor *>();
    };
    QVERIFY(!openNewArea()); // no editor offered: the button opens nothing
    registerAreasScreens(registry);
    QVERIFY(openNewArea());
}

// Follows a new area from the New Area button to the screen showing it as the selected one, using
// the real screen and controller instead of OpenEditor.
void TestEntertainmentAreaEditor::createsAnAreaThatBecomesTheSelectedOne()
{
    EntertainmentWorld w;
    QVERIFY(w.start());
    w.model().setSelectedSection(AppSection::entertainment);
    // The screen doesn't open the editor itself but calls this function, passing the widget to
    // open over, no id for a new area, and the callback that tells it which area was saved.
    EntertainmentScreen screen(*w.controller,
        [&](QWidget &over, std::optional<std::string> areaID, std::function<void(const std::string &)> onSaved) {
            openAreaEditor(over, *w.bridge, std::move(areaID), std::move(onSaved));
        });
    screen.resize(1100, 760);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    QTest::mouseClick(screen.findChild<QToolButton *>(u"newArea"_s), Qt::LeftButton);
    QPointer<SheetDialog> sheet = screen.findChild<SheetDialog *>();
    QVERIFY(sheet && sheet->isVisible());
    QCOMPARE(sheet->windowModality(), Qt::WindowModal);
    auto *editor = sheet->findChild<EntertainmentAreaEditor *>();
    QCOMPARE(editor->title(), u"New Entertainment Area"_s);
    QVERIFY(!editor->findChild<QPushButton *>(u"deleteArea"_s));
    auto *save = editor->findChild<QPushButton *>(u"save"_s);
    QCOMPARE(save->text(), u"Create Area"_s);
    QVERIFY(!save->isEnabled());
    QCOMPARE(editor->findChild<QLabel *>(u"selectedHint"_s)->text(), u"Tick lights on the left to add them."_s);
    QCOMPARE(editor->findChild<QLabel *>(u"noLightsYet"_s)->text(), u"No lights yet. Tick some below."_s);

    // The two leading spaces are typed on purpose: the created area has to be called plain "Desk"
    // further down.
    QTest::keyClicks(editor->findChild<QLineEdit *>(u"areaName"_s), u"  Desk"_s);
    QVERIFY(!save->isEnabled()); // no light yet
    QTest::mouseClick(editor->findChild<QAbstractButton *>(u"kind-music"_s), Qt::LeftButton);
    // Looks the row up afresh for each tick instead of keeping pointers to rows, and the posted
    // events are drained after each tick, so that changes to the list are through before it is
    // searched again.
    const auto tickNamed = [&](const QString &name) {
        for (QWidget *row : editor->findChildren<QWidget *>(u"lightRow"_s)) {
            if (row->accessibleName() == name) {
                row->findChild<QCheckBox *>()->click();
                return;
            }
        }
        QFAIL("no such row");
    };
    tickNamed(u"Reading bloom"_s);
    testsupport::drainPostedEvents();
    tickNamed(u"TV gradient"_s);
    testsupport::drainPostedEvents();
    QCOMPARE(editor->draft().placements.size(), std::size_t(2));
    QCOMPARE(editor->selected(), std::optional(gradientService)); // the newest light is the selected one
    // The first light added starts in the middle from left to right, near the front and at mid
    // height.
    QCOMPARE(editor->draft().placements[0].position(), (Position3D { 0, 0.85, 0 }));
    QVERIFY(save->isEnabled());
    // A light's number stands on a faint disc: inside the circle the face differs from the box's corner.
    const QImage disc = editor->findChild<QLabel *>(u"lightNumber"_s)->grab().toImage();
    // An eighth of the width in, at half height, is three eighths from the centre and so inside a
    // circle of radius one half; the corner, about 0.7 away, is outside it.
    QVERIFY(disc.pixelColor(disc.width() / 8, disc.height() / 2) != disc.pixelColor(0, 0));
    testsupport::drainPostedEvents();
    VERIFY_NO_CLIPPED_TEXT(*editor);
    vrktest::saveShot(*sheet, u"entertainment-area-editor"_s);

    // Copied now because the editor is destroyed with the sheet, after which its draft can't be
    // asked for.
    const Draft sent = editor->draft();
    QTest::mouseClick(save, Qt::LeftButton);
    QTRY_VERIFY(!sheet); // closed, and gone with it
    const QStringList writes = areaWrites(w);
    QCOMPARE(writes.size(), 1);
    QCOMPARE(writes.first(), u"POST  "_s + compact(sent.createBody()));
    // The simulator derived the channels: three for the gradient's segments, one for the lamp.
    QTRY_COMPARE(w.bridge->entertainmentConfigurations()->size(), std::size_t(2));
    const auto created = w.controller->selectedArea();
    // The TV area is still there, so the id has to differ from it to prove that the selection
    // moved to the new area.
    QVERIFY(created && created->id != tvArea);
    QCOMPARE(created->displayName(), std::string("Desk"));
    QCOMPARE(created->channels->size(), std::size_t(2));
    QCOMPARE(w.controller->prefs().areaID, std::optional(created->id));
    QTRY_COMPARE(screen.findChild<QToolButton *>(u"areaMenu"_s)->text(), u"Desk"_s);
    QCOMPARE(screen.subtitle(), u"Music · 2 channels · Idle"_s);
}

// Takes an existing area through renaming, dragging, a height change and saving, then opens it
// again and deletes it. The first editor lives in its own block so that it is gone before the
// second opens.
void TestEntertainmentAreaEditor::editsPlacesAndDeletesAnArea()
{
    EntertainmentWorld w;
    QVERIFY(w.start());
    {
        OpenEditor open(*w.bridge, tvArea);
        QVERIFY(open.editor);
        EntertainmentAreaEditor &editor = *open.editor;
        QCOMPARE(editor.title(), u"Edit “TV area”"_s);
        QVERIFY(!open.save()->isEnabled());
        QCOMPARE(open.save()->text(), u"Save"_s);
        QVERIFY(editor.selected().has_value()); // the first light
        QCOMPARE(open.rows().first(), u"1 TV gradient"_s);

        // A trailing space is a change; taking it away again is none.
        QTest::keyClick(open.find<QLineEdit>(u"areaName"_s), Qt::Key_Space);
        QVERIFY(open.save()->isEnabled());
        QTest::keyClick(open.find<QLineEdit>(u"areaName"_s), Qt::Key_Backspace);
        QVERIFY(!open.save()->isEnabled());

        // Drag the first light's dot to the plan's centre: it lands at (0, 0), its height kept.
        auto *canvas = open.find<AreaPlanCanvas>(u"areaPlan"_s);
        const QRectF plan = areaplan::planRect(QSizeF(canvas->size()));
        // The room's backdrop runs from a grey of 0.11 at the top to 0.05 at the bottom.
        const QImage drawn = canvas->grab().toImage();
        // 0.11 of 255 is about 28 and 0.05 of 255 about 13. One step of tolerance allows for the
        // samples lying a few pixels in from the edges.
        QVERIFY(std::abs(drawn.pixelColor(drawn.width() / 2, 3).red() - 28) <= 1);
        QVERIFY(std::abs(drawn.pixelColor(drawn.width() / 2, drawn.height() - 4).red() - 13) <= 1);
        const Position3D before = editor.draft().placements[0].position();
        const QPointF dot = areaplan::canvasPoint(plan, before);
        QVERIFY(canvas->dotAt(dot).has_value());
        // Each dot names its light when the pointer rests on it.
        QCOMPARE(canvas->lightNameAt(dot), u"TV gradient"_s);
        QCOMPARE(canvas->lightNameAt(QPointF(5, 5)), QString());
        // Sending the help event directly avoids having to rest the pointer and wait for the
        // tooltip delay.
        QHelpEvent help(QEvent::ToolTip, dot.toPoint(), canvas->mapToGlobal(dot.toPoint()));
        QApplication::sendEvent(canvas, &help);
        QCOMPARE(QToolTip::text(), u"TV gradient"_s);
        QToolTip::hideText();
        // A placement whose light the bridge no longer lists has no name to show: no help text at all.
        editor.editDraft([](Draft &draft) { draft.toggle("no-such-service"); });
        const QPointF stray = areaplan::canvasPoint(plan, editor.draft().placements.back().position());
        QCOMPARE(canvas->dotAt(stray), std::optional(editor.draft().placements.size() - 1));
        QCOMPARE(canvas->lightNameAt(stray), QString());
        editor.editDraft([](Draft &draft) { draft.toggle("no-such-service"); });
        // Puts the selection back on the first light, the one that is dragged and then raised with
        // the slider.
        editor.select(editor.draft().placements[0].serviceID);
        QTest::mousePress(canvas, Qt::LeftButton, {}, dot.toPoint());
        QTest::mouseMove(canvas, plan.center().toPoint());
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, plan.center().toPoint());
        const Position3D moved = editor.draft().placements[0].position();
        // The mouse works in whole pixels, so the drop can miss the exact centre by a fraction; a
        // hundredth is allowed for.
        QVERIFY(std::abs(moved.x) <= 0.01 && std::abs(moved.y) <= 0.01);
        QCOMPARE(moved.z, before.z);
        QVERIFY(open.save()->isEnabled());
        QCOMPARE(open.find<QLabel>(u"selectedName"_s)->text(), u"TV gradient"_s);
        QVERIFY(open.find<QLabel>(u"selectedPosition"_s)->text().startsWith(u"Middle, centre"_s));

        // The height by keyboard: a Page key moves a tenth of the range (0.2), an arrow key a hundredth.
        auto *height = open.find<QSlider>(u"heightSlider"_s);
        const int shownAt = height->value();
        height->setFocus();
        QTest::keyClick(height, Qt::Key_PageUp);
        QTest::keyClick(height, Qt::Key_Left);
        // The slider's 0 to steps maps onto heights from -1 to 1. Page Up adds a tenth and Left
        // takes off a hundredth, so the value rises by 9000 and the height by 0.2 - 0.02 = 0.18.
        const double raised = -1 + 2.0 * (shownAt + PlaySlider::steps / 10 - PlaySlider::steps / 100) / PlaySlider::steps;
        QVERIFY2(std::abs(editor.draft().placements[0].position().z - raised) < 1e-9,
            qPrintable(QString::number(editor.draft().placements[0].position().z)));
        QCOMPARE(height->value(), shownAt + 9000);

        // Clicking the plan away from the dots clears the selection.
        QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(editor.selected(), std::nullopt);
        QCOMPARE(open.find<QLabel>(u"selectedHint"_s)->text(),
            u"Click a light to set its height, or drag it to where it is in the room."_s);

        const Draft sent = editor.draft();
        QTest::mouseClick(open.save(), Qt::LeftButton);
        QTRY_VERIFY(!open.sheet);
        QCOMPARE(open.saved, std::vector<std::string> { tvArea });
        QCOMPARE(areaWrites(w), QStringList { u"PUT "_s + QString::fromStdString(tvArea) + u' ' + compact(sent.updateBody()) });
    }
    // Drops the PUT from the first half, so that the DELETE is the one write found at the end.
    w.live.sim->clearRequests();
    OpenEditor open(*w.bridge, tvArea);
    QVERIFY(open.editor);
    QTest::mouseClick(open.find<QPushButton>(u"deleteArea"_s), Qt::LeftButton);
    // The click on Delete returns while the question is still up, so the test can read it and
    // answer it. Nothing is sent before the confirming button is pressed.
    auto *confirm = open.sheet->findChild<QMessageBox *>(u"confirmDelete"_s);
    QVERIFY(confirm && confirm->isVisible());
    QCOMPARE(confirm->text(), u"Delete “TV area”?"_s);
    confirm->findChild<QPushButton *>(u"confirmDeleteArea"_s)->click();
    QTRY_VERIFY(!open.sheet);
    QVERIFY(open.saved.empty());
    QCOMPARE(areaWrites(w), QStringList { u"DELETE "_s + QString::fromStdString(tvArea) + u' ' });
    QTRY_VERIFY(w.bridge->entertainmentConfigurations()->empty());
}

void TestEntertainmentAreaEditor::controlsActOnWhatStands_data()
{
    // Makes a step that types at the end of the name. Moving the cursor there without selecting
    // makes the text append: "TV area" becomes "TV area 2".
    const auto typed = [](const QString &text) -> testsupport::ControlUse {
        return [=](QWidget &editor) {
            auto *name = editor.findChild<QLineEdit *>(u"areaName"_s);
            QVERIFY(name);
            name->setFocus();
            name->end(false);
            QTest::keyClicks(name, text);
        };
    };
    QTest::addColumn<testsupport::ControlUse>("first");
    QTest::addColumn<testsupport::ControlUse>("second");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind"); // empty: as it was
    QTest::addColumn<double>("height"); // of the selected light
    // The height slider keeps its place; the other controls start from the height it set, and it from theirs.
    QTest::newRow("height, then name") << testsupport::moveTo(u"heightSlider"_s, PlaySlider::steps) << typed(u" 2"_s)
                                       << u"TV area 2"_s << QString() << 1.0;
    QTest::newRow("name, then height") << typed(u" 2"_s) << testsupport::moveTo(u"heightSlider"_s, 0) << u"TV area 2"_s
                                       << QString() << -1.0;
    QTest::newRow("height, then use") << testsupport::moveTo(u"heightSlider"_s, PlaySlider::steps)
                                      << testsupport::click(u"kind-music"_s) << u"TV area"_s << u"music"_s << 1.0;
}

// Uses two controls one after the other and checks that the second builds on the draft the first
// left, instead of writing back values from when the editor was opened.
void TestEntertainmentAreaEditor::controlsActOnWhatStands()
{
    QFETCH(testsupport::ControlUse, first);
    QFETCH(testsupport::ControlUse, second);
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(double, height);
    EntertainmentWorld w;
    QVERIFY(w.start());
    OpenEditor open(*w.bridge, tvArea);
    QVERIFY(open.editor && open.editor->selected());
    const std::string selected = *open.editor->selected();
    // Read before the controls are used, since a row with an empty kind expects the use to be what
    // it was at the start.
    const QString before = QString::fromStdString(std::string(Draft::rawValue(open.editor->draft().kind)));
    testsupport::useInTurn(*open.editor, first, second);
    // What Save sends holds both.
    const pellanor::JSONValue body = open.editor->draft().updateBody();
    QCOMPARE(QString::fromStdString(body.findPath("metadata/name")->stringValue().value_or("")), name);
    QCOMPARE(QString::fromStdString(body.findPath("configuration_type")->stringValue().value_or("")),
        kind.isEmpty() ? before : kind);
    const auto &placements = open.editor->draft().placements;
    // Finds the placement by its service id, so the check doesn't depend on where in the list the
    // selected light stands.
    const auto placed = std::find_if(
        placements.begin(), placements.end(), [&](const auto &placement) { return placement.serviceID == selected; });
    QVERIFY(placed != placements.end());
    QCOMPARE(placed->position().z, height);
}

// Opening an existing area selects its first light, so Flash has a target without a click on the
// plan. The request goes to the light resource and carries no colours.
void TestEntertainmentAreaEditor::flashAsksTheBridgeToSignal()
{
    EntertainmentWorld w;
    QVERIFY(w.start());
    OpenEditor open(*w.bridge, tvArea);
    QVERIFY(open.editor);
    // Cleared after the editor is open, so that only writes made from here on are counted.
    w.live.sim->clearRequests();
    QTest::mouseClick(open.find<QPushButton>(u"flash"_s), Qt::LeftButton);
    QTRY_VERIFY(vrktest::recordedWrites(w.live.sim, 4).filter(u"signaling"_s).size() == 1);
    const QString flash = vrktest::recordedWrites(w.live.sim, 4).filter(u"signaling"_s).first();
    QVERIFY2(flash.startsWith(u"light/4bc57aaf-4bf0-4ce0-8ab9-31ab4201c339 "_s) && flash.contains(u"\"on_off\""_s)
            && flash.contains(u"2000"_s) && !flash.contains(u"colors"_s),
        qPrintable(flash));
}

void TestEntertainmentAreaEditor::refusedSaveShowsTheBridgesSentence()
{
    EntertainmentWorld w;
    QVERIFY(w.start());
    OpenEditor open(*w.bridge, tvArea);
    QVERIFY(open.editor);
    // The bridge's own service renders nothing: the bridge refuses an area that holds it.
    const std::string bridgeService = "df0cfabf-27ce-42cb-993a-b4fef6c82410";
    // The editor's list doesn't offer this service, so it can't be ticked; editDraft puts it into
    // the draft directly and leaves the refusal to the bridge.
    open.editor->editDraft([&](Draft &draft) {
        draft.kind = Draft::Kind::monitor;
        draft.toggle(bridgeService);
    });
    QTest::mouseClick(open.save(), Qt::LeftButton);
    QTRY_VERIFY(open.editor->error().has_value());
    QVERIFY(open.sheet && open.sheet->isVisible());
    QVERIFY(!open.editor->isSaving());
    auto *status = open.find<vantrelisk::FooterMessage>(u"editorStatus"_s);
    QCOMPARE(status->symbol(), u"exclamationmark.triangle.fill"_s);
    QCOMPARE(status->role(), vantrelisk::Theme::red);
    vrktest::saveShot(*open.editor, u"entertainment-area-error"_s);
    const QString shown = status->text();
    QVERIFY2(shown.contains(u"invalid value for locations: "_s + QString::fromStdString(bridgeService)
                 + u" is not an entertainment service of a light"_s),
        qPrintable(shown));
    QCOMPARE(open.editor->draft().kind, Draft::Kind::monitor); // the edits stay
    QVERIFY(open.editor->draft().contains(bridgeService));
    // A refused save must not report an id, or the screen would act on a save that didn't happen.
    QVERIFY(open.saved.empty());
    testsupport::drainPostedEvents();
    VERIFY_NO_CLIPPED_TEXT(*open.editor);

    // The next press clears the message first, and this time the bridge takes it.
    open.editor->editDraft([&](Draft &draft) { draft.toggle(bridgeService); });
    QVERIFY(open.editor->error().has_value()); // kept until the next save
    QTest::mouseClick(open.save(), Qt::LeftButton);
    // Checked without waiting: the old message has to go as part of the press itself, not when the
    // bridge answers.
    QCOMPARE(open.editor->error(), std::nullopt);
    QTRY_VERIFY(!open.sheet);
    QCOMPARE(open.saved, std::vector<std::string> { tvArea });
}

// Closes the sheet while a create request is still under way. The request isn't cancelled: the
// area is created and its id still reaches the callback, although the editor is gone.
void TestEntertainmentAreaEditor::cancelWhileSavingStillSelectsTheNewArea()
{
    EntertainmentWorld w;
    QVERIFY(w.start());
    OpenEditor open(*w.bridge, std::nullopt);
    QVERIFY(open.editor);
    const std::string service = serviceStartingWith(open.editor->lights(), kitchenService);
    open.editor->editDraft([&](Draft &draft) {
        draft.name = "Kitchen";
        draft.toggle(service);
    });
    // Set before the press, so that the save is still running when the spinner is checked and
    // Cancel is clicked.
    w.live.sim->setResponseDelay(300);
    QTest::mouseClick(open.save(), Qt::LeftButton);
    QVERIFY(open.editor->isSaving());
    QVERIFY(!open.save()->isEnabled());
    // The shared spinner stands in for the button's words while the bridge works.
    QVERIFY(open.find<QWidget>(u"saveSpinner"_s)->isVisible());
    QCOMPARE(open.save()->text(), QString());
    // With the visible text emptied for the spinner, the accessible name keeps telling assistive
    // tools what the button does.
    QCOMPARE(open.save()->accessibleName(), u"Create Area"_s);
    testsupport::drainPostedEvents(); // the rows laid out; the bridge answers after 300 ms
    QVERIFY(open.editor->isSaving());
    vrktest::saveShot(*open.editor, u"entertainment-area-saving"_s);
    QTest::mouseClick(open.find<QPushButton>(u"cancel"_s), Qt::LeftButton);
    QTRY_VERIFY(!open.sheet); // closed and gone while the bridge still works
    QTRY_COMPARE(open.saved.size(), std::size_t(1));
    // The running job is a child of the bridge, not of the sheet, which is how it survives the
    // closing.
    QTRY_VERIFY(w.bridge->findChildren<PageJob *>().isEmpty()); // the job goes once done
    w.live.sim->setResponseDelay(0);
    // Two areas: the TV area that was there from the start and the new one.
    QTRY_COMPARE(w.bridge->entertainmentConfigurations()->size(), std::size_t(2));
}

void TestEntertainmentAreaEditor::streamingAreaCannotBeSaved()
{
    EntertainmentWorld w;
    QVERIFY(w.start());
    OpenEditor open(*w.bridge, tvArea);
    QVERIFY(open.editor);
    // The rename makes Save available first, so that its being disabled later can be put down to
    // the streaming state alone.
    open.editor->editDraft([](Draft &draft) { draft.name = "Renamed"; });
    QVERIFY(open.save()->isEnabled());
    // Changes the status on the simulator's side, so the editor has to learn of it from the bridge
    // while it is open; hence the wait that follows.
    QVERIFY(w.live.sim->changeResource(
        u"entertainment_configuration"_s, QString::fromStdString(tvArea), QJsonObject { { u"status"_s, u"active"_s } }));
    QTRY_VERIFY(open.editor->isStreaming());
    QVERIFY(!open.save()->isEnabled());
    QVERIFY(!open.find<QPushButton>(u"deleteArea"_s)->isEnabled());
    QCOMPARE(open.find<vantrelisk::FooterMessage>(u"editorStatus"_s)->text(),
        u"This area is streaming. Stop it to save changes."_s);
    QCOMPARE(open.find<vantrelisk::FooterMessage>(u"editorStatus"_s)->symbol(), u"dot.radiowaves.left.and.right"_s);
    QCOMPARE(open.find<vantrelisk::FooterMessage>(u"editorStatus"_s)->role(), vantrelisk::Theme::orange);
    vrktest::saveShot(*open.editor, u"entertainment-area-streaming"_s);
    QVERIFY(w.live.sim->changeResource(
        u"entertainment_configuration"_s, QString::fromStdString(tvArea), QJsonObject { { u"status"_s, u"inactive"_s } }));
    // Once the area is idle again Save comes back by itself, with the rename still in the draft
    // and no further edit needed.
    QTRY_VERIFY(open.save()->isEnabled());
}

VRK_TEST_MAIN(TestEntertainmentAreaEditor)
#include "TestEntertainmentAreaEditor.moc"
