#include <cstdlib>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>
#include <QTimeZone>

#include "WindowOnBridge.h"
#include "app/AppContext.h"
#include "app/FeatureScreens.h"
#include "app/LaunchServices.h"
#include "app/MainWindow.h"
#include "app/RootView.h"
#include "app/SectionHost.h"
#include "features/scenes/gallery/SceneGallery.h"
#include "pellanor/store/AppSupport.h"
#include "support/AppWorld.h"
#include "support/PageTexts.h"
#include "support/Simulator.h"

using namespace Qt::StringLiterals;
using pellanor::BridgeConnection;
using vantrelisk::AppSection;

namespace
{

constexpr auto moved = std::chrono::minutes(7);

// A time told relative to now finer than the clock moves ("just now", "5 min. ago", "in 30 min.", "12 seconds
// ago"), or a running time of day to the second ("2026-12-19 17:05:09") near the time now.
bool tellsATimeThatMoves(const QString &text)
{
    static const QRegularExpression relative(
        uR"((?:^|[^A-Za-z])(?:just now|\d+ (?:sec|second|min|minute)s?\.? ago|in \d+ (?:sec|second|min|minute)s?\b))"_s);
    if (relative.match(text).hasMatch()) {
        return true;
    }
    static const QRegularExpression running(uR"(\b(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)\b)"_s);
    const QRegularExpressionMatch stamp = running.match(text);
    if (!stamp.hasMatch()) {
        return false;
    }
    // Read as UTC, a running time in any zone is within 14 hours of now, off by whole quarter hours give or take
    // a few minutes.
    QDateTime told = QDateTime::fromString(stamp.captured(1), u"yyyy-MM-dd HH:mm:ss"_s);
    told.setTimeZone(QTimeZone::utc());
    const qint64 apart = QDateTime::currentDateTimeUtc().secsTo(told);
    const qint64 off = ((apart % 900) + 900) % 900;
    return std::abs(apart) <= 14 * 3600 + 120 && (off < 120 || off > 900 - 120);
}

// One text on the screen, as the collector reads it, with its place in its parent's layout: a widget made anew in
// place of the one read first is found there.
struct ShownText
{
    vrktest::PageText shown;
    QPointer<QWidget> parent;
    int slot = -1;

    bool sameCell(const ShownText &other) const
    {
        if (shown.where && other.shown.where) {
            return shown.samePlace(other.shown);
        }
        return shown.kind == other.shown.kind && shown.row == other.shown.row && parent && parent == other.parent
            && slot >= 0 && slot == other.slot;
    }
};

std::vector<ShownText> shownTexts(QWidget &window)
{
    std::vector<ShownText> texts;
    for (vrktest::PageText &text : vrktest::pageTexts(window)) {
        QWidget *parent = text.where ? text.where->parentWidget() : nullptr;
        const int slot = parent && parent->layout() ? parent->layout()->indexOf(text.where) : -1;
        texts.push_back({ std::move(text), parent, slot });
    }
    return texts;
}

}

// The test home with something that happened a moment ago (a motion, a recall, a timer started), walked section by
// section: every time a screen tells relative to now, or runs to the second, tells another once the screens' clock
// has moved on seven minutes, or once the wall time alone has, with nothing new from the bridge.
class TestTimesFollowTheClock final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { vrktest::drainEvents(); }
    void tellsATimeThatMoves_data();
    void tellsATimeThatMoves();
    void everySectionsTimesMoveOn_data();
    void everySectionsTimesMoveOn();
};

void TestTimesFollowTheClock::tellsATimeThatMoves_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("moves");
    QTest::newRow("just now") << u"synced just now"_s << true;
    QTest::newRow("minutes ago") << u"5 min. ago"_s << true;
    QTest::newRow("seconds ago, in words") << u"recalled 12 seconds ago"_s << true;
    QTest::newRow("ahead") << u"in 30 min."_s << true;
    QTest::newRow("hours ago") << u"2 hr. ago"_s << false;
    QTest::newRow("years ago") << u"2 yr. ago"_s << false;
    QTest::newRow("a timer's delay") << u"In 30 min"_s << false;
    QTest::newRow("a time of day") << u"21:03:55"_s << false;
    QTest::newRow("a stamp long past") << u"2024-05-12 21:03:55"_s << false;
    QTest::newRow("the time now") << QDateTime::currentDateTimeUtc().toString(u"yyyy-MM-dd HH:mm:ss"_s) << true;
    QTest::newRow("the time now, an hour east")
        << QDateTime::currentDateTimeUtc().addSecs(3600).toString(u"yyyy-MM-dd HH:mm:ss"_s) << true;
}

void TestTimesFollowTheClock::tellsATimeThatMoves()
{
    QFETCH(QString, text);
    QFETCH(bool, moves);
    QCOMPARE(::tellsATimeThatMoves(text), moves);
}

// The screens' clock ticking on, and the wall time jumping while the monotonic clock stands (the computer woke from
// a sleep it did not count, the time was set): either way every shown time follows at once.
void TestTimesFollowTheClock::everySectionsTimesMoveOn_data()
{
    QTest::addColumn<bool>("wallOnly");
    QTest::newRow("the clock ticks on") << false;
    QTest::newRow("the wall time jumps") << true;
}

void TestTimesFollowTheClock::everySectionsTimesMoveOn()
{
    QFETCH(bool, wallOnly);
    vrktest::SimulatedBridge live;
    QVERIFY2(live.start(), qPrintable(live.sim.errorString()));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto stamp = [](const QDateTime &at) { return at.toString(Qt::ISODateWithMs); };
    // A motion and a recall a moment ago, and a timer running for half an hour.
    QVERIFY(live.sim->changeResource(u"motion"_s, u"5d20f095-1140-4c7a-805b-95bdbb2fab1d"_s,
        QJsonObject { { u"motion"_s,
            QJsonObject { { u"motion"_s, false }, { u"motion_valid"_s, true },
                { u"motion_report"_s,
                    QJsonObject { { u"changed"_s, stamp(now.addSecs(-20)) }, { u"motion"_s, false } } } } } }));
    const std::string relax = "82919a75-79c9-4a5b-82f3-66dbbef2de3c";
    QVERIFY(live.sim->changeResource(u"scene"_s, QString::fromStdString(relax),
        QJsonObject { { u"status"_s,
            QJsonObject { { u"active"_s, u"static"_s }, { u"last_recall"_s, stamp(now.addSecs(-40)) } } } }));
    // Started as the classic screens' clock reads now (it has moved on through the sections before).
    const auto startTimer = [&live](const QDateTime &at) {
        QJsonObject classic = live.sim->older().ownState();
        QJsonObject schedules = classic.value(u"schedules"_s).toObject();
        schedules.insert(u"9"_s,
            QJsonObject { { u"name"_s, u"Half an hour"_s }, { u"description"_s, QString() },
                { u"localtime"_s, u"PT00:30:00"_s }, { u"status"_s, u"enabled"_s },
                { u"starttime"_s, at.toUTC().toString(u"yyyy-MM-ddTHH:mm:ss"_s) }, { u"autodelete"_s, false },
                { u"command"_s,
                    QJsonObject { { u"address"_s, u"/api/3b1d7c1f9e2a4d6b8c0e1f2a3b4c5d6e/groups/1/action"_s },
                        { u"method"_s, u"PUT"_s }, { u"body"_s, QJsonObject { { u"on"_s, false } } } } } });
        classic.insert(u"schedules"_s, schedules);
        return live.sim->older().seed(classic);
    };

    vrktest::WindowOnBridge app;
    vrktest::ModelWorld &world = app.world;
    vantrelisk::AppModel &model = app.model;
    vantrelisk::MainWindow &window = app.window;
    QVERIFY(app.pair(live.info(), live.bridgeCredentials()));
    BridgeConnection *bridge = model.current();

    QStringList faults;
    QStringList seen;
    bool sawCardsTime = false; // painted on a card of the scene gallery
    for (const AppSection section : vantrelisk::allSections()) {
        const QString where = vantrelisk::sectionTitle(section);
        if (section == AppSection::schedules) {
            QVERIFY(startTimer(model.v1Stores().now()));
            model.v1Stores().store(bridge->id()).refresh();
            QTRY_VERIFY(!model.v1Stores().store(bridge->id()).isLoading());
        }
        QVERIFY(app.open(section));
        QVERIFY(app.settle()); // the screen has read what it shows (classic state, histories)
        // The first row of each list selected, as a click does: inspectors show their times too.
        QWidget *detail = window.rootView()->splitView()->detail();
        for (QAbstractItemView *view : detail->findChildren<QAbstractItemView *>()) {
            if (view->isVisible() && view->model() && view->model()->rowCount() > 0
                && !view->currentIndex().isValid()) {
                view->setCurrentIndex(view->model()->index(0, 0));
            }
        }
        // A scene's card clicked: the inspector tells when it was recalled.
        if (auto *gallery = detail->findChild<vantrelisk::SceneGalleryCanvas *>()) {
            const QRectF card = gallery->cardRect(relax);
            QVERIFY(!card.isEmpty());
            QTest::mouseClick(gallery->viewport(), Qt::LeftButton, {}, card.center().toPoint());
        }
        QVERIFY(app.settle());

        const std::vector<ShownText> before = shownTexts(window);
        if (wallOnly) {
            world.clock.moveWall(moved);
        } else {
            world.clock.advance(moved);
        }
        QVERIFY(app.settle());
        const std::vector<ShownText> after = shownTexts(window);
        for (const ShownText &shown : before) {
            if (!::tellsATimeThatMoves(shown.shown.text)) {
                continue;
            }
            seen << where + u": "_s + shown.shown.text + u" ("_s + vrktest::kindName(shown.shown.kind) + u")"_s;
            const QWidget *painter
                = shown.shown.kind == vrktest::PageText::Kind::painted ? shown.shown.where.data() : nullptr;
            sawCardsTime = sawCardsTime
                || (painter && qobject_cast<const vantrelisk::SceneGalleryCanvas *>(painter->parentWidget()));
            for (const ShownText &later : after) {
                if (later.sameCell(shown) && later.shown.text == shown.shown.text) {
                    faults << where + u": "_s + vrktest::placeName(later.shown) + u" still reads \""_s
                            + shown.shown.text + u"\""_s;
                    break;
                }
            }
        }
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    // The walk saw the times it was set up for: the sensor chip, the recall (on its card too, where it is painted),
    // the timer, the bridge's time of day.
    for (const QString &section : { u"Overview: "_s, u"Scenes: "_s, u"Schedules: "_s, u"Bridge: 20"_s }) {
        QVERIFY2(!seen.filter(section).isEmpty(), qPrintable(section + u" in "_s + seen.join(u" | "_s)));
    }
    QVERIFY2(sawCardsTime, qPrintable(u"no card of the gallery told its time in "_s + seen.join(u" | "_s)));
}

VRK_TEST_MAIN(TestTimesFollowTheClock)
#include "TestTimesFollowTheClock.moc"
