#include <QAbstractButton>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include "features/automation/AutomationViews.h"
#include "features/automation/schedules/ScheduleEditor.h"
#include "features/automation/schedules/ScheduleInspector.h"
#include "features/automation/schedules/SchedulesView.h"
#include "features/automation/schedules/ScheduleTable.h"
#include "features/automation/schedules/ScheduleText.h"
#include "shared/BusyIndicator.h"
#include "pellanor/v1/V1Datastore.h"
#include "shared/HomeInspectorSection.h"
#include "shared/PowerToggle.h"
#include "shared/SidePanel.h"
#include "support/ClippedText.h"
#include "support/DrainPostedEvents.h"
#include "support/Shots.h"

#include "SchedulesWorld.h"

using namespace Qt::StringLiterals;
using namespace pellanor;
using namespace vantrelisk;

namespace
{

QJsonObject scheduleJSON(const QString &name, const QString &localtime, const QString &status = u"enabled"_s,
    const QString &key = u"otherappkey"_s)
{
    return { { u"name"_s, name }, { u"description"_s, QString() }, { u"localtime"_s, localtime },
        { u"status"_s, status },
        { u"command"_s,
            QJsonObject { { u"address"_s, QString(u"/api/"_s + key + u"/groups/1/action"_s) },
                { u"method"_s, u"PUT"_s }, { u"body"_s, QJsonObject { { u"on"_s, false } } } } } };
}

}

// The Schedules section against the simulator: its pages, limits, actions, sheet, inspector and table.
class TestSchedulesView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void listsSelectsAndSearches();
    void emptyBridgeAndTheLimit();
    void anEmptyBridgeReadBeforeThePageOpens();
    void duplicateCarriesOurKey();
    void lateSaveNeverClosesANewerSheet();
    void aCreationHeardAfterItsSheetWent();
    void switchAndDelete();
    void inspectorTexts();
    void tableKeysAndMenu();
    void rowsWorkedOutWhenShown();
    void nextMovesOnWithTheClock();
    void readInTheBridgesZone();
    void aTimerRepeatingWithoutEnd();
    void nextInViewAndScrollKept();
    void aFailedLoadSaysSoAndRetries_data();
    void aFailedLoadSaysSoAndRetries();
    void aPartReadIsNoWholeRead();
    void switchesGoInOrderAndOutliveThePage();
    void drawn();

private:
    SchedulesView &view();

    schedulestest::SchedulesWorld m_world;
    std::unique_ptr<SchedulesView> m_view;
};

void TestSchedulesView::init()
{
    m_world = {};
    QVERIFY(m_world.start());
}

void TestSchedulesView::cleanup()
{
    m_view.reset();
    m_world = {};
    testsupport::drainPostedEvents();
}

SchedulesView &TestSchedulesView::view()
{
    if (!m_view) {
        m_view = std::make_unique<SchedulesView>(m_world.screen(), schedulestest::berlin);
        m_view->resize(1180, 640);
        m_view->show();
        (void)QTest::qWaitFor([this] { return m_world.store().lastRefresh().has_value(); }, 10'000);
    }
    return *m_view;
}

void TestSchedulesView::listsSelectsAndSearches()
{
    SchedulesView &screen = view();
    QTRY_COMPARE(screen.table()->scheduleModel().rows().size(), std::size_t(2));
    QCOMPARE(screen.pages()->currentIndex(), 2);
    QCOMPARE(screen.subtitleLabel()->text(), u"2 of 100 used"_s);
    QVERIFY(screen.inspectorButton()->isVisibleTo(&screen));
    QCOMPARE(screen.newButton()->toolTip(), u"New schedule"_s);
    QCOMPARE(screen.inspectorButton()->toolTip(), u"Show or hide the schedule inspector (Ctrl+Alt+I)"_s);
    screen.hide();
    screen.show();
    // The enabled weekly schedule runs next; the disabled timer has none and comes last.
    QCOMPARE(screen.selection(), std::optional<std::string>("1"));
    QVERIFY(screen.inspector());
    QCOMPARE(screen.table()->scheduleModel().rows().back().nextText(QDateTime::currentDateTimeUtc()), u"Off"_s);

    screen.setSearch(u"  no schedule is called this "_s);
    QCOMPARE(screen.listContent()->currentIndex(), 0);
    QCOMPARE(screen.noMatchLabel()->text(), u"Nothing matches \u201C  no schedule is called this \u201D."_s);
    screen.setSearch(u"bedroom sunrise"_s); // the description, shown in no column
    QCOMPARE(screen.listContent()->currentIndex(), 1);
    QCOMPARE(screen.shown().size(), std::size_t(1));
    screen.setSearch({});

    // Hidden, the inspector stays hidden for the next screen.
    screen.setShowInspector(false);
    m_view.reset();
    QVERIFY(!view().sidePanel()->isPresented());
    QVERIFY(!view().inspectorButton()->isChecked());
}

void TestSchedulesView::emptyBridgeAndTheLimit()
{
    QVERIFY(m_world.seedSchedules({}));
    SchedulesView &screen = view();
    QTRY_COMPARE(screen.pages()->currentIndex(), 0);
    QVERIFY(screen.subtitleLabel()->text().isEmpty());
    QVERIFY(!screen.inspectorButton()->isVisibleTo(&screen));
    QVERIFY(screen.newButton()->isEnabled());
    const auto cards = screen.emptyPage()->findChildren<QAbstractButton *>();
    QCOMPARE(cards.size(), 5);
    // The cards stand centred under the centred title, not at the page's left edge.
    QTRY_VERIFY(cards.front()->isVisible());
    const QWidget *grid = cards.front()->parentWidget();
    const QWidget *page = grid->parentWidget();
    QVERIFY2(std::abs(grid->geometry().center().x() - page->rect().center().x()) <= 1,
        qPrintable(u"grid %1–%2 on a page %3 wide"_s.arg(grid->x()).arg(grid->geometry().right()).arg(page->width())));
    cards.front()->click(); // a template opens the editor on its draft
    QVERIFY(screen.editor());
    QVERIFY(screen.editing() && !screen.editing()->original);

    QJsonObject many;
    for (int i = 1; i <= 99; ++i) {
        many.insert(QString::number(i), scheduleJSON(u"S%1"_s.arg(i), u"W127/T07:00:00"_s));
    }
    QVERIFY(m_world.seedSchedules(many));
    QVERIFY(m_world.load());
    QTRY_COMPARE(screen.subtitleLabel()->text(), u"99 of 100 used"_s);
    QVERIFY(screen.newButton()->isEnabled());
    many.insert(u"100"_s, scheduleJSON(u"S100"_s, u"W127/T07:00:00"_s));
    QVERIFY(m_world.seedSchedules(many));
    QVERIFY(m_world.load());
    QTRY_COMPARE(screen.subtitleLabel()->text(), u"100 of 100 used"_s);
    QVERIFY(!screen.newButton()->isEnabled());
    QCOMPARE(screen.newButton()->toolTip(), u"The bridge is full (100 schedules)"_s);
}

// Another page read the classic state first (Switches, Motion & Sunset): the page opens on its empty state, filled.
void TestSchedulesView::anEmptyBridgeReadBeforeThePageOpens()
{
    QVERIFY(m_world.seedSchedules({}));
    QVERIFY(m_world.load());
    SchedulesView &screen = view();
    QTRY_COMPARE(screen.pages()->currentIndex(), 0);
    const auto titles = screen.emptyPage()->findChildren<QLabel *>();
    QVERIFY(std::any_of(titles.begin(), titles.end(),
        [&](const QLabel *label) { return label->text() == u"No schedules yet" && label->isVisibleTo(&screen); }));
    QCOMPARE(screen.emptyPage()->findChildren<QAbstractButton *>().size(), 5);
}

void TestSchedulesView::duplicateCarriesOurKey()
{
    SchedulesView &screen = view();
    QTRY_VERIFY(m_world.store().snapshot().schedule("1"));
    screen.duplicate("1"); // another app's weekly "Wake up"
    QVERIFY(screen.editor());
    QCOMPARE(toQString(screen.editor()->draft().name.view()), u"Copy of Wake up"_s);
    const QString ours = u"/api/"_s + toQString(m_world.appKey()) + u"/groups/2/action"_s;
    QCOMPARE(toQString(screen.editor()->draft().command.address.view()), ours);
    QTest::mouseClick(screen.editor()->saveButton(), Qt::LeftButton);
    QTRY_VERIFY(!screen.editor());
    const QJsonObject sent = m_world.bodies(u"POST"_s).last();
    QCOMPARE(sent.value(u"command"_s).toObject().value(u"address"_s).toString(), ours);
    QVERIFY(!sent.contains(u"autodelete"_s));
    QTRY_VERIFY(screen.selection() && *screen.selection() != "1");
    QCOMPARE(toQString(m_world.store().snapshot().schedule(*screen.selection())->name.view()), u"Copy of Wake up"_s);
}

void TestSchedulesView::lateSaveNeverClosesANewerSheet()
{
    SchedulesView &screen = view();
    QTRY_VERIFY(m_world.store().snapshot().schedule("1"));
    screen.edit("1");
    AutoScheduleEditor *first = screen.editor();
    QVERIFY(first);
    m_world.bridge->sim->classicHold().holdNext(u"/schedules/1"_s, u"PUT"_s);
    QTest::mouseClick(first->saveButton(), Qt::LeftButton);
    QTRY_COMPARE(m_world.bridge->sim->classicHold().heldCount(), 1);
    QTest::mouseClick(first->cancelButton(), Qt::LeftButton);
    QVERIFY(!screen.editor());
    screen.edit("2");
    AutoScheduleEditor *second = screen.editor();
    QVERIFY(second && second != first);
    m_world.bridge->sim->classicHold().release();
    QTest::qWait(300);
    QTRY_COMPARE(m_world.bodies(u"PUT"_s).size(), 1);
    QCOMPARE(screen.editor(), second); // still open for the other schedule
    QCOMPARE(screen.editing()->identity(), u"edit-2"_s);
}

void TestSchedulesView::aCreationHeardAfterItsSheetWent()
{
    SchedulesView &screen = view();
    QTRY_VERIFY(m_world.store().snapshot().schedule("1"));
    screen.duplicate("1");
    QPointer<AutoScheduleEditor> editor = screen.editor();
    QVERIFY(editor);
    m_world.bridge->sim->classicHold().holdNext(u"/schedules"_s, u"POST"_s);
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    QTRY_COMPARE(m_world.bridge->sim->classicHold().heldCount(), 1);
    QTest::mouseClick(editor->cancelButton(), Qt::LeftButton);
    testsupport::drainPostedEvents();
    QVERIFY(!editor); // the sheet and its editor are gone before the bridge answers
    m_world.bridge->sim->classicHold().release();
    QTRY_VERIFY(screen.selection() && *screen.selection() != "1");
    QCOMPARE(toQString(m_world.store().snapshot().schedule(*screen.selection())->name.view()), u"Copy of Wake up"_s);
    QVERIFY(!screen.editor());
}

void TestSchedulesView::switchAndDelete()
{
    SchedulesView &screen = view();
    QTRY_VERIFY(m_world.store().snapshot().schedule("2"));
    screen.toggle("2", true);
    QTRY_COMPARE(m_world.store().snapshot().schedule("2")->status, std::string("enabled"));

    // A refused switch: the alert, and the schedule as it was.
    m_world.bridge->sim->older().failNext(201, u"parameter, status, is not modifiable"_s, u"/schedules/1"_s);
    screen.toggle("1", false);
    QTRY_VERIFY(screen.errorAlert());
    QCOMPARE(screen.errorAlert()->text(), u"Couldn't update the schedule"_s);
    QVERIFY(screen.errorAlert()->informativeText().contains(u"not modifiable"_s));
    QCOMPARE(m_world.store().snapshot().schedule("1")->status, std::string("enabled"));
    screen.errorAlert()->accept();

    // Deleting another schedule keeps the selection; deleting the selected one clears it.
    screen.setSelection("1");
    screen.askToDelete("2");
    QVERIFY(screen.deleteQuestion());
    QCOMPARE(screen.deleteQuestion()->text(), u"Delete schedule \u201CVRK: Kitchen off\u201D?"_s);
    QCOMPARE(screen.deleteQuestion()->informativeText(), u"This removes it from the bridge and can't be undone."_s);
    screen.deleteQuestion()->findChild<QPushButton *>(u"scheduleDeleteConfirm"_s)->click();
    QTRY_VERIFY(!m_world.store().snapshot().schedule("2"));
    QCOMPARE(screen.selection(), std::optional<std::string>("1"));
    screen.askToDelete("1");
    screen.deleteQuestion()->findChild<QPushButton *>(u"scheduleDeleteConfirm"_s)->click();
    QTRY_VERIFY(!screen.selection());
    QTRY_COMPARE(screen.pages()->currentIndex(), 0);
}

void TestSchedulesView::inspectorTexts()
{
    const QDateTime now(QDate(2026, 3, 5), QTime(10, 0, 0), schedulestest::berlin);
    struct Case
    {
        const char *localtime;
        const char *status;
        std::optional<QString> next;
    };
    // Thursday 5 March, 10:00 in Berlin.
    const Case cases[] = {
        { "W124/T07:00:00", "enabled", u"Next: 6 Mar 2026, 07:00 (in 21 hours)"_s },
        { "W124/T07:00:00", "disabled", u"Turned off, so it won't run."_s },
        { "2026-03-01T07:00:00", "enabled", std::nullopt }, // passed
        { "whenever", "disabled", u"Turned off, so it won't run."_s },
        { "2026-03-07T10:00:00", "enabled", u"Next: 7 Mar 2026, 10:00 (in 2 days)"_s },
    };
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    for (const Case &one : cases) {
        V1Schedule shown;
        shown.localtime = one.localtime;
        shown.status = one.status;
        QCOMPARE(ScheduleInspectorText::nextLine(shown, now, schedulestest::berlin, QLocale()), one.next);
    }
    QLocale::setDefault(QLocale::c());
    // With no language set the time keeps its short form, without seconds.
    V1Schedule weekly;
    weekly.localtime = "W124/T07:00:00";
    weekly.status = "enabled";
    QCOMPARE(ScheduleInspectorText::nextLine(weekly, now, schedulestest::berlin, QLocale::c()),
        u"Next: Mar 6, 2026, 7:00\u202FAM (in 21 hours)"_s);

    // Details and JSON: the bridge's own texts; no key, ours or another's, in an address.
    const QString key = toQString(m_world.appKey());
    QJsonObject own = scheduleJSON(u"Timer"_s, u"PT00:30:00"_s, u"enabled"_s, key);
    own.insert(u"created"_s, u"2026-03-05T09:00:00"_s);
    own.insert(u"starttime"_s, u"2026-03-05T09:00:00"_s);
    const V1Schedule record = *V1Schedule::fromJSON("4", *JSONValue::parse(QJsonDocument(own).toJson().toStdString()));
    const auto rows = ScheduleInspectorText::detailRows(record);
    QCOMPARE(rows.size(), std::size_t(5));
    QCOMPARE(rows[2], std::pair(u"Started"_s, u"2026-03-05T09:00:00"_s));
    QCOMPARE(rows[4], std::pair(u"Command"_s, u"PUT /groups/1/action {\"on\":false}"_s));
    const QString json = ScheduleInspectorText::rawJSON(record);
    QVERIFY(json.contains(u"/api/<key>/groups/1/action"_s));
    QVERIFY(!json.contains(key));
    // The segment after "/api/" is masked by its place, whatever it holds.
    const QString odd = u"?PT99d6c5b4a39281706f5e4d3c2ba1g0"_s;
    const V1Schedule marked = *V1Schedule::fromJSON("5",
        *JSONValue::parse(QJsonDocument(scheduleJSON(u"Odd"_s, u"PT00:30:00"_s, u"enabled"_s, odd)).toJson().toStdString()));
    QVERIFY(ScheduleInspectorText::rawJSON(marked).contains(u"/api/<key>/groups/1/action"_s));
    QVERIFY(!ScheduleInspectorText::rawJSON(marked).contains(odd));

    // On the screen: the weekly schedule of the fixture, its sections as a fresh installation has them.
    SchedulesView &screen = view();
    QTRY_VERIFY(m_world.store().snapshot().schedule("1"));
    screen.setSelection("1");
    ScheduleInspector *inspector = screen.inspector();
    QVERIFY(inspector);
    QVERIFY(inspector->onSwitch()->isOn());
    const auto sections = inspector->findChildren<HomeInspectorSection *>();
    QCOMPARE(sections.size(), 4);
    QCOMPARE(sections[0]->isCollapsed(), false);
    QCOMPARE(sections[1]->isCollapsed(), false);
    QCOMPARE(sections[2]->isCollapsed(), true);
    QCOMPARE(sections[3]->isCollapsed(), true);
    QVERIFY(inspector->findChild<QLabel *>(u"scheduleNext"_s)->text().startsWith(u"Next: "_s));
    QVERIFY(!inspector->findChild<QLabel *>(u"scheduleJSONText"_s)); // made when the section is opened
    sections[3]->toggle();
    const QLabel *jsonText = inspector->findChild<QLabel *>(u"scheduleJSONText"_s);
    QVERIFY(jsonText);
    QVERIFY(jsonText->text().contains(u"/api/<key>/groups/"_s));
    QVERIFY(!jsonText->text().contains(u"3b1d7c1f"_s));
    sections[3]->toggle();
    screen.setSelection("2"); // the disabled timer
    QVERIFY(!screen.inspector()->onSwitch()->isOn());
    QCOMPARE(screen.inspector()->findChild<QLabel *>(u"scheduleNext"_s)->text(), u"Turned off, so it won't run."_s);
    QVERIFY(!screen.inspector()->findChild<QLabel *>(u"scheduleDeletes"_s));
}

void TestSchedulesView::tableKeysAndMenu()
{
    QCOMPARE(scheduleMenuEntries(nullptr).size(), std::size_t(0));
    V1Schedule off;
    off.status = "disabled";
    QCOMPARE(scheduleMenuEntries(&off)[2], ScheduleMenuEntry::turnOn);

    SchedulesView &screen = view();
    QTRY_COMPARE(screen.table()->scheduleModel().rows().size(), std::size_t(2));
    ScheduleTable *table = screen.table();
    // A click on the first column's header sorts by status: the enabled one first, then descending.
    QCOMPARE(table->scheduleModel().headerData(2, Qt::Horizontal).toString(), u"When"_s);
    emit table->sortClicked({ .key = ScheduleSortKey::status, .ascending = false });
    QCOMPARE(table->scheduleModel().rows().front().id(), std::string("2"));

    screen.setSelection("1");
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Return);
    QVERIFY(screen.editor());
    QCOMPARE(screen.editing()->identity(), u"edit-1"_s);
    QTest::keyClick(screen.editor(), Qt::Key_Escape);
    QVERIFY(!screen.editor());
    QCOMPARE(screen.selection(), std::optional<std::string>("1"));
    QTest::keyClick(table, Qt::Key_Delete);
    QVERIFY(screen.deleteQuestion());
    screen.deleteQuestion()->reject();
    QTRY_VERIFY(!screen.deleteQuestion());
    QVERIFY(m_world.store().snapshot().schedule("1"));
}

// The rows the screen made when it was built serve only a showing right after; shown later, the next runs are
// worked out for the moment of the showing.
void TestSchedulesView::rowsWorkedOutWhenShown()
{
    const QDateTime start = m_world.world->model->v1Stores().now();
    const QString inAnHour
        = u"W127/T"_s + start.toTimeZone(schedulestest::berlin).addSecs(3600).toString(u"HH:mm:00"_s);
    QVERIFY(m_world.seedSchedules({ { u"1"_s, scheduleJSON(u"Every day"_s, inAnHour) } }));
    QVERIFY(m_world.load());
    SchedulesView screen(m_world.screen(), schedulestest::berlin);
    screen.resize(1180, 640);
    const ScheduleTableModel &model = screen.table()->scheduleModel();
    QCOMPARE(model.data(model.index(0, 1)).toString(), u"Every day"_s);
    const V1Schedule schedule = model.rows().front().schedule;
    QCOMPARE(model.rows().front().next, AutoScheduleMath::nextRun(schedule, start, schedulestest::berlin));

    // Two hours on, today's run has passed: the next is tomorrow's, in the row and in its text.
    m_world.world->clock.advance(std::chrono::hours(2));
    const QDateTime later = m_world.world->model->v1Stores().now();
    screen.show();
    const std::optional<QDateTime> tomorrow = AutoScheduleMath::nextRun(schedule, later, schedulestest::berlin);
    QVERIFY(tomorrow && *tomorrow > later.addSecs(20 * 3600));
    QCOMPARE(model.rows().front().next, tomorrow);
    QCOMPARE(model.data(model.index(0, 4)).toString(), model.rows().front().nextText(later));
}

// Left open, the Next column follows the screen's clock: texts age, and a run that has come moves its row on.
void TestSchedulesView::nextMovesOnWithTheClock()
{
    const QDateTime start = m_world.world->model->v1Stores().now();
    const auto daily = [&](int minutes) -> QString {
        return u"W127/T"_s + start.toTimeZone(schedulestest::berlin).addSecs(minutes * 60).toString(u"HH:mm:00"_s);
    };
    QVERIFY(m_world.seedSchedules({ { u"1"_s, scheduleJSON(u"Soon"_s, daily(3)) },
        { u"2"_s, scheduleJSON(u"Later"_s, daily(90)) } }));
    SchedulesView &screen = view();
    const ScheduleTableModel &model = screen.table()->scheduleModel();
    QTRY_COMPARE(model.rows().size(), std::size_t(2));
    const auto nextOf = [&](int row) { return model.data(model.index(row, 4)).toString(); };
    QCOMPARE(model.rows().front().id(), std::string("1"));
    const QString soonAtFirst = nextOf(0);
    screen.setSelection("1");
    QVERIFY2(soonAtFirst.startsWith(u"in "_s), qPrintable(soonAtFirst));

    // A minute on, nothing has run: the same rows, their texts aged.
    m_world.world->clock.advance(std::chrono::minutes(1));
    QCOMPARE(model.rows().front().id(), std::string("1"));
    QVERIFY2(nextOf(0) != soonAtFirst && nextOf(0).startsWith(u"in "_s), qPrintable(nextOf(0)));

    // Five minutes on, "Soon" has run: its next run is tomorrow's, and "Later" comes first.
    m_world.world->clock.advance(std::chrono::minutes(5));
    const QDateTime later = m_world.world->model->v1Stores().now();
    QCOMPARE(model.rows().front().id(), std::string("2"));
    QCOMPARE(model.rows().back().id(), std::string("1"));
    QVERIFY(model.rows().back().next && *model.rows().back().next > later.addSecs(20 * 3600));
    for (int row = 0; row < 2; ++row) {
        QVERIFY2(!nextOf(row).contains(u"ago"_s), qPrintable(nextOf(row)));
    }
    QVERIFY(screen.inspector());
    QCOMPARE(screen.inspector()->findChild<QLabel *>(u"scheduleNext"_s)->text(),
        *ScheduleInspectorText::nextLine(*m_world.store().snapshot().schedule("1"), later, schedulestest::berlin));
}

// The bridge keeps its local times in its own zone (the fixture's Europe/Amsterdam), whatever the computer's: a
// daily schedule that ran a minute ago on the bridge's clock runs next in about a day.
void TestSchedulesView::readInTheBridgesZone()
{
    const QTimeZone amsterdam("Europe/Amsterdam");
    const QDateTime start = m_world.world->model->v1Stores().now();
    const QString ranAMinuteAgo = u"W127/T"_s + start.toTimeZone(amsterdam).addSecs(-60).toString(u"HH:mm:00"_s);
    QVERIFY(m_world.seedSchedules({ { u"1"_s, scheduleJSON(u"Every day"_s, ranAMinuteAgo) } }));
    QVERIFY(m_world.load());
    SchedulesView screen(m_world.screen());
    QCOMPARE(screen.zone().id(), QByteArray("Europe/Amsterdam"));
    const ScheduleTableModel &model = screen.table()->scheduleModel();
    QCOMPARE(model.rows().size(), std::size_t(1));
    const std::optional<QDateTime> next = model.rows().front().next;
    QVERIFY(next && *next > start.addSecs(23 * 3600) && *next <= start.addSecs(24 * 3600));
    // A new one-off from a template is written on the bridge's clock: tomorrow at seven there.
    for (const AutoScheduleTemplate &choice : AutoScheduleTemplate::all(screen.ctx(), start, screen.zone())) {
        const std::optional<V1TimePattern> pattern = choice.schedule.pattern();
        if (const auto once = std::get_if<V1TimePattern::Absolute>(&pattern->value)) {
            QCOMPARE(*AutoScheduleMath::oneOff(once->date, amsterdam),
                QDateTime(start.toTimeZone(amsterdam).date().addDays(1), QTime(7, 0), amsterdam));
        }
    }
}

// A timer repeating without end keeps a next run after each run, never says it deletes itself and sorts by its
// next run; a counted one that has had its last runs no more.
void TestSchedulesView::aTimerRepeatingWithoutEnd()
{
    const QDateTime start = m_world.world->model->v1Stores().now();
    const auto timer = [&](const QString &name, const QString &localtime, std::optional<bool> autodelete) {
        QJsonObject made = scheduleJSON(name, localtime);
        made.insert(u"starttime"_s, start.toUTC().toString(u"yyyy-MM-ddTHH:mm:ss"_s));
        if (autodelete) {
            made.insert(u"autodelete"_s, *autodelete);
        }
        return made;
    };
    QVERIFY(m_world.seedSchedules({ { u"1"_s, timer(u"Every five minutes"_s, u"R/PT00:05:00"_s, std::nullopt) },
        { u"2"_s, timer(u"Three times"_s, u"R03/PT00:05:00"_s, true) },
        { u"3"_s, timer(u"In an hour"_s, u"PT01:00:00"_s, true) } }));
    SchedulesView &screen = view();
    const ScheduleTableModel &model = screen.table()->scheduleModel();
    QTRY_COMPARE(model.rows().size(), std::size_t(3));
    screen.setSelection("1");
    QVERIFY(!screen.inspector()->findChild<QLabel *>(u"scheduleDeletes"_s));
    screen.setSelection("2");
    QVERIFY(screen.inspector()->findChild<QLabel *>(u"scheduleDeletes"_s));
    QVERIFY(screen.inspector()->findChild<QLabel *>(u"scheduleNext"_s)->isVisibleTo(screen.inspector()));

    // Twenty minutes on, with the start as first read: the endless timer has run four times and runs again within
    // five minutes, ahead of the hour's timer; the counted one has ended.
    m_world.world->clock.advance(std::chrono::seconds(20 * 60 + 30));
    const QDateTime later = m_world.world->model->v1Stores().now();
    const auto row = [&](const std::string &id) -> const ScheduleTableRow * {
        for (const ScheduleTableRow &shown : model.rows()) {
            if (shown.id() == id) {
                return &shown;
            }
        }
        return nullptr;
    };
    QVERIFY(row("1") && row("1")->next);
    QVERIFY(*row("1")->next > later && *row("1")->next <= later.addSecs(5 * 60));
    QVERIFY(row("2") && !row("2")->next);
    QCOMPARE(model.rows().front().id(), std::string("1"));
    QCOMPARE(model.rows().back().id(), std::string("2"));
    QVERIFY(model.data(model.index(0, 4)).toString().startsWith(u"in "_s));
    // The counted timer, shown all along, has no next run any more, and says none.
    QTRY_VERIFY(!screen.inspector()->findChild<QLabel *>(u"scheduleNext"_s)->isVisibleTo(screen.inspector()));
    screen.setSelection("1");
    QVERIFY(screen.inspector()->findChild<QLabel *>(u"scheduleNext"_s)->text().startsWith(u"Next: "_s));
}

// In the default window the table has room for Next with the inspector open; narrower, it scrolls, and neither an
// update of the rows nor the clock moves it back.
void TestSchedulesView::nextInViewAndScrollKept()
{
    SchedulesView &screen = view();
    screen.resize(880, 660); // the detail area of a 1100 × 720 window
    screen.setShowInspector(true);
    QTRY_COMPARE(screen.table()->scheduleModel().rows().size(), std::size_t(2));
    screen.setSelection("1");
    QTest::qWait(300); // the inspector's panel slides in
    ScheduleTable *table = screen.table();
    QHeaderView *head = table->header();
    QCOMPARE(table->horizontalScrollBar()->maximum(), 0);
    QVERIFY2(head->sectionViewportPosition(4) + head->sectionSize(4) <= table->viewport()->width(),
        qPrintable(QString::number(head->sectionViewportPosition(4))));
    QVERIFY(head->sectionSize(4) >= 90);
    QCOMPARE(scheduleColumnWidths(2000).back(), 90);
    int sum = 0;
    for (const int width : scheduleColumnWidths(500)) {
        sum += width;
    }
    QCOMPARE(sum, 500);

    screen.resize(560, 660);
    QTRY_VERIFY(table->horizontalScrollBar()->maximum() > 40);
    const int across = 40;
    table->horizontalScrollBar()->setValue(across);
    QVERIFY(m_world.load());
    QCOMPARE(table->horizontalScrollBar()->value(), across);
    m_world.world->clock.advance(std::chrono::minutes(1));
    QCOMPARE(table->horizontalScrollBar()->value(), across);
    screen.setSelection("2");
    QCOMPARE(table->horizontalScrollBar()->value(), across);
}

void TestSchedulesView::aFailedLoadSaysSoAndRetries_data()
{
    using Failure = vantrelisk::sim::BridgeSimulator::Failure;
    QTest::addColumn<Failure>("failure");
    QTest::newRow("503") << Failure::unavailable;
    QTest::newRow("not JSON") << Failure::notJson;
}

// The classic state cannot be read: the spinner ends, the screen says what failed, and Retry loads it again.
void TestSchedulesView::aFailedLoadSaysSoAndRetries()
{
    QFETCH(vantrelisk::sim::BridgeSimulator::Failure, failure);
    // The next reads fail, the screen's first load among them, whatever else reads the bridge meanwhile.
    constexpr int failing = 3;
    m_world.bridge->sim->failNextRequests(failure, failing);
    SchedulesView screen(m_world.screen(), schedulestest::berlin);
    screen.resize(1180, 640);
    screen.show();
    // The world may have read the state before the screen came: read it once more, into the failures.
    const bool readBefore = m_world.store().lastRefresh().has_value();
    if (readBefore) {
        m_world.store().refresh();
    }
    QTRY_VERIFY_WITH_TIMEOUT(m_world.store().lastError() && !m_world.store().isLoading(), 10'000);
    // Never read: no list to show, and no spinner left turning; read before, the list stays under the failure.
    QCOMPARE(screen.pages()->currentIndex(), readBefore ? 2 : 1);
    for (const auto *spinner : screen.pages()->widget(1)->findChildren<vantrelisk::BusyIndicator *>()) {
        QVERIFY(!spinner->isVisibleTo(&screen));
    }
    QVERIFY(screen.loadFailure()->isVisibleTo(&screen));
    const QString said = screen.loadFailure()->textLabel()->text();
    QVERIFY2(said.startsWith(u"The schedules couldn't be read. "_s) && said.size() > 34, qPrintable(said));
    vrktest::saveShot(screen, u"automation-schedules-load-failed"_s);

    // Retry until the failing reads are used up; each failure keeps the spinner away.
    for (int tries = 0; tries <= failing && m_world.store().lastError(); ++tries) {
        QTRY_VERIFY(screen.loadFailure()->retryButton()->isEnabled());
        screen.loadFailure()->retryButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!m_world.store().isLoading(), 10'000);
    }
    QTRY_COMPARE_WITH_TIMEOUT(screen.pages()->currentIndex(), 2, 10'000);
    QVERIFY(!screen.loadFailure()->isVisibleTo(&screen));
    QCOMPARE(screen.table()->scheduleModel().rows().size(), std::size_t(2));
}

// The whole read is refused and a press later reads the rules and sensors: the schedules are still not known, so
// the screen offers no templates over them, and says why.
void TestSchedulesView::aPartReadIsNoWholeRead()
{
    auto &older = m_world.bridge->sim->older();
    const QString refused = u"unauthorized user"_s;
    // The screen's load, and the one the answering bridge sets off after the part read.
    older.failNext(1, refused, u"/"_s);
    older.failNext(1, refused, u"/"_s);
    SchedulesView screen(m_world.screen(), schedulestest::berlin);
    screen.resize(1180, 640);
    screen.show();
    QTRY_VERIFY_WITH_TIMEOUT(m_world.store().lastError() && !m_world.store().isLoading(), 10'000);
    QVERIFY(!m_world.store().wasRead(pellanor::V1Datastore::schedulesList));
    m_world.store().refreshRulesAndSensors();
    QTRY_VERIFY_WITH_TIMEOUT(m_world.store().wasRead(pellanor::V1Datastore::rulesList), 10'000);
    QTRY_VERIFY_WITH_TIMEOUT(!m_world.store().isLoading(), 10'000);
    QCOMPARE(screen.pages()->currentIndex(), 1); // not the empty page with its templates
    QVERIFY(screen.loadFailure()->isVisibleTo(&screen));
    QCOMPARE(screen.loadFailure()->textLabel()->text(),
        u"The schedules couldn't be read. "_s + refused + u" (error 1 at /)"_s);

    // Once the bridge answers the whole read, the schedules are there.
    m_world.store().refreshRulesAndSensors();
    QTRY_COMPARE_WITH_TIMEOUT(screen.pages()->currentIndex(), 2, 10'000);
    QVERIFY(!screen.loadFailure()->isVisibleTo(&screen));
}

// Two quick switches of one schedule go out one after the other, and both outlive the page; a switch refused
// after the page went is told in the recent errors.
void TestSchedulesView::switchesGoInOrderAndOutliveThePage()
{
    view();
    QTRY_VERIFY(m_world.store().snapshot().schedule("1"));
    auto &sim = *m_world.bridge->sim.operator->();
    sim.clearRequests();
    sim.classicHold().holdNext(u"/schedules/1"_s, u"PUT"_s);
    m_view->toggle("1", false);
    QTRY_COMPARE(sim.classicHold().heldCount(), 1);
    m_view->toggle("1", true);
    m_view.reset();
    testsupport::drainPostedEvents();
    QCOMPARE(m_world.bodies(u"PUT"_s).size(), 1); // the second waits for the first's answer
    sim.classicHold().release();
    QTRY_COMPARE(m_world.bodies(u"PUT"_s).size(), 2);
    const QList<QJsonObject> bodies = m_world.bodies(u"PUT"_s);
    QCOMPARE(bodies.at(0).value(u"status"_s).toString(), u"disabled"_s);
    QCOMPARE(bodies.at(1).value(u"status"_s).toString(), u"enabled"_s);
    QTRY_COMPARE(m_world.store().snapshot().schedule("1")->status, std::string("enabled"));
    QVERIFY(m_world.connection->recentErrors().empty());

    view();
    sim.older().failNext(201, u"parameter, status, is not modifiable"_s, u"/schedules/1"_s);
    m_view->toggle("1", false);
    m_view.reset();
    QTRY_COMPARE(m_world.connection->recentErrors().size(), std::size_t(1));
    const pellanor::BridgeConnection::ErrorEntry &error = m_world.connection->recentErrors().front();
    QCOMPARE(error.context, u"Turn off schedule \u201CWake up\u201D"_s);
    QVERIFY2(error.message.contains(u"not modifiable"_s), qPrintable(error.message));

    // A delete refused after the page went is told the same way.
    view();
    sim.older().failNext(3, u"resource, /schedules/2, not available"_s, u"/schedules/2"_s, u"DELETE"_s);
    m_view->remove("2");
    m_view.reset();
    QTRY_COMPARE(m_world.connection->recentErrors().size(), std::size_t(2));
    QCOMPARE(m_world.connection->recentErrors().back().context, u"Delete schedule \u201CVRK: Kitchen off\u201D"_s);
}

void TestSchedulesView::drawn()
{
    SchedulesView &screen = view();
    screen.resize(880, 660); // the detail area of a 1100 × 720 window
    QTRY_VERIFY(m_world.store().snapshot().schedule("1"));
    QJsonObject more = m_world.bridge->sim->older().ownState().value(u"schedules"_s).toObject();
    more.insert(u"3"_s, scheduleJSON(u"Holiday lights"_s, u"W127/T19:30:00A00:30:00"_s));
    more.insert(u"4"_s, scheduleJSON(u"Lights off timer"_s, u"R04/PT00:30:00"_s, u"disabled"_s));
    QVERIFY(m_world.seedSchedules(more));
    QVERIFY(m_world.load());
    screen.setSelection("1");
    QTRY_VERIFY(screen.inspector());
    QTest::qWait(250);
    VERIFY_NO_CLIPPED_TEXT(screen);
    vrktest::saveShot(screen, u"schedules"_s);
    // The closed sections are made as they open, and take their room at once.
    const auto sections = screen.inspector()->findChildren<HomeInspectorSection *>();
    QCOMPARE(sections.size(), 4);
    sections[2]->toggle();
    sections[3]->toggle();
    QTest::qWait(50);
    VERIFY_NO_CLIPPED_TEXT(screen);
    vrktest::saveShot(screen, u"schedules-inspector-open"_s);
    sections[2]->toggle();
    sections[3]->toggle();
    QVERIFY(m_world.seedSchedules({}));
    QVERIFY(m_world.load());
    QTRY_COMPARE(screen.pages()->currentIndex(), 0);
    QTest::qWait(50);
    VERIFY_NO_CLIPPED_TEXT(screen);
    vrktest::saveShot(screen, u"schedules-empty"_s);
}

VRK_TEST_MAIN(TestSchedulesView)
#include "TestSchedulesView.moc"
