/*
 * Drives the bridge settings page as shown widgets, with clicks and keys, mostly against a
 * simulated bridge that the tests can change, slow down or make refuse requests. For each test
 * init builds the world, the bridge and a synced connection, view() creates the page when it is
 * first asked for, and cleanup takes them down in reverse. Widgets are found by object name or by
 * their text, so those names and texts are part of what the tests rely on. Network answers arrive
 * in real time and are waited for, while ages and retry waits usually run on a test clock that
 * moves when a test advances it. Several tests destroy the page halfway, to show that its model
 * and running work live on without it.
 */
#include <sys/stat.h>

#include <cmath>
#include <optional>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QChartView>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QGridLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QUuid>
#include <QValueAxis>

#include "features/system/ClippedControls.h"
#include "features/system/SysBadges.h"
#include "features/system/bridge/BridgeLatencySection.h"
#include "features/system/bridge/BridgePageModel.h"
#include "features/system/bridge/BridgeSettingsView.h"
#include "features/system/bridge/SysBackupDiffSheet.h"
#include "pellanor/core/Text.h"
#include "pellanor/store/ConnectionWatcher.h"
#include "pellanor/store/ReadRetry.h"
#include "shared/BusyIndicator.h"
#include "shared/EmptyState.h"
#include "shared/FooterMessage.h"
#include "shell/ScreenContext.h"
#include "support/AppWorld.h"
#include "support/Awaiting.h"
#include "support/ClippedText.h"
#include "support/Contrast.h"
#include "support/DrainPostedEvents.h"
#include "support/Shots.h"
#include "support/Simulator.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace vantrelisk;
using Source = SysBackupDiffModel::Source;

namespace
{

// Returns the texts of the labels that are really on show, so hidden ones do not count. Passing a
// null QString as the name matches labels of any name, which some tests use to search the whole
// page; an empty but non-null string would match unnamed labels instead. isVisible also needs the
// page itself to be shown.
QStringList shownTexts(const QWidget &root, const QString &objectName)
{
    QStringList texts;
    for (const QLabel *label : root.findChildren<QLabel *>(objectName)) {
        if (label->isVisible()) {
            texts << label->text();
        }
    }
    return texts;
}

// Counts widgets of any class under the name, unlike shownTexts, which looks at labels.
int visibleCount(const QWidget &root, const QString &objectName)
{
    int count = 0;
    for (const QWidget *widget : root.findChildren<QWidget *>(objectName)) {
        count += widget->isVisible() ? 1 : 0;
    }
    return count;
}

// Picks the scroll area by the name of its content, so another scroll area inside the page is not
// taken for it. Gives null if there is none; placeOf uses the result without a check.
QScrollArea *pageScroll(QWidget &page)
{
    for (QScrollArea *area : page.findChildren<QScrollArea *>()) {
        if (area->widget() && area->widget()->objectName() == u"bridgeSettingsContent"_s) {
            return area;
        }
    }
    return nullptr;
}

// Where the user is on the page: how far it is scrolled, the focused control and where it shows.
struct Place
{
    int scrolled = 0;
    // Clears itself if the control is destroyed. A page that replaced the focused control instead
    // of changing it in place therefore shows up as a different Place.
    QPointer<QWidget> focus;
    // Measured from the top of the viewport, so it changes when the page scrolls as well as when
    // the layout moves the control. It is -1 when nothing inside the page's scroll area has the
    // focus.
    int focusTop = 0;
    bool operator==(const Place &) const = default;
};

Place placeOf(QWidget &page)
{
    QScrollArea *area = pageScroll(page);
    QWidget *focus = QApplication::focusWidget();
    // This tells whether the focus lies within the scrolled content, not whether that part is in
    // view; a caller that needs the latter compares focusTop with the viewport's height.
    const bool shown = focus && area->viewport()->isAncestorOf(focus);
    return { area->verticalScrollBar()->value(), focus, shown ? focus->mapTo(area->viewport(), QPoint()).y() : -1 };
}

QString describe(const Place &place)
{
    return u"scrolled %1, focus %2 at %3"_s.arg(place.scrolled)
        .arg(place.focus ? place.focus->objectName() : u"none"_s)
        .arg(place.focusTop);
}

// Stands in the same namespace as Place, so that QCOMPARE finds it by argument-dependent lookup
// and prints both places when they differ.
char *toString(const Place &place) // for QCOMPARE, which frees it
{
    return qstrdup(qPrintable(describe(place)));
}

// Asks the indicator whether it is revealed. The indicator must exist under this name, as the
// pointer is not checked.
bool spinning(const QWidget &page)
{
    return page.findChild<BusyIndicator *>(u"working"_s)->isRevealed();
}

// Does nothing unless VRK_SHOTS_DIR is set. The folder has to exist, since saving an image does
// not create it, and a failed save does not fail the test.
void saveDocShot(QWidget &widget, const QString &name)
{
    const QString dir = qEnvironmentVariable("VRK_SHOTS_DIR");
    if (!dir.isEmpty()) {
        widget.grab().save(dir + u"/screenshot-"_s + name + u".png"_s);
    }
}

}

// Qt Test calls init and cleanup around each test and around each row of a table, so rows do not
// see each other's bridge, connection or page. The helpers below are plain private methods and not
// slots; as slots without parameters they would be run as tests.
class TestBridgeSettingsView final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void drawsThePage();
    void latencyLinesSitOnWholeValues_data();
    void latencyLinesSitOnWholeValues();
    void latencyLineBreaksWhereNothingWasSampled_data();
    void latencyLineBreaksWhereNothingWasSampled();
    void renamesFromTheField();
    void relativeTimesAgeWithTheClock();
    void showsRecentKeysFirst();
    void retrustForgetsThePin();
    void comparesFromTheSheet();
    void exportOutlivesThePage();
    void sheetReportsAHostileFileInOneSentence();
    void forgetStopsTheHistoryThenDropsTheBridge();
    void anUnreadConfigurationIsSaidAndReadAgain();
    void keepsItsPlaceAcrossChanges_data();
    void keepsItsPlaceAcrossChanges();
    void refusedRefreshStaysAndSaysSo_data();
    void refusedRefreshStaysAndSaysSo();
    void refusedWriteIsToldWhereTheUserIs_data();
    void refusedWriteIsToldWhereTheUserIs();
    void aFailureGoesWhenTheSameWriteSucceeds();
    void refreshPressedTwiceSyncsOnce();

private:
    // The clock counts just in the call that creates the page; later calls return the existing
    // page and ignore it.
    BridgeSettingsView &view(pellanor::Clock *clock = nullptr);
    // The page shorter than its content, active, following the bridge's events.
    BridgeSettingsView &scrollingView();
    QMessageBox *confirmation();

    // Holds the clock, the model and the settings that pages refer to, so it has to outlive them.
    std::unique_ptr<vrktest::ModelWorld> m_world;
    std::unique_ptr<vrktest::SimulatedBridge> m_bridge;
    std::unique_ptr<pellanor::BridgeConnection> m_connection;
    // Stays empty until view() or a test fills it. Tests reset it to play a user leaving the page,
    // after which view() builds a new one.
    std::unique_ptr<BridgeSettingsView> m_view;
    // One folder for the whole run, not renewed by init, so the tests give their files different
    // names.
    QTemporaryDir m_dir;
};

void TestBridgeSettingsView::init()
{
    m_world = std::make_unique<vrktest::ModelWorld>();
    m_world->makeModel();
    vantrelisk::sim::BridgeSimulator::Options options;
    // The registered keys of other apps come from here; the tests of the list count on nine keys
    // in all, this program's own included.
    options.otherApplications = true;
    // Below 1.31, where the keys of other apps can still be removed; the tests of key removal need
    // that.
    options.apiVersion = u"1.30.0"_s;
    options.name = u"Loft bridge"_s;
    m_bridge = std::make_unique<vrktest::SimulatedBridge>(options);
    QVERIFY(m_bridge->start());
    m_connection = m_bridge->connect(m_world->clock);
    // Pages start from a finished sync. The header's "synced just now" and the resources changed
    // by later tests rest on it.
    QVERIFY(vrktest::awaitTask(m_connection->fullSync()).done);
}

void TestBridgeSettingsView::cleanup()
{
    // The page goes first because it holds references to the connection, the model and the clock,
    // and the world goes last. The events posted while they are destroyed are run here, so that
    // they do not reach the next test.
    m_view.reset();
    m_connection.reset();
    m_bridge.reset();
    m_world.reset();
    testsupport::drainPostedEvents();
}

BridgeSettingsView &TestBridgeSettingsView::view(pellanor::Clock *clock)
{
    // Creating the page late lets a test prepare the bridge first, for example set an update state
    // or refuse a kind of request, and then see how a new page shows it.
    if (!m_view) {
        m_view = std::make_unique<BridgeSettingsView>(
            ScreenContext { *m_connection, *m_world->model, clock ? *clock : m_world->clock, m_world->settings });
        // Tall enough to lay the page out at length; scrollingView makes it shorter again when a
        // test needs a scroll range. The wait after showing it has its result dropped, so if no
        // configuration arrives in five seconds the page is still returned and the caller's own
        // checks fail.
        m_view->resize(900, 1850);
        m_view->show();
        // The page loads the configuration when it first appears.
        (void)QTest::qWaitFor([this] { return m_connection->v1Config().has_value(); }, 5000);
        testsupport::drainPostedEvents();
    }
    return *m_view;
}

BridgeSettingsView &TestBridgeSettingsView::scrollingView()
{
    // Starts the live connection, which init does not do. Without it a change at the bridge would
    // not reach the page as an event.
    m_connection->connectToBridge();
    BridgeSettingsView &page = view();
    page.resize(900, 640);
    // Keyboard focus exists only in the active window, and the tests that use this page compare
    // which control has it. The waits that follow are not verified here, so callers check what
    // they depend on.
    QApplication::setActiveWindow(&page);
    (void)QTest::qWaitForWindowActive(&page);
    (void)QTest::qWaitFor(
        [this] { return m_connection->status().isConnected() && m_bridge->sim->eventStreamCount() > 0; }, 10'000);
    testsupport::drainPostedEvents();
    return page;
}

QMessageBox *TestBridgeSettingsView::confirmation()
{
    // The box appears some time after the click, so this waits up to two seconds and gives null if
    // none came. It searches the fixture's page and would create one through view() if there were
    // none.
    QMessageBox *box = nullptr;
    (void)QTest::qWaitFor([&] { return (box = view().findChild<QMessageBox *>(u"confirmation"_s)) != nullptr; }, 2000);
    return box;
}

void TestBridgeSettingsView::drawsThePage()
{
    // Real round trips on the system clock, and a running connection, as the page shows them.
    m_connection->connectToBridge();
    QTRY_VERIFY(m_connection->status().isConnected());
    // The first call to view() in this test, so the system clock is the one the page gets. The
    // latency samples awaited further down are taken in real time.
    BridgeSettingsView &page = view(&pellanor::Clock::system());
    QTRY_COMPARE(shownTexts(page, u"headerName"_s), QStringList { u"Loft bridge"_s });
    // value(0) gives an empty string when no label is shown, so a missing subtitle fails the
    // comparison instead of reading past the end of the list.
    QCOMPARE(shownTexts(page, u"headerSubtitle"_s).value(0),
        u"Hue Bridge (BSB002) \u00B7 "_s + pellanor::toQString(m_connection->info().host));
    QStringList titles = shownTexts(page, u"sectionTitle"_s);
    QCOMPARE(titles,
        (QStringList { u"Bridge"_s, u"Network"_s, u"Software Update"_s, u"Security"_s, u"Network Latency"_s,
            u"Registered Apps (9)"_s, u"Backup"_s }));
    QTRY_VERIFY_WITH_TIMEOUT(page.page().latency().samples().size() >= 3, 10'000); // sampling while shown
    testsupport::drainPostedEvents();
    vrktest::saveShot(page, u"bridge"_s);
    // The value axis draws its lines from zero a whole step apart, so each label ("%d ms") names its line.
    auto *axis = qobject_cast<QValueAxis *>(
        page.findChild<QChartView *>(u"latencyChart"_s)->chart()->axes(Qt::Vertical).value(0));
    // The cast gives null when there is no vertical axis or it is of another class, so this has to
    // hold before the axis is used.
    QVERIFY(axis);
    QCOMPARE(axis->tickType(), QValueAxis::TicksDynamic);
    QCOMPARE(axis->tickAnchor(), 0.0);
    QCOMPARE(axis->min(), 0.0);
    // A remainder of zero means a whole step. With a step of 1.5 the lines would stand at 1.5 and
    // 4.5, which a whole-number label cannot name.
    QCOMPARE(std::fmod(axis->tickInterval(), 1.0), 0.0);
    // The top is a multiple of the step, so the highest line lies on the upper edge of the chart.
    QCOMPARE(std::fmod(axis->max(), axis->tickInterval()), 0.0);
    // At most four steps, which makes five lines with the one at zero.
    QVERIFY(axis->max() / axis->tickInterval() <= 4);
    VERIFY_NO_CLIPPED_TEXT(page);
    VERIFY_NO_CLIPPED_CONTROLS(page);
    saveDocShot(page, u"bridge"_s);
    page.findChild<QLineEdit *>(u"bridgeName"_s)->setText(u"Hue Bridge Simulator"_s); // a long name fits its field
    VERIFY_NO_CLIPPED_CONTROLS(page);

    // Sampling belongs to the time the page is on screen; hiding it must stop the requests without
    // destroying the page.
    m_view->hide();
    QVERIFY(!page.page().latency().isRunning());
}

void TestBridgeSettingsView::latencyLinesSitOnWholeValues_data()
{
    QTest::addColumn<double>("highest");
    QTest::addColumn<double>("top");
    QTest::addColumn<double>("step");
    // Without samples the scale still reaches 2, so the axis has a height and its lines.
    QTest::newRow("no samples") << 0.0 << 2.0 << 1.0;
    QTest::newRow("a fast bridge") << 1.3 << 2.0 << 1.0;
    // Steps of 1 would need six of them to pass 5.2, more than the four allowed, so the step goes
    // to 2 and the top to 6.
    QTest::newRow("where 0, 1, 3, 5 ms were drawn") << 5.2 << 6.0 << 2.0;
    // 3.5 would fit below 4 in four steps of 1, yet 6 in steps of 2 is expected, because the scale
    // keeps some room above the highest value.
    QTest::newRow("just past four steps") << 3.5 << 6.0 << 2.0;
    QTest::newRow("tens") << 38.0 << 60.0 << 20.0;
    // Steps of 100 would need five to pass 430; with 200 three are enough, and the top is 600.
    QTest::newRow("a slow answer") << 430.0 << 600.0 << 200.0;
    // Comparisons with a NaN are false, so it could slip through a range check; it has to give the
    // same scale as no samples.
    QTest::newRow("not a number") << qQNaN() << 2.0 << 1.0;
}

void TestBridgeSettingsView::latencyLinesSitOnWholeValues()
{
    QFETCH(double, highest);
    QFETCH(double, top);
    QFETCH(double, step);
    QCOMPARE(latencyScale(highest), (LatencyScale { .top = top, .step = step }));
}

void TestBridgeSettingsView::latencyLineBreaksWhereNothingWasSampled_data()
{
    // Samples as seconds after a start, a negative one lost; each line as its points' seconds.
    QTest::addColumn<QList<double>>("taken");
    QTest::addColumn<QList<QList<double>>>("lines");
    // Spacing a little over two seconds is the normal rhythm and makes no gap.
    QTest::newRow("steady sampling is one line")
        << QList<double> { 0, 2.1, 4.3, 6.4 } << QList<QList<double>> { { 0, 2.1, 4.3, 6.4 } };
    // The measured points lie 19.2 s apart, but a lost sample stands between them. Sampling was
    // going on, so the line runs across it and just leaves the lost point out.
    QTest::newRow("a lost sample breaks nothing")
        << QList<double> { 0, 2.1, -19.2, 21.3 } << QList<QList<double>> { { 0, 2.1, 21.3 } };
    // From 2.1 to 302.1 nothing was sampled at all, so the points on either side must not be
    // joined.
    QTest::newRow("five minutes closed between two visits")
        << QList<double> { 0, 2.1, 302.1, 304.2 } << QList<QList<double>> { { 0, 2.1 }, { 302.1, 304.2 } };
    // The two lost samples lie 200 s after the first point and 198 s before the last. Both gaps
    // break the line, and the visit between them yields no empty line, leaving two lines of one
    // point.
    QTest::newRow("a visit of lost samples only draws nothing")
        << QList<double> { 0, -200, -202, 400 } << QList<QList<double>> { { 0 }, { 400 } };
}

void TestBridgeSettingsView::latencyLineBreaksWhereNothingWasSampled()
{
    QFETCH(QList<double>, taken);
    QFETCH(QList<QList<double>>, lines);
    // A fixed moment in UTC, so the result depends neither on the day of the run nor on the
    // machine's time zone.
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc());
    std::vector<SysLatencyMonitor::Sample> samples;
    for (const double at : taken) {
        // The size of the number is the time and its sign says whether the answer was lost, so a
        // sample at second 0 can only be a measured one. Rounding to whole milliseconds keeps a
        // product just under a whole number from losing one.
        samples.push_back({ .id = QUuid::createUuid(),
            .date = start.addMSecs(qRound64(std::abs(at) * 1000)),
            .ms = at < 0 ? std::nullopt : std::optional(4.0) });
    }
    QList<QList<double>> drawn;
    for (const QList<QPointF> &line : latencyRuns(samples, 2.0)) {
        QList<double> seconds;
        for (const QPointF &point : line) {
            // Points carry their time as milliseconds since the epoch. Taking off the start and
            // dividing by 1000 gives back the row's seconds, for example 2100 / 1000 = 2.1, so the
            // lists can be compared exactly.
            seconds << (point.x() - double(start.toMSecsSinceEpoch())) / 1000;
        }
        drawn << seconds;
    }
    QCOMPARE(drawn, lines);
}

void TestBridgeSettingsView::renamesFromTheField()
{
    BridgeSettingsView &page = view();
    auto *field = page.findChild<QLineEdit *>(u"bridgeName"_s);
    QCOMPARE(field->text(), u"Loft bridge"_s);
    // Looks the button up at each use instead of keeping a pointer across changes of the page.
    auto rename = [&] { return page.findChild<QPushButton *>(u"rename"_s); };
    QVERIFY(!rename()->isEnabled());
    // Two characters once trimmed, below the minimum of four, so the button stays off and the
    // warning shows.
    field->setText(u"Ab "_s);
    QVERIFY(!rename()->isEnabled());
    QCOMPARE(visibleCount(page, u"nameWarning"_s), 1);
    // Seven characters as typed, five after trimming. The bridge gets "Attic", as the header shows
    // later, while the field keeps the spaces.
    field->setText(u" Attic "_s);
    QVERIFY(rename()->isEnabled());
    QCOMPARE(visibleCount(page, u"nameWarning"_s), 0);
    QTest::mouseClick(rename(), Qt::LeftButton);
    // The success message comes while work is still going on: the header has not changed yet, and
    // the page reads the configuration again after a pause on the test clock.
    QTRY_COMPARE(shownTexts(page, u"statusText"_s), QStringList { u"Renamed to \u201CAttic\u201D"_s });
    QVERIFY(spinning(page));
    // The clock may be advanced only once something waits on it. Moving it earlier would pass
    // before the pause had begun, and the new name would not come.
    QTRY_VERIFY(m_world->clock.hasWakeUps());
    m_world->clock.advance(500ms);
    QTRY_COMPARE(shownTexts(page, u"headerName"_s), QStringList { u"Attic"_s });
    QVERIFY(!spinning(page));
    QCOMPARE(field->text(), u" Attic "_s); // what the user typed stays
}

void TestBridgeSettingsView::showsRecentKeysFirst()
{
    const QLocale saved;
    // Set before the page is created, because its labels are written in the locale of that moment.
    // The guard puts the old locale back even when a failed check leaves the test early.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    const auto restore = qScopeGuard([&saved] { QLocale::setDefault(saved); });
    BridgeSettingsView &page = view();
    // Eight of the nine keys: the short list leaves one out, which is what the link below it
    // offers to show.
    QTRY_COMPARE(visibleCount(page, u"keyRow"_s), 8);
    // Created in the locale's abbreviated date, day first in British English; removal named for assistive tools.
    QStringList dates;
    // These labels have no name to search by, so they are picked by how their text starts.
    for (QLabel *label : page.findChildren<QLabel *>()) {
        if (label->isVisibleTo(&page) && label->text().startsWith(u"created "_s)) {
            dates << label->text();
        }
    }
    QVERIFY2(dates.contains(u"created 14 Mar 2021"_s), qPrintable(dates.join(u" | "_s)));
    // Each says which app's key it removes; its help is the one text.
    for (QPushButton *remove : page.findChildren<QPushButton *>(u"removeKey"_s)) {
        QCOMPARE(remove->toolTip(), u"Remove this app key"_s);
        QVERIFY2(QAccessible::queryAccessibleInterface(remove)->text(QAccessible::Name).startsWith(
                     u"Remove the app key of \u201C"_s),
            qPrintable(QAccessible::queryAccessibleInterface(remove)->text(QAccessible::Name)));
    }
    auto *toggle = page.findChild<QPushButton *>(u"showAllKeys"_s);
    QCOMPARE(toggle->text(), u"Show All 9 Apps"_s);
    // This app's key was used last: it leads, marked and never removable; the others can go below 1.31.
    QCOMPARE(shownTexts(page, u"appName"_s).value(0), u"vantrelisk \u2014 test"_s);
    // One less than the eight rows, as the row of this program's own key has no button.
    QCOMPARE(visibleCount(page, u"removeKey"_s), 7);
    // Its chip, and every other, reads on its fill as drawn in each palette.
    QWidget &window = *page.window();
    QVERIFY(!page.findChildren<SysPill *>().isEmpty());
    for (const auto &[name, palette] : vrktest::contrastPalettes()) {
        window.setPalette(palette);
        const QImage drawn = vrktest::rendered(window);
        for (SysPill *pill : page.findChildren<SysPill *>()) {
            // Chips in rows that are folded away are not in the drawn image, so their area would
            // show something else.
            if (!pill->isVisibleTo(&window)) {
                continue;
            }
            // The chip's place in the window's image, cut in by two pixels at the sides and one
            // above and below, so that its edge does not count as part of the fill.
            const QRect box(pill->mapTo(&window, QPoint()), pill->size());
            const auto [fill, ratio] = vrktest::faceAndStrongest(drawn.copy(box.adjusted(2, 1, -2, -1)));
            QVERIFY2(ratio >= Theme::minimumTextContrast,
                qPrintable(u"%1, \"%2\": %3:1 on %4"_s.arg(name, pill->text()).arg(ratio, 0, 'f', 2).arg(fill.name())));
        }
    }
    // An empty palette lifts the override, so the rest of the test sees the usual colours.
    window.setPalette(QPalette());
    QTest::mouseClick(toggle, Qt::LeftButton);
    QTRY_COMPARE(visibleCount(page, u"keyRow"_s), 9);
    QCOMPARE(page.findChild<QPushButton *>(u"showAllKeys"_s)->text(), u"Show Recent Only"_s);

    // value(0) is the first removable key. The click must not send anything yet; it opens a
    // confirmation.
    QTest::mouseClick(page.findChildren<QPushButton *>(u"removeKey"_s).value(0), Qt::LeftButton);
    QMessageBox *box = confirmation();
    QVERIFY(box);
    QCOMPARE(box->text(), u"The app using this key will lose access to the bridge and must be paired again."_s);
    box->button(QMessageBox::Cancel)->click();
    testsupport::drainPostedEvents();
    QCOMPARE(page.page().working(), std::nullopt); // closing without the action sends nothing
}

void TestBridgeSettingsView::relativeTimesAgeWithTheClock()
{
    BridgeSettingsView &page = view();
    // Reads the text anew at each call, since it is the label's content that has to change and not
    // the label.
    auto synced = [&page] {
        for (QLabel *label : page.findChild<QWidget *>(u"headerSection"_s)->findChildren<QLabel *>()) {
            if (label->text().startsWith(u"synced "_s)) {
                return label->text();
            }
        }
        return QString();
    };
    QCOMPARE(synced(), u"synced just now"_s);
    // Kept just for comparing addresses: the same address after the clock has moved shows that the
    // section was updated and not replaced.
    const QWidget *header = page.findChild<QWidget *>(u"headerSection"_s);
    m_world->clock.advance(std::chrono::minutes(6));
    QCOMPARE(synced(), u"synced 6 min. ago"_s);
    QCOMPARE(page.findChild<QWidget *>(u"headerSection"_s), header); // the page is not drawn anew for it

    // The bridge's local time runs on with the clock, in the bridge's zone, not where the configuration was read.
    auto localTime = [&page]() -> QString {
        for (const QLabel *title : page.findChildren<QLabel *>(u"infoLabel"_s)) {
            if (title->text() == u"Bridge local time"_s) {
                // The value has no name of its own, so it is found through the layout: the title's
                // row, and then the widget in column 1 of that row.
                auto *grid = qobject_cast<QGridLayout *>(title->parentWidget()->layout());
                const int index = grid->indexOf(title);
                int row = 0, column = 0, rows = 0, columns = 0;
                grid->getItemPosition(index, &row, &column, &rows, &columns);
                return qobject_cast<SysInfoValue *>(grid->itemAtPosition(row, 1)->widget())->value();
            }
        }
        return {};
    };
    const QDateTime shown = QDateTime::fromString(localTime(), u"yyyy-MM-dd HH:mm:ss"_s);
    QVERIFY2(shown.isValid(), qPrintable(localTime()));
    m_world->clock.advance(std::chrono::minutes(7));
    const QDateTime later = QDateTime::fromString(localTime(), u"yyyy-MM-dd HH:mm:ss"_s);
    // The time is shown in whole seconds, so the difference may be one second off the 420 of seven
    // minutes.
    QVERIFY2(std::abs(shown.secsTo(later) - 7 * 60) <= 1, qPrintable(localTime()));
    QCOMPARE(page.findChild<QWidget *>(u"headerSection"_s), header);
}

void TestBridgeSettingsView::retrustForgetsThePin()
{
    BridgeSettingsView &page = view();
    QVERIFY(m_connection->info().certificateSHA256);
    const QString pinned = page.findChild<SysInfoValue *>(u"fingerprint"_s)->value();
    // A SHA-256 fingerprint has 32 bytes; written as pairs with colons between them, that makes 31
    // colons.
    QCOMPARE(pinned.count(u':'), 31);
    QTest::mouseClick(page.findChild<QPushButton *>(u"retrust"_s), Qt::LeftButton);
    QMessageBox *box = confirmation();
    QVERIFY(box);
    QVERIFY(box->text().contains(pellanor::toQString(m_connection->info().host)));
    // The button is found by its text. If none matched, nothing would be clicked and the check of
    // the pin below would fail.
    for (QAbstractButton *button : box->buttons()) {
        if (button->text() == u"Re-trust Certificate"_s) {
            button->click();
        }
    }
    // Checked without waiting, so the pin is gone by the time the click returns. The page's own
    // text may follow later, hence the wait on the next line.
    QCOMPARE(m_connection->info().certificateSHA256, std::nullopt);
    QTRY_COMPARE(page.findChild<SysInfoValue *>(u"fingerprint"_s)->value(), u"Not yet pinned"_s);
}

void TestBridgeSettingsView::exportOutlivesThePage()
{
    BridgeSettingsView &first = view();
    int askedGonePage = 0;
    // Counts the times it is asked and gives no answer. The count has to stay 0, since the page is
    // gone before the job needs a file.
    first.setSaveChooser(
        [&askedGonePage](const QString &, std::function<void(std::optional<QString>)>) { ++askedGonePage; });
    QTest::mouseClick(first.findChild<QPushButton *>(u"exportBackup"_s), Qt::LeftButton);
    // Still used after the page is destroyed, so the model must belong to something that outlives
    // the page.
    BridgePageModel &model = first.page();
    // Clears itself when the job is destroyed, which lets the end of the test see that the job did
    // not stay behind.
    QPointer<BackupExportJob> job = model.runningExport();
    QVERIFY(job && !job->awaitsFile());
    m_view.reset(); // the user changes section while the bridge is read
    // The capture goes on with no page present, then the job stops and waits for a file instead of
    // asking or failing.
    QTRY_VERIFY(job && job->awaitsFile());
    QCOMPARE(askedGonePage, 0);
    // A waiting export still counts as work in progress.
    QCOMPARE(model.working(), std::optional(u"Exporting"_s));

    // The next visit asks for the file, and the backup is written there.
    const QString path = m_dir.filePath(u"later.json"_s);
    QString proposed;
    auto second = std::make_unique<BridgeSettingsView>(
        ScreenContext { *m_connection, *m_world->model, m_world->clock, m_world->settings });
    // Set after the page is created. The job that was left waiting now asks through this chooser,
    // which answers at once with the path.
    second->setSaveChooser([&](const QString &name, std::function<void(std::optional<QString>)> chosen) {
        proposed = name;
        chosen(path);
    });
    QTRY_COMPARE(model.lastBackup(), std::optional(path));
    QVERIFY(proposed.startsWith(u"Loft bridge backup "_s));
    QVERIFY(model.message() && model.message()->success);
    QCOMPARE(model.working(), std::nullopt);
    QVERIFY(QFile::exists(path));
    second.reset();
    QTRY_VERIFY(!job); // released and done: it goes
}

void TestBridgeSettingsView::comparesFromTheSheet()
{
    BridgeSettingsView &page = view();
    const QString path = m_dir.filePath(u"before.json"_s);
    page.setSaveChooser([path](const QString &, std::function<void(std::optional<QString>)> chosen) { chosen(path); });
    QTest::mouseClick(page.findChild<QPushButton *>(u"exportBackup"_s), Qt::LeftButton);
    QTRY_COMPARE(page.page().lastBackup(), std::optional(path));
    QTRY_COMPARE(shownTexts(page, u"lastExport"_s), QStringList { u"Last export: "_s + path });

    // The backup has been written by now, so the two changes that follow exist only in the live
    // bridge: one light renamed and one scene deleted.
    const QJsonArray lights = m_bridge->sim->store().ofType(u"light"_s);
    const QString lightID = lights.first().toObject().value(u"id"_s).toString();
    QVERIFY(m_bridge->sim->changeResource(
        u"light"_s, lightID, QJsonObject { { u"metadata"_s, QJsonObject { { u"name"_s, u"Reading lamp"_s } } } }));
    const QJsonArray scenes = m_bridge->sim->store().ofType(u"scene"_s);
    QVERIFY(m_bridge->sim->deleteResource(u"scene"_s, scenes.first().toObject().value(u"id"_s).toString()));

    QTest::mouseClick(page.findChild<QPushButton *>(u"compareBackups"_s), Qt::LeftButton);
    QTRY_VERIFY(page.comparison());
    auto *sheet = page.comparison()->findChild<SysBackupDiffSheet *>();
    // The sheet opens with the last export as the older side and the live bridge as the newer one.
    QCOMPARE(sheet->model().before(), Source::file(path));
    QCOMPARE(sheet->model().after(), Source::live());
    QVERIFY(!sheet->model().isCompared()); // nothing compared on appearing
    QTest::mouseClick(sheet->findChild<QPushButton *>(u"compare"_s), Qt::LeftButton);
    QTRY_VERIFY(sheet->model().isCompared());
    QVERIFY(!sheet->model().entries().empty());
    // The first difference is selected by itself, so the detail is not empty after a comparison.
    QCOMPARE(*sheet->model().selection(), sheet->model().entries().front().id());
    QVERIFY(sheet->model().report().startsWith(u"Vantrelisk backup comparison\nBefore: Loft bridge \u00B7 "_s));
    QVERIFY(sheet->model().report().contains(u"metadata.name: \""_s));
    page.comparison()->resize(1000, 680);
    testsupport::drainPostedEvents();
    vrktest::saveShot(*page.comparison(), u"backup-compare"_s);
    VERIFY_NO_CLIPPED_TEXT(*page.comparison());
    saveDocShot(*page.comparison(), u"backup-compare"_s);

    QTest::mouseClick(sheet->findChild<QPushButton *>(u"done"_s), Qt::LeftButton);
    // comparison() gives null again once the dialog has closed.
    QTRY_VERIFY(!page.comparison());

    // The same backup on both sides: the list gives way to the empty state of the option in force.
    SysBackupDiffSheet same(*m_connection, m_world->model->splitSettings(), Source::file(path), Source::file(path), true);
    same.resize(1000, 680);
    same.show();
    // No press of Compare here: this sheet starts by itself when shown, unlike the one opened from
    // the page.
    QTRY_VERIFY(same.model().isCompared());
    QVERIFY(same.model().entries().empty());
    // Joins the texts of one empty state, or gives an empty string while it is hidden. Both states
    // are looked up even when hidden, so they have to exist at the same time and take turns in
    // showing.
    const auto emptyText = [&same](const QString &name) {
        auto *empty = same.findChild<EmptyState *>(name);
        QStringList texts;
        for (const QLabel *label : empty->findChildren<QLabel *>()) {
            texts << label->text();
        }
        return empty->isVisible() ? texts.join(u'|') : QString();
    };
    QCOMPARE(emptyText(u"noDifferences.ignoring"_s), u"No Differences|Configuration is identical (live state ignored)."_s);
    QCOMPARE(emptyText(u"noDifferences"_s), QString());
    // Turning the option off has to swap one empty state for the other, since the sentence about
    // ignored live state is no longer true.
    same.findChild<QCheckBox *>(u"ignoreLiveState"_s)->setChecked(false);
    QTRY_COMPARE(emptyText(u"noDifferences"_s), u"No Differences|The two snapshots are identical."_s);
    QCOMPARE(emptyText(u"noDifferences.ignoring"_s), QString());
    testsupport::drainPostedEvents();
    // Counts the visible copies of the hint, so that a leftover beside the current one makes it 2.
    const auto hints = [&same] {
        int shown = 0;
        for (const QLabel *label : same.findChildren<QLabel *>()) {
            shown += label->text() == u"Select a resource"_s && label->isVisible() ? 1 : 0;
        }
        return shown;
    };
    QCOMPARE(hints(), 1); // the detail asks for a pick once, and no stale copy stays beside it
    vrktest::saveShot(same, u"backup-compare-identical"_s);
    VERIFY_NO_CLIPPED_TEXT(same);
}

void TestBridgeSettingsView::sheetReportsAHostileFileInOneSentence()
{
    const QString fifo = m_dir.filePath(u"pipe.json"_s);
    // A named pipe has a path like a file, but opening it for reading normally waits for a writer,
    // and here there is none. The sheet has to notice what it is and say so instead of hanging.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    SysBackupDiffSheet sheet(*m_connection, m_world->model->splitSettings(), Source::file(fifo), Source::live(), true);
    sheet.show();
    QTRY_VERIFY(!sheet.model().isBusy());
    auto *error = sheet.findChild<vantrelisk::FooterMessage *>(u"error"_s);
    QVERIFY(error->isVisible());
    QCOMPARE(error->text(), u"\u201Cpipe.json\u201D isn't a file."_s);
    QCOMPARE(error->symbol(), u"exclamationmark.triangle"_s);
    QCOMPARE(error->role(), vantrelisk::Theme::red);
    // The failure must not leave an empty result that would read as "no differences".
    QVERIFY(!sheet.model().isCompared());
    vrktest::saveShot(sheet, u"backup-compare-error"_s);
    VERIFY_NO_CLIPPED_TEXT(sheet);
}

void TestBridgeSettingsView::forgetStopsTheHistoryThenDropsTheBridge()
{
    // A world of its own, because the bridge has to be one the model remembers and holds in its
    // connections; the fixture's connection is made outside the model.
    vrktest::ModelWorld world;
    world.remember(vrktest::bridgeInfo("AAA", "Attic & Loft"));
    AppModel &model = world.loadModel();
    QTRY_COMPARE(model.connections().size(), std::size_t(1));
    std::vector<std::size_t> connectionsWhenStopped;
    // Notes how many connections exist at the moment the history is stopped. A 1 there proves that
    // the stop came before the bridge was dropped, which a check after the fact could not show.
    world.sensorHistory.onStop
        = [&](const std::string &) { connectionsWhenStopped.push_back(model.connections().size()); };
    auto page = std::make_unique<BridgeSettingsView>(
        ScreenContext { *model.connections().front(), model, world.clock, world.settings });
    page->show();
    testsupport::drainPostedEvents(); // laid out
    QTest::mouseClick(page->findChild<QPushButton *>(u"forget"_s), Qt::LeftButton);
    QMessageBox *box = nullptr;
    // The helper confirmation() is of no use here, as it searches the fixture's page and not this
    // one.
    QTRY_VERIFY((box = page->findChild<QMessageBox *>(u"confirmation"_s)) != nullptr);
    QCOMPARE(box->windowTitle(), u"Forget this bridge?"_s);
    // Kept in one list because buttons() returns a new one at each call, and iterators from two
    // different lists must not be mixed.
    const QList<QAbstractButton *> buttons = box->buttons();
    const auto forget = std::find_if(buttons.begin(), buttons.end(),
        // The name as written: its "&" doubled, so it reads as it stands rather than marking a mnemonic.
        [](QAbstractButton *button) { return button->text() == u"Forget \u201CAttic && Loft\u201D"_s; });
    QVERIFY(forget != buttons.end());
    (*forget)->click();
    QCOMPARE(world.sensorHistory.stopped, std::vector<std::string> { "AAA" });
    QCOMPARE(connectionsWhenStopped, std::vector<std::size_t> { 1 });
    QVERIFY(model.connections().empty());
    page.reset();
    testsupport::drainPostedEvents();
}

// The classic configuration is refused: the page says so where its values would be, instead of waiting forever
// or showing bare dashes, and reads it again once the bridge answers.
void TestBridgeSettingsView::anUnreadConfigurationIsSaidAndReadAgain()
{
    // Set before connecting, so the classic configuration has not been read even once.
    m_bridge->sim->refuseRequests("GET", u"/api/"_s, 503);
    m_connection->connectToBridge();
    QTRY_VERIFY_WITH_TIMEOUT(m_connection->v1ConfigError().has_value(), 10'000);
    QVERIFY(!m_connection->v1Config());
    // Built here and not by view(), which would spend its five seconds waiting for a configuration
    // that cannot come.
    m_view = std::make_unique<BridgeSettingsView>(
        ScreenContext { *m_connection, *m_world->model, m_world->clock, m_world->settings });
    m_view->resize(900, 1850);
    m_view->show();
    BridgeSettingsView &page = *m_view;
    QTRY_COMPARE(shownTexts(page, u"configFailureText"_s).size(), 1);
    const QString failure = shownTexts(page, u"configFailureText"_s).front();
    QVERIFY2(failure.startsWith(u"The bridge's configuration couldn't be read. HTTP 503"_s), qPrintable(failure));
    const QString unknown = u"Not known: the bridge's configuration couldn't be read."_s;
    QCOMPARE(shownTexts(page, u"sectionFooter"_s).filter(unknown).size(), 3); // Bridge, Network, Software Update
    // A null name collects every visible label, so a leftover "Loading" is found wherever it
    // stands.
    const QStringList all = shownTexts(page, QString());
    QVERIFY2(!all.contains(u"Loading\u2026"_s), qPrintable(all.join(u'\n')));
    QVERIFY(all.contains(unknown)); // where the registered apps would be
    QVERIFY(shownTexts(page, u"sectionTitle"_s).contains(u"Registered Apps"_s));
    testsupport::drainPostedEvents();
    VERIFY_NO_CLIPPED_TEXT(page);
    vrktest::saveShot(page, u"bridge-config-not-read"_s);

    // The bridge answers again: once the retry's wait has passed the configuration is read again, without Refresh.
    m_bridge->sim->stopRefusingRequests();
    // The test does not know how many attempts have failed so far, and so how long the present
    // wait is. It moves the clock by the wait of the first attempt, then of the second and so on,
    // up to ten times, and stops when the configuration arrives.
    for (int told = 0; told < 10 && !m_connection->v1Config(); ++told) {
        m_world->clock.advance(pellanor::retryWait(told + 1));
        // Moving the clock only starts the request; the answer comes over the network in real
        // time, so each turn gives it up to two seconds.
        if (QTest::qWaitFor([&] { return m_connection->v1Config().has_value(); }, 2000)) {
            break;
        }
    }
    QVERIFY(m_connection->v1Config().has_value());
    QVERIFY(!m_connection->v1ConfigError());
    QTRY_VERIFY(shownTexts(page, u"configFailureText"_s).isEmpty());
    QVERIFY(shownTexts(page, u"sectionFooter"_s).filter(unknown).isEmpty());
    // The count returns to the title with the list; while nothing was known the title stood
    // without a number.
    QTRY_VERIFY2(shownTexts(page, u"sectionTitle"_s).contains(u"Registered Apps (9)"_s),
        qPrintable(shownTexts(page, u"sectionTitle"_s).join(u',')));
}

void TestBridgeSettingsView::keepsItsPlaceAcrossChanges_data()
{
    // Each row sets three things: where the page is scrolled, which control has the focus and what
    // changes. The words in the last column select the branch in the test.
    QTest::addColumn<QString>("scrolledTo"); // the section at the top of the view; empty: scrolled to the end
    QTest::addColumn<QString>("focused");
    QTest::addColumn<QString>("change");
    // Show All adds the list's rows above its link: the link moves down by them, in view.
    QTest::newRow("Show All at Registered Apps") << u"appKeysSection"_s << u"showAllKeys"_s << u"show all"_s;
    QTest::newRow("Export Backup at the end") << QString() << u"exportBackup"_s << u"export"_s;
    QTest::newRow("a device changes") << QString() << u"forget"_s << u"device"_s;
    QTest::newRow("a key's menu while a device changes") << u"appKeysSection"_s << u"showAllKeys"_s << u"menu"_s;
    QTest::newRow("Zigbee connectivity changes") << QString() << u"compareBackups"_s << u"zigbee"_s;
    QTest::newRow("the configuration changes") << QString() << u"forget"_s << u"config"_s;
    QTest::newRow("the name typed as the configuration changes")
        << u"identitySection"_s << u"bridgeName"_s << u"config"_s;
    QTest::newRow("a full sync") << QString() << u"exportBackup"_s << u"sync"_s;
}

// The page changes in place: wherever the user has scrolled to and whatever control has the focus, a change of the
// page's own or from the bridge leaves both where they were.
void TestBridgeSettingsView::keepsItsPlaceAcrossChanges()
{
    QFETCH(QString, scrolledTo);
    QFETCH(QString, focused);
    QFETCH(QString, change);
    BridgeSettingsView &page = scrollingView();
    QVERIFY(m_bridge->sim->eventStreamCount() > 0);
    QScrollArea *area = pageScroll(page);
    QVERIFY(area);
    QScrollBar *bar = area->verticalScrollBar();
    // Without a real scroll range the position could not move, and the test would prove nothing.
    QVERIFY(bar->maximum() > 300); // the page scrolls
    // The section's top edge in the coordinates of the content is also the scroll value that
    // brings it to the top of the view. The bar limits the value to its maximum.
    bar->setValue(scrolledTo.isEmpty() ? bar->maximum()
                                       : page.findChild<QWidget *>(scrolledTo)->mapTo(area->widget(), QPoint()).y());
    QPointer<QWidget> control = page.findChild<QWidget *>(focused);
    QVERIFY(control);
    // Done before the place is recorded, so any scrolling caused by giving the focus is already
    // part of the starting point.
    control->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), control.data());
    const Place before = placeOf(page);
    // The control must start in view and the page must be scrolled; otherwise a jump to the top or
    // to the control could go unnoticed.
    QVERIFY2(before.focusTop >= 0 && before.focusTop < area->viewport()->height(), qPrintable(describe(before)));
    QVERIFY(before.scrolled > 0);

    // A watcher for one resource type tells the test when the change has come back through the
    // connection. It is created before the change is made, so the signal cannot be missed.
    const auto watch = [this](const char *type) {
        return std::make_unique<pellanor::ConnectionWatcher>(
            *m_connection, std::vector { pellanor::ResourceType::fromRawValue(type) });
    };
    const auto firstOf = [this](const QString &type) {
        return m_bridge->sim->store().ofType(type).first().toObject().value(u"id"_s).toString();
    };
    QPointer<QMenu> menu;
    if (change == u"show all"_s) {
        // The key goes to the focused control, so the focus stays where a mouse click elsewhere
        // could move it.
        QTest::keyClick(control, Qt::Key_Space);
        QTRY_COMPARE(visibleCount(page, u"keyRow"_s), 9);
    } else if (change == u"export"_s) {
        const QString path = m_dir.filePath(u"kept.json"_s);
        page.setSaveChooser(
            [path](const QString &, std::function<void(std::optional<QString>)> chosen) { chosen(path); });
        QTest::keyClick(control, Qt::Key_Space);
        QTRY_COMPARE(shownTexts(page, u"lastExport"_s), QStringList { u"Last export: "_s + path });
        QTRY_VERIFY(!page.page().working());
    } else if (change == u"device"_s || change == u"menu"_s) {
        if (change == u"menu"_s) {
            QWidget *row = page.findChild<QWidget *>(u"keyRow"_s);
            // Sends the signal for a context menu directly instead of imitating a right click,
            // then finds the menu as a child of the row. A row that was replaced would take its
            // menu with it.
            emit row->customContextMenuRequested(QPoint(4, 4));
            menu = row->findChild<QMenu *>();
            QTRY_VERIFY(menu && menu->isVisible());
        }
        const auto devices = watch("device");
        QSignalSpy changed(devices.get(), &pellanor::ConnectionWatcher::changed);
        QVERIFY(m_bridge->sim->changeResource(u"device"_s, firstOf(u"device"_s),
            QJsonObject { { u"metadata"_s, QJsonObject { { u"name"_s, u"Hall lamp"_s } } } }));
        QTRY_VERIFY(!changed.isEmpty());
    } else if (change == u"zigbee"_s) {
        const auto links = watch("zigbee_connectivity");
        QSignalSpy changed(links.get(), &pellanor::ConnectionWatcher::changed);
        QVERIFY(m_bridge->sim->changeResource(u"zigbee_connectivity"_s, firstOf(u"zigbee_connectivity"_s),
            QJsonObject { { u"status"_s, u"connectivity_issue"_s } }));
        QTRY_VERIFY(!changed.isEmpty());
    } else if (change == u"config"_s) {
        if (focused == u"bridgeName"_s) {
            // Focus given by Tab selects the text in a line edit, and typing would replace it.
            // Moving the cursor to the end clears the selection, so " 2" is added and the field
            // reads "Loft bridge 2".
            qobject_cast<QLineEdit *>(control.data())->end(false);
            QTest::keyClicks(control, u" 2"_s);
        }
        // The new name goes to the bridge directly and not through the page, as if another app had
        // changed it; the page learns of it when the configuration is read again.
        const bool renamed = vrktest::awaitTask(
            m_connection->client().v1("PUT", u"/config"_s, pellanor::JSONValue::object({ { "name", "Study bridge" } })))
                                 .done;
        QVERIFY(renamed);
        QVERIFY(vrktest::awaitTask(m_connection->refreshV1Config()).done);
        QTRY_COMPARE(shownTexts(page, u"headerName"_s), QStringList { u"Study bridge"_s });
    } else if (change == u"sync"_s) {
        m_world->clock.advance(std::chrono::minutes(2)); // so the sync's time is a new one
        pellanor::ConnectionWatcher syncs(*m_connection, {}, pellanor::ConnectionWatcher::Aspect::lastFullSync);
        QSignalSpy synced(&syncs, &pellanor::ConnectionWatcher::changed); // delivered with the page's
        QVERIFY(vrktest::awaitTask(m_connection->fullSync()).done);
        QTRY_VERIFY(!synced.isEmpty());
    }
    // Lets updates that are still queued take effect first, so that a late jump or loss of focus
    // is part of what is compared.
    testsupport::drainPostedEvents();
    const Place after = placeOf(page);
    if (change == u"show all"_s) {
        // The new rows push the link down, so this case cannot use the equality of the others:
        // scroll position and focus stay the same, and the link has to end up lower but still in
        // view.
        QCOMPARE(after.scrolled, before.scrolled);
        QCOMPARE(after.focus, before.focus);
        QVERIFY2(after.focusTop > before.focusTop && after.focusTop < area->viewport()->height(), qPrintable(describe(after)));
    } else {
        QCOMPARE(after, before);
    }
    // Testing the menu alone would skip the check when the menu has been destroyed, as its pointer
    // is then null. The second condition makes the test fail in that case.
    if (menu || change == u"menu"_s) {
        QVERIFY(menu && menu->isVisible()); // the menu the user opened is still there
        menu->close();
    }
    if (focused == u"bridgeName"_s) {
        QCOMPARE(qobject_cast<QLineEdit *>(control)->text(), u"Loft bridge 2"_s); // what the user typed stays
    }
}

void TestBridgeSettingsView::refusedRefreshStaysAndSaysSo_data()
{
    QTest::addColumn<QString>("refused"); // the start of the paths whose reads are refused
    QTest::addColumn<QString>("warning");
    QTest::addColumn<QString>("synced");
    // Refusing the classic paths leaves the sync itself working, so one warning appears and the
    // sync time is renewed.
    QTest::newRow("classic reads refused")
        << u"/api/"_s << u"The bridge's configuration couldn't be read again; what shows is from before. HTTP 503"_s
        << u"synced just now"_s;
    // "/" is the start of every path, so the sync fails as well. A second sentence is added, and
    // the header keeps the age of the last good sync: 70 seconds, shown as one minute.
    QTest::newRow("every read refused")
        << u"/"_s
        << u"The bridge's configuration couldn't be read again; what shows is from before. HTTP 503\n"
           u"The bridge couldn't be synced. HTTP 503"_s
        << u"last synced 1 min. ago"_s;
}

// Refresh pressed at the top of the page while the bridge refuses: the page stays, says what could not be read, and
// claims no sync that failed; once the bridge answers, the next Refresh takes the warning away.
void TestBridgeSettingsView::refusedRefreshStaysAndSaysSo()
{
    QFETCH(QString, refused);
    QFETCH(QString, warning);
    QFETCH(QString, synced);
    BridgeSettingsView &page = view();
    page.resize(900, 640);
    QApplication::setActiveWindow(&page);
    QVERIFY(QTest::qWaitForWindowActive(&page));
    testsupport::drainPostedEvents();
    QPointer<QPushButton> refresh = page.findChild<QPushButton *>(u"refresh"_s);
    // The button is pressed by key, so its focus can be compared afterwards; it must not be lost
    // while the refresh runs.
    refresh->setFocus(Qt::TabFocusReason);
    const Place before = placeOf(page);
    QCOMPARE(before.scrolled, 0);
    // The time has to move before the refresh. Otherwise the old sync too would read "synced just
    // now" and a false claim could not be told from a true one.
    m_world->clock.advance(std::chrono::seconds(70)); // the last sync is a while ago

    m_bridge->sim->refuseRequests("GET", refused, 503);
    QTest::keyClick(refresh, Qt::Key_Space);
    QTRY_VERIFY(!page.page().isRefreshing());
    testsupport::drainPostedEvents();
    QCOMPARE(placeOf(page), before);
    QStringList shown = shownTexts(page, u"configFailureText"_s);
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.front().startsWith(warning), qPrintable(shown.front()));
    // Depending on the row this is a fresh time or the old one, so a sync that failed may not
    // renew it.
    QVERIFY(shownTexts(page, QString()).contains(synced));
    const QString stale = u"As read before: the bridge's configuration couldn't be read again."_s;
    QCOMPARE(shownTexts(page, u"sectionFooter"_s).filter(stale).size(), 3); // Bridge, Network, Software Update
    QVERIFY(shownTexts(page, u"headerName"_s) == QStringList { u"Loft bridge"_s }); // the values read before stay
    vrktest::saveShot(page, u"bridge-refresh-refused"_s);
    VERIFY_NO_CLIPPED_TEXT(page);

    m_bridge->sim->stopRefusingRequests();
    // The same button again, without giving it the focus anew, which works only if the first
    // refresh left the focus there.
    QTest::keyClick(refresh, Qt::Key_Space);
    QTRY_VERIFY(shownTexts(page, u"configFailureText"_s).isEmpty());
    QTRY_VERIFY(!page.page().isRefreshing());
    QVERIFY(shownTexts(page, QString()).contains(u"synced just now"_s));
    QVERIFY(shownTexts(page, u"sectionFooter"_s).filter(stale).isEmpty());
    QCOMPARE(placeOf(page), before);
}

void TestBridgeSettingsView::refusedWriteIsToldWhereTheUserIs_data()
{
    QTest::addColumn<QString>("write");
    QTest::addColumn<bool>("left"); // the user changes section before the bridge answers
    QTest::addColumn<QString>("context");
    QTest::newRow("rename, page left") << u"rename"_s << true << u"Rename the bridge to \u201CAttic\u201D"_s;
    QTest::newRow("update check, page left")
        << u"checkForUpdates"_s << true << u"Check the bridge for software updates"_s;
    QTest::newRow("install, page left") << u"installUpdate"_s << true << u"Install the bridge software update"_s;
    // Ends at the opening quote because the name of the app follows; the test compares just the
    // start.
    QTest::newRow("app key removal, page left") << u"removeKey"_s << true << u"Remove the app key of \u201C"_s;
    QTest::newRow("export's capture, page left") << u"exportBackup"_s << true << u"Export a backup"_s;
    QTest::newRow("rename, on the page") << u"rename"_s << false << u"Rename the bridge to \u201CAttic\u201D"_s;
    QTest::newRow("app key removal, on the page") << u"removeKey"_s << false << u"Remove the app key of \u201C"_s;
    QTest::newRow("export's capture, on the page") << u"exportBackup"_s << false << u"Export a backup"_s;
    // The end of this row's name is read by the test to choose its course, so rewording it would
    // change what is tested.
    QTest::newRow("rename, page left and opened again")
        << u"rename"_s << true << u"Rename the bridge to \u201CAttic\u201D"_s;
}

// A write the bridge refuses is told on the page while the user is there, and in the recent errors (the program's
// error toasts), with what failed, once the user has gone elsewhere; the page too names what failed above the
// bridge's reason, never the bare reason.
void TestBridgeSettingsView::refusedWriteIsToldWhereTheUserIs()
{
    QFETCH(QString, write);
    QFETCH(bool, left);
    QFETCH(QString, context);
    const QString rowName = QString::fromLatin1(QTest::currentDataTag());
    // The table has no column for coming back; the row's own name decides it.
    const bool comesBack = rowName.endsWith(u"opened again"_s);
    // Asks for exactly one message that starts with what was tried and has the bridge's reason on
    // a line of its own.
    const auto saysWhatFailed = [&](BridgeSettingsView &shown) {
        const QStringList texts = shownTexts(shown, u"statusText"_s);
        return texts.size() == 1 && texts.front().startsWith(context) && texts.front().contains(u"\nHTTP 503"_s);
    };
    if (write == u"installUpdate"_s) {
        // The install button depends on the update state, so the state is set and the
        // configuration read again before the page is created.
        m_bridge->sim->administration().setUpdateState(u"noupdates"_s, u"readytoinstall"_s);
        QVERIFY(vrktest::awaitTask(m_connection->refreshV1Config()).done);
    }
    BridgeSettingsView &page = view();
    QTRY_VERIFY(!page.findChildren<QPushButton *>(write).isEmpty());
    if (write == u"exportBackup"_s) {
        // The export fails through a single unavailable answer to its next request. The other
        // writes are refused by method and path, DELETE for a key and PUT for the rest, so reads
        // go on working.
        m_bridge->sim->failNextRequests(vantrelisk::sim::BridgeSimulator::Failure::unavailable, 1);
    } else {
        m_bridge->sim->refuseRequests(write == u"removeKey"_s ? "DELETE" : "PUT", u"/api/"_s, 503);
    }
    if (write == u"rename"_s) {
        page.findChild<QLineEdit *>(u"bridgeName"_s)->setText(u"Attic"_s);
    }
    QTest::mouseClick(page.findChildren<QPushButton *>(write).value(0), Qt::LeftButton);
    // These two ask first, so nothing is sent until the button in the box is pressed. Of the two
    // texts compared, the box shows the one that belongs to the write.
    if (write == u"installUpdate"_s || write == u"removeKey"_s) {
        QMessageBox *box = confirmation();
        QVERIFY(box);
        for (QAbstractButton *button : box->buttons()) {
            if (button->text() == u"Install Update"_s || button->text() == u"Remove"_s) {
                button->click();
            }
        }
    }
    BridgePageModel &model = page.page();
    // The write must still be running here, or leaving the page now would not come before the
    // answer.
    QVERIFY(model.working());
    if (!left) {
        QTRY_VERIFY(!model.working());
        QVERIFY2(saysWhatFailed(page), qPrintable(shownTexts(page, u"statusText"_s).join(u" | "_s)));
        testsupport::drainPostedEvents();
        // A message shown on the page may not be repeated among the recent errors.
        QVERIFY(m_connection->recentErrors().empty()); // told once, where the user looks
        return;
    }
    m_view.reset();
    if (comesBack) { // back before the bridge answered: the new page hears it
        // The first page is gone, so view() builds a new one while the request is still out. The
        // result reaches it through the model, which both pages share.
        BridgeSettingsView &again = view();
        QTRY_VERIFY(!model.working());
        QTRY_VERIFY2(saysWhatFailed(again), qPrintable(shownTexts(again, u"statusText"_s).join(u" | "_s)));
        testsupport::drainPostedEvents();
        QVERIFY(m_connection->recentErrors().empty());
        return;
    }
    // With no page to show it, the failure goes to the recent errors, once, with what was tried
    // and the reason kept apart.
    QTRY_COMPARE(m_connection->recentErrors().size(), std::size_t(1));
    const pellanor::BridgeConnection::ErrorEntry told = m_connection->recentErrors().front();
    QVERIFY2(told.context.startsWith(context), qPrintable(told.context));
    QVERIFY2(told.message.startsWith(u"HTTP 503"_s), qPrintable(told.message));
    QTRY_VERIFY(!model.working());
    // Having been told elsewhere, the failure must not wait in the model, or the next visit would
    // show it a second time.
    QCOMPARE(model.message(), std::nullopt);
    QVERIFY(shownTexts(view(), u"statusText"_s).isEmpty());
}

// A refused rename stays said, with what failed, through a Refresh that goes; the same rename going takes it away.
void TestBridgeSettingsView::aFailureGoesWhenTheSameWriteSucceeds()
{
    BridgeSettingsView &page = view();
    auto *name = page.findChild<QLineEdit *>(u"bridgeName"_s);
    auto *rename = page.findChild<QPushButton *>(u"rename"_s);
    // Refuses writes alone, so the refresh in the middle of the test succeeds and shows that an
    // unrelated success does not clear the message.
    m_bridge->sim->refuseRequests("PUT", u"/api/"_s, 503);
    name->setText(u"Attic"_s);
    QTest::mouseClick(rename, Qt::LeftButton);
    QTRY_VERIFY(!page.page().working());
    const QStringList failed { u"Rename the bridge to \u201CAttic\u201D\nHTTP 503"_s };
    QCOMPARE(shownTexts(page, u"statusText"_s), failed);
    VERIFY_NO_CLIPPED_TEXT(page);
    vrktest::saveShot(page, u"bridge-rename-refused"_s);

    QTest::mouseClick(page.findChild<QPushButton *>(u"refresh"_s), Qt::LeftButton);
    QTRY_VERIFY(!page.page().isRefreshing());
    QCOMPARE(shownTexts(page, u"statusText"_s), failed);

    m_bridge->sim->stopRefusingRequests();
    // The field still holds "Attic" and the bridge still has its old name, so the button is on and
    // the same rename can be sent again.
    QTest::mouseClick(rename, Qt::LeftButton);
    QTRY_COMPARE(shownTexts(page, u"statusText"_s), QStringList { u"Renamed to \u201CAttic\u201D"_s });
}

// A second press of Refresh while one runs starts nothing: one sync, so an earlier one's failure can never land
// beside a later one's success.
void TestBridgeSettingsView::refreshPressedTwiceSyncsOnce()
{
    BridgeSettingsView &page = view();
    auto *refresh = page.findChild<QPushButton *>(u"refresh"_s);
    // Taken as a starting point because init has already synced; the checks below compare with it
    // and not with fixed numbers.
    const int before = m_bridge->syncs();
    m_bridge->sim->setResponseDelay(200); // the first is still out at the second press
    QTest::mouseClick(refresh, Qt::LeftButton);
    // Proves that the first refresh is under way at the second press; without the delay it could
    // have ended, and the second press would rightly start another.
    QVERIFY(page.page().isRefreshing());
    QTest::mouseClick(refresh, Qt::LeftButton);
    QTRY_VERIFY(!page.page().isRefreshing());
    m_bridge->sim->setResponseDelay(0);
    // Work that the second press might have queued gets its turn before the syncs are counted.
    testsupport::drainPostedEvents();
    QCOMPARE(m_bridge->syncs(), before + 1);

    QTest::mouseClick(refresh, Qt::LeftButton); // once it ended, Refresh works again
    QTRY_VERIFY(!page.page().isRefreshing());
    // One more than before, so the guard against a second press is lifted when the refresh ends.
    QCOMPARE(m_bridge->syncs(), before + 2);
}

VRK_TEST_MAIN(TestBridgeSettingsView)
#include "TestBridgeSettingsView.moc"
