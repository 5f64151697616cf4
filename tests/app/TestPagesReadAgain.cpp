#include <chrono>

#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include "WindowOnBridge.h"
#include "features/system/bridge/BridgePageModel.h"
#include "features/system/bridge/SysLatencyMonitor.h"
#include "pellanor/store/ReadRetry.h"
#include "pellanor/v1/V1Datastore.h"
#include "support/Awaiting.h"
#include "support/Events.h"
#include "support/PageTexts.h"
#include "support/ShownText.h"
#include "support/Simulator.h"

using namespace Qt::StringLiterals;
using pellanor::BridgeConnection;
using vantrelisk::AppSection;

namespace readagain
{

// A sentence that says something could not be read, or is being read.
const QRegularExpression unreadSentence(u"couldn't be read|^Not known|^Reading .*\u2026$"_s);

QSet<QString> shownTexts(QWidget &detail)
{
    QSet<QString> texts;
    for (const vrktest::PageText &shown : vrktest::pageTexts(detail)) {
        const QString text = vrktest::withoutIsolates(shown.text).trimmed();
        if (!text.isEmpty()) {
            texts.insert(text);
        }
    }
    return texts;
}

// Figures left out, so a time ("synced 3 sec. ago") or an address reads alike from one look to the next.
QSet<QString> alike(const QSet<QString> &texts)
{
    static const QRegularExpression figures(u"\\d+"_s);
    QSet<QString> shown;
    for (QString text : texts) {
        shown.insert(text.replace(figures, u"#"_s));
    }
    return shown;
}

// Has one part of the bridge answer: a classic or a resource read, an event or a full sync; or nothing, as on a quiet
// bridge, where the program's own question brings the answer.
bool answerOnce(vrktest::SimulatedBridge &live, BridgeConnection &bridge, const QString &answer)
{
    if (answer == u"nothing else"_s) {
        return true;
    }
    if (answer == u"a classic read"_s) {
        return QCoro::waitFor(bridge.client().raw("GET", u"/api/config"_s, std::nullopt, false)).status == 200;
    }
    if (answer == u"a resource read"_s) {
        return !QCoro::waitFor(bridge.client().get(pellanor::ResourceType::light)).empty();
    }
    if (answer == u"an event"_s) {
        const std::string light = bridge.lights()->front().id;
        const bool on = bridge.light(light)->isOn();
        return live.sim->changeResource(
                   u"light"_s, pellanor::toQString(light), { { u"on"_s, QJsonObject { { u"on"_s, !on } } } })
            && QTest::qWaitFor([&] { return bridge.light(light)->isOn() != on; });
    }
    return vrktest::awaitTask(bridge.fullSync()).done;
}

QString listed(QStringList texts)
{
    texts.sort();
    return u"\u201C"_s + texts.join(u"\u201D, \u201C"_s) + u"\u201D"_s;
}

}

// A page that could not read reads again on its own once the bridge answers again: after a refusal long enough
// that the retries wait their longest, half a minute, one answer of any part of the bridge and 5 s on the clock
// bring it to show what it shows when opened on a bridge that answered from the start.
class TestPagesReadAgain final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { vrktest::drainEvents(); }
    void everyPageReadsAgainWhenTheBridgeAnswers_data();
    void everyPageReadsAgainWhenTheBridgeAnswers();
    void theBackOffHoldsWhileTheBridgePageIsOpen();
};

void TestPagesReadAgain::everyPageReadsAgainWhenTheBridgeAnswers_data()
{
    QTest::addColumn<int>("sectionNumber");
    QTest::addColumn<QString>("answer"); // what of the bridge answers first once its refusal is lifted
    const QStringList answers {
        u"a classic read"_s, u"a resource read"_s, u"an event"_s, u"a full sync"_s, u"nothing else"_s
    };
    int row = 0;
    for (const AppSection section : vantrelisk::allSections()) {
        const QString answer = answers[row++ % answers.size()];
        QTest::newRow(qPrintable(vantrelisk::rawValue(section) + u", then "_s + answer)) << int(section) << answer;
    }
}

void TestPagesReadAgain::everyPageReadsAgainWhenTheBridgeAnswers()
{
    QFETCH(int, sectionNumber);
    QFETCH(QString, answer);
    const auto section = AppSection(sectionNumber);
    const QString page = vantrelisk::sectionTitle(section);
    vrktest::SimulatedBridge live;
    QVERIFY2(live.start(), qPrintable(live.sim.errorString()));
    live.sim->refuseRequests("GET", u"/api/"_s, 503); // the classic interface: the lists and the configuration
    vrktest::WindowOnBridge app;
    QVERIFY(app.pair(live.info(), live.bridgeCredentials()));
    BridgeConnection &bridge = *app.model.current();
    QVERIFY(QTest::qWaitFor([&] { return bridge.v1ConfigError().has_value(); }));
    QVERIFY(app.openShown(section));
    QVERIFY(app.settle()); // the page's own reads, refused
    const pellanor::V1Datastore &store = app.model.v1Stores().store(bridge.id());
    QVERIFY2(!store.wasRead(pellanor::V1Datastore::allLists), "the refusal let the classic state be read");

    // Refused again at every retry, until the next one is half a minute away.
    for (int wait = 1; wait <= 5; ++wait) {
        app.world.clock.advance(pellanor::retryWait(wait));
        QVERIFY(app.settle());
    }
    const pellanor::ReadRetry &retry = bridge.v1ConfigRetry();
    QVERIFY(retry.due());
    QCOMPARE(*retry.due() - app.world.clock.now(), pellanor::Clock::Duration(pellanor::retryWait(5)));

    // The refusal is lifted and one part of the bridge answers; then only 5 s pass on the clock, and what the page
    // could not read (the bridge's configuration, and the classic lists where the page reads them) is read again.
    live.sim->stopRefusingRequests();
    QVERIFY2(readagain::answerOnce(live, bridge, answer), qPrintable(page + u": the bridge did not answer "_s + answer));
    app.world.clock.advance(std::chrono::seconds(5));
    const auto allRead = [&] { return !store.lastError() && bridge.v1Config() && !bridge.v1ConfigError(); };
    (void)QTest::qWaitFor(allRead, 5000);
    QVERIFY2(allRead(),
        qPrintable(page + u": not read again: "_s
            + (store.lastError() ? u"the classic lists (%1) "_s.arg(*store.lastError()) : QString())
            + (bridge.v1Config() ? QString() : u"the bridge's configuration"_s) + u" within 5 s of "_s + answer));
    // The Bridge page's latency probe, refused all along, has its figures once two round trips went.
    if (const auto *model = bridge.findChild<vantrelisk::BridgePageModel *>(); model && model->latency().isRunning()) {
        const vantrelisk::SysLatencyMonitor &probe = model->latency();
        for (int round = 0; round < 3 && probe.ok().size() < 2; ++round) {
            const std::size_t sampled = probe.samples().size();
            app.world.clock.advance(std::chrono::seconds(2));
            QVERIFY(QTest::qWaitFor([&] { return probe.samples().size() > sampled; }));
        }
        QVERIFY(probe.ok().size() >= 2);
    }
    QVERIFY(app.settle());
    QWidget &detail = *app.window.rootView()->splitView()->detail();
    app.chooseFirst(); // as a fresh page chooses its first rows, so the two are alike
    QVERIFY(app.settle());
    const QSet<QString> recovered = readagain::shownTexts(detail);
    QStringList unread;
    for (const QString &text : recovered) {
        if (text.contains(readagain::unreadSentence)) {
            unread << text;
        }
    }
    QVERIFY2(unread.isEmpty(),
        qPrintable(page + u" still shows, after the bridge answered again: "_s + readagain::listed(unread)));

    // Opened again, on a bridge whose state is read: what the page shows then, it showed on its own.
    const AppSection elsewhere = section == AppSection::events ? AppSection::overview : AppSection::events;
    QVERIFY(app.openShown(elsewhere));
    QVERIFY(app.openShown(section));
    QVERIFY(app.settle());
    app.chooseFirst();
    QVERIFY(app.settle());
    const QStringList missing
        = (readagain::alike(readagain::shownTexts(detail)) - readagain::alike(recovered)).values();
    QVERIFY2(missing.isEmpty(), qPrintable(page + u" showed, only once opened again: "_s + readagain::listed(missing)));
}

// While the Bridge page is open its latency probe asks the bridge every 2 s, and the bridge answers it; a whole
// classic state the bridge keeps refusing is still asked ever more rarely, not at every answer of the probe.
void TestPagesReadAgain::theBackOffHoldsWhileTheBridgePageIsOpen()
{
    vrktest::SimulatedBridge live;
    QVERIFY2(live.start(), qPrintable(live.sim.errorString()));
    vrktest::WindowOnBridge app;
    QVERIFY(app.pair(live.info(), live.bridgeCredentials()));
    BridgeConnection &bridge = *app.model.current();
    QVERIFY(QTest::qWaitFor([&] { return bridge.v1Config().has_value(); }));
    const QString wholeState = u"/api/"_s + live.credentials.username;
    live.sim->refuseRequests("GET", wholeState, 503, true);
    QVERIFY(app.openShown(AppSection::schedules)); // its read of the whole state is refused
    QVERIFY(app.settle());
    const pellanor::V1Datastore &store = app.model.v1Stores().store(bridge.id());
    QVERIFY(QTest::qWaitFor([&] { return store.lastError().has_value(); }));
    QVERIFY(app.openShown(AppSection::bridge));
    QVERIFY(app.settle());

    const auto wholeReads = [&] {
        int count = 0;
        for (const vantrelisk::sim::RecordedRequest &request : live.sim->requests()) {
            count += request.method == u"GET"_s && request.path == u"/api/"_s + vantrelisk::sim::maskedKey;
        }
        return count;
    };
    const int before = wholeReads();
    const vantrelisk::SysLatencyMonitor &probe = vantrelisk::BridgePageModel::of(bridge, app.world.clock).latency();
    QVERIFY(probe.isRunning());
    for (int second = 0; second < 45; second += 2) {
        const std::size_t sampled = probe.samples().size();
        app.world.clock.advance(std::chrono::seconds(2));
        QVERIFY(QTest::qWaitFor([&] { return probe.samples().size() > sampled; }));
        QVERIFY(probe.samples().back().ms.has_value()); // the bridge answers the probe
        QVERIFY(app.settle());
    }
    // 2, 4, 8, 16 s apart, once cut to the first wait: at most five reads in 45 s, where one at every probe's
    // answer would be twenty.
    const int reads = wholeReads() - before;
    QVERIFY2(reads >= 2 && reads <= 5, qPrintable(u"%1 reads of the whole state in 45 s"_s.arg(reads)));
    QVERIFY(store.lastError());
}

VRK_TEST_MAIN(TestPagesReadAgain)
#include "TestPagesReadAgain.moc"
