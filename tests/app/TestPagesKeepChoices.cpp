/*
 * Walks through every section on a simulated bridge: types into its search fields, clicks the
 * second row of its lists, leaves for another section, returns and compares. What was chosen is
 * held as plain text, so the comparison needs neither the old widgets nor their model indexes.
 * Differences are gathered over the whole walk and reported together, while a section that fails
 * to open ends the test at once.
 */
#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTest>

#include "WindowOnBridge.h"
#include "app/MainWindow.h"
#include "app/RootView.h"
#include "pellanor/v1/V1Datastore.h"
#include "support/Simulator.h"

using namespace Qt::StringLiterals;
using vantrelisk::AppSection;

namespace
{

// The search fields and lists a user chooses in on the section's page.
struct Choices
{
    QStringList searches;
    QStringList selected; // per list, the text of its chosen rows

    // Compares both lists entry by entry and in order, so a search field that is gone on return
    // counts as a difference even if its text was empty.
    bool operator==(const Choices &) const = default;
};

QWidget *detailOf(vrktest::WindowOnBridge &app)
{
    return app.window.rootView()->splitView()->detail();
}

std::vector<QAbstractItemView *> listsOf(QWidget *detail)
{
    std::vector<QAbstractItemView *> lists;
    for (QAbstractItemView *view : detail->findChildren<QAbstractItemView *>()) {
        // Visibility is asked relative to the detail pane, so views on hidden subpages are left
        // out. The model and selection model are checked here because the callers use both
        // unchecked.
        if (view->isVisibleTo(detail) && view->model() && view->selectionModel()
            && view->selectionMode() != QAbstractItemView::NoSelection) {
            lists.push_back(view);
        }
    }
    return lists;
}

std::vector<QLineEdit *> searchesOf(QWidget *detail)
{
    std::vector<QLineEdit *> fields;
    for (QLineEdit *field : detail->findChildren<QLineEdit *>()) {
        // A line edit without this property gives an invalid variant, which reads as false, so
        // other input fields are never typed into.
        if (field->isVisibleTo(detail) && field->property("searchField").toBool()) {
            fields.push_back(field);
        }
    }
    return fields;
}

Choices read(QWidget *detail)
{
    Choices choices;
    for (QLineEdit *field : searchesOf(detail)) {
        choices.searches << field->text();
    }
    for (QAbstractItemView *view : listsOf(detail)) {
        QStringList rows;
        for (const QModelIndex &index : view->selectionModel()->selectedIndexes()) {
            // A row selected across three columns yields three indexes; keeping column 0 lists it
            // once.
            if (index.column() == 0) {
                rows << index.data().toString();
            }
        }
        // A list with nothing selected still adds an empty entry, so positions keep matching the
        // lists.
        choices.selected << rows.join(u" | "_s);
    }
    return choices;
}

}

// Each section's page, left and opened again, shows what the user chose on it: the search typed, the row clicked
// in each of its lists (the second, so it is not the one a page starts on).
class TestPagesKeepChoices final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { vrktest::drainEvents(); }
    void everySectionKeepsItsChoices();
};

void TestPagesKeepChoices::everySectionKeepsItsChoices()
{
    vrktest::SimulatedBridge live;
    QVERIFY2(live.start(), qPrintable(live.sim.errorString()));
    vrktest::WindowOnBridge app;
    QVERIFY(app.pair(live.info(), live.bridgeCredentials()));
    pellanor::V1Datastore &classic = app.model.v1Stores().store(app.model.current()->id());
    // Opened, with what the page reads from the bridge read.
    const auto open = [&](AppSection section) {
        if (!app.open(section)) {
            return false;
        }
        vrktest::drainEvents();
        if (!QTest::qWaitFor([&] { return !classic.isLoading(); })) {
            return false;
        }
        // Lets the page take in what the finished read brought before anyone looks at its rows.
        vrktest::drainEvents();
        return true;
    };

    QStringList faults;
    QStringList tried;
    for (const AppSection section : vantrelisk::allSections()) {
        const QString where = vantrelisk::sectionTitle(section);
        QVERIFY(open(section));
        QWidget *detail = detailOf(app);
        // Typing comes before the clicks, since a search may change which rows a list holds; the
        // rows are gathered only afterwards.
        for (QLineEdit *field : searchesOf(detail)) {
            QTest::keyClicks(field, u"e"_s);
        }
        vrktest::drainEvents();
        for (QAbstractItemView *view : listsOf(detail)) {
            const std::vector<QModelIndex> rows = vrktest::selectableLeaves(*view->model());
            if (rows.size() < 2) {
                continue;
            }
            // The row has to be scrolled into the viewport first, or the centre of its rectangle
            // could lie outside the area that takes the click.
            view->scrollTo(rows[1]);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(rows[1]).center());
        }
        vrktest::drainEvents();
        const Choices chosen = read(detail);
        if (chosen.searches.isEmpty() && chosen.selected.isEmpty()) {
            continue;
        }
        tried << where;
        // Overview cannot be left by opening itself, so it goes by way of rooms.
        QVERIFY(open(section == AppSection::overview ? AppSection::rooms : AppSection::overview));
        QVERIFY(open(section));
        // The detail pane is asked for again rather than reused, so this reads what the window
        // shows now.
        const Choices again = read(detailOf(app));
        if (again != chosen) {
            faults << where + u": chose "_s + chosen.searches.join(u", "_s) + u" / "_s + chosen.selected.join(u", "_s)
                    + u"; came back to "_s + again.searches.join(u", "_s) + u" / "_s + again.selected.join(u", "_s);
        }
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    // The walk chose on the pages it was written for.
    for (const QString &section : { u"Lights"_s, u"Devices"_s, u"Rules"_s, u"Schedules"_s, u"Event Log"_s }) {
        // Without this the walk would also pass if it had found no field or list on any page.
        QVERIFY2(tried.contains(section), qPrintable(tried.join(u", "_s)));
    }
}

VRK_TEST_MAIN(TestPagesKeepChoices)
#include "TestPagesKeepChoices.moc"
