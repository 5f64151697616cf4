/*
 * Runs the condition and action preset lists against an offline home and compares their labels and
 * the addresses, operators, values and bodies their entries produce. Both tests follow the same
 * path: build the home, ask for presets with its context, flatten them to strings through the
 * helpers in presetstest, then compare. One test uses the fixture's default home, the other a home
 * built from an empty JSON object, so together they show which entries depend on the bridge's
 * resources and which ids stand in when there are none.
 */
#include <QTest>

#include "features/automation/ClassicEditorHome.h"
#include "features/automation/rules/RuleEditorPresets.h"
#include "support/DrainPostedEvents.h"

using namespace Qt::StringLiterals;

namespace presetstest
{

// An entry with an empty label is shown as "---", so the comparisons can pin the place of the
// divider in the list as well as the names around it.
QStringList labels(const auto &presets)
{
    QStringList list;
    for (const auto &preset : presets) {
        list.append(preset.label.isEmpty() ? u"---"_s : preset.label);
    }
    return list;
}

// What an entry appends, as "address op value" or "METHOD address body", joined by " | ".
QString made(const std::vector<vantrelisk::ConditionPreset> &presets, const QString &label)
{
    // One entry can append several conditions, so they are collected first and joined in order. A
    // label that matches nothing gives an empty string, which then fails the comparison at the
    // caller.
    QStringList parts;
    for (const auto &preset : presets) {
        if (preset.label == label) {
            for (const pellanor::V1Condition &c : preset.make()) {
                // A condition without a value prints "-", which is how the dx conditions appear
                // below: "/sensors/5/state/lastupdated dx -".
                parts.append(
                    QString::fromStdString(c.address.str() + " " + c.rawOperator() + " " + c.value.value_or("-")));
            }
        }
    }
    return parts.join(u" | "_s);
}

// An action preset makes a single action, so this overload returns at the first entry with the
// label and has nothing to join.
QString made(const std::vector<vantrelisk::ActionPreset> &presets, const QString &label)
{
    for (const auto &preset : presets) {
        if (preset.label == label) {
            const pellanor::V1Action a = preset.make();
            return QString::fromStdString(a.method + " " + a.address.str() + " " + a.body.compactString());
        }
    }
    return {};
}

}

class TestRuleEditorPresets : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void picksTheBridgesSensorsAndGroups();
    void fallsBackOnABareBridge();
};

void TestRuleEditorPresets::picksTheBridgesSensorsAndGroups()
{
    editortest::OfflineHome home;
    const auto conditions = vantrelisk::conditionPresets(home.context());
    QCOMPARE(presetstest::labels(conditions),
        (QStringList { u"Button press"_s, u"Motion detected"_s, u"No motion for…"_s, u"It's dark"_s, u"Time range"_s,
            u"Room is off"_s, u"CLIP status equals"_s, u"---"_s, u"Empty condition"_s }));
    QCOMPARE(presetstest::made(conditions, u"Button press"_s),
        u"/sensors/5/state/buttonevent eq 1002 | /sensors/5/state/lastupdated dx -"_s);
    // The two conditions work as a pair: presence must be false and must have stayed unchanged for
    // the five minutes written as PT00:05:00.
    QCOMPARE(presetstest::made(conditions, u"No motion for…"_s),
        u"/sensors/2/state/presence eq false | /sensors/2/state/presence stable PT00:05:00"_s);
    QCOMPARE(presetstest::made(conditions, u"It's dark"_s), u"/sensors/3/state/dark eq true"_s);
    QCOMPARE(presetstest::made(conditions, u"Time range"_s), u"/config/localtime in T22:00:00/T06:00:00"_s);
    QCOMPARE(presetstest::made(conditions, u"Room is off"_s), u"/groups/1/state/any_on eq false"_s);
    QCOMPARE(presetstest::made(conditions, u"CLIP status equals"_s), u"/sensors/8/state/status eq 0"_s);

    const auto actions = vantrelisk::actionPresets(home.context());
    QCOMPARE(presetstest::labels(actions),
        (QStringList { u"Recall scene"_s, u"Turn room on"_s, u"Turn room off"_s, u"Dim / brighten"_s,
            u"All lights off"_s, u"Set CLIP sensor"_s, u"---"_s, u"Custom"_s }));
    QCOMPARE(presetstest::made(actions, u"Recall scene"_s), u"PUT /groups/1/action {\"scene\":\"relax\"}"_s);
    QCOMPARE(presetstest::made(actions, u"Dim / brighten"_s),
        u"PUT /groups/1/action {\"bri_inc\":56,\"transitiontime\":9}"_s);
    QCOMPARE(presetstest::made(actions, u"All lights off"_s), u"PUT /groups/0/action {\"on\":false}"_s);
    // The first CLIP sensor is a flag: it still gets a status.
    QCOMPARE(presetstest::made(actions, u"Set CLIP sensor"_s), u"PUT /sensors/7/state {\"status\":1}"_s);
    QCOMPARE(presetstest::made(actions, u"Custom"_s), u"PUT /groups/1/action {}"_s);

    // Each click makes new items.
    const auto first = conditions.front().make();
    // Both calls go to the same preset, so differing ids show that make() builds its items anew
    // instead of handing out stored ones.
    QVERIFY(first.front().id != conditions.front().make().front().id);
}

void TestRuleEditorPresets::fallsBackOnABareBridge()
{
    editortest::OfflineHome home("{}");
    const auto conditions = vantrelisk::conditionPresets(home.context());
    // The motion, darkness and CLIP entries are gone because this home has no sensor to fill them,
    // while the button entry stays and falls back to sensor 1.
    QCOMPARE(presetstest::labels(conditions),
        (QStringList { u"Button press"_s, u"Time range"_s, u"Room is off"_s, u"---"_s, u"Empty condition"_s }));
    QCOMPARE(presetstest::made(conditions, u"Button press"_s),
        u"/sensors/1/state/buttonevent eq 1002 | /sensors/1/state/lastupdated dx -"_s);
    QCOMPARE(presetstest::made(conditions, u"Room is off"_s), u"/groups/1/state/any_on eq false"_s);
    QCOMPARE(presetstest::made(conditions, u"Empty condition"_s), u"/sensors/1/state/lastupdated dx -"_s);

    const auto actions = vantrelisk::actionPresets(home.context());
    QVERIFY(!presetstest::labels(actions).contains(u"Set CLIP sensor"_s));
    // With no room to pick, actions fall back to group 0, whereas the "Room is off" condition
    // above falls back to group 1.
    QCOMPARE(presetstest::made(actions, u"Turn room on"_s), u"PUT /groups/0/action {\"on\":true}"_s);
    QCOMPARE(presetstest::made(actions, u"Recall scene"_s), u"PUT /groups/0/action {\"scene\":\"\"}"_s);
}

VRK_TEST_MAIN(TestRuleEditorPresets)
#include "TestRuleEditorPresets.moc"
