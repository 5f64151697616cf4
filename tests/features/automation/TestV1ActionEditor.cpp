/*
 * Checks the editor of a single V1 action: which kind of target it reads from the address, how
 * picks and typing rewrite the action, and how the form and JSON modes pass the body on. A test
 * makes an offline home, puts an editor over its context, works the controls and reads the result
 * from action(). A prefix given to the editor belongs to the stored address but is kept off the
 * screen. Outside drawn() the editors stay unshown, so visibility is asked relative to the editor.
 */
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "features/automation/AutoJSONEditor.h"
#include "features/automation/ClassicEditorHome.h"
#include "features/automation/V1ActionEditor.h"
#include "features/automation/V1BodyBuilder.h"
#include "features/automation/V1Pickers.h"
#include "support/ClippedText.h"
#include "support/DrainPostedEvents.h"
#include "support/Shots.h"

using namespace Qt::StringLiterals;
using pellanor::V1Action;
using pellanor::V1Address;
using vantrelisk::AutoActionTargetKind;
using vantrelisk::V1ActionEditor;

// Lets QTest carry the enum in a data column. It stands outside all namespaces, as the macro
// specialises a Qt template.
Q_DECLARE_METATYPE(AutoActionTargetKind)

namespace actiontest
{

// Ends without a slash, so an address is appended as it is. The tests search the shown text for
// its second part.
const std::string prefix = "/api/secretkey";

V1Action action(const std::string &address, const std::string &method = "PUT", const char *body = "{}")
{
    return V1Action::make(address, method, vrktest::json(body));
}

QString text(const V1Action &action)
{
    // Method, address and body in one line, so one comparison covers all three; the compact form
    // of the body has no spaces.
    return QString::fromStdString(action.method + " " + action.address.str() + " " + action.body.compactString());
}

void choose(QComboBox *popup, const QString &text)
{
    const int index = popup->findText(text);
    // A failure leaves only this helper; the calling test goes on.
    QVERIFY2(index >= 0, qPrintable(text));
    popup->setCurrentIndex(index);
    // Changing the index from code doesn't send activated, which Qt keeps for a user's choice, so
    // it is sent by hand.
    emit popup->activated(index);
}

}

class TestV1ActionEditor : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void targetKindAndCaption_data();
    void targetKindAndCaption();
    void choosingAKind_data();
    void choosingAKind();
    void choosingATarget();
    void rawAddressWithAPrefix();
    void jsonMode();
    void drawn();
};

void TestV1ActionEditor::targetKindAndCaption_data()
{
    // An empty caption means that its text isn't compared; those rows are raw addresses, where the
    // caption is hidden.
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("method");
    QTest::addColumn<bool>("withPrefix");
    QTest::addColumn<AutoActionTargetKind>("kind");
    QTest::addColumn<QString>("caption");
    QTest::newRow("all lights") << u"/groups/0/action"_s << u"PUT"_s << false << AutoActionTargetKind::group
                                << u"PUT /groups/0/action"_s;
    QTest::newRow("group scene attribute")
        << u"/groups/1/scene"_s << u"PUT"_s << false << AutoActionTargetKind::raw << QString();
    QTest::newRow("bare group") << u"/groups/1"_s << u"PUT"_s << false << AutoActionTargetKind::raw << QString();
    QTest::newRow("sensor config") << u"/sensors/5/config"_s << u"PUT"_s << false << AutoActionTargetKind::sensor
                                   << u"PUT /sensors/5/config"_s;
    QTest::newRow("rule deleted") << u"/rules/7"_s << u"DELETE"_s << false << AutoActionTargetKind::rule
                                  << u"DELETE /rules/7"_s;
    // The collection without an id still counts as a rule, while a group without its action part
    // is raw.
    QTest::newRow("rules alone") << u"/rules"_s << u"PUT"_s << false << AutoActionTargetKind::rule << u"PUT /rules"_s;
    QTest::newRow("scene light state") << u"/scenes/3/lightstates/1"_s << u"PUT"_s << false << AutoActionTargetKind::raw
                                       << QString();
    QTest::newRow("config") << u"/config"_s << u"PUT"_s << false << AutoActionTargetKind::raw << QString();
    QTest::newRow("a prefix a rule does not strip")
        << u"/api/secretkey/groups/1/action"_s << u"PUT"_s << false << AutoActionTargetKind::raw << QString();
    QTest::newRow("a schedule's prefix hides the key")
        << u"/api/secretkey/lights/1/state"_s << u"PUT"_s << true << AutoActionTargetKind::light
        << u"PUT /api/<key>/lights/1/state"_s;
    QTest::newRow("no prefix stored, still shown")
        << u"/groups/1/action"_s << u"PUT"_s << true << AutoActionTargetKind::group
        << u"PUT /api/<key>/groups/1/action"_s;
}

void TestV1ActionEditor::targetKindAndCaption()
{
    QFETCH(QString, address);
    QFETCH(QString, method);
    QFETCH(bool, withPrefix);
    QFETCH(AutoActionTargetKind, kind);
    QFETCH(QString, caption);
    editortest::OfflineHome home;
    V1ActionEditor editor(home.context(), actiontest::action(address.toStdString(), method.toStdString()),
        withPrefix ? actiontest::prefix : std::string());
    QCOMPARE(editor.shownKind(), kind);
    QCOMPARE(editor.targetPopup()->currentText(), vantrelisk::rawValue(kind));
    // isVisibleTo() answers as if the editor were shown, which it isn't here. Caption and method
    // popup take turns: the caption already names the method, so only a raw address gets the
    // popup.
    QCOMPARE(editor.caption()->isVisibleTo(&editor), kind != AutoActionTargetKind::raw);
    if (!caption.isEmpty()) {
        QCOMPARE(editor.caption()->text(), caption);
    }
    QCOMPARE(editor.methodPopup()->isVisibleTo(&editor), kind == AutoActionTargetKind::raw);
    if (withPrefix) {
        QVERIFY(!editor.caption()->text().contains(u"secretkey"_s));
        QVERIFY(!editor.addressField()->text().contains(u"secretkey"_s));
    }
}

void TestV1ActionEditor::choosingAKind_data()
{
    QTest::addColumn<AutoActionTargetKind>("kind");
    QTest::addColumn<bool>("emptyHome");
    QTest::addColumn<QString>("result");
    // Each row starts from POST /groups/2/action. Picking a kind sets the method to PUT and keeps
    // the body, and even picking group again moves on to the first group, 1.
    QTest::newRow("group") << AutoActionTargetKind::group << false << u"PUT /groups/1/action {\"on\":true}"_s;
    // By id light 1, Spot, comes first; the light popup goes by name and puts Ceiling on top.
    QTest::newRow("light, first by id") << AutoActionTargetKind::light << false
                                        << u"PUT /lights/1/state {\"on\":true}"_s;
    // Sensor 5, the dimmer, has a lower id but isn't picked.
    QTest::newRow("sensor: the first CLIP one")
        << AutoActionTargetKind::sensor << false << u"PUT /sensors/7/state {\"on\":true}"_s;
    QTest::newRow("schedule") << AutoActionTargetKind::schedule << false << u"PUT /schedules/1 {\"on\":true}"_s;
    QTest::newRow("rule") << AutoActionTargetKind::rule << false << u"PUT /rules/1 {\"on\":true}"_s;
    QTest::newRow("raw keeps the address")
        << AutoActionTargetKind::raw << false << u"PUT /groups/2/action {\"on\":true}"_s;
    // With nothing to pick from, an id is still filled in: 0 for groups, which addresses all
    // lights, and 1 for lights and sensors.
    QTest::newRow("group on an empty bridge")
        << AutoActionTargetKind::group << true << u"PUT /groups/0/action {\"on\":true}"_s;
    QTest::newRow("light on an empty bridge")
        << AutoActionTargetKind::light << true << u"PUT /lights/1/state {\"on\":true}"_s;
    QTest::newRow("sensor on an empty bridge")
        << AutoActionTargetKind::sensor << true << u"PUT /sensors/1/state {\"on\":true}"_s;
}

void TestV1ActionEditor::choosingAKind()
{
    QFETCH(AutoActionTargetKind, kind);
    QFETCH(bool, emptyHome);
    QFETCH(QString, result);
    editortest::OfflineHome home(emptyHome ? "{}" : editortest::classicHome);
    V1ActionEditor editor(home.context(), actiontest::action("/groups/2/action", "POST", R"({"on": true})"), {});
    QSignalSpy edited(&editor, &V1ActionEditor::actionEdited);
    actiontest::choose(editor.targetPopup(), vantrelisk::rawValue(kind));
    // choose() both sets the index and sends activated; a count of one shows that the pick is not
    // reported twice.
    QCOMPARE(edited.count(), 1);
    QCOMPARE(actiontest::text(editor.action()), result);
    // Chosen as raw, the address field stays though the address fits a group.
    QCOMPARE(editor.shownKind(), kind);
}

void TestV1ActionEditor::choosingATarget()
{
    editortest::OfflineHome home;
    V1ActionEditor editor(home.context(), actiontest::action("/sensors/7/config"), {});
    QCOMPARE(editor.sensorPopup()->currentText(), u"VRK: Flag (7)"_s);
    QCOMPARE(editor.attributePopup()->currentText(), u"config"_s);
    QCOMPARE(editor.builder()->rowLabels(), QStringList { u"Enabled"_s });
    // Another sensor keeps the attribute, here config. The form's rows then change with the
    // target: Enabled for the config of sensor 7, Status for the state of sensor 5.
    actiontest::choose(editor.sensorPopup(), u"Dimmer (5)"_s);
    QCOMPARE(editor.action().address, "/sensors/5/config");
    actiontest::choose(editor.attributePopup(), u"state"_s);
    QCOMPARE(editor.action().address, "/sensors/5/state");
    QCOMPARE(editor.builder()->rowLabels(), QStringList { u"Status"_s });

    // Lights by name; a deleted rule keeps its id and shows no choice.
    editor.setAction(actiontest::action("/lights/1/state"));
    QCOMPARE(editor.lightPopup()->itemText(0), u"Ceiling"_s);
    QCOMPARE(editor.lightPopup()->currentText(), u"Spot"_s);
    editor.setAction(actiontest::action("/rules/44", "DELETE"));
    QCOMPARE(editor.rulePopup()->currentIndex(), -1);
    // Picking a rule only swaps the id and leaves DELETE alone, whereas picking a kind resets the
    // method to PUT.
    actiontest::choose(editor.rulePopup(), u"Hallway (2)"_s);
    QCOMPARE(actiontest::text(editor.action()), u"DELETE /rules/2 {}"_s); // the method stays

    // No schedules at all: one row standing for the current id.
    editortest::OfflineHome bare("{}");
    V1ActionEditor scheduleEditor(bare.context(), actiontest::action("/schedules/4"), {});
    QCOMPARE(scheduleEditor.schedulePopup()->currentText(), u"No schedules"_s);
}

void TestV1ActionEditor::rawAddressWithAPrefix()
{
    editortest::OfflineHome home;
    V1ActionEditor editor(
        home.context(), actiontest::action(actiontest::prefix + "/groups/1/action"), actiontest::prefix);
    QCOMPARE(editor.shownKind(), AutoActionTargetKind::group);
    // Sent as the picker would send it. The id comes without the prefix, and the editor puts that
    // back in front.
    emit editor.groupPicker()->selectionEdited(u"2"_s);
    QCOMPARE(editor.action().address, actiontest::prefix + "/groups/2/action");

    actiontest::choose(editor.targetPopup(), u"Raw address"_s);
    QCOMPARE(editor.addressField()->text(), u"/groups/2/action"_s); // the key is never shown
    editor.addressField()->clear();
    QTest::keyClicks(editor.addressField(), u"/lights/2/state"_s);
    QCOMPARE(editor.action().address, actiontest::prefix + "/lights/2/state");
    QCOMPARE(editor.shownKind(), AutoActionTargetKind::raw); // chosen as raw, it stays raw

    actiontest::choose(editor.methodPopup(), u"POST"_s);
    QCOMPARE(editor.action().method, "POST");
    editor.setAction(actiontest::action("/x", "PATCH"));
    QCOMPARE(editor.methodPopup()->currentIndex(), -1); // kept as stored, no choice shown
}

void TestV1ActionEditor::jsonMode()
{
    editortest::OfflineHome home;
    V1ActionEditor editor(home.context(), actiontest::action("/lights/1/state", "PUT", R"({"on": true})"), {});
    editor.modePicker()->segment(1)->click();
    QVERIFY(editor.isJSONMode());
    QCOMPARE(editor.jsonEditor()->text(), QString::fromStdString(vrktest::json(R"({"on": true})").prettyString()));

    QPlainTextEdit *text = editor.jsonEditor()->editor();
    text->setPlainText(u"[1,2]"_s);
    QCOMPARE(actiontest::text(editor.action()), u"PUT /lights/1/state [1,2]"_s); // any value, arrays too
    // A lone brace doesn't parse, so the action keeps the last value that did, and the text no
    // longer matches it.
    text->setPlainText(u"{"_s);
    QCOMPARE(actiontest::text(editor.action()), u"PUT /lights/1/state [1,2]"_s); // unreadable: unchanged

    // Going to the form and back builds the text from the action again: the array returns and the
    // lone brace is gone.
    editor.modePicker()->segment(0)->click();
    editor.modePicker()->segment(1)->click();
    QCOMPARE(editor.jsonEditor()->text(), QString::fromStdString(vrktest::json("[1, 2]").prettyString())); // afresh
}

void TestV1ActionEditor::drawn()
{
    editortest::OfflineHome home;
    // Made after the home, so it and the editors it owns are destroyed first, while the home they
    // were built over still exists.
    QWidget page;
    auto *column = new QVBoxLayout(&page);
    column->addWidget(new V1ActionEditor(
        home.context(), actiontest::action("/groups/1/action", "PUT", R"({"on": true, "bri": 200})"), {}, &page));
    // A raw address in JSON mode, below the form of a group, so that both modes are measured and
    // drawn.
    auto *raw = new V1ActionEditor(home.context(), actiontest::action("/scenes/3/lightstates/1"), {}, &page);
    raw->setJSONMode(true);
    column->addWidget(raw);
    page.resize(700, page.sizeHint().height());
    page.show();
    // The page gets its final layout only once it is shown, so the check for clipped text and the
    // picture wait for that.
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    VERIFY_NO_CLIPPED_TEXT(page);
    vrktest::saveShot(page, u"automation-action-editors"_s);
}

VRK_TEST_MAIN(TestV1ActionEditor)
#include "TestV1ActionEditor.moc"
