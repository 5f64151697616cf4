#include <chrono>

#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include "WindowOnBridge.h"
#include "pellanor/store/ReadRetry.h"
#include "pellanor/v1/V1Datastore.h"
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

QString listed(QStringList texts)
{
    texts.sort();
    return u"\u201C"_s + texts.join(u"\u201D, \u201C"_s) + u"\u201D"_s;
}

}

// A page that could not read reads again on its own once the bridge answers again: with no event from the bridge
// and nothing pressed, only the time the retry waits passing, it comes to show what it shows when opened on a bridge
// that answered from the start.
class TestPagesReadAgain final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { vrktest::drainEvents(); }
    void everyPageReadsAgainWhenTheBridgeAnswers_data();
    void everyPageReadsAgainWhenTheBridgeAnswers();
    void aClassicAnswerCutsALongWait();
};

void TestPagesReadAgain::everyPageReadsAgainWhenTheBridgeAnswers_data()
{
    QTest::addColumn<int>("sectionNumber");
    for (const AppSection section : vantrelisk::allSections()) {
        QTest::newRow(qPrintable(vantrelisk::rawValue(section))) << int(section);
    }
}

void TestPagesReadAgain::everyPageReadsAgainWhenTheBridgeAnswers()
{
    QFETCH(int, sectionNumber);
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

    // The bridge answers again; only time passes, as much as the retries wait, until what the page could not read
    // (the bridge's configuration, and the classic lists where the page reads them) was read again.
    live.sim->stopRefusingRequests();
    const auto allRead = [&] { return !store.lastError() && bridge.v1Config() && !bridge.v1ConfigError(); };
    for (int wait = 1; wait <= 3 && !allRead(); ++wait) {
        app.world.clock.advance(pellanor::retryWait(wait));
        (void)QTest::qWaitFor(allRead, 3000); // else the next retry, after a longer wait
    }
    QVERIFY2(allRead(),
        qPrintable(page + u": not read again: "_s
            + (store.lastError() ? u"the classic lists (%1) "_s.arg(*store.lastError()) : QString())
            + (bridge.v1Config() ? QString() : u"the bridge's configuration"_s)));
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

// After a long refusal the retries wait long, but the bridge answering the older interface again (here the request
// the Bridge page's latency chart makes) has what could not be read read within the first wait, not the last.
void TestPagesReadAgain::aClassicAnswerCutsALongWait()
{
    vrktest::SimulatedBridge live;
    QVERIFY2(live.start(), qPrintable(live.sim.errorString()));
    live.sim->refuseRequests("GET", u"/api/"_s, 503);
    vrktest::WindowOnBridge app;
    QVERIFY(app.pair(live.info(), live.bridgeCredentials()));
    BridgeConnection &bridge = *app.model.current();
    QVERIFY(QTest::qWaitFor([&] { return bridge.v1ConfigError().has_value(); }));
    QVERIFY(app.openShown(AppSection::schedules));
    QVERIFY(app.settle());
    const pellanor::V1Datastore &store = app.model.v1Stores().store(bridge.id());
    const auto allRead = [&] { return store.wasRead(pellanor::V1Datastore::allLists) && !store.lastError()
                                   && bridge.v1Config() && !bridge.v1ConfigError(); };
    // Refused again at every retry, until the next one is half a minute away.
    for (int wait = 1; wait <= 5; ++wait) {
        app.world.clock.advance(pellanor::retryWait(wait));
        QVERIFY(app.settle());
    }
    QVERIFY(!allRead());

    live.sim->stopRefusingRequests();
    const pellanor::RawResponse answer
        = QCoro::waitFor(bridge.client().raw("GET", u"/api/config"_s, std::nullopt, false));
    QCOMPARE(answer.status, 200);
    app.world.clock.advance(pellanor::retryWait(1));
    QVERIFY2(QTest::qWaitFor(allRead, 5000), "the bridge answered, yet what it refused waits for the longest retry");
}

VRK_TEST_MAIN(TestPagesReadAgain)
#include "TestPagesReadAgain.moc"
