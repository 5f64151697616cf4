#include <chrono>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMap>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include "WindowOnBridge.h"
#include "app/AppContext.h"
#include "app/FeatureScreens.h"
#include "app/LaunchServices.h"
#include "app/MainWindow.h"
#include "app/RootView.h"
#include "app/SectionHost.h"
#include "bridge-sim/OlderInterface.h"
#include "features/automation/V1LiveRefresh.h"
#include "pellanor/store/AppSupport.h"
#include "pellanor/v1/V1Datastore.h"
#include "shared/ElidedLabel.h"
#include "support/AppWorld.h"
#include "support/DrainPostedEvents.h"
#include "support/PageTexts.h"
#include "support/Shots.h"
#include "support/ShownText.h"
#include "support/Simulator.h"

using namespace Qt::StringLiterals;
using pellanor::BridgeConnection;
using vantrelisk::AppSection;

namespace
{

// What a page shows, place by place: a section, then the section with one of its list's rows chosen.
using Shown = QMap<QString, QSet<QString>>;

// How the bridge's classic interface answers during a walk.
enum class Classic
{
    full, // the fixture's rules, schedules and links
    none, // a bridge that holds no rules, schedules or links
    unreadable, // every classic read answered with 503
    partRead // the full classic read answered with 503, then a motion has the rules and sensors read on their own
};

// Sentences that claim to know what the bridge holds; one shown while the rules could not be read is a fault on any
// page, whether or not the walk of the empty bridge reached it.
const QStringList claimsOfNone { u"Does nothing yet"_s, u"Nothing yet"_s, u"No matching rules"_s,
    u"No matching schedules"_s, u"Nothing happens"_s, u"Not set up"_s, u"No rules yet"_s, u"No schedules yet"_s,
    u"Nothing needs fixing"_s };

// A count of none: "0 / 250 rules", "0 rules", "0/250".
const QRegularExpression countOfNone(u"(^|\\s)0( ?/ ?\\d+| (rules?|schedules?|links?|sensors?)\\b)"_s);

// A text in words, not a figure or a mark alone.
const QRegularExpression words(u"\\p{L}{2}"_s);
// A reading with its unit ("12.3 ms", "21 lx"): a measurement that comes when it comes, not a word on what was read.
const QRegularExpression measurement(u"^[\\d.,\\s]*\\d[\\d.,\\s]*\\p{L}{0,3}$"_s);

bool inWords(const QString &text)
{
    return text.contains(words) && !text.contains(measurement);
}

// The fixture's classic state with no rules, schedules or resource links, written into `dir`.
QString emptyClassicState(const QTemporaryDir &dir)
{
    QFile fixture(vantrelisk::sim::OlderInterface::defaultStateFile());
    fixture.open(QIODevice::ReadOnly);
    QJsonObject classic = QJsonDocument::fromJson(fixture.readAll()).object();
    for (const QString &kind : { u"rules"_s, u"schedules"_s, u"resourcelinks"_s }) {
        classic.insert(kind, QJsonObject {});
    }
    const QString path = dir.filePath(u"classic-empty.json"_s);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(QJsonDocument(classic).toJson());
    return path;
}

// Every text a person reads in the detail column, as the collector finds it; what can be pressed or chosen now is
// marked so, as offering it claims something too.
QSet<QString> pageTexts(QWidget &detail)
{
    QSet<QString> texts;
    for (const vrktest::PageText &shown : vrktest::pageTexts(detail)) {
        const QString text = vrktest::withoutIsolates(shown.text).trimmed();
        if (text.isEmpty() || !shown.enabled) {
            continue;
        }
        switch (shown.kind) {
        case vrktest::PageText::Kind::button:
            texts.insert(u"[button] "_s + text);
            break;
        case vrktest::PageText::Kind::menu:
            texts.insert(u"[menu] "_s + text);
            break;
        default:
            texts.insert(text);
        }
    }
    return texts;
}

// The text with what differs from one simulated bridge to the next, or one second to the next, left out: figures
// (times of day, addresses, ports) and runs of hex bytes (fingerprints, MAC addresses).
QString alike(QString text)
{
    static const QRegularExpression bytes(u"\\b[0-9A-Fa-f]{2}(?::[0-9A-Fa-f]{2})+:?"_s);
    static const QRegularExpression figures(u"\\d+"_s);
    return text.replace(bytes, u"#"_s).replace(figures, u"#"_s);
}

QSet<QString> alike(const QSet<QString> &texts)
{
    QSet<QString> shown;
    for (const QString &text : texts) {
        shown.insert(alike(text));
    }
    return shown;
}

// On the motion page, a motion: the page has the rules and sensors read again, on their own. True once both were
// asked for and the store has settled.
bool readPartAfterMotion(vrktest::WindowOnBridge &app, vrktest::SimulatedBridge &live)
{
    if (!app.open(AppSection::motion)) {
        return false;
    }
    if (!app.settle()) { // the page's first read, refused
        return false;
    }
    live.sim->clearRequests();
    const auto readList = [&live](const QString &list) {
        const QString path = u"/api/***/"_s + list; // the log hides the application key
        const auto requests = live.sim->requests();
        return std::any_of(requests.begin(), requests.end(),
            [&](const auto &request) { return request.method == u"GET"_s && request.path == path; });
    };
    // A motion, told again until the page has heard one (the event stream may still be opening); the sensor ends
    // in the same state in every walk.
    bool read = false;
    for (int told = 0; told < 10 && !read; ++told) {
        const bool moved = live.sim->changeResource(u"motion"_s, u"5d20f095-1140-4c7a-805b-95bdbb2fab1d"_s,
            QJsonObject { { u"motion"_s, QJsonObject { { u"motion"_s, true }, { u"motion_valid"_s, true } } } });
        if (!moved) {
            qWarning("the simulator did not take the motion");
            return false;
        }
        read = QTest::qWaitFor(
            [&] {
                app.world.clock.advance(vantrelisk::V1LiveRefresh::delay);
                return readList(u"rules"_s) && readList(u"sensors"_s);
            },
            2000);
    }
    if (!read) {
        qWarning("no motion had the rules and sensors read");
        return false;
    }
    BridgeConnection *bridge = app.model.current();
    return QTest::qWaitFor([&] { return !app.model.v1Stores().store(bridge->id()).isLoading(); });
}

// What the page shows once it has settled. The screens' clock is moved on an hour first, so a time the page tells
// ("synced 1 hr. ago") reads the same in every walk however many seconds the walk took to get there, and no time
// lands in the difference of two walks; then any reading of the rules under way is let end (the Reload button hides
// while one runs, and a slow one would otherwise read as a page of its own).
QSet<QString> settledTexts(vrktest::WindowOnBridge &app, QWidget &detail)
{
    app.world.clock.advance(std::chrono::hours(1));
    const pellanor::V1Datastore &rules = app.model.v1Stores().store(app.model.current()->id());
    if (!QTest::qWaitFor([&] { return !rules.isLoading(); })) {
        qWarning("the rules were still being read");
    }
    testsupport::drainPostedEvents(); // what the page does with the read's end, queued
    return pageTexts(detail);
}

// Opens every section on a bridge whose classic interface answers as `classic` says; in each, chooses the first
// rows of its lists one after another, and keeps what each place shows.
Shown walk(Classic classic, const QString &shotPrefix = {})
{
    QTemporaryDir dir;
    vantrelisk::sim::BridgeSimulator::Options options;
    if (classic == Classic::none) {
        options.classicStateFile = emptyClassicState(dir);
    }
    vrktest::SimulatedBridge live(options);
    if (!live.start()) {
        qWarning("the simulator did not start: %s", qPrintable(live.sim.errorString()));
        return {};
    }
    if (classic == Classic::unreadable) {
        live.sim->refuseRequests("GET", u"/api/"_s, 503);
    } else if (classic == Classic::partRead) {
        // The whole state is asked for at "/api/<key>", with no slash after the key.
        live.sim->refuseRequests("GET", u"/api/"_s + live.credentials.username, 503, true);
    }
    vrktest::WindowOnBridge app;
    vantrelisk::MainWindow &window = app.window;
    if (!app.pair(live.info(), live.bridgeCredentials())) {
        return {};
    }
    // The bridge's name comes with its classic configuration, read after the first sync: a page shown before it
    // arrived would name the bridge as the walk of an unreadable bridge does.
    const BridgeConnection &bridge = *app.model.current();
    if (classic != Classic::unreadable && !QTest::qWaitFor([&] { return bridge.v1Config().has_value(); })) {
        qWarning("the classic configuration was not read");
        return {};
    }

    // Every walk has the same motion, so the event it leaves shows alike in each.
    if (!readPartAfterMotion(app, live)) {
        return {};
    }
    // The part-read walk is worth something only when the rules and sensors were read and the rest was not.
    const pellanor::V1Datastore &store = app.model.v1Stores().store(bridge.id());
    const auto readPart = [&store] {
        return store.wasRead(pellanor::V1Datastore::rulesList | pellanor::V1Datastore::sensorsList)
            && !store.wasRead(pellanor::V1Datastore::restList);
    };
    // The answers to the part read may still be on their way.
    const bool partRead = classic == Classic::partRead ? QTest::qWaitFor(readPart) : readPart();
    if ((classic == Classic::partRead) != partRead) {
        qWarning("the walk read %s", partRead ? "only the rules and sensors" : "not only the rules and sensors");
        return {};
    }

    Shown shown;
    for (const AppSection section : vantrelisk::allSections()) {
        // The Event Log shows whichever events came during the walk, none of them from the classic lists.
        if (section == AppSection::events) {
            continue;
        }
        const QString where = vantrelisk::sectionTitle(section);
        if (!app.open(section)) {
            continue;
        }
        if (!app.settle()) { // the screen has read what it shows (a refused read is retried later)
            return {};
        }
        QWidget &detail = *window.rootView()->splitView()->detail();
        shown[where] = settledTexts(app, detail);
        if (!shotPrefix.isEmpty() && (section == AppSection::switches || section == AppSection::motion)) {
            vrktest::saveShot(window, shotPrefix + vantrelisk::rawValue(section));
        }
        // The rows of its lists, one after another: each shows its own page.
        for (int row = 0; row < 4; ++row) {
            QList<QPointer<QAbstractButton>> rows;
            for (QAbstractButton *button : detail.findChildren<QAbstractButton *>()) {
                if (button->inherits("vantrelisk::AutoSelectableRow") && button->isVisibleTo(&detail)) {
                    rows << button;
                }
            }
            bool chose = false;
            if (row < rows.size() && rows[row]) {
                rows[row]->click();
                chose = true;
            }
            chose = app.selectRow(row) || chose;
            if (!chose) {
                break;
            }
            if (!app.settle()) {
                return {};
            }
            shown[where + u", row %1"_s.arg(row + 1)] = settledTexts(app, detail);
        }
    }
    return shown;
}

}

// While the bridge's rules could not be read, no page states what they hold: it says they could not be read, and
// offers nothing that would write over them. The walk finds a page that shows, after the refused reads, a text it
// shows for a bridge that holds no rules but not for one that holds them; and, after a refused full read followed
// by a read of the rules and sensors alone, a text it shows neither when everything nor when nothing was read.
class TestUnreadPages final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { vrktest::drainEvents(); }
    void noPageStatesWhatItCouldNotRead();
};

void TestUnreadPages::noPageStatesWhatItCouldNotRead()
{
    const Shown full = walk(Classic::full);
    const Shown none = walk(Classic::none);
    const Shown unreadable = walk(Classic::unreadable, u"unread-"_s);
    const Shown partRead = walk(Classic::partRead, u"part-read-"_s);
    QVERIFY(!full.isEmpty() && !none.isEmpty() && !unreadable.isEmpty() && !partRead.isEmpty());
    QCOMPARE(unreadable.size() >= qsizetype(vantrelisk::allSections().size()) - 1, true); // the Event Log left out
    QCOMPARE(partRead.size() >= qsizetype(vantrelisk::allSections().size()) - 1, true);
    // The walk of the empty bridge is worth something only where it tells "none" from "some".
    qsizetype differing = 0;
    for (auto place = none.begin(); place != none.end(); ++place) {
        differing += (alike(*place) - alike(full.value(place.key()))).isEmpty() ? 0 : 1;
    }
    QVERIFY2(differing >= 4, "the empty bridge's walk shows too few pages of their own");

    // A text that says the bridge holds none of something, shown where that was not read.
    const auto claimsOfNoneIn = [&](const Shown &walked) {
        QStringList faults;
        for (auto place = walked.begin(); place != walked.end(); ++place) {
            // Figures left out, so a time of day or an address that differs from walk to walk is no difference.
            const QSet<QString> claimsNone = alike(none.value(place.key())) - alike(full.value(place.key()));
            for (const QString &text : *place) {
                const bool claimed = text.contains(countOfNone)
                    || std::any_of(claimsOfNone.begin(), claimsOfNone.end(),
                        [&](const QString &claim) { return text.contains(claim); });
                // A figure or a dash alone ("—" for a value not known yet) says nothing of what the bridge holds.
                if ((claimsNone.contains(alike(text)) && inWords(text)) || claimed) {
                    faults << place.key() + u": \u201C"_s + text + u"\u201D"_s;
                }
            }
        }
        return faults;
    };
    QStringList unreadFaults = claimsOfNoneIn(unreadable);
    unreadFaults.sort();
    QVERIFY2(
        unreadFaults.isEmpty(), qPrintable(u"Shown while the rules could not be read:\n"_s + unreadFaults.join(u'\n')));

    // After a part read a page shows what was read (as it does when all was) and says what was not (as it does
    // when nothing was): a text it shows in neither walk was made up from lists it never read ("Group 4 (deleted)").
    QStringList partFaults = claimsOfNoneIn(partRead);
    for (auto place = partRead.begin(); place != partRead.end(); ++place) {
        const QSet<QString> known = alike(full.value(place.key())) + alike(unreadable.value(place.key()));
        for (const QString &text : *place) {
            // Naming the lists that could not be read ("the bridge's rooms, lights and scenes") is no claim.
            if (!known.contains(alike(text)) && inWords(text) && !text.contains(u"couldn't be read"_s)) {
                partFaults << place.key() + u", shown neither when all nor when nothing was read: \u201C"_s + text
                        + u"\u201D"_s;
            }
        }
    }
    partFaults.sort();
    QVERIFY2(partFaults.isEmpty(),
        qPrintable(u"Shown after only the rules and sensors were read:\n"_s + partFaults.join(u'\n')));
}

VRK_TEST_MAIN(TestUnreadPages)
#include "TestUnreadPages.moc"
