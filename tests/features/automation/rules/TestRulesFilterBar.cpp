/*
 * Checks the filter bar at two levels. The free functions that word the labels and counts and
 * decide when Clear shows are compared directly, while the bar itself is fed a RulesFilterBarState
 * through setState and read back from its child widgets. State goes in by setState and the user's
 * picks come out as signals, and the last test holds that refilling the bar sends none of those
 * signals. The widget tests build their own bar, so they share nothing and don't depend on order.
 */
#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "RulesFixture.h"
#include "features/automation/AutomationViews.h"
#include "features/automation/rules/RuleRows.h"
#include "features/automation/rules/RulesFilterBar.h"
#include "support/ClippedText.h"

using namespace Qt::StringLiterals;
using vantrelisk::RulesFilter;
using vantrelisk::RulesFilterBar;
using vantrelisk::RulesFilterBarState;
using vantrelisk::RulesMadeBy;


// The bar above the rules table: labels, counts, the maker picker and the two layouts.
class TestRulesFilterBar : public QObject
{
    Q_OBJECT

private slots:
    void labels();
    void counts();
    // Qt Test calls this before clearShows and then runs clearShows once for each row it adds.
    void clearShows_data();
    void clearShows();
    void makerPicker();
    void layouts();
    void picksAreReported();
};

void TestRulesFilterBar::labels()
{
    // Only the problems label carries a count, and only above zero: 3 gives "(3)", 0 gives the
    // bare label, and enabled stays bare even with 3.
    QCOMPARE(vantrelisk::rulesFilterLabel(RulesFilter::problems, 0), u"Needs Fixing"_s);
    QCOMPARE(vantrelisk::rulesFilterLabel(RulesFilter::problems, 3), u"Needs Fixing (3)"_s);
    QCOMPARE(vantrelisk::rulesFilterLabel(RulesFilter::enabled, 3), u"Enabled"_s);
}

void TestRulesFilterBar::counts()
{
    using Texts = vantrelisk::RulesCountTexts;
    const QString tip = u"42 of the bridge's 250 rules are in use"_s;
    // With shown equal to total the first text is empty and the compact one is total over
    // capacity. The parentheses round the braces keep the macro from splitting the list at its
    // commas.
    QCOMPARE(vantrelisk::rulesCountTexts(42, 42), (Texts { QString(), u"42/250"_s, tip }));
    QCOMPARE(vantrelisk::rulesCountTexts(3, 42), (Texts { u"3 of 42"_s, u"3 of 42"_s, tip }));
    // No rules at all counts as unfiltered, since 0 equals 0, so it reads "0/250" and not "0 of
    // 0".
    QCOMPARE(vantrelisk::rulesCountTexts(0, 0).compact, u"0/250"_s);
}

void TestRulesFilterBar::clearShows_data()
{
    // The column names and types must match the QFETCH lines in clearShows.
    QTest::addColumn<RulesFilter>("filter");
    QTest::addColumn<RulesMadeBy>("madeBy");
    QTest::addColumn<QString>("search");
    QTest::addColumn<bool>("shown");
    QTest::newRow("nothing set") << RulesFilter::all << RulesMadeBy {} << QString() << false;
    QTest::newRow("status") << RulesFilter::disabled << RulesMadeBy {} << QString() << true;
    QTest::newRow("maker") << RulesFilter::all << RulesMadeBy::app("k") << QString() << true;
    // The search text is not trimmed first, so two blanks still count as something to clear.
    QTest::newRow("only blanks") << RulesFilter::all << RulesMadeBy {} << u"  "_s << true;
}

void TestRulesFilterBar::clearShows()
{
    QFETCH(RulesFilter, filter);
    QFETCH(RulesMadeBy, madeBy);
    QFETCH(QString, search);
    QFETCH(bool, shown);
    QCOMPARE(vantrelisk::rulesClearShown(filter, madeBy, search), shown);
}

void TestRulesFilterBar::makerPicker()
{
    RulesFilterBar bar;
    RulesFilterBarState state;
    // Two owners share a name, so only the key can tell their entries apart.
    state.owners = { { "k1", "App 1a2b" }, { "k2", "Hue" }, { "k3", "Hue" } };
    state.madeBy = RulesMadeBy::app("k3");
    bar.setState(state);
    for (const bool compact : { false, true }) {
        QComboBox *picker = bar.madeByPicker(compact);
        // Three entries stand before the owners, so 3 + 3 = 6, and "k3", the third owner, lands at
        // index 5.
        QCOMPARE(picker->count(), 6);
        QCOMPARE(picker->itemText(0), u"Any app"_s);
        QCOMPARE(picker->itemText(1), u"Vantrelisk"_s);
        QCOMPARE(picker->itemText(3), u"App 1a2b"_s);
        QCOMPARE(picker->currentIndex(), 5); // the second "Hue", by its key
    }
    // No owner has this key. Falling back to index 0 would claim "Any app" while the filter still
    // holds.
    state.madeBy = RulesMadeBy::app("gone");
    bar.setState(state);
    QCOMPARE(bar.madeByPicker(false)->currentIndex(), -1); // still in force, shown as no entry
}

void TestRulesFilterBar::layouts()
{
    RulesFilterBar bar;
    RulesFilterBarState state;
    state.total = 42;
    state.shown = 3;
    state.broken = 3;
    state.search = u"x"_s;
    bar.setState(state);
    bar.resize(1000, bar.sizeHint().height());
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QTRY_VERIFY(!bar.isCompact());
    QVERIFY(bar.clearButton()->isVisible());
    QCOMPARE(bar.wideCount()->text(), u"3 of 42"_s);
    QCOMPARE(bar.gauge()->text(), vantrelisk::AutoCapacityGauge(42, 250, u"rules"_s).text());
    // The segment buttons' ids are the RulesFilter values, so a cast finds the button.
    QCOMPARE(bar.statusSegments()->button(int(RulesFilter::problems))->text(), u"Needs Fixing (3)"_s);
    VERIFY_NO_CLIPPED_TEXT(bar);

    bar.resize(380, bar.height());
    QTRY_VERIFY(bar.isCompact());
    QVERIFY(!bar.clearButton()->isVisible());
    QVERIFY(!bar.gauge()->isVisible());
    QCOMPARE(bar.compactCount()->text(), u"3 of 42"_s);
    QCOMPARE(bar.compactStatusPicker()->itemText(3), u"Needs Fixing (3)"_s);
    VERIFY_NO_CLIPPED_TEXT(bar);

    // The search is still "x", yet the count goes back to total over capacity: its form depends on
    // shown against total, not on a filter being set.
    state.shown = 42;
    bar.setState(state);
    QCOMPARE(bar.compactCount()->text(), u"42/250"_s);
}

void TestRulesFilterBar::picksAreReported()
{
    RulesFilterBar bar;
    RulesFilterBarState state;
    state.owners = { { "k1", "Hue" } };
    bar.setState(state);
    QSignalSpy filters(&bar, &RulesFilterBar::filterEdited);
    QSignalSpy makers(&bar, &RulesFilterBar::madeByEdited);
    QSignalSpy grouped(&bar, &RulesFilterBar::groupedEdited);
    QSignalSpy cleared(&bar, &RulesFilterBar::clearRequested);

    bar.statusSegments()->button(int(RulesFilter::disabled))->click();
    QCOMPARE(filters.takeFirst().at(0).value<RulesFilter>(), RulesFilter::disabled);
    // QComboBox sends activated only for a user's pick, not for setCurrentIndex, so it is emitted
    // by hand. Index 3 is the first owner.
    emit bar.madeByPicker(false)->activated(3);
    QCOMPARE(makers.takeFirst().at(0).value<RulesMadeBy>(), RulesMadeBy::app("k1"));
    bar.findChild<QToolButton *>(u"rulesGroupToggle"_s)->click();
    QCOMPARE(grouped.takeFirst().at(0).toBool(), false); // it starts on
    state.search = u" "_s;
    bar.setState(state);
    bar.clearButton()->click();
    QCOMPARE(cleared.count(), 1);
    // Refilling the pickers tells nothing back.
    bar.setState(state);
    // takeFirst removed each checked signal, so a sum of 0 also shows that each pick was reported
    // just once.
    QCOMPARE(filters.count() + makers.count() + grouped.count(), 0);
}

VRK_TEST_MAIN(TestRulesFilterBar)
#include "TestRulesFilterBar.moc"
