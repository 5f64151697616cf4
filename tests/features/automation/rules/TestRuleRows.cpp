/*
 * Turns six sample rules into table rows and follows these through the steps the page puts them
 * through: building the texts, filtering and searching, sorting, and grouping in the model. Most
 * tests share the same rules, chosen so that each filter and sort order gives a different list of
 * ids, and compare just those ids. Filtering and sorting return pointers into the row list, which
 * therefore has to stay alive and unchanged while a result is in use. The menu entries and the
 * stored column layout are checked on their own, the layout also through a real table.
 */
#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "RulesFixture.h"
#include "features/automation/rules/RuleRows.h"
#include "features/automation/rules/RulesTable.h"
#include "pellanor/core/Text.h"

using namespace Qt::StringLiterals;
using namespace pellanor;
using namespace rulestest;
using vantrelisk::RuleColumn;
using vantrelisk::RulesFilter;
using vantrelisk::RulesMadeBy;
using vantrelisk::RuleTableRow;

namespace
{

// Asks for the state itself, not for a change of it. Together with motionChange on one rule it
// forms the trigger, which the rows show as a single "Hall sensor".
const V1Condition motion("/sensors/5/state/presence", V1Operator::eq, "true");
const V1Condition dark("/sensors/6/state/dark", V1Operator::eq, "true");

// Rules for the filters: ids 1…6.
std::vector<V1Rule> filterRules()
{
    V1Rule hall = rule("1", "Hall motion", { motion, motionChange, dark }, { groupOn() });
    hall.owner = V1Text(otherApp);
    hall.lastTriggered = V1Text("2026-12-16T21:40:02");
    hall.timesTriggered = 412;
    V1Rule mine = rule("2", "VRK: Night", { motionChange }, { groupOn("1", false) }, "disabled");
    mine.owner = V1Text(otherApp); // the prefix decides, not the owner
    V1Rule stopped = rule("3", "Looped", { motionChange }, { groupOn() }, "loopdetected");
    stopped.owner = V1Text(unknownApp);
    // Has a value that is no time, unlike rules without a last run, to show that both end up as
    // never run.
    stopped.lastTriggered = V1Text("not a time");
    // Its one condition reads sensor 44, which the store lacks, so the rule is broken while its
    // status says nothing of it.
    V1Rule broken = rule("4", "Porch", { V1Condition("/sensors/44/state/presence", V1Operator::dx, std::nullopt) },
        { groupOn() });
    // Id 12 is listed before id 6 on purpose. Sorting as text would put 12 before 6 as well, so
    // only a sort by number gives 6 and then 12.
    V1Rule twelve = rule("12", "Kitchen evening", { motionChange }, { groupOn() });
    twelve.lastTriggered = V1Text("2026-12-17T08:00:00");
    // The one rule that acts on a light, which makes "desk lamp" a search that can match through
    // the action text alone.
    V1Rule desk = rule("6", "Desk", { motionChange }, { V1Action::make("/lights/3/state", "PUT", JSONObject { { "on", true } }) });
    return { hall, mine, stopped, broken, twelve, desk };
}

// Copies the ids out of the rows, so the result stays valid after the row pointers are gone.
std::vector<std::string> ids(const std::vector<const RuleTableRow *> &rows)
{
    std::vector<std::string> list;
    for (const RuleTableRow *row : rows) {
        list.push_back(row->rule.id);
    }
    return list;
}

}


// The rows of the rules table: their texts, filters, search, sort and the table's model and columns.
class TestRuleRows : public QObject
{
    Q_OBJECT

private slots:
    void idNumber_data();
    void idNumber();
    void rowTexts();
    void doesJoinsActions_data();
    void doesJoinsActions();
    void visible_data();
    void visible();
    void sorting_data();
    void sorting();
    void sortClicks();
    void model();
    void menuEntries();
    void columnLayout();
};

// The whole text must be one number with at most one sign in front; anything else gives 0, not an
// error. So "x1" and "1 2" are both 0, and no leading digits are picked out.
void TestRuleRows::idNumber_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<qint64>("number");
    QTest::newRow("plain") << u"12"_s << qint64(12);
    QTest::newRow("plus") << u"+12"_s << qint64(12);
    QTest::newRow("minus") << u"-3"_s << qint64(-3);
    QTest::newRow("empty") << QString() << qint64(0);
    QTest::newRow("letter") << u"x1"_s << qint64(0);
    QTest::newRow("two signs") << u"+-3"_s << qint64(0);
    QTest::newRow("only a sign") << u"-"_s << qint64(0);
    QTest::newRow("blank inside") << u"1 2"_s << qint64(0);
    // One more than the largest 64-bit value. It becomes 0 and is not cut to the maximum, while
    // the lowest value in the next row still fits.
    QTest::newRow("beyond 64 bits") << u"9223372036854775808"_s << qint64(0);
    QTest::newRow("lowest") << u"-9223372036854775808"_s << std::numeric_limits<qint64>::min();
}

void TestRuleRows::idNumber()
{
    QFETCH(QString, id);
    QFETCH(qint64, number);
    QCOMPARE(vantrelisk::ruleIDNumber(id.toStdString()), number);
}

void TestRuleRows::rowTexts()
{
    auto store = storeWith(filterRules());
    const std::vector<RuleTableRow> rows = vantrelisk::ruleRows(contextOf(*store));
    QCOMPARE(rows.size(), std::size_t(6));
    const RuleTableRow &hall = rows.at(0);
    QCOMPARE(hall.trigger, u"Hall sensor"_s);
    QCOMPARE(hall.madeBy, toQString(*store->snapshot().ownerName(otherApp)));
    QVERIFY(!hall.onlyIf.isEmpty()); // "dark" gates it
    QVERIFY(!hall.needsFix);
    // The order is 0 for a rule that needs fixing, 1 for an enabled and 2 for a disabled one, so
    // an ascending sort brings the problems to the top.
    QCOMPARE(hall.statusOrder(), 1);
    QCOMPARE(hall.lastRun, std::optional(QDateTime(QDate(2026, 12, 16), QTime(21, 40, 2), Qt::UTC)));

    const RuleTableRow &mine = rows.at(1);
    QCOMPARE(mine.madeBy, u"Vantrelisk"_s);
    QCOMPARE(mine.onlyIf, QString());
    QCOMPARE(mine.statusOrder(), 2);
    QCOMPARE(mine.lastRun, std::nullopt);
    // A rule that never ran sorts as 0, before any real time.
    QCOMPARE(mine.lastRunSort(), 0.0);

    const RuleTableRow &stopped = rows.at(2);
    QCOMPARE(stopped.madeBy, u"Another app"_s); // never the key, nor a digest of it
    QVERIFY(stopped.needsFix);
    QCOMPARE(stopped.statusOrder(), 0);
    QCOMPARE(stopped.lastRun, std::nullopt); // unreadable time
    QCOMPARE(stopped.lastRunSort(), 0.0);

    const RuleTableRow &broken = rows.at(3);
    QVERIFY(broken.needsFix); // enabled, but its sensor is gone
    QCOMPARE(broken.statusOrder(), 0);
    // Rules whose trigger device is gone share this fixed key, which gathers them under one header
    // in the grouped table.
    QCOMPARE(broken.groupKey, std::string("removed"));
}

void TestRuleRows::doesJoinsActions_data()
{
    QTest::addColumn<int>("actions");
    QTest::addColumn<QString>("pattern"); // A, B, C stand for the actions' own texts
    QTest::newRow("none") << 0 << u"nothing"_s;
    QTest::newRow("one") << 1 << u"A"_s;
    QTest::newRow("two") << 2 << u"A and B"_s;
    QTest::newRow("three") << 3 << u"A, B and C"_s;
}

void TestRuleRows::doesJoinsActions()
{
    QFETCH(int, actions);
    QFETCH(QString, pattern);
    // Three deletions of different schedules, of which the test uses the first 0 to 3.
    const std::vector<V1Action> all { V1Action::make("/schedules/1", "DELETE", JSONObject {}),
        V1Action::make("/schedules/2", "DELETE", JSONObject {}), V1Action::make("/schedules/3", "DELETE", JSONObject {}) };
    const V1Rule made
        = rule("1", "Joined", { motionChange }, std::vector<V1Action>(all.begin(), all.begin() + actions));
    auto store = storeWith({ made });
    const auto ctx = contextOf(*store);
    const auto describer = ctx.describer();
    QString expected = pattern;
    const QString letters = u"ABC"_s;
    for (int i = 0; i < actions; ++i) {
        // Puts the describer's own text in place of each letter, so the test fixes just the commas
        // and the "and", not the wording. Matching is case sensitive, which keeps the "a" of
        // "and". The letters are replaced one after another in the whole string, so these
        // descriptions must not contain a capital B or C themselves.
        expected.replace(letters.at(i), toQString(plainText(describer.describe(all.at(std::size_t(i))))));
    }
    const RuleTableRow row = RuleTableRow::make(made, ctx, describer);
    QCOMPARE(row.doesText, expected);
    // The row keeps the sentence twice, as plain text and in styled form, and both must say the
    // same.
    QCOMPARE(toQString(plainText(row.does)), expected);
}

void TestRuleRows::visible_data()
{
    QTest::addColumn<RulesFilter>("filter");
    QTest::addColumn<RulesMadeBy>("madeBy");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("shown");
    const RulesMadeBy any;
    QTest::newRow("everything, by id number") << RulesFilter::all << any << QString()
                                              << QStringList { u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"6"_s, u"12"_s };
    // Goes by the bridge's status alone: the broken rule 4 is in the list, and the stopped rule 3
    // is neither here nor among the disabled ones.
    QTest::newRow("enabled") << RulesFilter::enabled << any << QString()
                             << QStringList { u"1"_s, u"4"_s, u"6"_s, u"12"_s };
    QTest::newRow("disabled") << RulesFilter::disabled << any << QString() << QStringList { u"2"_s };
    QTest::newRow("needs fixing: stopped and broken") << RulesFilter::problems << any << QString()
                                                      << QStringList { u"3"_s, u"4"_s };
    QTest::newRow("made here") << RulesFilter::all << RulesMadeBy { RulesMadeBy::Kind::vantrelisk, {} } << QString()
                               << QStringList { u"2"_s };
    // Rule 2 has the same owner, but its "VRK: " prefix makes it this app's own, so it must not
    // turn up under the other app as well.
    QTest::newRow("one app, not its prefixed rules")
        << RulesFilter::all << RulesMadeBy::app(otherApp) << QString() << QStringList { u"1"_s };
    QTest::newRow("an app with no rules left") << RulesFilter::all << RulesMadeBy::app("gone") << QString()
                                               << QStringList {};
    QTest::newRow("name, any case") << RulesFilter::all << any << u"EVENING"_s << QStringList { u"12"_s };
    // Five rules start from the hall sensor. Rule 4 is left out because its sensor no longer
    // exists and so has no such name.
    QTest::newRow("trigger text") << RulesFilter::all << any << u"hall SENSOR"_s
                                  << QStringList { u"1"_s, u"2"_s, u"3"_s, u"6"_s, u"12"_s };
    QTest::newRow("action text") << RulesFilter::all << any << u"desk lamp"_s << QStringList { u"6"_s };
    QTest::newRow("exact id") << RulesFilter::all << any << u"12"_s << QStringList { u"12"_s };
    // Blanks around the text are dropped first, which leaves "1". That equals the id of rule 1 but
    // is just a part of 12, so rule 12 stays out.
    QTest::newRow("part of an id is no match") << RulesFilter::all << any << u"  1 "_s << QStringList { u"1"_s };
    QTest::newRow("only blanks: everything") << RulesFilter::enabled << any << u" \t "_s
                                             << QStringList { u"1"_s, u"4"_s, u"6"_s, u"12"_s };
    // Trimming takes blanks and tabs but no line breaks, so this text is not equal to the id 12
    // and finds nothing.
    QTest::newRow("a line break is kept") << RulesFilter::all << any << u"12\n"_s << QStringList {};
    QTest::newRow("filters and search together") << RulesFilter::problems << any << u"porch"_s
                                                 << QStringList { u"4"_s };
}

void TestRuleRows::visible()
{
    QFETCH(RulesFilter, filter);
    QFETCH(RulesMadeBy, madeBy);
    QFETCH(QString, search);
    QFETCH(QStringList, shown);
    auto store = storeWith(filterRules());
    const std::vector<RuleTableRow> rows = vantrelisk::ruleRows(contextOf(*store));
    // Always sorted by id, so the lists in the data depend on the filters and the search alone.
    const auto kept = vantrelisk::visibleRuleRows(rows, filter, madeBy, search, { { RuleColumn::id, true } });
    QStringList got;
    for (const std::string &id : ids(kept)) {
        got.append(toQString(id));
    }
    QCOMPARE(got, shown);
}

void TestRuleRows::sorting_data()
{
    QTest::addColumn<vantrelisk::RuleSortOrder>("order");
    QTest::addColumn<QStringList>("shown");
    // Rules 2, 3, 4 and 6 have no readable last run and come first in id order. Rule 1 ran on the
    // 16th and rule 12 on the 17th.
    QTest::newRow("last run, never first") << vantrelisk::RuleSortOrder { { RuleColumn::lastRun, true } }
                                           << QStringList { u"2"_s, u"3"_s, u"4"_s, u"6"_s, u"1"_s, u"12"_s };
    QTest::newRow("last run descending, never last")
        << vantrelisk::RuleSortOrder { { RuleColumn::lastRun, false } }
        << QStringList { u"12"_s, u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"6"_s }; // stable among the never-run
    // The second key sorts within equal status: 4 and 3 need fixing, 12, 6 and 1 are enabled, and
    // 2 is disabled.
    QTest::newRow("status, then id descending")
        << vantrelisk::RuleSortOrder { { RuleColumn::status, true }, { RuleColumn::id, false } }
        << QStringList { u"4"_s, u"3"_s, u"12"_s, u"6"_s, u"1"_s, u"2"_s };
    // Only rule 1 has a run count set. The others tie and stay in id order, although the sort
    // itself is descending.
    QTest::newRow("runs descending") << vantrelisk::RuleSortOrder { { RuleColumn::runs, false } }
                                     << QStringList { u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"6"_s, u"12"_s };
    // Names are compared in full, prefix included: "VRK: Night" comes last, whereas "Night" would
    // stand between "Looped" and "Porch".
    QTest::newRow("name, ignoring case and by number")
        << vantrelisk::RuleSortOrder { { RuleColumn::name, true } }
        << QStringList { u"6"_s, u"1"_s, u"12"_s, u"3"_s, u"4"_s, u"2"_s };
}

void TestRuleRows::sorting()
{
    QFETCH(vantrelisk::RuleSortOrder, order);
    QFETCH(QStringList, shown);
    auto store = storeWith(filterRules());
    const std::vector<RuleTableRow> rows = vantrelisk::ruleRows(contextOf(*store));
    // The same order in every session, the C locale's (no language set) included: names by the connection's order.
    const QLocale before;
    // The rows are built once and sorted anew under each default locale, so a difference in the
    // result can come only from the sorting.
    for (const QLocale &locale : { QLocale::c(), QLocale(u"de_DE"_s), QLocale(u"en_US"_s) }) {
        QLocale::setDefault(locale);
        QStringList got;
        for (const std::string &id : ids(vantrelisk::visibleRuleRows(rows, RulesFilter::all, {}, {}, order))) {
            got.append(toQString(id));
        }
        QCOMPARE(got, shown);
    }
    QLocale::setDefault(before);
}

void TestRuleRows::sortClicks()
{
    using Key = vantrelisk::RuleSortKey;
    const vantrelisk::RuleSortOrder start { Key { RuleColumn::id, true } };
    // A click on a new column puts it in front and keeps the old keys behind it as tie-breakers,
    // so rules with equal names stay in id order.
    const auto byName = vantrelisk::ruleSortClicked(start, { RuleColumn::name, true });
    QCOMPARE(byName, (vantrelisk::RuleSortOrder { Key { RuleColumn::name, true }, Key { RuleColumn::id, true } }));
    // A click on a column already in the order changes its direction and does not add it twice;
    // the order still has two keys.
    const auto flipped = vantrelisk::ruleSortClicked(byName, { RuleColumn::name, false });
    QCOMPARE(flipped, (vantrelisk::RuleSortOrder { Key { RuleColumn::name, false }, Key { RuleColumn::id, true } }));
}

void TestRuleRows::model()
{
    auto store = storeWith(filterRules());
    std::vector<RuleTableRow> rows = vantrelisk::ruleRows(contextOf(*store));
    vantrelisk::RulesTableModel model;
    // Watches the model from before the first rows arrive, so it also checks the signals and
    // indexes of both resets below, and reports problems as test failures.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QDateTime now(QDate(2026, 12, 18), QTime(12, 0), Qt::UTC);

    model.setRows(rows, false, now);
    QCOMPARE(model.rowCount(), 6);
    QCOMPARE(model.index(1, int(RuleColumn::lastRun)).data().toString(), u"Never"_s);
    QCOMPARE(model.index(0, int(RuleColumn::runs)).data().toString(), u"412"_s);
    QCOMPARE(model.index(2, int(RuleColumn::status)).data(Qt::ToolTipRole).toString(), u"Needs fixing"_s);
    // The dot names the status as it stands; only the triangle beside it says "Needs fixing".
    const QModelIndex sound = model.index(0, int(RuleColumn::status));
    QVERIFY(!model.row(sound)->needsFix);
    QCOMPARE(sound.data(Qt::ToolTipRole).toString(), QString::fromStdString(model.row(sound)->rule.status));
    const QModelIndex broken = model.index(2, int(RuleColumn::status));
    // The status cell holds two marks, and the tooltip depends on which one is under the pointer:
    // x = 22 hits the triangle and x = 10 the dot.
    const QRect cell(0, 0, 34, 20);
    QCOMPARE(vantrelisk::RulesTableDelegate::statusToolTipAt(cell, broken, QPoint(22, 10)), u"Needs fixing"_s);
    QCOMPARE(vantrelisk::RulesTableDelegate::statusToolTipAt(cell, broken, QPoint(10, 10)),
        QString::fromStdString(model.row(broken)->rule.status));

    // The same rows again, now grouped by trigger. The top level then holds headers with the rules
    // beneath them, and indexes taken from the flat table must not be used any more.
    model.setRows(rows, true, now);
    QStringList headers;
    for (int section = 0; section < model.rowCount(); ++section) {
        headers.append(model.index(section, 0).data().toString());
    }
    // The number counts the rules under the header: 1, 2, 3, 6 and 12 share the hall sensor, and
    // rule 4 is alone in the last group.
    QCOMPARE(headers.first(), u"Hall sensor (5)"_s);
    QCOMPARE(headers.last(), u"Removed devices (1)"_s);
    // A header stands for no rule, so it must not become part of the selection.
    QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsSelectable));
    // Finds a rule by id beneath its header, and row() leads back from that index to the same
    // rule.
    const QModelIndex porch = model.indexOf("4");
    QVERIFY(porch.isValid());
    QCOMPARE(model.row(porch)->rule.id, std::string("4"));
    QCOMPARE(model.shownIDs(), (std::vector<std::string> { "1", "2", "3", "6", "12", "4" }));
}

void TestRuleRows::menuEntries()
{
    using E = vantrelisk::RuleMenuEntry;
    // With no rule there is no menu at all, not one with disabled entries.
    QCOMPARE(vantrelisk::ruleMenuEntries(nullptr), std::vector<E> {});
    V1Rule one = rule("1", "One", { motionChange }, { groupOn() });
    QCOMPARE(vantrelisk::ruleMenuEntries(&one),
        (std::vector<E> { E::edit, E::duplicate, E::disable, E::separator, E::remove }));
    one.status = "disabled";
    QCOMPARE(vantrelisk::ruleMenuEntries(&one)[2], E::enable);
    // For a rule the bridge has stopped, the menu offers neither enable nor disable, since its
    // switch is locked in the inspector too. The other entries stay.
    one.status = "resourcedeleted";
    QCOMPARE(vantrelisk::ruleMenuEntries(&one), (std::vector<E> { E::edit, E::duplicate, E::separator, E::remove }));
}

void TestRuleRows::columnLayout()
{
    using Layout = vantrelisk::RuleColumnLayout;
    const Layout defaults = Layout::defaults();
    QCOMPARE(defaults.hidden, (std::set<RuleColumn> { RuleColumn::name, RuleColumn::id }));
    // Nothing stored and text that is not JSON both fall back to the defaults, so a damaged
    // setting cannot leave the table without columns.
    QCOMPARE(Layout::decode(QString()), defaults);
    QCOMPARE(Layout::decode(u"not json"_s), defaults);

    Layout changed = defaults;
    std::swap(changed.order[2], changed.order[5]);
    changed.hidden = { RuleColumn::onlyIf };
    changed.widths[RuleColumn::does] = 300;
    QCOMPARE(Layout::decode(changed.encode()), changed);

    // Stored choices that cannot be: the status column hidden, a width under the least, an unknown column.
    const Layout odd = Layout::decode(
        uR"({"order": ["when", "bogus", "status"], "hidden": ["status", "when", "runs"], "widths": {"does": 5}})"_s);
    // Bad entries are dropped one by one and the good ones kept: "when" stays in front, "bogus"
    // disappears, and the columns not named are added until each one has a place again.
    QCOMPARE(odd.order.front(), RuleColumn::when);
    QCOMPARE(odd.order.size(), std::size_t(vantrelisk::ruleColumnCount));
    // "status" and "when" can never be hidden and are taken out, which leaves "runs".
    QCOMPARE(odd.hidden, std::set<RuleColumn> { RuleColumn::runs });
    // A width that is too small is forgotten and not raised to the least allowed, so the column
    // goes back to its usual width.
    QVERIFY(odd.widths.empty());

    // The table: "Trigger" only while flat; the user's hidden columns stay hidden.
    QTemporaryDir dir;
    QSettings settings(dir.filePath(u"s.ini"_s), QSettings::IniFormat);
    auto store = storeWith(filterRules());
    vantrelisk::RulesTable table(settings);
    table.setRows(vantrelisk::ruleRows(contextOf(*store)), true, QDateTime::currentDateTimeUtc());
    // In the grouped table the headers already name the trigger, so its column would say the same
    // again.
    QVERIFY(table.isColumnHidden(int(RuleColumn::trigger)));
    QVERIFY(table.isColumnHidden(int(RuleColumn::id)));
    table.setRows(vantrelisk::ruleRows(contextOf(*store)), false, QDateTime::currentDateTimeUtc());
    QVERIFY(!table.isColumnHidden(int(RuleColumn::trigger)));
    table.setColumnHiddenByUser(RuleColumn::madeBy, true);
    table.setColumnHiddenByUser(RuleColumn::when, true); // cannot be hidden
    QVERIFY(table.isColumnHidden(int(RuleColumn::madeBy)));
    QVERIFY(!table.isColumnHidden(int(RuleColumn::when)));
    // A second table on the same settings finds the stored choice. "madeBy" has joined the two
    // columns hidden by default, while "trigger", hidden above just because of the grouping, was
    // not stored as a choice of the user.
    vantrelisk::RulesTable again(settings);
    QCOMPARE(again.columnLayout().hidden,
        (std::set<RuleColumn> { RuleColumn::madeBy, RuleColumn::name, RuleColumn::id }));
}

VRK_TEST_MAIN(TestRuleRows)
#include "TestRuleRows.moc"
