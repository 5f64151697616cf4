/*
 * Runs the API explorer's real view against a simulated bridge and checks what the bridge
 * received, what the view shows and what is stored. A test usually sets a draft on the composer,
 * sends it, waits until sending ends, and then reads the response or error, the history in the
 * store and the bridge's recorded requests. Other tests drive the resource browser through the
 * system navigator and change resources on the simulator to see how the open detail follows. A
 * second simulator listens on another loopback address and must stay without requests. Each test
 * gets a new world, whose view has to go before the store and context it was built on.
 */
#include <algorithm>
#include <memory>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include "features/system/explorer/APIExplorerView.h"
#include "features/system/SysBadges.h"
#include "features/system/SysCodeView.h"
#include "features/system/SysCodeViewLines.h"
#include "features/system/explorer/SysComposerPanes.h"
#include "features/system/explorer/SysComposerSidebar.h"
#include "features/system/explorer/SysExplorerStore.h"
#include "features/system/SysJSONTree.h"
#include "features/system/SysJSONTreeModel.h"
#include "features/system/SysJSONViewer.h"
#include "features/system/explorer/SysPathSuggestions.h"
#include "features/system/explorer/SysRequestComposer.h"
#include "features/system/explorer/SysRequestComposerView.h"
#include "features/system/explorer/SysResourceBrowser.h"
#include "features/system/explorer/SysResourceDetail.h"
#include "pellanor/core/Clock.h"
#include "pellanor/core/Text.h"
#include "pellanor/network/HueClient.h"
#include "shared/Theme.h"
#include "shell/ScreenContext.h"
#include "shell/SystemNavigator.h"
#include "features/system/ClippedControls.h"
#include "features/system/ScaledHome.h"
#include "support/AppWorld.h"
#include "support/ClippedText.h"
#include "support/DrainPostedEvents.h"
#include "support/Shots.h"
#include "support/Simulator.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;

namespace
{

// The simulated bridge starts from a fixed state file, so ids and counts used as literals in the
// tests, such as the two lights, hold on each run.
vantrelisk::sim::BridgeSimulator::Options apiExplorerOptions()
{
    vantrelisk::sim::BridgeSimulator::Options options;
    options.stateFile = QStringLiteral(VRK_FIXTURES_DIR "/explorer.json");
    return options;
}

// The id of a light in the fixture. Start-up waits for this light, so tests can use it without
// waiting for the first sync themselves.
const std::string sofa = "0d9e8f7a-6b5c-4d4e-9f3a-2b1c0d9e8f13";

// The explorer of one profile on a simulated bridge, with a second peer on 127.0.0.2 that nothing may reach.
struct ExplorerWorld : vrktest::ModelWorld
{
    vrktest::SimulatedBridge bridge { apiExplorerOptions() };
    std::unique_ptr<vantrelisk::sim::SimulatorFixture> stranger;
    std::unique_ptr<pellanor::BridgeConnection> connection;
    std::unique_ptr<SysExplorerStore> store;
    std::unique_ptr<ScreenContext> context;
    // Declared last and so destroyed first: the view is built on the context and the store, and
    // the context on the connection.
    std::unique_ptr<APIExplorerView> view;

    // Brings the world up in dependency order and returns false at the first step that fails. When
    // it returns true the view is open and the record of requests is empty, so a test can compare
    // the whole list with what it sent.
    bool start()
    {
        if (!bridge.start()) {
            return false;
        }
        vantrelisk::sim::BridgeSimulator::Options other;
        // Another loopback address, so a request that strays there is recorded by a different
        // simulator than the paired one.
        other.address = QHostAddress(u"127.0.0.2"_s);
        stranger = std::make_unique<vantrelisk::sim::SimulatorFixture>(other);
        if (!stranger->start()) {
            return false;
        }
        makeModel();
        connection = bridge.connect(pellanor::Clock::system());
        connection->connectToBridge();
        // Synced, and the older interface's configuration read, so no request of the connection's own comes later.
        if (!QTest::qWaitFor([this] {
                return connection->light(sofa) != nullptr && connection->v1Config()
                    && bridge.sim->eventStreamCount() == 1;
            })) {
            return false;
        }
        context = std::make_unique<ScreenContext>(
            ScreenContext { *connection, *model, pellanor::Clock::system(), settings, nullptr });
        open();
        // Comes last, so that requests from connecting and from opening the view are forgotten.
        bridge.sim->clearRequests();
        return true;
    }

    QString storePath() const { return folder.filePath(SysExplorerStore::fileName); }

    // Makes a new view and keeps the store if there is one. A test that wants a restart resets the
    // view and the store first, and then this reads the file from disk again.
    void open()
    {
        // The old view goes before the new one is made, so two views don't work on the same store
        // and settings at once.
        view.reset();
        if (!store) {
            store = std::make_unique<SysExplorerStore>(storePath());
        }
        view = std::make_unique<APIExplorerView>(*context, *store);
        view->resize(1100, 720);
        view->show();
    }

    // Goes through the view, so it can't be called once the view is reset, nor while the view has
    // no composer to give.
    SysRequestComposer &composer() { return view->composer()->composer(); }
    QString key() const { return bridge.credentials.username; }

    // Sends the draft and waits for the end of the send.
    bool send(const SysRequestDraft &draft)
    {
        composer().setDraft(draft);
        composer().send();
        // A refused request is not sending either, so this returns true for it as well. Callers
        // have to look at the response or the send error to tell what happened.
        return QTest::qWaitFor([this] { return !composer().isSending(); });
    }

    vantrelisk::sim::RecordedRequest lastRequest()
    {
        vantrelisk::sim::RecordedRequest last;
        for (const auto &request : bridge.sim->requests()) {
            // The event stream belongs to the connection and not to the draft; a reconnect would
            // otherwise look like a request sent by the explorer.
            if (!request.path.startsWith(u"/eventstream"_s)) {
                last = request;
            }
        }
        return last;
    }

    // Lists method and path in order of arrival, without the event stream. An empty list is how
    // the tests show that nothing was sent.
    QStringList requests()
    {
        QStringList list;
        for (const auto &request : bridge.sim->requests()) {
            if (!request.path.startsWith(u"/eventstream"_s)) {
                list.append(request.method + u' ' + request.path);
            }
        }
        return list;
    }
};

}

class TestAPIExplorer final : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Qt Test calls this before each test function and each data row, so history, settings and
        // the simulators' records don't carry over.
        m_world = std::make_unique<ExplorerWorld>();
        QVERIFY(m_world->start());
    }
    void cleanup()
    {
        m_world.reset();
        // Delivers events still queued when the world went, so they don't arrive in the middle of
        // the next test.
        testsupport::drainPostedEvents();
    }

    void sendsEachMethod_data();
    void sendsEachMethod();
    void deleteWaitsForConfirmation();
    void eventStreamIsRefused();
    void notFoundIsAnAnswer();
    void failureIsRecorded();
    void failureAfterTheExplorerWentIsTold();
    void methodThatIsNoTokenIsRefused();
    void hostilePathsReachNoOtherPeer_data();
    void hostilePathsReachNoOtherPeer();
    void redirectIsNotFollowed();
    void oddAnswersAreShown();
    void draftAndHistorySurviveARestart();
    void unreadableFileIsToldAndKept();
    void whitelistShowsNoKeyWhole();
    void copiedCommandHoldsTheKeyOnlyWhenAsked();
    void bodyFollowsTheMethod();
    void completionsFollowEachKeystroke();
    void secondSendWaitsForTheFirst();
    void sidebarListsFiltersAndLoads();
    void drawsTheComposer();
    void browserTakesTargetsAndHandsRequests();
    void resourceIdIsSelectableAndCutInTheMiddle();
    void detailKeepsItsStateWhileTheBridgeTalks();
    void passedOverEventsWaitNowhere();
    void drawsTheBrowser();
    void largeHomeFitsTheDefaultWindow();

private:
    std::unique_ptr<ExplorerWorld> m_world;
};

void TestAPIExplorer::sendsEachMethod_data()
{
    // An index into allSysAPIKinds(): 0 is CLIP v2, 1 the v1 interface and 2 a raw path.
    QTest::addColumn<int>("api");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("arrived"); // method and path as the bridge saw them ("***" is the key)
    QTest::addColumn<QByteArray>("arrivedBody");
    QTest::addColumn<bool>("keyHeader");
    QTest::addColumn<int>("status");
    // The path has no leading slash and gets one along with the /clip/v2 prefix. A body left in
    // the draft is not sent with GET.
    QTest::newRow("GET CLIP v2") << 0 << u"GET"_s << u"resource/light"_s << u"{\"ignored\": 1}"_s
                                 << u"GET /clip/v2/resource/light"_s << QByteArray() << true << 200;
    QTest::newRow("PUT rewrites the body compactly")
        << 0 << u"PUT"_s << QString::fromStdString("/resource/light/" + sofa) << u"{ \"on\" : {\"on\": false} }"_s
        << QString::fromStdString("PUT /clip/v2/resource/light/" + sofa) << QByteArray(R"({"on":{"on":false}})")
        << true << 200;
    // A blank body is left out instead of being sent as spaces. The simulator answers 400, which
    // still counts as a completed request with a response and a history entry.
    QTest::newRow("PUT with a blank body goes without one")
        << 0 << u"PUT"_s << QString::fromStdString("/resource/light/" + sofa) << u"  \n"_s
        << QString::fromStdString("PUT /clip/v2/resource/light/" + sofa) << QByteArray() << true << 400;
    // The body is parsed and written again, so its keys arrive sorted and without spaces, whatever
    // order they were typed in.
    QTest::newRow("POST") << 0 << u"POST"_s << u"/resource/zone"_s
                          << u"{\"metadata\": {\"name\": \"Z\", \"archetype\": \"home\"}, \"children\": []}"_s
                          << u"POST /clip/v2/resource/zone"_s
                          << QByteArray(R"({"children":[],"metadata":{"archetype":"home","name":"Z"}})") << true
                          << 200;
    // The v1 interface takes the key as part of the path, so the header must be absent; the two
    // other kinds send the header.
    QTest::newRow("v1 carries the key in the path") << 1 << u"GET"_s << u"config"_s << QString()
                                                    << u"GET /api/***/config"_s << QByteArray() << false << 200;
    // A raw path gets no prefix but still carries the key header.
    QTest::newRow("raw, as typed") << 2 << u"GET"_s << u"/description.xml"_s << QString()
                                   << u"GET /description.xml"_s << QByteArray() << true << 200;
    QTest::newRow("v1 capabilities") << 1 << u"GET"_s << u"/capabilities"_s << QString()
                                     << u"GET /api/***/capabilities"_s << QByteArray() << false << 200;
}

void TestAPIExplorer::sendsEachMethod()
{
    QFETCH(int, api);
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(QString, body);
    QFETCH(QString, arrived);
    QFETCH(QByteArray, arrivedBody);
    QFETCH(bool, keyHeader);
    QFETCH(int, status);
    QVERIFY(m_world->send(
        SysRequestDraft { .api = allSysAPIKinds().at(std::size_t(api)), .method = method, .path = path, .body = body }));
    // Comparing with a list of one also shows that the send caused no second request.
    QCOMPARE(m_world->requests(), QStringList { arrived });
    const auto request = m_world->lastRequest();
    QCOMPARE(request.body, arrivedBody);
    QCOMPARE(request.hasHeader(u"hue-application-key"), keyHeader);
    const auto &response = m_world->composer().response();
    QVERIFY(response);
    QCOMPARE(response->status, status);
    QVERIFY(response->durationMs > 0);
    const SysRequestDraft &entry = m_world->store->history().front();
    // The newest entry is at the front of the history, and it takes status and duration from the
    // response.
    QCOMPARE(entry.status, std::optional<qint64>(status));
    QCOMPARE(entry.method, method);
    QCOMPARE(entry.durationMs, std::optional<double>(response->durationMs));
    // Any HTTP answer counts here, the 400 row included; the failure content is for requests that
    // got no answer.
    QCOMPARE(m_world->view->composer()->responsePane()->content(), SysResponsePane::Content::answer);
}

void TestAPIExplorer::deleteWaitsForConfirmation()
{
    SysRequestComposer &composer = m_world->composer();
    const QString path = QString::fromStdString("/resource/light/" + sofa);
    composer.setDraft(SysRequestDraft { .method = u"DELETE"_s, .path = path });
    // For DELETE this only opens the dialog. The request waits for the confirm button.
    composer.send();
    QMessageBox *dialog = m_world->view->findChild<QMessageBox *>(u"deleteConfirmation"_s);
    QVERIFY(dialog);
    QCOMPARE(dialog->text(), u"Send DELETE "_s + path + u"?"_s);
    dialog->reject(); // dismissed: nothing sent, nothing kept
    // Gives a request sent by mistake time to arrive before the list is checked.
    QTest::qWait(50);
    QVERIFY(m_world->requests().isEmpty());
    QVERIFY(m_world->store->history().empty());

    composer.send();
    // The dialog is looked up again, since the one dismissed above may be gone and its pointer
    // must not be used.
    dialog = m_world->view->findChild<QMessageBox *>(u"deleteConfirmation"_s);
    QTRY_VERIFY(dialog && dialog->isVisible());
    dialog->findChild<QPushButton *>(u"confirmDelete"_s)->click();
    // The history entry appears once the send has ended, so waiting for it makes the check of the
    // request below dependable.
    QTRY_COMPARE(m_world->store->history().size(), std::size_t(1));
    QCOMPARE(m_world->requests(), QStringList { u"DELETE /clip/v2"_s + path });
}

void TestAPIExplorer::eventStreamIsRefused()
{
    // The refusal goes by the path as typed and holds for each kind, even though CLIP v2 would put
    // its own prefix in front.
    for (SysAPIKind api : allSysAPIKinds()) {
        m_world->composer().setDraft(SysRequestDraft { .api = api, .path = u"/eventstream/clip/v2"_s });
        m_world->composer().send();
        // The refusal is set before send() returns, so no waiting is needed here.
        QCOMPARE(m_world->composer().sendError(), std::optional(SysRequestComposer::eventStreamRefusal));
        QVERIFY(!m_world->composer().isSending());
    }
    QTest::qWait(50);
    QVERIFY(m_world->requests().isEmpty());
    // A refused request leaves no history entry, unlike one that was sent and failed.
    QVERIFY(m_world->store->history().empty());
    QCOMPARE(m_world->view->composer()->responsePane()->content(), SysResponsePane::Content::failure);
}

void TestAPIExplorer::notFoundIsAnAnswer()
{
    QVERIFY(m_world->send(SysRequestDraft { .path = u"/resource/light/nope"_s }));
    const auto &response = m_world->composer().response();
    QVERIFY(response);
    // An HTTP error status is an answer: the response is set, the send error is not, and the
    // history keeps the 404.
    QVERIFY(!m_world->composer().sendError());
    QCOMPARE(response->status, 404);
    // The texts come from the error list in the answer's body, and the pane shows them in a widget
    // of their own.
    QCOMPARE(response->errors(), QStringList { u"Not Found"_s });
    QCOMPARE(m_world->store->history().front().status, std::optional<qint64>(404));
    QVERIFY(m_world->view->findChild<QWidget *>(u"errorList"_s));
}

void TestAPIExplorer::failureIsRecorded()
{
    // Succeeds first, so that there is an earlier response which the failing send has to clear.
    QVERIFY(m_world->send(SysRequestDraft { .path = u"/resource"_s }));
    m_world->bridge.sim.stop();
    QVERIFY(m_world->send(SysRequestDraft { .path = u"/resource/light"_s }));
    QVERIFY(!m_world->composer().response()); // the earlier answer is gone
    const std::optional<QString> error = m_world->composer().sendError();
    QVERIFY(error && !error->isEmpty());
    // Network error texts often name the host. The text shown to the user must hold neither the
    // bridge's address nor the key.
    QVERIFY2(!error->contains(u"127.0.0.1"_s) && !error->contains(m_world->key()), qPrintable(*error));
    const SysRequestDraft &entry = m_world->store->history().front();
    // A failed request is kept with its date but without status and duration. The missing status
    // is what the history row turns into "failed".
    QVERIFY(entry.date && !entry.status && !entry.durationMs);
    QCOMPARE(sysRequestRowTexts(entry, false, QDateTime::currentDateTimeUtc()).status, u"failed"_s);
    QCOMPARE(m_world->view->composer()->responsePane()->content(), SysResponsePane::Content::failure);
}

// A write sent as the user leaves the explorer: its failure goes to the recent errors, named by the request.
void TestAPIExplorer::failureAfterTheExplorerWentIsTold()
{
    // With the simulator stopped the write is bound to fail, but send() still starts it, so the
    // view can go while it is in flight.
    m_world->bridge.sim.stop();
    const QString path = u"/resource/light/"_s + QString::fromStdString(sofa);
    m_world->composer().setDraft(
        SysRequestDraft { .method = u"PUT"_s, .path = path, .body = u"{\"on\": {\"on\": true}}"_s });
    m_world->composer().send();
    QVERIFY(m_world->composer().isSending());
    // Destroys the view during the send. From here on the composer may not be reached, so the
    // outcome is read from the connection and the store.
    m_world->view.reset();
    const QString context = u"Send PUT "_s + path;
    const auto told = [this, &context] {
        const auto &errors = m_world->connection->recentErrors();
        return std::any_of(errors.begin(), errors.end(), [&](const auto &entry) { return entry.context == context; });
    };
    // With no screen left to show it, the failure is told through the connection's recent errors,
    // under a context made of method and path.
    QTRY_VERIFY(told());
    QCOMPARE(m_world->store->history().front().method, u"PUT"_s);
}

void TestAPIExplorer::methodThatIsNoTokenIsRefused()
{
    // A preset or a stored draft may hold any text; only an HTTP token is sent.
    m_world->model->systemNavigator().compose(SysRequestDraft { .method = u"GET /x HTTP/1.1\r\nX:"_s }, *m_world->model);
    // The preset waits in the navigator; the new view takes it up as its draft.
    m_world->open();
    // The text is loaded unchanged and is judged only when it is sent. A space or line break in a
    // method would end that part of the request line early and turn the rest into a path or
    // headers.
    QCOMPARE(m_world->composer().draft().method, u"GET /x HTTP/1.1\r\nX:"_s);
    m_world->composer().send();
    // Called directly as well, because it is a second way to start the request. The empty request
    // list below shows that neither way let it through.
    m_world->composer().perform();
    QCOMPARE(m_world->composer().sendError(), std::optional(SysRequestComposer::methodRefusal));
    QTest::qWait(50);
    QVERIFY(m_world->requests().isEmpty());
    QVERIFY(m_world->store->history().empty());
}

void TestAPIExplorer::hostilePathsReachNoOtherPeer_data()
{
    QTest::addColumn<int>("api");
    QTest::addColumn<QString>("path");
    const QString other = u"127.0.0.2:"_s + QString::number(0xFFFF); // the port is filled in by the test
    // OTHER is replaced by the second simulator's address and port when the row runs. A path that
    // begins with two slashes would be read by a URL resolver as a host and a path.
    QTest::newRow("network-path reference") << 2 << u"//OTHER/api/config"_s;
    QTest::newRow("absolute URL") << 2 << u"https://OTHER/api/config"_s;
    QTest::newRow("upper-case scheme") << 2 << u"HTTPS://OTHER/api/config"_s;
    QTest::newRow("plain http") << 2 << u"http://OTHER/api/config"_s;
    QTest::newRow("scheme without slashes") << 2 << u"https:OTHER/api/config"_s;
    QTest::newRow("http without slashes") << 2 << u"http:/api/config"_s;
    // Some URL parsers take backslashes for slashes, which would make this the same as the row
    // with two slashes.
    QTest::newRow("backslashes") << 2 << u"\\\\OTHER\\api\\config"_s;
    QTest::newRow("slash and backslash") << 2 << u"/\\OTHER/api/config"_s;
    // Decoded too early, %2F%2F becomes two slashes at the start, and the text after them a host.
    QTest::newRow("encoded slashes") << 2 << u"%2F%2FOTHER/api/config"_s;
    // Behind /api/key the two ".." remove both segments, which leaves //OTHER/x, a reference to
    // another host.
    QTest::newRow("v1 path cannot climb out") << 1 << u"/../..//OTHER/x"_s;
    // Two steps up remove "clip" and "v2", and the third has nothing left to remove. The result
    // would be /OTHER/x, outside the v2 prefix.
    QTest::newRow("v2 path cannot climb out") << 0 << u"/../../../OTHER/x"_s;
    // The text before the @ is user information, so the host is what follows it.
    QTest::newRow("user info before the host") << 2 << u"//user@OTHER/x"_s;
}

void TestAPIExplorer::hostilePathsReachNoOtherPeer()
{
    QFETCH(int, api);
    QFETCH(QString, path);
    // The port is chosen when the simulator starts, so the full address can't be written in the
    // data table.
    path.replace(u"OTHER"_s, u"127.0.0.2:"_s + QString::number(m_world->stranger->port()));
    QVERIFY(m_world->send(SysRequestDraft { .api = allSysAPIKinds().at(std::size_t(api)), .path = path }));
    // A stray request might still be on its way after the send has ended.
    QTest::qWait(100);
    QVERIFY(m_world->stranger->simulator().requests().isEmpty());
    // Either refused before anything was sent, or it reached the paired bridge itself.
    const bool refused = m_world->composer().sendError().has_value();
    // Checks both directions at once: a refusal means the paired bridge got nothing, and no
    // refusal means it got the request.
    QCOMPARE(refused, m_world->requests().isEmpty());
    if (refused) {
        QCOMPARE(*m_world->composer().sendError(), u"This request address can't be used."_s);
    }
}

void TestAPIExplorer::redirectIsNotFollowed()
{
    const QString location = u"https://127.0.0.2:"_s + QString::number(m_world->stranger->port()) + u"/api/config"_s;
    // Queues one answer for the next request. Its location points to the second simulator, so
    // following it would leave a request there.
    m_world->bridge.sim->explorer().answerNext(vantrelisk::sim::HttpResponse {
        .status = 302, .contentType = {}, .body = {}, .headers = { { "location", location.toLatin1() } } });
    QVERIFY(m_world->send(SysRequestDraft { .api = SysAPIKind::raw, .path = u"/old"_s }));
    const auto &response = m_world->composer().response();
    QVERIFY(response);
    // The 302 itself is the answer shown, with its location among the headers for the user to
    // read.
    QCOMPARE(response->status, 302);
    bool hasLocation = false;
    for (const auto &[name, value] : response->headers) {
        // Header names don't depend on case, so the test accepts whichever spelling the response
        // keeps.
        hasLocation = hasLocation || (name.compare(u"location"_s, Qt::CaseInsensitive) == 0 && value == location);
    }
    QVERIFY(hasLocation);
    QTest::qWait(100);
    QVERIFY(m_world->stranger->simulator().requests().isEmpty());
    QCOMPARE(m_world->requests(), QStringList { u"GET /old"_s });
}

void TestAPIExplorer::oddAnswersAreShown()
{
    auto &explorer = m_world->bridge.sim->explorer();
    explorer.answerNext(vantrelisk::sim::HttpResponse { .status = 204, .contentType = {}, .body = {}, .headers = {} });
    QVERIFY(m_world->send(SysRequestDraft {}));
    SysResponsePane *pane = m_world->view->composer()->responsePane();
    QCOMPARE(pane->findChild<SysPill *>(u"statusPill"_s)->text(), u"204 No Content"_s);
    // Without a body there is nothing to count, so the label is left out instead of showing zero
    // items.
    QVERIFY(!pane->findChild<QLabel *>(u"itemCount"_s));
    QVERIFY(pane->textView());

    // The bytes FF and FE can't occur in UTF-8, so this body is neither JSON nor clean text.
    explorer.answerNext(vantrelisk::sim::HttpResponse { .status = 500,
        .contentType = {},
        .body = QByteArray("bad \xff\xfe bytes"),
        .headers = { { "X-Odd", "1" }, { "content-type", "text/plain" } } });
    QVERIFY(m_world->send(SysRequestDraft {}));
    QVERIFY(!m_world->composer().response()->json);
    // Invalid bytes appear as the replacement character instead of emptying the view or cutting
    // the text short.
    QVERIFY(pane->textView()->codeView()->text().contains(QChar(QChar::ReplacementCharacter)));
    QCOMPARE(sysStatusRole(500), Theme::red);

    // Three items: a list opens two levels deep; one item four.
    QVERIFY(m_world->send(SysRequestDraft { .path = u"/resource/light"_s }));
    QCOMPARE(pane->findChild<QLabel *>(u"itemCount"_s)->text(), u"2 items"_s);
    // A list of two opens two levels deep to stay short, while a single resource opens four.
    QCOMPARE(sysExpandDepth(*m_world->composer().response()), 2);
    QVERIFY(m_world->send(SysRequestDraft { .path = QString::fromStdString("/resource/light/" + sofa) }));
    QCOMPARE(pane->findChild<QLabel *>(u"itemCount"_s)->text(), u"1 item"_s);
    QCOMPARE(sysExpandDepth(*m_world->composer().response()), 4);

    // Saving writes the bytes as received, compact.
    const QString file = m_world->folder.filePath(u"response.json"_s);
    // The result is false on success; anything else stands for a failure to write.
    QVERIFY(!pane->saveBody(file));
    QFile saved(file);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), m_world->composer().response()->data);
}

void TestAPIExplorer::draftAndHistorySurviveARestart()
{
    // The key is part of a raw path as typed, so it would reach the settings and the history file
    // if it were stored as it stands.
    const SysRequestDraft draft { .api = SysAPIKind::raw,
        .method = u"GET"_s,
        .path = u"/api/"_s + m_world->key() + u"/lights"_s };
    QVERIFY(m_world->send(draft));
    SysRequestDraft edited = m_world->composer().draft();
    edited.method = u"PUT"_s;
    edited.body = u"{\"on\": true}"_s;
    m_world->composer().setDraft(edited);
    // Read right after setDraft(), so a change of the draft has to be stored at once and not when
    // the view closes.
    const QString storedDraft = m_world->settings.value(u"sys.explorer.draft"_s).toString();
    QVERIFY(storedDraft.contains(u"$HUE_APP_KEY"_s));
    QVERIFY(!storedDraft.contains(m_world->key()));

    // A new run: a new store and a new screen on the same profile.
    m_world->view.reset();
    // The view goes first because it uses the store. Without a store, open() makes one that reads
    // the file again.
    m_world->store.reset();
    m_world->open();
    QCOMPARE(m_world->composer().draft(), edited); // the key is back where the placeholder stood
    QCOMPARE(m_world->store->history().size(), std::size_t(1));
    // The history keeps the placeholder even in memory. Loading an entry is the step that puts the
    // key of this bridge back into the path.
    QCOMPARE(m_world->store->history().front().path, u"/api/$HUE_APP_KEY/lights"_s);
    m_world->composer().load(m_world->store->history().front());
    QCOMPARE(m_world->composer().draft().path, draft.path);
}

void TestAPIExplorer::unreadableFileIsToldAndKept()
{
    // Both have to be gone before the file is replaced, so that the next open() reads the new
    // content and no older store writes over it.
    m_world->view.reset();
    m_world->store.reset();
    QFile file(m_world->storePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The history entry has nothing but an id that isn't a UUID, while the saved entry is
    // complete. One broken entry must not cost the other.
    file.write(R"({"history": [{"id": "broken"}], "saved": [{"id": "11111111-1111-1111-1111-111111111111",
        "api": "CLIP v2", "method": "GET", "path": "/kept", "body": "", "name": "Kept"}]})");
    file.close();
    m_world->open();
    QLabel *notice = m_world->view->composer()->notice();
    QVERIFY(notice->isVisible());
    // The one readable entry is kept, and the starter requests are not added to it.
    QCOMPARE(m_world->store->saved().size(), std::size_t(1));
    // The send adds to the history, so the store has to write its file. That is when the original
    // content must be put aside under a name of its own.
    QVERIFY(m_world->send(SysRequestDraft {}));
    QTRY_VERIFY(notice->text().contains(u".unreadable-"_s));
    const QStringList aside = QDir(m_world->folder.path()).entryList({ u"api-explorer.json.unreadable-*"_s });
    // Exactly one file is put aside.
    QCOMPARE(aside.size(), 1);
}

void TestAPIExplorer::whitelistShowsNoKeyWhole()
{
    // A second key on the bridge, so that the answer lists one key that isn't the explorer's own.
    const QString other = m_world->bridge.sim->addApplicationKey(u"other#app"_s).username;
    // Both the configuration and the root of the v1 interface list the application keys, so both
    // paths need the masking.
    for (const SysRequestDraft &draft : { SysRequestDraft { .api = SysAPIKind::v1, .path = u"/config"_s },
             SysRequestDraft { .api = SysAPIKind::v1, .path = u"/"_s } }) {
        QVERIFY(m_world->send(draft));
        const auto &response = m_world->composer().response();
        QVERIFY(response && response->json);
        // The response data itself is masked, not just its display, so views that read it can't
        // show a key whole.
        QVERIFY(!response->data.contains(other.toLatin1()));
        QVERIFY(!response->data.contains(m_world->key().toLatin1()));
        // A foreign key is cut to its first four characters and an ellipsis. The explorer's own
        // key is replaced by the placeholder, which can be told apart from it.
        QVERIFY(response->data.contains((other.left(4) + u"…"_s).toUtf8()));
        QVERIFY(response->data.contains("$HUE_APP_KEY"));
        SysJSONViewer *viewer = m_world->view->composer()->responsePane()->viewer();
        viewer->setMode(u"text"_s);
        QVERIFY(!viewer->text()->codeView()->text().contains(other));
    }
}

void TestAPIExplorer::copiedCommandHoldsTheKeyOnlyWhenAsked()
{
    SysRequestPane *pane = m_world->view->composer()->requestPane();
    m_world->composer().setDraft(SysRequestDraft { .api = SysAPIKind::v1, .path = u"lights"_s });
    // The prefix label names the key's place without showing the key.
    QCOMPARE(pane->prefix()->text(), u"/api/\u2039key\u203A"_s);
    pane->copyCurl(false);
    const QString without = QApplication::clipboard()->text();
    // With --globoff curl takes brackets and braces in the address literally instead of expanding
    // them.
    QVERIFY(without.startsWith(u"curl -sk --globoff "_s));
    QVERIFY(!without.contains(m_world->key()));
    // The single quotes end before the variable and start again after it, because a shell doesn't
    // expand variables inside them. The double quotes keep the value in one piece.
    QVERIFY(without.contains(u"/api/'\"$HUE_APP_KEY\"'/lights'"_s));
    pane->copyCurl(true);
    QVERIFY(QApplication::clipboard()->text().contains(m_world->key()));
}

void TestAPIExplorer::bodyFollowsTheMethod()
{
    SysRequestComposer &composer = m_world->composer();
    SysRequestPane *pane = m_world->view->composer()->requestPane();
    // The closing brace is missing, so the body doesn't parse until it is added further down.
    composer.setDraft(SysRequestDraft { .method = u"PUT"_s, .body = u"{\"b\": \"x/y\", \"a\": 1"_s });
    QVERIFY(pane->bodySection()->isVisible());
    QVERIFY(composer.bodyError());
    QVERIFY(!pane->sendButton()->isEnabled() && !pane->formatButton()->isEnabled());
    composer.send();
    QVERIFY(!composer.isSending()); // a body that does not parse is never sent

    // GET hides the body and does not judge it; the body comes back with PUT.
    pane->methodPicker()->setCurrentIndex(0);
    // Qt emits activated() for a choice by the user and not for setCurrentIndex(), so the test
    // emits it to stand in for the click.
    emit pane->methodPicker()->activated(0);
    QCOMPARE(composer.draft().method, u"GET"_s);
    QVERIFY(!pane->bodySection()->isVisible());
    // The broken body is still in the draft, but it isn't sent with GET and so doesn't block the
    // button.
    QVERIFY(pane->sendButton()->isEnabled());
    QCOMPARE(pane->height(), 64);
    // The picker still stands at index 0 here, so PUT has to come from the index the signal
    // carries.
    emit pane->methodPicker()->activated(1);
    QVERIFY(pane->bodySection()->isVisible());
    QVERIFY(composer.bodyError());

    SysRequestDraft fixed = composer.draft();
    fixed.body += u"}"_s;
    composer.setDraft(fixed);
    QCOMPARE(pane->bodyStatus()->text(), u"\u2713 Valid JSON"_s);
    pane->formatButton()->click();
    // Formatting sorts the keys, indents by two spaces and leaves the slash unescaped, unlike the
    // event export.
    QCOMPARE(composer.draft().body, u"{\n  \"a\" : 1,\n  \"b\" : \"x/y\"\n}"_s); // keys sorted, "/" plain

    // A template replaces the body only.
    pane->templatesButton()->menu()->actions().at(1)->trigger();
    // The second template fills in a body and leaves the method at PUT.
    QCOMPARE(composer.draft().method, u"PUT"_s);
    QVERIFY(composer.draft().body.contains(u"false"_s));
    // A blank body is valid for POST: it is shown as empty, and the button stays enabled because
    // the request simply goes without a body.
    composer.setDraft(SysRequestDraft { .method = u"POST"_s, .body = u" \n "_s });
    QCOMPARE(pane->bodyStatus()->text(), u"empty"_s);
    QVERIFY(pane->sendButton()->isEnabled());
}

// Typed a key at a time, the path's completions are always those of the text in the field, not the one before.
void TestAPIExplorer::completionsFollowEachKeystroke()
{
    SysRequestPane *pane = m_world->view->composer()->requestPane();
    auto *path = pane->findChild<QLineEdit *>(u"pathField"_s);
    QVERIFY(path && path->completer());
    path->setFocus();
    // Completion belongs to the field that has the focus, and the window system may take a moment
    // to give it.
    QTRY_VERIFY(path->hasFocus());
    path->clear();
    // Reads the completer's source model and not its filtered one, so a list left over from the
    // previous key would show.
    const auto shown = [path] {
        QStringList paths;
        const QAbstractItemModel *model = path->completer()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            paths.append(model->index(row, 0).data().toString());
        }
        return paths;
    };
    int devicesShown = 0;
    for (const QChar key : u"/resource/device/0"_s) {
        QTest::keyClick(path, key.toLatin1());
        // The draft must already hold the new text after each key, since the suggestions are
        // worked out from the draft.
        SysRequestDraft typed = m_world->composer().draft();
        QCOMPARE(typed.path, path->text());
        QStringList wanted;
        for (const SysPathSuggestion &suggestion : SysPathSuggestions::suggestions(typed, *m_world->connection)) {
            wanted.append(suggestion.path);
        }
        // Compared after each key without waiting: the list has to be renewed within the keystroke
        // itself.
        QCOMPARE(shown(), wanted);
        if (path->text() == u"/resource/device/"_s) {
            QVERIFY(!wanted.isEmpty());
            QVERIFY(std::all_of(wanted.begin(), wanted.end(),
                [](const QString &p) { return p.startsWith(u"/resource/device/"_s); }));
            ++devicesShown;
        }
    }
    // Guards the check inside the loop: if the text had never equalled "/resource/device/", that
    // check would have been skipped without notice.
    QCOMPARE(devicesShown, 1); // the devices, not the folders, once the slash is typed
}

void TestAPIExplorer::secondSendWaitsForTheFirst()
{
    // Keeps the first request open long enough for the second send to meet it.
    m_world->bridge.sim->setResponseDelay(200);
    SysRequestComposer &composer = m_world->composer();
    composer.setDraft(SysRequestDraft { .path = u"/resource/light"_s });
    composer.send();
    QVERIFY(composer.isSending());
    QVERIFY(!m_world->view->composer()->requestPane()->sendButton()->isVisible());
    // Ignored and not queued: the bridge must see one request in the end.
    composer.send();
    QTRY_VERIFY(!composer.isSending());
    // Longer than the answer's delay, so a second request that had merely been put off would have
    // arrived by now.
    QTest::qWait(300);
    QCOMPARE(m_world->requests().size(), 1);
    QCOMPARE(m_world->store->history().size(), std::size_t(1));

    // A send outlives its screen: the history entry is still recorded, and nothing touches the closed view.
    composer.send();
    // The composer reference above is dead after this, so the end of the send can be seen only in
    // the store.
    m_world->view.reset();
    QTRY_COMPARE(m_world->store->history().size(), std::size_t(2));
}

void TestAPIExplorer::sidebarListsFiltersAndLoads()
{
    QVERIFY(m_world->send(SysRequestDraft { .path = u"/resource/light"_s }));
    QVERIFY(m_world->send(SysRequestDraft { .method = u"POST"_s, .path = u"/resource/zone"_s, .body = u"{}"_s }));
    SysComposerSidebar *sidebar = m_world->view->composer()->sidebar();
    // The list is brought up to date after the store changes and not in the same call, hence the
    // wait.
    QTRY_COMPARE(sidebar->shownIDs().size(), std::size_t(9)); // seven starters and two sent
    QVERIFY(sidebar->clearButton());

    // The search is trimmed and ignores case.
    m_world->view->searchField()->setText(u"  light\t"_s);
    // "Lights" by its name, and the history row by its path; nothing by the body.
    QCOMPARE(sidebar->shownIDs().size(), std::size_t(2));
    m_world->view->searchField()->setText(u"GET"_s);
    QCOMPARE(sidebar->shownIDs().size(), std::size_t(1)); // the history row: saved starters all have names
    QVERIFY(sidebar->clearButton());

    // Selecting a history row loads a copy of it, sending nothing.
    m_world->view->searchField()->clear();
    const SysRequestDraft post = m_world->store->history().front();
    // Finds the row by the request id stored with the item, as the list's order and any heading
    // rows may change.
    for (int i = 0; i < sidebar->list()->count(); ++i) {
        if (sidebar->list()->item(i)->data(Qt::UserRole + 1).toUuid() == post.id) {
            sidebar->list()->setCurrentRow(i);
        }
    }
    QCOMPARE(m_world->composer().draft().method, u"POST"_s);
    QCOMPARE(m_world->composer().draft().body, u"{}"_s);
    // The loaded draft gets an id of its own, so editing or sending it leaves the history entry as
    // it was.
    QVERIFY(m_world->composer().draft().id != post.id);
    // Still the two requests from the start: selecting a row sends nothing.
    QCOMPARE(m_world->requests().size(), 2);

    sidebar->clearButton()->click();
    QVERIFY(m_world->store->history().empty());
    QTRY_VERIFY(!sidebar->clearButton());
    // Clearing empties the history alone; the seven starters stay.
    QCOMPARE(m_world->store->saved().size(), std::size_t(7));
}

void TestAPIExplorer::drawsTheComposer()
{
    QVERIFY(m_world->send(SysRequestDraft { .path = u"/resource/light"_s }));
    m_world->composer().setDraft(SysRequestDraft {
        .method = u"PUT"_s, .path = QString::fromStdString("/resource/light/" + sofa), .body = u"{\"on\": {\"on\": true}}"_s });
    // Layout and text changes may still be queued, and the check for clipped text needs the final
    // sizes.
    testsupport::drainPostedEvents();
    VERIFY_NO_CLIPPED_TEXT(*m_world->view);
    vrktest::saveShot(*m_world->view, u"api-explorer"_s);

    // The body editor follows a change of the desktop's palette, its inset included.
    const QPalette light = QApplication::palette();
    // The palette belongs to the whole application, so it is put back below; otherwise later tests
    // would be drawn dark.
    QApplication::setPalette(vrktest::darkPalette());
    SysCodeView *editor = m_world->view->composer()->requestPane()->bodyEditor();
    // The editor's Window role is compared with the palette's Base, because the inset around the
    // text is painted in Window and should match the text area.
    QTRY_COMPARE(editor->textView()->palette().color(QPalette::Window), vrktest::darkPalette().color(QPalette::Base));
    QApplication::setPalette(light);
    QTRY_COMPARE(editor->textView()->palette().color(QPalette::Window), light.color(QPalette::Base));
}

void TestAPIExplorer::browserTakesTargetsAndHandsRequests()
{
    AppModel &model = *m_world->model;
    model.systemNavigator().reveal(
        pellanor::ResourceRef { .rid = sofa, .rtype = pellanor::ResourceType::light }, model);
    QVERIFY(m_world->view->browser());
    SysResourceBrowser *browser = m_world->view->browser();
    // The view takes the target and clears it, so the next view doesn't jump to the same resource
    // again.
    QVERIFY(!model.systemNavigator().browserTarget());
    QCOMPARE(browser->navigation().selected, std::optional(sofa));
    QCOMPARE(browser->detail()->state(), SysResourceDetail::State::resource);
    QVERIFY(browser->detail()->incoming().size() >= 2); // its room's scene and its grouped light's owner

    // A search across types, then opening a result clears it.
    m_world->view->searchField()->setText(u"/lights/2"_s);
    QVERIFY(!browser->items().empty());
    // Opening from a search pushes the light shown before onto the back list, which goBack() uses
    // further down.
    browser->open(browser->items().front().ref, true);
    QVERIFY(m_world->view->searchField()->text().isEmpty());
    QCOMPARE(browser->navigation().back.size(), std::size_t(1));

    // A resource deleted on the bridge is reported as removed.
    const std::string removed = *browser->navigation().selected;
    const QString type = pellanor::toQString(std::string(browser->navigation().type->rawValue()));
    const bool ok = m_world->bridge.sim->deleteResource(type, QString::fromStdString(removed));
    QVERIFY(ok);
    // First waits until the deletion has reached the connection. The detail can only learn of it
    // from there.
    QTRY_VERIFY(!m_world->connection->bucket(*browser->navigation().type).find(removed));
    QTRY_COMPARE(browser->detail()->state(), SysResourceDetail::State::removed);

    // "GET in Composer" switches to the composer with the request loaded.
    browser->goBack();
    QCOMPARE(browser->detail()->state(), SysResourceDetail::State::resource);
    QMenu *actions = browser->detail()->actions()->menu();
    QCOMPARE(actions->actions().first()->text(), u"GET in Composer"_s);
    actions->actions().first()->trigger();
    // The switch replaces the browser with a composer and may come after the click has returned,
    // so the composer is awaited before it is used.
    QTRY_VERIFY(m_world->view->composer());
    QCOMPARE(m_world->composer().draft().path, QString::fromStdString("/resource/light/" + sofa));
    QCOMPARE(m_world->composer().draft().api, SysAPIKind::v2);
    // The preset is used up by the composer, just as the target was by the browser.
    QVERIFY(!model.systemNavigator().composerPreset());
}

void TestAPIExplorer::resourceIdIsSelectableAndCutInTheMiddle()
{
    AppModel &model = *m_world->model;
    model.systemNavigator().reveal(pellanor::ResourceRef { .rid = sofa, .rtype = pellanor::ResourceType::light }, model);
    SysResourceDetail *detail = m_world->view->browser()->detail();
    auto *id = detail->findChild<QLabel *>(u"resourceID"_s);
    QVERIFY(id);
    QVERIFY(id->textInteractionFlags() & Qt::TextSelectableByMouse);
    QTRY_COMPARE(id->text(), QString::fromStdString(sofa));
    id->setMaximumWidth(90); // the pane narrower than the id
    QTRY_VERIFY(id->text() != QString::fromStdString(sofa));
    const QString shown = id->text();
    // Both ends stay readable, as the ellipsis replaces the middle: "0d9e" in front and "8f13" at
    // the end.
    QVERIFY2(shown.contains(u'\u2026') && shown.startsWith(u"0d9e"_s) && shown.endsWith(u"8f13"_s), qPrintable(shown));
    // All of the cut text selected and copied gives the id whole.
    id->setFocus();
    // The selection counts characters of the shortened text, so copying has to map a full
    // selection back to the whole id.
    id->setSelection(0, int(shown.size()));
    QTest::keySequence(id, QKeySequence::Copy);
    QCOMPARE(QApplication::clipboard()->text(), QString::fromStdString(sofa));
}

void TestAPIExplorer::detailKeepsItsStateWhileTheBridgeTalks()
{
    AppModel &model = *m_world->model;
    // A low window makes sure there is a scroll position that a rebuild could lose.
    m_world->view->resize(1100, 420); // so the opened tree scrolls
    model.systemNavigator().reveal(pellanor::ResourceRef { .rid = sofa, .rtype = pellanor::ResourceType::light }, model);
    SysResourceDetail *detail = m_world->view->browser()->detail();
    QCOMPARE(detail->state(), SysResourceDetail::State::resource);
    auto *viewer = detail->content()->findChild<SysJSONViewer *>(u"resourceJSON"_s);
    QVERIFY(viewer && viewer->tree());
    SysJSONTree *tree = viewer->tree();
    // Opened as the user opens it, node by node.
    for (QModelIndex index = tree->model()->index(0, 0); index.isValid(); index = tree->indexBelow(index)) {
        // The walk goes on to the next visible row, so children opened by toggle() are visited
        // next and may be opened in turn. At the end the whole tree is open.
        if (tree->model()->hasChildren(index) && !tree->treeModel()->isExpanded(index)) {
            tree->toggle(index);
        }
    }
    QTRY_VERIFY(tree->verticalScrollBar()->maximum() > 0);
    tree->verticalScrollBar()->setValue(tree->verticalScrollBar()->maximum() / 2);
    // Counts the rows that can be reached on screen. If a single node closed, the number would
    // drop.
    auto expandedRows = [tree] {
        int rows = 0;
        for (QModelIndex index = tree->model()->index(0, 0); index.isValid(); index = tree->indexBelow(index)) {
            ++rows;
        }
        return rows;
    };
    const int rows = expandedRows();
    const int scrolled = tree->verticalScrollBar()->value();
    QMenu *menu = detail->actions()->menu();
    menu->popup(detail->actions()->mapToGlobal(QPoint(0, detail->actions()->height())));
    QTRY_VERIFY(menu->isVisible());
    // Counts how often the detail was built from nothing. An unchanged number shows that updates
    // were made in place, which is what keeps the menu, the open nodes and the scroll position.
    const int builds = detail->builds();

    // Another light goes on and off, over and over.
    QString other;
    for (const QJsonValue &light : m_world->bridge.sim->store().ofType(u"light"_s)) {
        if (light[u"id"_s].toString() != QString::fromStdString(sofa)) {
            other = light[u"id"_s].toString();
            break;
        }
    }
    // A subscription of the test's own that is not read. Its pending count proves that the 40
    // changes have passed through the connection, so the checks below don't run too early.
    const std::unique_ptr<pellanor::EventSubscription> applied = m_world->connection->events();
    for (int i = 0; i < 40; ++i) {
        // The value alternates with i, so each call is a real change and produces an event.
        QVERIFY(m_world->bridge.sim->changeResource(
            u"light"_s, other, QJsonObject { { u"on"_s, QJsonObject { { u"on"_s, i % 2 == 0 } } } }));
        QTest::qWait(5);
    }
    QTRY_VERIFY(applied->pendingCount() >= 40);
    // Leaves time for an update the detail might have scheduled, before the state is compared.
    QTest::qWait(50);
    QCOMPARE(detail->builds(), builds);
    QVERIFY(menu->isVisible());
    QCOMPARE(expandedRows(), rows);
    QCOMPARE(tree->verticalScrollBar()->value(), scrolled);

    // A change of the shown light itself is shown in place, in the same state.
    QVERIFY(m_world->bridge.sim->changeResource(u"light"_s, QString::fromStdString(sofa),
        QJsonObject { { u"metadata"_s, QJsonObject { { u"name"_s, u"Reading sofa"_s } } } }));
    // The label is looked up again on each try, so the wait would also work if the label were
    // replaced.
    QTRY_COMPARE(detail->content()->findChild<QLabel *>(u"resourceName"_s)->text(), u"Reading sofa"_s);
    // The list, made anew for the new name, still marks the shown light.
    SysResourceBrowser *browser = m_world->view->browser();
    const QModelIndex current = browser->itemList()->currentIndex();
    // The row index is checked against the items before it is used, since the list and the items
    // were made anew for the new name.
    QVERIFY(current.isValid() && std::size_t(current.row()) < browser->items().size());
    QCOMPARE(browser->items()[std::size_t(current.row())].ref.rid, sofa);
    QCOMPARE(browser->items()[std::size_t(current.row())].name, u"Reading sofa"_s);
    QCOMPARE(detail->builds(), builds);
    QVERIFY(menu->isVisible());
    QCOMPARE(expandedRows(), rows);
    QCOMPARE(tree->verticalScrollBar()->value(), scrolled);
    menu->close();
}

// A storm about other lights costs the browser no frame and leaves no event waiting for one, past the limit where a
// reader is cut off; an event that makes another resource name the shown one still reaches its references.
void TestAPIExplorer::passedOverEventsWaitNowhere()
{
    AppModel &model = *m_world->model;
    model.systemNavigator().reveal(pellanor::ResourceRef { .rid = sofa, .rtype = pellanor::ResourceType::light }, model);
    SysResourceDetail *detail = m_world->view->browser()->detail();
    QCOMPARE(detail->state(), SysResourceDetail::State::resource);
    pellanor::BridgeConnection &connection = *m_world->connection;
    std::string other;
    // Takes a light other than the shown one; if there are several, the last in the bucket.
    for (const auto &[id, json] : connection.bucket(pellanor::ResourceType::light).raw()) {
        if (id != sofa) {
            other = id;
        }
    }
    // Builds an update event with a single changed member. Applied directly to the connection it
    // skips the network, so thousands of events cost little time.
    const auto update = [](const std::string &id, const char *type, const char *member, pellanor::JSONValue value) {
        return pellanor::HueEvent { .id = "e", .kind = pellanor::HueEvent::Kind::update, .creationTime = {},
            .data = pellanor::JSONArray {
                pellanor::JSONValue::object({ { "id", id }, { "type", type }, { member, std::move(value) } }) } };
    };
    const int builds = detail->builds();
    const std::size_t incoming = detail->incoming().size();

    // Runs to the limit inclusive, which is one event more than a reader may leave waiting. A
    // reader that didn't pass over foreign events would be cut off.
    for (std::size_t i = 0; i <= pellanor::EventBacklog::Limit().events; ++i) {
        connection.apply(update(other, "light", "on", pellanor::JSONValue::object({ { "on", i % 2 == 0 } })));
        // Lets other readers catch up now and then, so that an error about falling behind would
        // not come from them.
        if (i % 100 == 0) {
            QCoreApplication::processEvents(); // the other screens' readers take theirs
        }
    }
    QTest::qWait(50);
    for (const auto &error : connection.recentErrors()) {
        // A reader that is cut off reports it among the recent errors. Finding none shows that the
        // passed-over events were not kept waiting.
        QVERIFY2(!error.message.contains(u"fell behind"_s), qPrintable(error.message));
    }
    QCOMPARE(detail->builds(), builds);
    QCOMPARE(detail->incoming().size(), incoming);

    const std::string room = connection.bucket(pellanor::ResourceType::room).raw().begin()->first;
    // Replaces the room's children with a reference to the shown light. This is an event about
    // another resource that does matter here: the incoming references grow by one while the detail
    // is not rebuilt.
    connection.apply(update(room, "room", "children",
        pellanor::JSONArray { pellanor::JSONValue::object({ { "rid", sofa }, { "rtype", "light" } }) }));
    QTRY_COMPARE(detail->incoming().size(), incoming + 1);
    QCOMPARE(detail->builds(), builds);
}

void TestAPIExplorer::drawsTheBrowser()
{
    AppModel &model = *m_world->model;
    model.systemNavigator().reveal(pellanor::ResourceRef { .rid = sofa, .rtype = pellanor::ResourceType::light }, model);
    testsupport::drainPostedEvents();
    VERIFY_NO_CLIPPED_TEXT(*m_world->view);
    vrktest::saveShot(*m_world->view, u"api-explorer-resources"_s);
    // The references are laid out on a tab of their own, so they need a clipping check apart from
    // the one for the JSON.
    m_world->view->browser()->setDetailTab(u"refs"_s);
    testsupport::drainPostedEvents();
    VERIFY_NO_CLIPPED_TEXT(*m_world->view);
    vrktest::saveShot(*m_world->view, u"api-explorer-references"_s);

    // A search that finds nothing says so over the list, in the secondary colour.
    SysResourceBrowser *browser = m_world->view->browser();
    auto *search = m_world->view->findChild<QLineEdit *>(u"explorerSearch"_s);
    QVERIFY(search);
    search->setText(u"zzz-nothing"_s);
    testsupport::drainPostedEvents();
    auto *empty = browser->findChild<QLabel *>(u"emptyList"_s);
    QVERIFY(empty && empty->isVisible());
    QCOMPARE(empty->text(), u"No matches"_s);
    // The secondary colour depends on the palette, so the expected value is worked out from the
    // browser's own.
    QCOMPARE(empty->palette().color(QPalette::WindowText), Theme::color(Theme::secondaryLabel, browser->palette()));
    vrktest::saveShot(*m_world->view, u"api-explorer-no-matches"_s);
}

// The resource browser of a 2,000-light home in the pane of the default window (1100 x 720): 875 x 680 beside the sidebar.
void TestAPIExplorer::largeHomeFitsTheDefaultWindow()
{
    // Brings its own connection and model; the world made for this test stays unused beside it.
    vrktest::ScaledHome home;
    QVERIFY2(home.start(), home.error.c_str());
    SysResourceBrowser browser(*home.connection, *home.model, home.settings);
    browser.resize(875, 680); // the pane beside the sidebar's 220
    browser.show();
    browser.open(pellanor::ResourceRef { .rid = home.connection->devices()->front().id,
                     .rtype = pellanor::ResourceType::device },
        true);
    testsupport::drainPostedEvents();
    vrktest::saveShot(browser, u"api-explorer-large-home"_s);
    // If the minimum width were above the pane's, the default window could not hold the browser
    // without growing or cutting it.
    QVERIFY(browser.minimumSizeHint().width() <= 875);
    VERIFY_NO_CLIPPED_TEXT(browser);
    VERIFY_NO_CLIPPED_CONTROLS(browser);
    // Each type's count shows whole inside the list.
    QListWidget *types = browser.typeList();
    for (QLabel *count : types->findChildren<QLabel *>(u"typeCount"_s)) {
        // The labels sit inside list rows, so their place is translated to the viewport before it
        // can be compared with the visible area.
        const QRect shown(count->mapTo(types->viewport(), QPoint(0, 0)), count->size());
        // Rows scrolled out above or below are not cut at the side but simply out of sight, so
        // they are passed over.
        if (shown.bottom() < 0 || shown.top() > types->viewport()->height()) {
            continue;
        }
        // The counts stand at the right edge, so the right corner is the one that a too narrow
        // list or a scroll bar would hide.
        QVERIFY2(types->viewport()->rect().contains(shown.adjusted(0, 0, 0, 0).topRight()), qPrintable(count->text()));
    }
}

VRK_TEST_MAIN(TestAPIExplorer)
#include "TestAPIExplorer.moc"
