/*
 * Checks the schedule editor from its pure field logic up to the requests that a save sends.
 * E::start() turns a draft into fields, E::pattern() and E::effective() turn the fields back into
 * time text, and those conversions are tested without a window. The later tests open an
 * AutoScheduleEditor over a SchedulesWorld, work its controls, wait for onClose and then compare
 * the simulator's recorded body with the store. Such a test must call start() and load() on its
 * world before it opens an editor. The current time is fixed at editorNow and the zone at Berlin.
 */
#include <limits>

#include <QCheckBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "features/automation/AutomationTimeControls.h"
#include "features/automation/schedules/ScheduleDoEditor.h"
#include "features/automation/schedules/ScheduleEditor.h"
#include "features/automation/schedules/ScheduleText.h"
#include "features/automation/schedules/SchedulesView.h"
#include "features/automation/V1ActionEditor.h"
#include "features/automation/V1Pickers.h"
#include "pellanor/v1/V1Datastore.h"
#include "support/ClippedText.h"
#include "support/DrainPostedEvents.h"
#include "support/Shots.h"

#include "SchedulesWorld.h"

using namespace Qt::StringLiterals;
using namespace pellanor;
using namespace vantrelisk;
namespace E = vantrelisk::ScheduleEditing;

namespace
{

// A fixed present, so that "an hour from now" is always 11:00 on the same day. It lies before the
// change to summer time on 29 March 2026, which the one-off tests use.
const QDateTime editorNow(QDate(2026, 3, 5), QTime(10, 0, 0), schedulestest::berlin);

// The id stays empty and the command is a plain "turn on" for a group, which the simple editor can
// show. The "k" in the address is a made-up key, not the simulator's.
V1Schedule editorDraft(
    std::string localtime, std::optional<bool> autodelete = std::nullopt, std::string name = "Morning")
{
    V1Schedule schedule;
    schedule.name = std::move(name);
    schedule.localtime = std::move(localtime);
    schedule.autodelete = autodelete;
    schedule.command = V1Action::make("/api/k/groups/1/action", "PUT", JSONObject { { "on", true } });
    return schedule;
}

}

// The schedule editor: where a draft starts, what its fields make, and what it sends to the simulator.
class TestScheduleEditor : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void startsFromTheDraft_data();
    void startsFromTheDraft();
    void fieldsMakeTheTimePattern();
    void oneOffInTheSkippedHour();
    void repeatsAndDuplicates();
    void bodiesAsSent();
    void refusedSaveKeepsTheSheet();
    void advancedKeepsACommandItCannotShow();
    void drawn();

private:
    struct Opened
    {
        std::unique_ptr<AutoScheduleEditor> editor;
        // Three states: unset while the sheet is open, set but holding nothing after a cancel, and
        // set with an id after a save.
        std::optional<std::optional<std::string>> closed; // set once onClose ran
    };
    std::unique_ptr<Opened> open(
        schedulestest::SchedulesWorld &world, std::optional<V1Schedule> original, V1Schedule schedule);
};

// An empty original means that a schedule is created; otherwise the save changes that one. The
// callback keeps a plain pointer to the Opened, which stays valid when the unique_ptr is returned
// because the object itself does not move. The editor is shown because isVisible() is false for
// the children of a hidden window.
std::unique_ptr<TestScheduleEditor::Opened> TestScheduleEditor::open(
    schedulestest::SchedulesWorld &world, std::optional<V1Schedule> original, V1Schedule schedule)
{
    auto opened = std::make_unique<Opened>();
    opened->editor = std::make_unique<AutoScheduleEditor>(
        world.ctx(), std::move(original), std::move(schedule),
        [raw = opened.get()](const std::optional<std::string> &id) { raw->closed = id; }, editorNow,
        schedulestest::berlin);
    opened->editor->resize(680, 680);
    opened->editor->show();
    return opened;
}

void TestScheduleEditor::startsFromTheDraft_data()
{
    // The number after W adds up one bit per day, from Monday 64 down to Sunday 1: 127 is the
    // whole week, 124 Monday to Friday and 3 the weekend. An "A" part is the random window. A
    // repeat segment of 0 is once, 1 is forever and 2 is a count. The random values are written
    // with LL because a value must have exactly its column's type.
    QTest::addColumn<QString>("localtime");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("pattern"); // what the untouched fields write back
    QTest::addColumn<bool>("randomize");
    QTest::addColumn<qint64>("random");
    QTest::addColumn<int>("repeatSegment");
    const int once = int(E::Kind::once), weekly = int(E::Kind::weekly), timer = int(E::Kind::timer);
    QTest::newRow("empty: every day at seven") << u""_s << weekly << u"W127/T07:00:00"_s << false << 900LL << 0;
    QTest::newRow("unreadable") << u"whenever"_s << weekly << u"W127/T07:00:00"_s << false << 900LL << 0;
    QTest::newRow("weekly with window") << u"W124/T06:30:00A00:20:00"_s << weekly << u"W124/T06:30:00A00:20:00"_s
                                        << true << 1200LL << 0;
    // A window of zero seconds counts as no window, so the "A" part is not written back, though
    // the field keeps the 0 in place of the usual 900.
    QTest::newRow("window of 0 s stays off")
        << u"W3/T08:00:00A00:00:00"_s << weekly << u"W3/T08:00:00"_s << false << 0LL << 0;
    QTest::newRow("one-off") << u"2026-03-06T07:00:00"_s << once << u"2026-03-06T07:00:00"_s << false << 900LL << 0;
    // 30 February matches the form of a one-off but is no date. The kind is kept and only the
    // moment is replaced, by editorNow plus an hour.
    QTest::newRow("unreadable one-off date: an hour from now")
        << u"2026-02-30T07:00:00"_s << once << u"2026-03-05T11:00:00"_s << false << 900LL << 0;
    QTest::newRow("timer once") << u"PT00:30:00"_s << timer << u"PT00:30:00"_s << false << 900LL << 0;
    QTest::newRow("timer forever") << u"R/PT00:10:00"_s << timer << u"R/PT00:10:00"_s << false << 900LL << 1;
    // A count of one stays a count: it opens on the third segment and is written back as R01, not
    // shortened to a plain PT timer.
    QTest::newRow("timer once counted") << u"R01/PT00:10:00"_s << timer << u"R01/PT00:10:00"_s << false << 900LL << 2;
}

void TestScheduleEditor::startsFromTheDraft()
{
    QFETCH(QString, localtime);
    QFETCH(int, kind);
    QFETCH(QString, pattern);
    QFETCH(bool, randomize);
    QFETCH(qint64, random);
    QFETCH(int, repeatSegment);
    const E::Fields fields = E::start(editorDraft(toStdString(localtime)), editorNow, schedulestest::berlin);
    QCOMPARE(int(fields.kind), kind);
    QCOMPARE(fields.randomize, randomize);
    QCOMPARE(fields.random.seconds, random);
    QCOMPARE(E::repeatSegment(fields.repeats), repeatSegment);
    // No field was touched between start() and pattern(), so a difference here would mean that
    // merely opening and saving a schedule changes its time.
    QCOMPARE(toQString(E::pattern(fields, schedulestest::berlin).v1()), pattern);
}

void TestScheduleEditor::fieldsMakeTheTimePattern()
{
    E::Fields fields;
    fields.weekdays = V1Weekdays(V1Weekdays::weekdays);
    // The draft's own time text is empty; the result comes from the fields alone, here their usual
    // seven o'clock on the days just set.
    QCOMPARE(
        toQString(E::effective(editorDraft(""), fields, schedulestest::berlin).localtime.view()), u"W124/T07:00:00"_s);
    fields.weekdays = V1Weekdays(0); // nothing stops an empty week: the bridge's answer decides
    QCOMPARE(toQString(E::pattern(fields, schedulestest::berlin).v1()), u"W0/T07:00:00"_s);

    fields.kind = E::Kind::timer;
    // Only the kind was changed: the ten minutes are what fresh fields hold for a timer, and an
    // unset repeat count means once.
    QCOMPARE(toQString(E::pattern(fields, schedulestest::berlin).v1()), u"PT00:10:00"_s);
    fields.repeats = E::repeatsForSegment(1, fields.repeats);
    QCOMPARE(toQString(E::pattern(fields, schedulestest::berlin).v1()), u"R/PT00:10:00"_s);
    fields.repeats = E::repeatsForSegment(2, fields.repeats); // from "Forever": two
    QCOMPARE(toQString(E::pattern(fields, schedulestest::berlin).v1()), u"R02/PT00:10:00"_s);
    fields.repeats = 4;
    fields.randomize = true;
    // The count is written with two digits, and the window's 900 seconds come out as 00:15:00.
    QCOMPARE(toQString(E::pattern(fields, schedulestest::berlin).v1()), u"R04/PT00:10:00A00:15:00"_s);
    // Going back to once removes the "R" part and leaves the random window as it was.
    fields.repeats = E::repeatsForSegment(0, fields.repeats);
    QCOMPARE(toQString(E::pattern(fields, schedulestest::berlin).v1()), u"PT00:10:00A00:15:00"_s);

    // A one-off on the zone's wall clock, its seconds as they stand; the skipped hour of the spring change reads
    // as the first time after it.
    fields = {};
    fields.kind = E::Kind::once;
    // addSecs() counts real time: 01:59:30 at UTC+1 plus a minute is 01:00:30 UTC, which the clock
    // in Berlin shows as 03:00:30 at UTC+2.
    fields.date = QDateTime(QDate(2026, 3, 29), QTime(1, 59, 30), schedulestest::berlin).addSecs(60);
    QCOMPARE(toQString(E::pattern(fields, schedulestest::berlin).v1()), u"2026-03-29T03:00:30"_s);

    // A new weekly schedule never carries "autodelete"; the others keep what the draft or the box set.
    QVERIFY(!E::forCreation(editorDraft("W127/T07:00:00", true), E::Kind::weekly).autodelete);
    QCOMPARE(E::forCreation(editorDraft("PT00:10:00", false), E::Kind::timer).autodelete, std::optional(false));
    QVERIFY(!E::forCreation(editorDraft("PT00:10:00"), E::Kind::timer).autodelete);
}

// Stored at 02:30 on the night the clocks go forward: it opens at the moment the table shows, and a save that
// leaves its time alone keeps the stored text.
void TestScheduleEditor::oneOffInTheSkippedHour()
{
    const V1Schedule draft = editorDraft("2026-03-29T02:30:00");
    const E::Fields fields = E::start(draft, editorNow, schedulestest::berlin);
    QCOMPARE(int(fields.kind), int(E::Kind::once));
    const std::optional<QDateTime> shown = AutoScheduleMath::oneOff("2026-03-29T02:30:00", schedulestest::berlin);
    QVERIFY(shown);
    QCOMPARE(fields.date, *shown);
    // The date field holds a different clock time from the stored text, yet the stored text comes
    // back because the field is unchanged. If it were always written anew, renaming the schedule
    // would also move it from 02:30 to 03:00.
    QCOMPARE(toQString(E::effective(draft, fields, schedulestest::berlin).localtime.view()), u"2026-03-29T02:30:00"_s);

    E::Fields moved = fields;
    // addDays() keeps the clock time, so the result shows that the field stood at 03:00. Once the
    // date differs from where it started, the text is made from the field and the stored 02:30 is
    // gone.
    moved.date = fields.date.addDays(1);
    QCOMPARE(toQString(E::effective(draft, moved, schedulestest::berlin).localtime.view()), u"2026-03-30T03:00:00"_s);
}

void TestScheduleEditor::repeatsAndDuplicates()
{
    struct Step
    {
        std::int64_t from;
        int by;
        std::int64_t to;
    };
    constexpr std::int64_t huge = std::numeric_limits<std::int64_t>::max();
    // The stepper keeps a count between 2 and 99, the most that two digits hold; stepping down
    // from 1 therefore goes up to 2. The two extreme values show that the limit applies without
    // overflow, as adding 1 to the largest integer would be undefined.
    for (const Step step : { Step { 1, 1, 2 }, Step { 1, -1, 2 }, Step { 2, -1, 2 }, Step { 5, 1, 6 },
             Step { 99, 1, 99 }, Step { huge, 1, 99 }, Step { -huge - 1, -1, 2 } }) {
        QCOMPARE(E::steppedRepeats(step.from, step.by), step.to);
    }
    // Choosing the count segment keeps a usable count such as 7 but raises 1 to 2, since "once"
    // has a segment of its own.
    QCOMPARE(E::repeatsForSegment(2, std::optional<std::int64_t>(7)), std::optional<std::int64_t>(7));
    QCOMPARE(E::repeatsForSegment(2, std::optional<std::int64_t>(1)), std::optional<std::int64_t>(2));
    QCOMPARE(E::repeatsLabel(4), u"4 times"_s);

    // The plain editor's menu names each command by its kind.
    using C = V1ScheduleCommand;
    const std::pair<C::What, ScheduleDo::Kind> kinds[] = { { C::Scene { "relax" }, ScheduleDo::Kind::scene },
        { C::On {}, ScheduleDo::Kind::on }, { C::Off {}, ScheduleDo::Kind::off },
        { C::Brightness { 50, std::nullopt }, ScheduleDo::Kind::brightness },
        { C::Blink {}, ScheduleDo::Kind::blink } };
    for (const auto &[what, kind] : kinds) {
        QCOMPARE(ScheduleDo::kindOf(what), kind);
    }

    // A copy: no id, the name cut to the bridge's 32 characters, and our key in place of the other app's.
    V1Schedule other = editorDraft("W124/T07:00:00", std::nullopt, std::string(30, 'a'));
    other.id = "7";
    other.command.address = "/api/otherappkey/groups/2/action";
    const V1Schedule copy = SchedulesScreen::duplicate(other, "ourkey");
    QVERIFY(copy.id.empty());
    QCOMPARE(toQString(copy.name.view()), u"Copy of "_s + QString(24, u'a'));
    QCOMPARE(toQString(copy.command.address.view()), u"/api/ourkey/groups/2/action"_s);
    QCOMPARE(toQString(copy.localtime.view()), u"W124/T07:00:00"_s);
    other.name = std::string(24, 'b');
    // An address without the "/api/<key>" start has no key to replace and is copied as it is.
    other.command.address = "/groups/2/action";
    QCOMPARE(toQString(SchedulesScreen::duplicate(other, "ourkey").name.view()), u"Copy of "_s + QString(24, u'b'));
    QCOMPARE(toQString(SchedulesScreen::duplicate(other, "ourkey").command.address.view()), u"/groups/2/action"_s);
}

void TestScheduleEditor::bodiesAsSent()
{
    // Declared before the editors and so destroyed after them: each editor's context points at
    // this world's connection and store.
    schedulestest::SchedulesWorld world;
    QVERIFY(world.start());
    QVERIFY(world.load());
    // A weekly draft that says "autodelete" is created without it, under our key.
    auto weekly = open(world, std::nullopt, editorDraft("W124/T07:00:00", true));
    QCOMPARE(weekly->editor->saveButton()->text(), u"Create Schedule"_s);
    QVERIFY(weekly->editor->autodeleteBox()->isHidden());
    QVERIFY(weekly->editor->saveButton()->isEnabled());
    QTest::mouseClick(weekly->editor->saveButton(), Qt::LeftButton);
    // The save goes over the network and ends later, so the test waits for onClose before it looks
    // at the request or the store.
    QTRY_VERIFY(weekly->closed.has_value());
    // The inner value tells a save from a cancel, which would also have set the outer one.
    QVERIFY(weekly->closed->has_value());
    QJsonObject body = world.bodies(u"POST"_s).last();
    QVERIFY(!body.contains(u"autodelete"_s));
    QCOMPARE(body.value(u"localtime"_s).toString(), u"W124/T07:00:00"_s);
    QVERIFY(world.store().snapshot().schedule(**weekly->closed)); // the store has read it back

    // Switched to a timer with the delete box left as it shows (checked, unset): nothing about it is sent; the
    // bridge sets it. Unticked: false is sent.
    auto timer = open(world, std::nullopt, editorDraft("W124/T07:00:00"));
    // The third segment is the timer. The draft's weekly time is left behind, and the delay is the
    // ten minutes that fresh fields hold, which the summary and the body both show.
    timer->editor->kindPicker()->segment(2)->click();
    QVERIFY(!timer->editor->autodeleteBox()->isHidden());
    QVERIFY(timer->editor->autodeleteBox()->isChecked());
    QCOMPARE(timer->editor->summary()->text().left(9), u"In 10 min"_s);
    QTest::mouseClick(timer->editor->saveButton(), Qt::LeftButton);
    QTRY_VERIFY(timer->closed.has_value());
    body = world.bodies(u"POST"_s).last();
    QCOMPARE(body.value(u"localtime"_s).toString(), u"PT00:10:00"_s);
    QVERIFY(!body.contains(u"autodelete"_s));
    QVERIFY(world.store().snapshot().schedule(**timer->closed));
    // A copy and not the store's pointer, because the saves further down refresh the store while
    // this schedule is still needed for the edit.
    const std::optional<V1Schedule> started = *world.store().snapshot().schedule(**timer->closed);
    // The start time and the "autodelete" of true were not in the body that was sent; both were
    // filled in by the bridge and read back.
    QVERIFY(started->starttime && started->autodelete == std::optional(true));
    // Its next run is its end: the bridge's start plus the delay.
    const auto next
        = AutoScheduleMath::nextRun(*started, *V1Time::parseUTC(started->starttime->view()), schedulestest::berlin);
    // The start time itself is passed as the present, so the result does not depend on how long
    // the test took: 10 minutes are 600 seconds.
    QCOMPARE(next, V1Time::parseUTC(started->starttime->view())->addSecs(600));

    auto unticked = open(world, std::nullopt, editorDraft("PT00:05:00"));
    // The box shows checked for an unset value, so one click makes it an explicit false, which
    // differs from unset and has to be sent.
    unticked->editor->autodeleteBox()->click();
    QTest::mouseClick(unticked->editor->saveButton(), Qt::LeftButton);
    QTRY_VERIFY(unticked->closed.has_value());
    QCOMPARE(world.bodies(u"POST"_s).last().value(u"autodelete"_s), QJsonValue(false));

    // A timer that repeats without end never ends, so it never deletes itself: no box, nothing sent, none stored.
    // One with a count ends after its last run and keeps the box.
    auto endless = open(world, std::nullopt, editorDraft("R/PT00:05:00", true));
    QVERIFY(endless->editor->autodeleteBox()->isHidden());
    QTest::mouseClick(endless->editor->saveButton(), Qt::LeftButton);
    QTRY_VERIFY(endless->closed.has_value());
    QVERIFY(!world.bodies(u"POST"_s).last().contains(u"autodelete"_s));
    const V1Schedule *repeating = world.store().snapshot().schedule(**endless->closed);
    QVERIFY(repeating && !repeating->autodelete && repeating->starttime);
    auto counted = open(world, std::nullopt, editorDraft("R03/PT00:05:00"));
    QVERIFY(!counted->editor->autodeleteBox()->isHidden());

    // Editing leaves an unchanged "autodelete" out of the PUT; the box cannot change it.
    auto edit = open(world, *started, *started);
    QCOMPARE(edit->editor->saveButton()->text(), u"Save"_s);
    QVERIFY(!edit->editor->autodeleteBox()->isEnabled());
    edit->editor->nameField()->setText(u"Lights off timer"_s);
    // setText() does not emit textEdited(), which QLineEdit sends only for typing, so the signal
    // is sent by hand.
    emit edit->editor->nameField()->textEdited(u"Lights off timer"_s);
    QTest::mouseClick(edit->editor->saveButton(), Qt::LeftButton);
    QTRY_VERIFY(edit->closed.has_value());
    // A change returns the id that the schedule already had.
    QCOMPARE(*edit->closed, std::optional(started->id));
    body = world.bodies(u"PUT"_s).last();
    QCOMPARE(body.value(u"name"_s).toString(), u"Lights off timer"_s);
    QVERIFY(!body.contains(u"autodelete"_s));
}

void TestScheduleEditor::refusedSaveKeepsTheSheet()
{
    schedulestest::SchedulesWorld world;
    QVERIFY(world.start());
    QVERIFY(world.load());
    auto opened = open(world, std::nullopt, editorDraft("W124/T07:00:00"));
    opened->editor->nameField()->setText(u"   "_s);
    emit opened->editor->nameField()->textEdited(u"   "_s);
    QVERIFY(!opened->editor->saveButton()->isEnabled()); // a blank name
    // The Return key must respect the same condition as the button: with a blank name nothing may
    // be sent.
    QTest::keyClick(opened->editor.get(), Qt::Key_Return);
    QVERIFY(world.bodies(u"POST"_s).isEmpty());
    opened->editor->nameField()->setText(u"Morning"_s);
    emit opened->editor->nameField()->textEdited(u"Morning"_s);

    // Arranged before the click so that the coming creation is the request that is refused.
    world.bridge->sim->older().failNext(
        7, u"invalid value, Morning, for parameter, localtime"_s, u"/schedules"_s, u"POST"_s);
    // Monday is worth 64, so W124 becomes W60. The change is checked again after the refusal to
    // show that the user's entries were kept.
    opened->editor->weekdayToggles()->dayButton(0)->click(); // Monday off
    QTest::mouseClick(opened->editor->saveButton(), Qt::LeftButton);
    // A refused save never calls onClose, so the test waits for the saving to end instead.
    QTRY_VERIFY(!opened->editor->isSaving());
    QVERIFY(!opened->closed);
    QVERIFY(opened->editor->errorText()->isVisible());
    QVERIFY(opened->editor->errorText()->text().contains(u"localtime"_s));
    QCOMPARE(toQString(opened->editor->effectiveSchedule().localtime.view()), u"W60/T07:00:00"_s);
    // The button is usable again, so the user can correct the entry and try once more from the
    // same sheet.
    QVERIFY(opened->editor->saveButton()->isEnabled());

    // Escape closes the sheet with no id, which the caller can tell from a save.
    QTest::keyClick(opened->editor.get(), Qt::Key_Escape);
    QVERIFY(opened->closed.has_value() && !opened->closed->has_value());
}

void TestScheduleEditor::advancedKeepsACommandItCannotShow()
{
    schedulestest::SchedulesWorld world;
    QVERIFY(world.start());
    QVERIFY(world.load());
    V1Schedule stored = *world.store().snapshot().schedule("1");
    // The simple editor handles only actions on a group. ScheduleDo::read() would take this sensor
    // address for "turn on" of the first group, so showing it there and saving would replace the
    // command.
    stored.command
        = V1Action::make("/api/" + world.appKey() + "/sensors/3/state", "PUT", JSONObject { { "flag", true } });
    auto opened = open(world, stored, stored);
    QVERIFY(opened->editor->isAdvanced());
    QVERIFY(opened->editor->actionEditor()->isVisible());
    QCOMPARE(opened->editor->advancedBox()->toolTip(), u"This command does more than the simple choices can show"_s);
    // A click flips a checkbox by itself, so the refusal has to set it back; both the box and the
    // editor's mode are checked.
    opened->editor->advancedBox()->click(); // refused: the plain editor cannot show it
    QVERIFY(opened->editor->advancedBox()->isChecked());
    QVERIFY(opened->editor->isAdvanced());
    QTest::mouseClick(opened->editor->saveButton(), Qt::LeftButton);
    QTRY_VERIFY(opened->closed.has_value());
    // The command goes out with its address and body unchanged, although the user tried to leave
    // the advanced mode.
    const QJsonObject command = world.bodies(u"PUT"_s).last().value(u"command"_s).toObject();
    QCOMPARE(command.value(u"address"_s).toString(), u"/api/"_s + toQString(world.appKey()) + u"/sensors/3/state"_s);
    QCOMPARE(command.value(u"body"_s).toObject().value(u"flag"_s), QJsonValue(true));

    // A plain command opens in the plain editor and may go to the raw one and back.
    auto plain = open(world, std::nullopt, editorDraft("W124/T07:00:00"));
    QVERIFY(!plain->editor->isAdvanced());
    QCOMPARE(plain->editor->advancedBox()->toolTip(), u"Build the bridge API call by hand"_s);
    // The way back is open here because the command, untouched in the raw editor, is still one
    // that the simple editor can show.
    plain->editor->advancedBox()->click();
    QVERIFY(plain->editor->isAdvanced());
    plain->editor->advancedBox()->click();
    QVERIFY(!plain->editor->isAdvanced());
}

void TestScheduleEditor::drawn()
{
    schedulestest::SchedulesWorld world;
    QVERIFY(world.start());
    QVERIFY(world.load());
    // A timer with a count, a random window and a delete box puts many controls on the sheet at
    // once, a hard case for the layout.
    auto opened = open(world, std::nullopt, editorDraft("R03/PT00:30:00A00:05:00", true, "Lights off timer"));
    // Layout changes are carried out through posted events, so these must run before the texts are
    // measured and the picture is taken; the same holds after the kind is switched.
    testsupport::drainPostedEvents();
    VERIFY_NO_CLIPPED_TEXT(*opened->editor);
    vrktest::saveShot(*opened->editor, u"schedule-editor"_s);
    // The second segment is weekly, which exchanges the timer's controls for the days in the same
    // window, so the text is measured a second time.
    opened->editor->kindPicker()->segment(1)->click();
    testsupport::drainPostedEvents();
    VERIFY_NO_CLIPPED_TEXT(*opened->editor);
    vrktest::saveShot(*opened->editor, u"schedule-editor-weekly"_s);
}

VRK_TEST_MAIN(TestScheduleEditor)
#include "TestScheduleEditor.moc"
