/*
 * Tests the page of one motion sensor: what its cards say, its live readings and battery, and how
 * it opens the set-up sheet. Each test shapes a classic bridge document or a sensor's info, wraps
 * the document in a MotionHome and builds the page from the home's context, the info and the
 * fixture's fixed `now`. The page looks for the sensor's set-up and for other rules on the same
 * sensor in that context, and its cards and menu text follow from what it finds. A change to the
 * home reaches an open page through refresh().
 */
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "features/automation/AutoBatteryBadge.h"
#include "features/automation/AutomationViews.h"
#include "features/automation/motion/MotionSensorPage.h"
#include "features/automation/motion/MotionSetupSheet.h"
#include "shared/MoreMenu.h"
#include "shared/SheetDialog.h"
#include "shell/AppModel.h"
#include "support/DrainPostedEvents.h"
#include "support/ClippedText.h"
#include "support/Shots.h"
#include "support/TestMain.h"
#include "MotionFixture.h"

using namespace Qt::StringLiterals;
using namespace pellanor;
using namespace vantrelisk;
using motiontest::MotionHome;
using motiontest::now;

namespace
{

// Adds a disabled rule that fires on any change of `address` and switches group 5 on. The
// document's other rules stay, but one with the same `id` is replaced.
QJsonObject extraRule(QJsonObject document, const QString &id, const QString &name, const QString &address)
{
    QJsonObject rules = document.value(u"rules"_s).toObject();
    rules.insert(id,
        QJsonObject { { u"name"_s, name }, { u"status"_s, u"disabled"_s },
            { u"conditions"_s,
                QJsonArray { QJsonObject { { u"address"_s, address }, { u"operator"_s, u"dx"_s } } } },
            { u"actions"_s,
                QJsonArray { QJsonObject { { u"address"_s, u"/groups/5/action"_s }, { u"method"_s, u"PUT"_s },
                    { u"body"_s, QJsonObject { { u"on"_s, true } } } } } } });
    document.insert(u"rules"_s, rules);
    return document;
}

// Every label's text under `root`, one a line.
QString labelText(QWidget *root)
{
    QStringList found;
    for (QLabel *label : root->findChildren<QLabel *>()) {
        found << label->text();
    }
    return found.join(u'\n');
}

// Gives the texts of the labels with this object name in the order of the widget tree, so callers
// can compare the order of rows as well as their words.
QStringList labelTexts(QWidget *root, const QString &name)
{
    QStringList found;
    for (QLabel *label : root->findChildren<QLabel *>(name)) {
        found << label->text();
    }
    return found;
}

}

class TestMotionSensorPage : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void cardsBySetUp_data();
    void cardsBySetUp();
    void sensorWithoutClassicID();
    void liveStripAndBattery_data();
    void liveStripAndBattery();
    void setUpOpensTheSheet();
    void drawn();

private:
    MotionSensorPage *page(MotionHome &home, const MotionSensorInfo &info);

    std::unique_ptr<vrktest::ModelWorld> m_world;
    std::unique_ptr<QWidget> m_window;
};

void TestMotionSensorPage::init()
{
    m_world = std::make_unique<vrktest::ModelWorld>();
    // page() dereferences the world's model, so it has to be loaded before a test builds its page.
    m_world->loadModel();
}

void TestMotionSensorPage::cleanup()
{
    // The page holds on to the app model, so the window that owns it is deleted before the world,
    // and deferred deletions are run last.
    m_window.reset();
    m_world.reset();
    testsupport::drainPostedEvents();
}

// Builds the page inside a shown window, since isVisible() is false for the children of a hidden
// one. Passing the fixture's `now` keeps texts about past times the same on each run.
MotionSensorPage *TestMotionSensorPage::page(MotionHome &home, const MotionSensorInfo &info)
{
    m_window = std::make_unique<QWidget>();
    auto *made = new MotionSensorPage(*m_world->model, home.ctx(), info, now, m_window.get());
    made->resize(640, 760);
    m_window->resize(640, 760);
    m_window->show();
    return made;
}

void TestMotionSensorPage::cardsBySetUp_data()
{
    QTest::addColumn<bool>("setUp");
    QTest::addColumn<bool>("otherRules");
    QTest::addColumn<QString>("paragraph"); // "" when the set-up is told instead
    QTest::addColumn<QString>("menu");
    // An empty paragraph marks the row where the card describes the set-up itself. The menu text
    // depends on the set-up alone: other rules on the sensor don't turn "Set Up…" into "Change
    // Setup…".
    QTest::newRow("set up, two other rules") << true << true << "" << "Change Setup…";
    QTest::newRow("other rules only") << false << true << "Vantrelisk hasn't set this sensor up." << "Set Up…";
    QTest::newRow("neither") << false << false << "Nothing yet." << "Set Up…";
}

void TestMotionSensorPage::cardsBySetUp()
{
    QFETCH(bool, setUp);
    QFETCH(bool, otherRules);
    QFETCH(QString, paragraph);
    QFETCH(QString, menu);
    QJsonObject classic = motiontest::classicDocument();
    if (!otherRules) {
        // The fixture's document comes with a rule from another app on this sensor, so "no other
        // rules" means emptying the list. The other branch adds a second one, whose "VRK: " name
        // makes its origin read "Vantrelisk" although it is no part of the set-up.
        classic.insert(u"rules"_s, QJsonObject {});
    } else {
        classic = extraRule(classic, u"60"_s, u"VRK: Hall lamp"_s, u"/sensors/12/state/presence"_s);
    }
    if (setUp) {
        // Applied last, on top of the rules the branch above has left, so that the set-up's own
        // rules are still there when the page is built.
        classic = motiontest::withSetup(classic, MotionSetup::suggested("12", "Hall presence", "13", "4", "read"));
    }
    MotionHome home(classic);
    MotionSensorPage *shown = page(home, home.info("d-hall"));
    QCOMPARE(shown->setupAction()->text(), menu);
    QVERIFY(shown->setupAction()->isVisible());
    auto *whatItDoes = shown->findChild<AutoCard *>(u"whatItDoes"_s);
    QVERIFY(whatItDoes);
    if (paragraph.isEmpty()) {
        QVERIFY(!whatItDoes->findChild<QLabel *>(u"setupParagraph"_s));
        QVERIFY(whatItDoes->findChild<QPushButton *>(u"changeSetup"_s));
        // Traced from the suggestion: its first slot runs from 07:00 to 22:00, and group 4 with
        // the scene "read" is told by name as "Read in Hallway".
        QVERIFY(labelText(whatItDoes).contains(u"07:00–22:00 → Read in Hallway"_s));
    } else {
        QVERIFY(whatItDoes->findChild<QLabel *>(u"setupParagraph"_s)->text().startsWith(paragraph));
        const QPushButton *setUp = whatItDoes->findChild<QPushButton *>(u"setUp"_s);
        QVERIFY(setUp);
        // The card's main action is the prominent, accent-filled button, not a plain default one.
        QVERIFY2(setUp->styleSheet().contains(u"color: white"_s), qPrintable(setUp->styleSheet()));
    }
    auto *others = shown->findChild<AutoCard *>(u"otherRules"_s);
    QCOMPARE(others != nullptr, otherRules);
    if (otherRules) {
        // The set-up's own rules must not be listed here. With a set-up present there are still
        // exactly two rows, first the other app's rule and then rule 60.
        QCOMPARE(labelTexts(others, u"otherRuleOrigin"_s), QStringList({ u"Hue app (iPhone)"_s, u"Vantrelisk"_s }));
    }
}

void TestMotionSensorPage::sensorWithoutClassicID()
{
    MotionHome home;
    MotionSensorPage *shown = page(home, home.info("c-hall"));
    QVERIFY(!shown->setupAction()->isVisible());
    QVERIFY(!shown->findChild<AutoCard *>(u"whatItDoes"_s));
    QVERIFY(labelText(shown).contains(
        u"The bridge doesn't offer this sensor to rules, so it can't be set up here."_s));
    QVERIFY(labelText(shown).contains(u"Turned off"_s));
    // Hiding the menu action is not enough, as openSetup() can be called by other code. For a
    // sensor without a classic id it has to do nothing.
    shown->openSetup();
    QVERIFY(!shown->sheet());

    QAction *edit = shown->moreMenu()->content()->actions().first();
    // The doubled ampersand is Qt's way to write a plain "&" in an action's text, where a single
    // one would mark a shortcut letter.
    QCOMPARE(edit->text(), u"Edit Name && Room…"_s);
    edit->trigger();
    const DeviceEditRequest expected { .deviceID = "c-hall", .lightID = std::nullopt };
    QCOMPARE(m_world->model->editDeviceRequest(), expected);
}

void TestMotionSensorPage::liveStripAndBattery_data()
{
    QTest::addColumn<int>("battery"); // -1 for none
    QTest::addColumn<QString>("lastUpdated");
    QTest::addColumn<QString>("batteryText"); // "" without a battery column
    QTest::addColumn<bool>("dash");
    // 10 % is the last level that asks for a new battery, and 11 % is the first that doesn't.
    QTest::newRow("10 %: replace soon") << 10 << "2026-12-18T09:40:00" << "Replace the battery soon" << false;
    QTest::newRow("11 %") << 11 << "2026-12-18T09:40:00" << "Battery" << false;
    // The bridge writes "none" when a sensor has not reported yet. That has to give the dash, and
    // not a time read out of the word.
    QTest::newRow("no level, no time") << -1 << "none" << "" << true;
}

void TestMotionSensorPage::liveStripAndBattery()
{
    QFETCH(int, battery);
    QFETCH(QString, lastUpdated);
    QFETCH(QString, batteryText);
    QFETCH(bool, dash);
    QJsonObject classic = motiontest::classicDocument();
    QJsonObject sensors = classic.value(u"sensors"_s).toObject();
    sensors.insert(u"12"_s,
        QJsonObject { { u"name"_s, u"Hall presence"_s }, { u"type"_s, u"ZLLPresence"_s },
            { u"state"_s, QJsonObject { { u"presence"_s, false }, { u"lastupdated"_s, lastUpdated } } } });
    classic.insert(u"sensors"_s, sensors);
    MotionHome home(classic);
    MotionSensorInfo info = home.info("d-hall");
    // With the newer motion report removed, the classic sensor's "lastupdated" is what remains to
    // tell the last motion from, so the row's column decides between a time and the dash.
    info.motion.motion->motionReport.reset();
    if (battery < 0) {
        info.power->powerState->batteryLevel.reset();
    } else {
        info.power->powerState->batteryLevel = battery;
    }
    MotionSensorPage *shown = page(home, info);
    auto *strip = shown->findChild<QWidget *>(u"liveStrip"_s);
    const QString status = labelText(strip->findChild<QWidget *>(u"liveStatus"_s));
    QCOMPARE(status == u"\u2014"_s, dash);
    QVERIFY(status.startsWith(u"Last motion "_s) || dash);
    QCOMPARE(labelText(strip->findChild<QWidget *>(u"liveLux"_s)), u"10 lx"_s);
    QCOMPARE(labelText(strip->findChild<QWidget *>(u"liveTemperature"_s)), u"21.3°C"_s);
    auto *label = shown->findChild<QLabel *>(u"batteryText"_s);
    // The battery label exists in either case and is hidden when there is no level, so the test
    // asks for its visibility and not for its presence.
    QCOMPARE(label->isVisibleTo(shown), !batteryText.isEmpty());
    if (!batteryText.isEmpty()) {
        QCOMPARE(label->text(), batteryText);
        const QColor color = label->palette().color(QPalette::Active, QPalette::WindowText);
        // The colour changes at the same level as the words: red up to and including 10 %, the
        // secondary label colour above.
        QCOMPARE(color, Theme::color(battery <= 10 ? Theme::red : Theme::secondaryLabel, label->palette()));
    }
}

// "Set Up…" opens the sheet on the suggested set-up; the page's "Set Up…" menu item, with a set-up on the
// bridge, on the one read back; closing empties the page's editing.
void TestMotionSensorPage::setUpOpensTheSheet()
{
    MotionHome home;
    MotionSensorPage *shown = page(home, home.info("d-hall"));
    shown->findChild<QPushButton *>(u"setUp"_s)->click();
    QVERIFY(shown->sheet());
    QCOMPARE(shown->editing(), MotionSensorPage::suggested(home.ctx(), home.info("d-hall")));
    QVERIFY(shown->setupSheet()->isNew());
    QCOMPARE(shown->setupSheet()->setup(), *shown->editing());
    shown->setupSheet()->cancelButton()->click();
    // The sheet closes through the event loop, so its end is waited for. Once it is gone, the
    // page's editing must be empty as well.
    QTRY_VERIFY(!shown->sheet());
    QCOMPARE(shown->editing(), std::nullopt);

    // The set-up now on the bridge uses group 5 and no scene. The last check looks for that group
    // in the sheet, so the sheet has to start from what was read back.
    home.load(motiontest::withSetup(
        motiontest::classicDocument(), MotionSetup::suggested("12", "Hall presence", "13", "5", std::nullopt)));
    // Loading a new document into the home does not change the open page by itself here. It is
    // handed the new context, and its menu text then follows.
    shown->refresh(home.ctx(), home.info("d-hall"), now);
    QCOMPARE(shown->setupAction()->text(), u"Change Setup…"_s);
    shown->setupAction()->trigger();
    QVERIFY(!shown->setupSheet()->isNew());
    QCOMPARE(shown->setupSheet()->setup().groupID, "5");
}

void TestMotionSensorPage::drawn()
{
    QJsonObject classic = extraRule(motiontest::classicDocument(), u"60"_s, u"VRK: Hall lamp"_s,
        u"/sensors/12/state/presence"_s);
    // A set-up and two other rules fill both cards at once, which gives the check for clipped text
    // and the picture the fullest page.
    classic = motiontest::withSetup(classic, MotionSetup::suggested("12", "Hall presence", "13", "4", "read"));
    MotionHome home(classic);
    MotionSensorPage *shown = page(home, home.info("d-hall"));
    VERIFY_NO_CLIPPED_TEXT(*shown);
    vrktest::saveShot(*shown, u"motion-sensor-page"_s);
}

VRK_TEST_MAIN(TestMotionSensorPage)
#include "TestMotionSensorPage.moc"
