/*
 * Tests the reading of URLs by itself first: planURL for whole URLs, urlActionStep for an action
 * word with its arguments, urlTransition for a fade time. The remaining tests pass URLs to a
 * URLRouter through route, which waits for the result and returns the failure text, empty on
 * success. What the router did is then seen in the requests and resources of a simulated bridge
 * and in two window callbacks that merely record their calls. init and cleanup run around each
 * data row, including those of the pure reading tests.
 */
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include "features/integration/IntegrationWorld.h"
#include "features/integration/MacActionRunner.h"
#include "features/integration/links/URLPlan.h"
#include "features/integration/links/URLRouter.h"
#include "support/Awaiting.h"
#include "support/DrainPostedEvents.h"
#include "support/Simulator.h"

using namespace vantrelisk;
using namespace Qt::StringLiterals;
using pellanor::ManualClock;
using vrktest::SimulatedBridge;
namespace home = vrktest::homeIDs;

// URLs of the application's scheme: how each is read, and what reaches a simulated bridge.
class TestURLRouter final : public QObject
{
    Q_OBJECT

private slots:
    void plans_data();
    void plans();
    void actionWords_data();
    void actionWords();
    void transitions();
    void init();
    void cleanup();
    void routesToTheBridge_data();
    void routesToTheBridge();
    void badURLsSendNothing_data();
    void badURLsSendNothing();
    void windowsNeedNoBridge();

private:
    QStringList writes() const;
    QString route(const QString &url);

    ManualClock m_clock;
    std::unique_ptr<SimulatedBridge> m_bridge;
    std::unique_ptr<pellanor::BridgeConnection> m_connection;
    // Points at m_connection without owning it, so it is emptied before the connection goes.
    vrktest::FixedConnections m_bridges;
    std::unique_ptr<MacActionRunner> m_runner;
    std::unique_ptr<URLRouter> m_router;
    // What openMain was called with, in order of the calls; an entry without a value is a call
    // that named no section.
    std::vector<std::optional<AppSection>> m_opened;
    int m_settingsOpened = 0;
};

// In the expected text the last field holds the error if there is one, else the room, else the
// section. The bare scheme thus reads openMain||||toggle||, where toggle is the word a plan has
// when the URL gives none.
void TestURLRouter::plans_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("plan"); // step|head|name|kind|word|args|room

    QTest::newRow("bare") << u"vantrelisk://"_s << u"openMain||||toggle||"_s;
    QTest::newRow("open a section") << u"vantrelisk://open/Lights"_s << u"openMain|open|||toggle||lights"_s;
    QTest::newRow("settings") << u"vantrelisk://preferences/anything"_s << u"openSettings|preferences|||toggle||"_s;
    QTest::newRow("other scheme") << u"otherscheme://room/Kitchen/on"_s << u"ignore||||toggle||"_s;
    // Scheme, head and action word are matched in any case, while the name keeps the case it was
    // written in.
    QTest::newRow("case of scheme and words")
        << u"VANTRELISK://Room/Kitchen/ON"_s << u"target|room|Kitchen|room|on||"_s;
    QTest::newRow("default toggle") << u"vantrelisk://room/Kitchen"_s << u"target|room|Kitchen|room|toggle||"_s;
    // The path is split before its parts are decoded, so an encoded slash stays inside the name
    // and does not begin another part.
    QTest::newRow("encoded slash stays") << u"vantrelisk://light/A%2FB/on"_s << u"target|light|A/B|light|on||"_s;
    // A group may be a room or a zone, so the kind is left empty. The encoded percent sign is
    // decoded and stays in the argument for urlActionStep to deal with.
    QTest::newRow("group has no kind") << u"vantrelisk://group/Kitchen/brightness/50%25"_s
                                       << u"target|group|Kitchen||brightness|50%|"_s;
    QTest::newRow("home") << u"vantrelisk://home"_s << u"home|home|||toggle||"_s;
    // The word after alloff is not used: the plan says off even though the URL says on.
    QTest::newRow("all off ignores words") << u"vantrelisk://alloff/on"_s << u"home|alloff|||off||"_s;
    // All the path after the head belongs to the scene's name, so a plain slash is kept as part of
    // it.
    QTest::newRow("scene name with slash")
        << u"vantrelisk://scene/Movie/Night"_s << u"scene|scene|Movie/Night||toggle||"_s;
    // The zone is written first, yet the room is taken: the key decides, not the order.
    QTest::newRow("room wins over zone") << u"vantrelisk://scene/Relax?zone=Upstairs&room=Kitchen"_s
                                         << u"scene|scene|Relax||toggle||Kitchen"_s;
    QTest::newRow("missing scene") << u"vantrelisk://scene"_s << u"fail|scene|||toggle||Missing scene name"_s;
    QTest::newRow("missing name") << u"vantrelisk://room"_s << u"fail|room|||toggle||Missing name"_s;
    QTest::newRow("unknown head") << u"vantrelisk://foo"_s << u"fail|foo|||toggle||Unknown URL: vantrelisk://foo"_s;
}

void TestURLRouter::plans()
{
    QFETCH(QString, url);
    QFETCH(QString, plan);
    // Strict mode keeps QUrl from repairing a malformed URL before planURL gets to see it.
    const URLPlan read = planURL(QUrl(url, QUrl::StrictMode));
    // Indexed by the number of the plan's step, so the names must stay in the order of that
    // enumeration.
    static const char *steps[] = { "ignore", "openMain", "openSettings", "scene", "home", "target", "fail" };
    QStringList args;
    for (const std::string &arg : read.args) {
        args << QString::fromStdString(arg);
    }
    const QString last = read.error ? QString::fromStdString(read.error->description())
                                    : QString::fromStdString(read.room.value_or(read.section.value_or("")));
    const QString actual = QStringList { QString::fromLatin1(steps[int(read.step)]), QString::fromStdString(read.head),
        QString::fromStdString(read.name), QString::fromStdString(read.kind.value_or("")),
        QString::fromStdString(read.actionWord), args.join(u','), last }
                               .join(u'|');
    QCOMPARE(actual, plan);
}

// The expected text is the kind, then the value, then the colour, separated by spaces, or the
// error's description when the word cannot be used.
void TestURLRouter::actionWords_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("step"); // kind value colour, or the error

    QTest::newRow("on") << u"on"_s << QStringList() << u"turnOn"_s;
    QTest::newRow("absolute level") << u"brightness"_s << QStringList { u"50%"_s } << u"setBrightness 50"_s;
    // A sign turns a level into a step. It picks the direction and is gone from the value: +10 is
    // brighter 10 and -10% is dimmer 10, while a plain 50% sets the level to 50.
    QTest::newRow("relative up") << u"bri"_s << QStringList { u"+10"_s } << u"brighter 10"_s;
    QTest::newRow("relative down") << u"dim"_s << QStringList { u"-10%"_s } << u"dimmer 10"_s;
    QTest::newRow("no level") << u"brightness"_s << QStringList() << u"Brightness needs a value"_s;
    QTest::newRow("level not a number") << u"brightness"_s << QStringList { u"abc"_s } << u"Brightness needs a value"_s;
    QTest::newRow("level with a space") << u"brightness"_s << QStringList { u"5 0"_s } << u"Brightness needs a value"_s;
    QTest::newRow("up default") << u"up"_s << QStringList() << u"brighter 10"_s;
    QTest::newRow("up step") << u"up"_s << QStringList { u"25"_s } << u"brighter 25"_s;
    // A step after up or down has to be a bare number. 25 is taken as it is, but 20% is not read
    // and the default of 10 applies.
    QTest::newRow("down keeps the percent") << u"down"_s << QStringList { u"20%"_s } << u"dimmer 10"_s;
    QTest::newRow("hex six") << u"color"_s << QStringList { u"ff8800"_s } << u"setColor #ff8800"_s;
    QTest::newRow("hex three") << u"colour"_s << QStringList { u"FFF"_s } << u"setColor #FFF"_s;
    // Three or six hex digits get a hash put in front, even where they spell a word. Names are
    // otherwise passed on as they are, their parts joined by a space.
    QTest::newRow("looks like hex") << u"color"_s << QStringList { u"bad"_s } << u"setColor #bad"_s;
    QTest::newRow("full-width hex") << u"color"_s << QStringList { u"\uFF26\uFF26\uFF26"_s }
                                    << u"setColor #\uFF26\uFF26\uFF26"_s;
    QTest::newRow("name") << u"color"_s << QStringList { u"warm"_s, u"white"_s } << u"setColor warm white"_s;
    QTest::newRow("hashed already") << u"color"_s << QStringList { u"#ff8800"_s } << u"setColor #ff8800"_s;
    QTest::newRow("kelvin") << u"ct"_s << QStringList { u"2700"_s } << u"setColor 2700K"_s;
    // The K is added to whatever was written, so 2700 becomes 2700K, 2700K becomes 2700KK and no
    // argument leaves a lone K. This stage does not judge whether the result is a colour.
    QTest::newRow("kelvin twice") << u"kelvin"_s << QStringList { u"2700K"_s } << u"setColor 2700KK"_s;
    QTest::newRow("kelvin bare") << u"temperature"_s << QStringList() << u"setColor K"_s;
    QTest::newRow("unknown") << u"blink"_s << QStringList() << u"Unknown action \u201Cblink\u201D"_s;
}

void TestURLRouter::actionWords()
{
    QFETCH(QString, word);
    QFETCH(QStringList, args);
    QFETCH(QString, step);
    std::vector<std::string> words;
    for (const QString &arg : args) {
        words.push_back(arg.toStdString());
    }
    QString actual;
    // Steps and errors both end up as text in one variable, so a single column can describe
    // either.
    try {
        const URLActionStep read = urlActionStep(word.toStdString(), words);
        // The raw value is read as a view with its length, since a view need not end in a null
        // character.
        actual = QString::fromUtf8(rawValue(read.kind).data(), qsizetype(rawValue(read.kind).size()));
        if (read.value) {
            actual += u' ' + QString::number(*read.value);
        }
        if (read.color) {
            actual += u' ' + QString::fromStdString(*read.color);
        }
    } catch (const MacActionError &error) {
        actual = QString::fromStdString(error.description());
    }
    QCOMPARE(actual, step);
}

void TestURLRouter::transitions()
{
    QCOMPARE(urlTransition("400"), 400);
    QCOMPARE(urlTransition("-1"), -1);
    QCOMPARE(urlTransition("+0"), 0);
    // The lowest 64-bit number is still accepted. One more than the highest, 9223372036854775807,
    // gives no value; it is neither clamped nor wrapped.
    QCOMPARE(urlTransition("-9223372036854775808"), INT64_MIN);
    QCOMPARE(urlTransition("9223372036854775808"), std::nullopt);
    // One optional sign followed by digits is the whole form. Units, fractions, spaces, a second
    // sign or a sign alone give no value.
    for (const char *bad : { "400ms", "1.5", " 4", "", "+", "-", "--1", "+-1", "-+1" }) {
        QCOMPARE(urlTransition(bad), std::nullopt);
    }
    // The key is matched in any case and the first match counts, so 300 is used and 900 is not.
    const URLPlan first = planURL(QUrl(u"vantrelisk://room/Kitchen/on?Transition=300&transition=900"_s));
    QCOMPARE(first.transitionMs, 300);
}

void TestURLRouter::init()
{
    m_bridge = std::make_unique<SimulatedBridge>();
    QVERIFY2(m_bridge->start(), qPrintable(m_bridge->sim.errorString()));
    m_connection = m_bridge->connect(m_clock);
    vrktest::finish(m_connection->fullSync());
    // Forgets the requests of the full sync, so that writes() starts empty.
    m_bridge->sim->clearRequests();
    m_bridges.list = { m_connection.get() };
    // The default fade is 0 here, and the expected writes then carry no dynamics unless the URL
    // asks for a transition.
    m_runner = std::make_unique<MacActionRunner>(
        m_bridges, m_clock, [] { return 0; }, nullptr);
    // The test object lives on through all the rows, so the records of the window callbacks must
    // be cleared by hand.
    m_opened.clear();
    m_settingsOpened = 0;
    m_router = std::make_unique<URLRouter>(m_bridges, *m_runner, m_clock,
        URLRouter::Windows { .openMain = [this](std::optional<AppSection> section) { m_opened.push_back(section); },
            .openSettings = [this] { ++m_settingsOpened; } });
}

// The router refers to the runner, and both to the bridge list, so they go in that order before
// the connection and the simulator.
void TestURLRouter::cleanup()
{
    m_router.reset();
    m_runner.reset();
    m_bridges.list.clear();
    m_connection.reset();
    m_bridge.reset();
    testsupport::drainPostedEvents();
}

// Paths start at the resource type here, so an entry looks like grouped_light/ with the id, a
// space and the JSON body.
QStringList TestURLRouter::writes() const
{
    return vrktest::recordedWrites(m_bridge->sim, 4);
}

// Handles the URL through the router's own entry, and answers with the failure it logged; the caller's `done`
// must hear the same.
QString TestURLRouter::route(const QString &url)
{
    // Has to listen before handle is called, because the signal may be sent before handle returns.
    QSignalSpy handled(m_router.get(), &URLRouter::handled);
    // Stays without a value if the callback is never called, which tells that apart from a call
    // with an empty failure.
    std::optional<QString> told;
    m_router->handle(QUrl(url, QUrl::StrictMode), [&told](const QString &failure) { told = failure; });
    // A signal that has already arrived must not be waited for: wait looks for a new one and would
    // run out its 10 seconds.
    if (handled.isEmpty() && !handled.wait(10'000)) {
        return QStringLiteral("(not handled)");
    }
    // The failure is the second argument of the signal, empty when the URL was carried out.
    const QString failure = handled.first().at(1).toString();
    if (told != failure) {
        // No row expects this text, so a caller who heard something else, or nothing, fails the
        // comparison in the test.
        return u"(the caller was told "_s + told.value_or(u"nothing"_s) + u")"_s;
    }
    return failure;
}

void TestURLRouter::routesToTheBridge_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("write");

    // Resource ids of the simulated home are constants and can be used here, although Qt Test
    // calls this before init has made a bridge. The bridge's own id is not known yet and gets a
    // placeholder.
    const QString kitchen = u"grouped_light/"_s + QString::fromStdString(home::kitchenGrouped) + u" "_s;
    const QString all = u"grouped_light/"_s + QString::fromStdString(home::homeGrouped) + u" "_s;
    QTest::newRow("room off") << u"vantrelisk://room/Kitchen/off"_s << kitchen + uR"({"on":{"on":false}})"_s;
    QTest::newRow("room by id") << u"vantrelisk://room/"_s + QString::fromStdString(home::kitchen) + u"/off"_s
                                << kitchen + uR"({"on":{"on":false}})"_s;
    QTest::newRow("fade") << u"vantrelisk://room/Kitchen/on?transition=400"_s
                          << kitchen + uR"({"dynamics":{"duration":400},"on":{"on":true}})"_s;
    // 400ms is not read as a transition, yet the command is still sent, just without a duration.
    QTest::newRow("no fade from a unit") << u"vantrelisk://room/Kitchen/on?transition=400ms"_s
                                         << kitchen + uR"({"on":{"on":true}})"_s;
    // Setting a level also switches the lights on, in the same request.
    QTest::newRow("group finds the room") << u"vantrelisk://group/Kitchen/brightness/50%25"_s
                                          << kitchen + uR"({"dimming":{"brightness":50},"on":{"on":true}})"_s;
    QTest::newRow("home level") << u"vantrelisk://home/brightness/30"_s
                                << all + uR"({"dimming":{"brightness":30},"on":{"on":true}})"_s;
    QTest::newRow("all off") << u"vantrelisk://alloff/on"_s << all + uR"({"on":{"on":false}})"_s;
    // "everything" in place of a room name addresses the grouped light of the whole home, the same
    // as alloff does.
    QTest::newRow("everything word") << u"vantrelisk://room/everything/off"_s << all + uR"({"on":{"on":false}})"_s;
    QTest::newRow("scene") << u"vantrelisk://scene/Concentrate"_s
                           << u"scene/"_s + QString::fromStdString(home::concentrate)
            + uR"( {"recall":{"action":"active"}})"_s;
    QTest::newRow("scene as an action word")
        << u"vantrelisk://room/Kitchen/scene/Concentrate"_s
        << u"scene/"_s + QString::fromStdString(home::concentrate) + uR"( {"recall":{"action":"active"}})"_s;
    QTest::newRow("bridge by id in any case")
        << u"vantrelisk://room/Kitchen/off?bridge=BRIDGE"_s << kitchen + uR"({"on":{"on":false}})"_s;
}

void TestURLRouter::routesToTheBridge()
{
    QFETCH(QString, url);
    QFETCH(QString, write);
    // Puts in the id in upper case to show that it is matched regardless of case. The replacement
    // itself minds case, so the query key "bridge" is left alone.
    url.replace(u"BRIDGE"_s, vrktest::bridgeIDOf(m_bridge->sim).toUpper());
    QCOMPARE(route(url), QString());
    // Compares the whole list, so a second request would fail the test as well.
    QCOMPARE(writes(), QStringList { write });
}

// The rows cover URLs that fail while being read, names that the bridge does not know and a scheme
// that is not handled. Names are quoted back decoded, but otherwise as they came.
void TestURLRouter::badURLsSendNothing_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("failure");

    QTest::newRow("unknown action") << u"vantrelisk://room/Kitchen/blink"_s << u"Unknown action \u201Cblink\u201D"_s;
    QTest::newRow("no such room") << u"vantrelisk://room/Nowhere/on"_s << u"Couldn't find room \u201CNowhere\u201D."_s;
    QTest::newRow("zones only") << u"vantrelisk://zone/Kitchen/on"_s << u"Couldn't find zone \u201CKitchen\u201D."_s;
    QTest::newRow("no such scene") << u"vantrelisk://scene/Nothing"_s << u"Couldn't find scene \u201CNothing\u201D."_s;
    // The bridge named in the query matches none in the list, and the answer is the same as with
    // no bridge at all.
    QTest::newRow("unknown bridge") << u"vantrelisk://room/Kitchen/on?bridge=zzzzqqq"_s
                                    << u"No Hue bridge is connected."_s;
    QTest::newRow("unknown head") << u"vantrelisk://foo"_s << u"Unknown URL: vantrelisk://foo"_s;
    QTest::newRow("bad colour") << u"vantrelisk://room/Kitchen/color/blau"_s << u"Unknown colour \u201Cblau\u201D."_s;
    // The null character is part of the expected text: a _s literal carries its length and does
    // not stop there.
    QTest::newRow("control bytes in a name")
        << u"vantrelisk://room/Nowh%0Aere%00/on"_s << u"Couldn't find room \u201CNowh\nere\u0000\u201D."_s;
    // The query is separated before decoding, so an encoded question mark belongs to the name and
    // picks no bridge.
    QTest::newRow("query injection") << u"vantrelisk://room/Kitchen%3Fbridge%3Dx/on"_s
                                     << u"Couldn't find room \u201CKitchen?bridge=x\u201D."_s;
    // %FF alone is not valid UTF-8, so it cannot be decoded into a character and stays in its
    // escaped form.
    QTest::newRow("bytes that are not UTF-8 stay as written") << u"vantrelisk://room/%FF/on"_s
                                                             << u"Couldn't find room \u201C%FF\u201D."_s;
    // The decoded dots and slashes are compared as a light's name, and no request with such a path
    // goes out.
    QTest::newRow("path climbing") << u"vantrelisk://light/..%2F..%2Fscene/on"_s
                                   << u"Couldn't find light \u201C../../scene\u201D."_s;
    QTest::newRow("oversized") << u"vantrelisk://room/"_s + QString(100'000, u'x') + u"/on"_s
                               << u"Couldn't find room \u201C"_s + QString(100'000, u'x') + u"\u201D."_s;
    // A foreign scheme is ignored, not refused, so the URL counts as handled and the failure is
    // empty.
    QTest::newRow("other scheme") << u"otherscheme://room/Kitchen/on"_s << u""_s;
}

void TestURLRouter::badURLsSendNothing()
{
    QFETCH(QString, url);
    QFETCH(QString, failure);
    // The resources are compared as well as the requests, so a change in the simulator that came
    // about in another way would show up too.
    const QJsonArray before = m_bridge->sim->resources();
    QCOMPARE(route(url), failure);
    QVERIFY(writes().isEmpty());
    QCOMPARE(m_bridge->sim->resources(), before);
}

void TestURLRouter::windowsNeedNoBridge()
{
    // With the list empty, the window URLs below must still work.
    m_bridges.list.clear();
    QCOMPARE(route(u"vantrelisk://open/Lights"_s), QString());
    QCOMPARE(route(u"vantrelisk://show/nowhere"_s), QString());
    QCOMPARE(route(u"vantrelisk://"_s), QString());
    QCOMPARE(route(u"vantrelisk://settings"_s), QString());
    // "Lights" names a section. "nowhere" does not and the bare scheme gives none, so those two
    // calls open the main window without a section.
    QCOMPARE(m_opened, (std::vector<std::optional<AppSection>> { AppSection::lights, std::nullopt, std::nullopt }));
    QCOMPARE(m_settingsOpened, 1);
    // The same URL gives "Unknown URL" while a bridge is connected. Without one, the missing
    // bridge is reported first.
    QCOMPARE(route(u"vantrelisk://foo"_s), QStringLiteral("No Hue bridge is connected."));
}

VRK_TEST_MAIN(TestURLRouter)
#include "TestURLRouter.moc"
