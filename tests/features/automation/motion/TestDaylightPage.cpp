/*
 * Tests the page that shows what happens at sunrise and sunset, by feeding it small bridge
 * documents and reading back its static helpers and its widgets. The helpers at the top turn a
 * short text such as "dx+eq:false" into a rule in the bridge's JSON, and a MotionHome built from
 * the resulting document supplies the context that the page reads. Tests of sorting, wording and
 * counting call DaylightPage's static functions, while the others build the page in a window and
 * click its buttons. A click on Add or Edit puts a request in the page's state, and a rule editor
 * sheet opens on it when the page has a ScreenRegistry.
 */
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "features/automation/AutomationViews.h"
#include "features/automation/RulesViewState.h"
#include "features/automation/motion/DaylightPage.h"
#include "features/automation/rules/AutoRuleEditor.h"
#include "features/automation/rules/AutoRuleGuidedEditor.h"
#include "features/automation/rules/RuleEditorSheet.h"
#include "features/automation/rules/RulesScreens.h"
#include "pellanor/core/Text.h"
#include "pellanor/v1/V1RuleRecipe.h"
#include "shared/SheetDialog.h"
#include "shell/ScreenRegistry.h"
#include "support/ClippedText.h"
#include "support/DrainPostedEvents.h"
#include "support/Shots.h"
#include "support/TestMain.h"
#include "MotionFixture.h"

using namespace Qt::StringLiterals;
using namespace pellanor;
using namespace vantrelisk;
using motiontest::MotionHome;

namespace
{

// Builds one condition of a rule. A null `value` leaves the "value" key out, which is how "dx"
// gets a condition without one, while "eq" and "in" carry theirs as text.
QJsonObject daylightCondition(const QString &address, const QString &op, const QString &value = {})
{
    QJsonObject made { { u"address"_s, address }, { u"operator"_s, op } };
    if (!value.isNull()) {
        made.insert(u"value"_s, value);
    }
    return made;
}

// A rule from "<conditions>" as "dx", "eq:false", "in:T08:00:00/T10:00:00", joined by "+".
QJsonObject daylightRule(const QString &name, const QString &conditions, const QString &owner = {})
{
    // Empty parts are skipped, so an empty `conditions` gives a rule with an empty conditions
    // array rather than one blank condition.
    QJsonArray made;
    for (const QString &each : conditions.split(u'+', Qt::SkipEmptyParts)) {
        // The split is at the first colon, so later ones stay in the value:
        // "in:T18:00:00/T23:00:00" becomes the operator "in" with the value "T18:00:00/T23:00:00".
        // "dx" has no colon, so the whole part is the operator and the value stays null.
        const qsizetype colon = each.indexOf(u':');
        const QString op = each.left(colon < 0 ? each.size() : colon);
        const QString value = colon < 0 ? QString() : each.mid(colon + 1);
        // The operator picks the address: "in" tests the bridge's local time, and anything else
        // tests the daylight state of sensor 1, the id that withDaylight uses too.
        made.append(op == u"in" ? daylightCondition(u"/config/localtime"_s, op, value)
                                : daylightCondition(u"/sensors/1/state/daylight"_s, op, value));
    }
    // The action switches group 4 on, which the guided editor can express. Tests that need a rule
    // it can't express replace the "actions" key afterwards.
    QJsonObject rule { { u"name"_s, name }, { u"status"_s, u"enabled"_s }, { u"conditions"_s, made },
        { u"actions"_s,
            QJsonArray { QJsonObject { { u"address"_s, u"/groups/4/action"_s }, { u"method"_s, u"PUT"_s },
                { u"body"_s, QJsonObject { { u"on"_s, true } } } } } } };
    // Without an owner the key is absent, not empty. cardsTellEachRule relies on this for its rule
    // that is known by the "VRK: " start of its name.
    if (!owner.isEmpty()) {
        rule.insert(u"owner"_s, owner);
    }
    return rule;
}

// Adds the daylight sensor as sensor 1 and keeps the document's other sensors. `document` is a
// copy and value() returns another, so the changed sensors have to be inserted again before the
// result is returned.
QJsonObject withDaylight(QJsonObject document, const QJsonObject &config)
{
    QJsonObject sensors = document.value(u"sensors"_s).toObject();
    sensors.insert(u"1"_s, QJsonObject { { u"name"_s, u"Daylight"_s }, { u"type"_s, u"Daylight"_s },
                               { u"config"_s, config }, { u"state"_s, QJsonObject { { u"daylight"_s, true } } } });
    document.insert(u"sensors"_s, sensors);
    return document;
}

// Replaces the document's rules altogether instead of merging, so the rules in a test's document
// are exactly those it names.
QJsonObject withDaylightRules(QJsonObject document, const QJsonObject &rules)
{
    document.insert(u"rules"_s, rules);
    return document;
}

}

class TestDaylightPage : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void rules_data();
    void rules();
    void summary_data();
    void summary();
    void offset_data();
    void offset();
    void configuration_data();
    void configuration();
    void cardsTellEachRule();
    void addButtonsAtTheLimit();
    void editingRequests();
    void editorOpensThroughTheRegistry();
    void drawn();

private:
    DaylightPage *page(MotionHome &home, const ScreenRegistry *registry = nullptr);

    // The page is given this world's settings, and m_window is the page's parent, so the window
    // has to go before the world.
    std::unique_ptr<vrktest::ModelWorld> m_world;
    std::unique_ptr<QWidget> m_window;
};

void TestDaylightPage::init()
{
    m_world = std::make_unique<vrktest::ModelWorld>();
}

void TestDaylightPage::cleanup()
{
    // The window goes first because its page works with the world's settings. Events still posted
    // are drained last, so that deferred deletions don't run into the next test.
    m_window.reset();
    m_world.reset();
    testsupport::drainPostedEvents();
}

// Builds and shows a page for `home`. The window owns it, so the returned pointer is valid until
// the next call or cleanup(), both of which delete the window. Without a registry, clicks can
// still be checked through the page's state.
DaylightPage *TestDaylightPage::page(MotionHome &home, const ScreenRegistry *registry)
{
    m_window = std::make_unique<QWidget>();
    m_window->resize(620, 760);
    auto *made = new DaylightPage(m_world->settings, registry, home.ctx(), m_window.get());
    made->resize(620, 760);
    m_window->show();
    return made;
}

void TestDaylightPage::rules_data()
{
    QTest::addColumn<QString>("conditions");
    QTest::addColumn<QString>("card"); // sunset, sunrise or ""
    QTest::newRow("sunset") << "dx+eq:false" << "sunset";
    QTest::newRow("sunrise, eq first") << "eq:true+dx" << "sunrise";
    QTest::newRow("with a time window") << "dx+eq:false+in:T18:00:00/T23:00:00" << "sunset";
    // "dx" fires on either change of daylight, and "eq" alone names a value but no moment, so a
    // rule needs the two together, in either order, to land on a card.
    QTest::newRow("dx only") << "dx" << "";
    QTest::newRow("eq only") << "eq:false" << "";
    // The capital F is enough to keep the rule off both cards: "False" is not the text "false",
    // although it could be read as the same truth value.
    QTest::newRow("value compared as text") << "dx+eq:False" << "";
}

void TestDaylightPage::rules()
{
    QFETCH(QString, conditions);
    QFETCH(QString, card);
    MotionHome home(withDaylightRules(motiontest::classicDocument(), { { u"7"_s, daylightRule(u"R"_s, conditions) } }));
    // Both lists are read for each row, so a sunset rule that also turned up under sunrise would
    // fail, as would a rule without a card that turned up under either.
    const auto sunset = DaylightPage::rules(home.ctx(), true);
    const auto sunrise = DaylightPage::rules(home.ctx(), false);
    QCOMPARE(sunset.size(), card == u"sunset" ? 1u : 0u);
    QCOMPARE(sunrise.size(), card == u"sunrise" ? 1u : 0u);
}

void TestDaylightPage::summary_data()
{
    QTest::addColumn<QStringList>("rules");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << QStringList {} << "Nothing happens yet";
    QTest::newRow("one") << QStringList { u"dx+eq:true"_s } << "1 thing happens";
    // Sunrise and sunset rules are counted together: one of each makes "2 things happen", and the
    // noun and verb change with the number.
    QTest::newRow("one each") << QStringList { u"dx+eq:true"_s, u"dx+eq:false"_s } << "2 things happen";
}

void TestDaylightPage::summary()
{
    QFETCH(QStringList, rules);
    QFETCH(QString, text);
    QJsonObject made;
    for (qsizetype index = 0; index < rules.size(); ++index) {
        // Ids start at "1" and must differ, since inserting under the same key would replace the
        // earlier rule and lower the count.
        made.insert(QString::number(index + 1), daylightRule(u"R"_s, rules[index]));
    }
    MotionHome home(withDaylightRules(motiontest::classicDocument(), made));
    QCOMPARE(DaylightPage::summary(home.ctx()), text);
}

void TestDaylightPage::offset_data()
{
    QTest::addColumn<double>("minutes");
    QTest::addColumn<QString>("words");
    QTest::newRow("0") << 0.0 << "on time";
    QTest::newRow("-15") << -15.0 << "15 minutes early";
    QTest::newRow("1") << 1.0 << "1 minute late";
    QTest::newRow("-1") << -1.0 << "1 minute early";
    // Fractions are cut towards zero, not rounded: 30.9 becomes 30, and -0.5 becomes 0, which
    // reads "on time" rather than "0 minutes early".
    QTest::newRow("fraction truncated") << 30.9 << "30 minutes late";
    QTest::newRow("under a minute") << -0.5 << "on time";
    // 1e20 is above the largest 64-bit integer, about 9.2e18, so the number has to be written
    // without a cast to one, and in full digits rather than with an exponent.
    QTest::newRow("beyond 64 bits") << 1e20 << "100000000000000000000 minutes late";
}

void TestDaylightPage::offset()
{
    QFETCH(double, minutes);
    QFETCH(QString, words);
    QCOMPARE(DaylightPage::offset(minutes), words);
}

void TestDaylightPage::configuration_data()
{
    QTest::addColumn<QString>("config"); // JSON, "" for no daylight sensor
    QTest::addColumn<bool>("warning");
    QTest::addColumn<QString>("note"); // "" for none
    QTest::newRow("no sensor") << "" << false << "";
    QTest::newRow("configured, on time") << R"({"configured": true, "sunriseoffset": 0, "sunsetoffset": 0})" << false
                                         << "";
    // An explicit false for "configured" brings the warning. The sunset offset is absent and
    // counts as 0, so the note still names both events once one of them is shifted.
    QTest::newRow("not configured, sunrise late")
        << R"({"configured": false, "sunriseoffset": 30})" << true
        << "The bridge counts sunrise 30 minutes late and sunset on time.";
    // Without a "configured" key there is no warning. An absent key is not taken as false.
    QTest::newRow("fixture offsets") << R"({"sunriseoffset": 30, "sunsetoffset": -30})" << false
                                     << "The bridge counts sunrise 30 minutes late and sunset 30 minutes early.";
    // A number in quotes and a null both count as no offset, so with neither event shifted there
    // is no note at all.
    QTest::newRow("not numbers") << R"({"sunriseoffset": "30", "sunsetoffset": null})" << false << "";
}

void TestDaylightPage::configuration()
{
    QFETCH(QString, config);
    QFETCH(bool, warning);
    QFETCH(QString, note);
    QJsonObject document = motiontest::classicDocument();
    if (!config.isEmpty()) {
        document = withDaylight(document, QJsonDocument::fromJson(config.toUtf8()).object());
    }
    MotionHome home(document);
    const V1Snapshot &snapshot = home.store.snapshot();
    QCOMPARE(DaylightPage::needsLocation(snapshot), warning);
    // An absent note becomes a null QString, which compares equal to the empty text that the row
    // uses for "none".
    QCOMPARE(DaylightPage::offsetNote(snapshot).value_or(QString()), note);
    DaylightPage *shown = page(home);
    // The warning and the note must not exist when they don't apply. Hiding them would not pass,
    // because findChild also finds hidden widgets.
    QCOMPARE(shown->findChild<QWidget *>(u"locationWarning"_s) != nullptr, warning);
    QCOMPARE(shown->findChild<QLabel *>(u"offsetNote"_s) != nullptr, !note.isEmpty());
}

// Each row: the actions, the gates after "Only if ", and who made it.
void TestDaylightPage::cardsTellEachRule()
{
    // Three kinds of maker: no owner but a "VRK: " name reads "Vantrelisk", a key the fixture
    // knows reads as that app's name, and an unknown key reads "Other app".
    QJsonObject rules { { u"1"_s, daylightRule(u"VRK: Evening"_s, u"dx+eq:false+in:T18:00:00/T23:00:00"_s) },
        { u"2"_s, daylightRule(u"Morning"_s, u"dx+eq:true"_s, u"otherkey"_s) },
        { u"3"_s, daylightRule(u"Stranger"_s, u"dx+eq:true"_s, u"unknownkey"_s) } };
    MotionHome home(withDaylightRules(motiontest::classicDocument(), rules));
    DaylightPage *shown = page(home);
    auto *sunset = shown->findChild<AutoCard *>(u"sunsetCard"_s);
    auto *sunrise = shown->findChild<AutoCard *>(u"sunriseCard"_s);
    QCOMPARE(sunset->findChildren<AutoPhraseText *>(u"daylightRule"_s).size(), 1);
    QCOMPARE(sunrise->findChildren<AutoPhraseText *>(u"daylightRule"_s).size(), 2);
    // The dx and eq conditions make the sunset trigger, so the time window is what is left to tell
    // as a gate.
    const QString gates = sunset->findChild<QLabel *>(u"daylightGates"_s)->text();
    QVERIFY2(gates.startsWith(u"Only if "_s) && gates.contains(u"18:00"_s), qPrintable(gates));
    QStringList owners;
    // The labels come in the order of the widget tree, so the expected list needs the sunset
    // card's rule first and then the sunrise card's rules 2 and 3.
    for (const QLabel *label : shown->findChildren<QLabel *>(u"daylightOwner"_s)) {
        owners << label->text();
    }
    QCOMPARE(owners, QStringList({ u"Vantrelisk"_s, u"Hue app (iPhone)"_s, u"Other app"_s }));

    // A summary with no content still gives a phrase for its actions, "nothing", but no gates text
    // at all, so a row without gates has no "Only if" line to show.
    const V1RuleSummary none;
    QCOMPARE(DaylightPage::actionPhrases(none), V1Phrases { V1Phrase::t("nothing") });
    QCOMPARE(DaylightPage::gatesText(none), std::nullopt);
}

void TestDaylightPage::addButtonsAtTheLimit()
{
    // Tests both sides of the bridge's 250 rules: with 249 one more fits, with 250 none does. The
    // rules are "dx" alone, which no card shows, so the limit has to count the bridge's whole rule
    // list and not just those on the page.
    for (const int count : { 249, 250 }) {
        QJsonObject rules;
        for (int index = 0; index < count; ++index) {
            rules.insert(QString::number(index + 1), daylightRule(u"R"_s, u"dx"_s));
        }
        MotionHome home(withDaylightRules(motiontest::classicDocument(), rules));
        DaylightPage *shown = page(home);
        QCOMPARE(shown->addButton(true)->isEnabled(), count == 249);
        QCOMPARE(shown->addButton(false)->isEnabled(), count == 249);
    }
}

void TestDaylightPage::editingRequests()
{
    // Changing a schedule is an action the guided editor has no step for, so this rule has to open
    // in the advanced editor although it sits on the same card.
    QJsonObject odd = daylightRule(u"Odd"_s, u"dx+eq:false"_s);
    odd.insert(u"actions"_s,
        QJsonArray { QJsonObject { { u"address"_s, u"/schedules/1"_s }, { u"method"_s, u"PUT"_s },
            { u"body"_s, QJsonObject { { u"status"_s, u"enabled"_s } } } } });
    MotionHome home(withDaylightRules(motiontest::classicDocument(),
        { { u"1"_s, daylightRule(u"Evening"_s, u"dx+eq:false"_s) }, { u"2"_s, odd } }));
    DaylightPage *shown = page(home);
    const QList<QPushButton *> edits = shown->findChildren<QPushButton *>(u"editDaylightRule"_s);
    QCOMPARE(edits.size(), 2);
    edits[0]->click();
    QVERIFY(shown->state().editing()->isGuided());
    QCOMPARE(shown->state().editing()->original()->id, "1");
    // The token tells one request from the next. The second click must bring a new one, even
    // though the first request has been cleared in between.
    const QUuid first = shown->state().editing()->token;
    shown->state().setEditing(std::nullopt);
    edits[1]->click();
    QVERIFY(!shown->state().editing()->isGuided());
    QVERIFY(shown->state().editing()->token != first);
    shown->state().setEditing(std::nullopt);

    // Add at sunrise starts from a recipe with no stored rule behind it: an empty name, no checks
    // and one step that switches a group off. At sunset the step switches on instead, as the last
    // check below shows.
    shown->addButton(false)->click();
    const auto &request = std::get<RulesEditing::Guided>(shown->state().editing()->request);
    QCOMPARE(request.original, std::nullopt);
    QCOMPARE(request.recipe.name, "");
    QCOMPARE(request.recipe.trigger, V1RuleRecipe::Trigger(V1RuleRecipe::DaylightTrigger { .sunset = false }));
    QVERIFY(request.recipe.checks.empty());
    const std::vector<V1RuleRecipe::Step> steps { V1RuleRecipe::PowerStep { .groupID = "5", .on = false } };
    QCOMPARE(request.recipe.steps, steps);
    shown->state().setEditing(std::nullopt);

    // With no groups in the document the start falls back to group 0, which on the bridge stands
    // for all its lights.
    MotionHome bare(withDaylightRules(QJsonObject {}, {}));
    const auto all = std::get<RulesEditing::Guided>(DaylightPage::addRequest(bare.ctx(), true).request);
    const std::vector<V1RuleRecipe::Step> allLights { V1RuleRecipe::PowerStep { .groupID = "0", .on = true } };
    QCOMPARE(all.recipe.steps, allLights);
}

void TestDaylightPage::editorOpensThroughTheRegistry()
{
    QJsonObject odd = daylightRule(u"Odd"_s, u"dx+eq:false"_s);
    odd.insert(u"actions"_s,
        QJsonArray { QJsonObject { { u"address"_s, u"/schedules/1"_s }, { u"method"_s, u"PUT"_s },
            { u"body"_s, QJsonObject { { u"status"_s, u"enabled"_s } } } } });
    MotionHome home(withDaylightRules(motiontest::classicDocument(),
        { { u"1"_s, daylightRule(u"Evening"_s, u"dx+eq:false"_s) }, { u"2"_s, odd } }));
    ScreenRegistry registry;
    // The page gets its editor through the registry, so the rules screens must be registered
    // before the page is built with it.
    registerRulesScreens(registry);
    DaylightPage *shown = page(home, &registry);
    QVERIFY(shown->editor());
    // The sheet is looked up afresh on each call, because it is deleted and made again between
    // steps and a kept pointer would dangle. `content` gives null when there is no sheet, or when
    // it holds something other than a RuleEditorSheet.
    const auto sheet = [shown] { return shown->findChild<SheetDialog *>(u"ruleEditor"_s); };
    const auto content = [&] { return sheet() ? qobject_cast<RuleEditorSheet *>(sheet()->content()) : nullptr; };
    QVERIFY(!sheet());

    // Add opens the guided editor on the page's own start, window-modal over the page.
    shown->addButton(true)->click();
    QVERIFY(sheet());
    QTRY_VERIFY(sheet()->isVisible());
    QCOMPARE(sheet()->windowModality(), Qt::WindowModal);
    QVERIFY(content()->guidedEditor());
    QCOMPARE(content()->guidedEditor()->recipe().trigger,
        V1RuleRecipe::Trigger(V1RuleRecipe::DaylightTrigger { .sunset = true }));

    // Cancel ends the request and the sheet goes.
    content()->guidedEditor()->cancelButton()->click();
    QVERIFY(!shown->state().editing());
    // The request ends at once, but the sheet is deleted through a posted event, so its absence
    // can be checked after the queue has been drained and not before.
    testsupport::drainPostedEvents();
    QVERIFY(!sheet());

    // Edit opens the stored rule: the guided editor for a recipe, the advanced one for the rest.
    const QList<QPushButton *> edits = shown->findChildren<QPushButton *>(u"editDaylightRule"_s);
    QCOMPARE(edits.size(), 2);
    edits[0]->click();
    QTRY_VERIFY(sheet() && sheet()->isVisible());
    QVERIFY(content()->guidedEditor());
    QVERIFY(!content()->editor());
    sheet()->reject(); // closed from outside the editor: the request ends with it
    QVERIFY(!shown->state().editing());
    testsupport::drainPostedEvents();
    edits[1]->click();
    QTRY_VERIFY(sheet() && sheet()->isVisible());
    QVERIFY(content()->editor());
    // The draft's id shows that the editor was opened on the stored rule 2 and not on an empty
    // one.
    QCOMPARE(content()->editor()->draft().id, "2");
}

void TestDaylightPage::drawn()
{
    QJsonObject rules { { u"1"_s, daylightRule(u"VRK: Evening"_s, u"dx+eq:false+in:T18:00:00/T23:00:00"_s) },
        { u"2"_s, daylightRule(u"Morning"_s, u"dx+eq:true"_s, u"otherkey"_s) } };
    // "configured" false together with two shifted offsets brings up the warning and the note,
    // next to one rule on each card, so the check for clipped text and the picture cover these
    // parts at once.
    MotionHome home(withDaylight(withDaylightRules(motiontest::classicDocument(), rules),
        QJsonObject { { u"configured"_s, false }, { u"sunriseoffset"_s, 30 }, { u"sunsetoffset"_s, -30 } }));
    DaylightPage *shown = page(home);
    VERIFY_NO_CLIPPED_TEXT(*shown);
    vrktest::saveShot(*shown, u"motion-daylight-page"_s);
}

// The class with Q_OBJECT is defined in a .cpp file, so the .moc file has to be included at its
// end for the meta-object code to be compiled in.
VRK_TEST_MAIN(TestDaylightPage)
#include "TestDaylightPage.moc"
