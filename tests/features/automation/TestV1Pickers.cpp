/*
 * Checks which entries the group and scene pickers offer and which text they show for a given
 * selection. Each data row is tested twice over an offline home: once against the plain entry
 * list, flattened to strings by texts, and once against a real picker's popup. The last test keeps
 * one picker alive while the store's content changes under it, then plays a user's choice.
 */
#include <QComboBox>
#include <QSignalSpy>
#include <QTest>

#include "features/automation/ClassicEditorHome.h"
#include "features/automation/V1Pickers.h"
#include "support/DrainPostedEvents.h"

using namespace Qt::StringLiterals;
using vantrelisk::PopupEntry;

namespace pickerstest
{

// Flattens entries so that a whole popup can be compared as one list: a choice becomes
// "Kitchen=1", a header "[Kitchen]" and a divider "---". Order and values are thus checked along
// with the texts.
QStringList texts(const std::vector<PopupEntry> &entries)
{
    QStringList list;
    for (const PopupEntry &entry : entries) {
        switch (entry.kind) {
        case PopupEntry::Kind::choice:
            list.append(entry.text + u"="_s + entry.value);
            break;
        case PopupEntry::Kind::header:
            list.append(u"["_s + entry.text + u"]"_s);
            break;
        case PopupEntry::Kind::divider:
            list.append(u"---"_s);
            break;
        }
    }
    return list;
}

}

class TestV1Pickers : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void groupEntries_data();
    void groupEntries();
    void sceneEntries_data();
    void sceneEntries();
    void pickerKeepsAVanishedChoice();
};

void TestV1Pickers::groupEntries_data()
{
    QTest::addColumn<QString>("selection");
    QTest::addColumn<bool>("includeAll");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("shown");
    // The luminaire (group 3) is never offered; rooms come before zones.
    const QStringList offered { u"Kitchen=1"_s, u"Upstairs=2"_s };
    // The "Choose…" entry has an empty value and leads the list only while nothing is selected.
    QTest::newRow("nothing chosen") << QString() << false << QStringList { u"Choose…="_s } + offered << u"Choose…"_s;
    QTest::newRow("all lights offered") << u"0"_s << true << offered + QStringList { u"---"_s, u"All lights=0"_s }
                                        << u"All lights"_s;
    // Group 0 is selected but not on offer, so no entry matches and the popup shows nothing. It is
    // not reported as missing.
    QTest::newRow("all lights not offered") << u"0"_s << false << offered << QString();
    QTest::newRow("deleted group") << u"7"_s << false << QStringList { u"Group 7 (missing)=7"_s } + offered
                                   << u"Group 7 (missing)"_s;
    // Group 3 does exist, so it gets no "(missing)" entry, unlike group 7 above; the popup just
    // stays blank.
    QTest::newRow("held but not offered") << u"3"_s << false << offered << QString();
}

void TestV1Pickers::groupEntries()
{
    QFETCH(QString, selection);
    QFETCH(bool, includeAll);
    QFETCH(QStringList, entries);
    QFETCH(QString, shown);
    editortest::OfflineHome home;
    // The list is checked without a widget first, so a wrong entry can be told from a wrong choice
    // of the current one.
    QCOMPARE(pickerstest::texts(vantrelisk::groupPickerEntries(home.context(), selection, includeAll)), entries);

    vantrelisk::V1GroupPicker picker(home.context(), {}, includeAll);
    picker.setSelection(selection);
    QCOMPARE(picker.popup()->currentText(), shown);
}

void TestV1Pickers::sceneEntries_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("selection");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("shown");
    // The recycled scene is in neither section.
    QTest::newRow("no group") << QString() << u"dim"_s
                              << QStringList { u"[Scenes]"_s, u"Dim — light scene=dim"_s, u"Relax — Kitchen=relax"_s }
                              << u"Dim — light scene"_s;
    // Scenes are split in two sections only when the group has some of its own: Kitchen's come
    // first, the rest under "Other scenes".
    QTest::newRow("the group's own first") << u"1"_s << QString()
                                           << QStringList { u"Choose…="_s, u"[Kitchen]"_s, u"Relax — Kitchen=relax"_s,
                                                  u"[Other scenes]"_s, u"Dim — light scene=dim"_s }
                                           << u"Choose…"_s;
    // Group 2 has no scenes, so the list falls back to the single section used without a group.
    // Relax stays selectable although it belongs to Kitchen.
    QTest::newRow("a group without scenes")
        << u"2"_s << u"relax"_s << QStringList { u"[Scenes]"_s, u"Dim — light scene=dim"_s, u"Relax — Kitchen=relax"_s }
        << u"Relax — Kitchen"_s;
    QTest::newRow("deleted scene") << u"1"_s << u"AbC123"_s
                                   << QStringList { u"Deleted scene (AbC123)=AbC123"_s, u"[Kitchen]"_s,
                                          u"Relax — Kitchen=relax"_s, u"[Other scenes]"_s, u"Dim — light scene=dim"_s }
                                   << u"Deleted scene (AbC123)"_s;
    // The scene "old" is known to the home, so it is not called deleted, but no entry carries it
    // and the shown text is empty.
    QTest::newRow("recycled: held, not offered")
        << QString() << u"old"_s
        << QStringList { u"[Scenes]"_s, u"Dim — light scene=dim"_s, u"Relax — Kitchen=relax"_s } << QString();
}

void TestV1Pickers::sceneEntries()
{
    QFETCH(QString, group);
    QFETCH(QString, selection);
    QFETCH(QStringList, entries);
    QFETCH(QString, shown);
    editortest::OfflineHome home;
    // An empty column stands for no group at all, which the pickers take as nullopt and not as an
    // empty id.
    const auto groupID = group.isEmpty() ? std::nullopt : std::optional(group.toStdString());
    QCOMPARE(pickerstest::texts(vantrelisk::scenePickerEntries(home.context(), groupID, selection)), entries);

    vantrelisk::V1ScenePicker picker(home.context(), {});
    picker.setGroup(groupID);
    picker.setSelection(selection);
    QCOMPARE(picker.popup()->currentText(), shown);
}

void TestV1Pickers::pickerKeepsAVanishedChoice()
{
    editortest::OfflineHome home;
    vantrelisk::V1GroupPicker picker(home.context(), u"Room"_s, true);
    QSignalSpy edited(&picker, &vantrelisk::V1GroupPicker::selectionEdited);
    picker.setSelection(u"2"_s);
    QCOMPARE(edited.count(), 0); // the caller's value is not reported back

    // The bridge loses the zone: the choice stays and says so, until the user picks another.
    home.store.loadOffline(vrktest::json(R"({"groups": {"1": {"name": "Kitchen", "type": "Room", "lights": []}}})"));
    QCOMPARE(picker.selection(), u"2"_s);
    QCOMPARE(picker.popup()->currentText(), u"Group 2 (missing)"_s);

    const int kitchen = picker.popup()->findData(u"1"_s);
    QVERIFY(kitchen >= 0);
    // QComboBox sends activated only for a user's action, not for setCurrentIndex, so the signal
    // is emitted by hand to play the user's pick.
    picker.popup()->setCurrentIndex(kitchen);
    emit picker.popup()->activated(kitchen);
    QCOMPARE(edited.count(), 1);
    QCOMPARE(edited.last().at(0).toString(), u"1"_s);
    QCOMPARE(picker.popup()->findText(u"Group 2 (missing)"_s), -1);
}

VRK_TEST_MAIN(TestV1Pickers)
#include "TestV1Pickers.moc"
