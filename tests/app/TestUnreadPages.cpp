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
#include "pellanor/store/AppSupport.h"
#include "pellanor/v1/V1Datastore.h"
#include "shared/ElidedLabel.h"
#include "support/AppWorld.h"
#include "support/Shots.h"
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
    unreadable // every classic read answered with 503
};

// Sentences that claim to know what the bridge holds; one shown while the rules could not be read is a fault on any
// page, whether or not the walk of the empty bridge reached it.
const QStringList claimsOfNone { u"Does nothing yet"_s, u"Nothing yet"_s, u"No matching rules"_s,
    u"No matching schedules"_s, u"Nothing happens"_s, u"Not set up"_s, u"No rules yet"_s, u"No schedules yet"_s,
    u"Nothing needs fixing"_s };

// A count of none: "0 / 250 rules", "0 rules", "0/250".
const QRegularExpression countOfNone(u"(^|\\s)0( ?/ ?\\d+| (rules?|schedules?|links?|sensors?)\\b)"_s);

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

// Every text a person reads in the detail column: labels (plain and elided), what drawn widgets name themselves,
// and the titles of buttons that can be pressed.
QSet<QString> pageTexts(QWidget &detail)
{
    QSet<QString> texts;
    const auto add = [&texts](const QString &text) {
        if (!text.trimmed().isEmpty()) {
            texts.insert(text.trimmed());
        }
    };
    for (const QWidget *widget : detail.findChildren<QWidget *>()) {
        if (!widget->isVisibleTo(&detail)) {
            continue;
        }
        if (const auto *label = qobject_cast<const QLabel *>(widget)) {
            add(label->text());
        } else if (const auto *elided = qobject_cast<const vantrelisk::ElidedLabel *>(widget)) {
            add(elided->text());
        } else if (!qobject_cast<const QAbstractButton *>(widget)) {
            add(widget->accessibleName());
        }
    }
    for (const QAbstractButton *button : detail.findChildren<QAbstractButton *>()) {
        if (button->isVisibleTo(&detail) && button->isEnabled() && !button->text().trimmed().isEmpty()) {
            texts.insert(u"[button] "_s + button->text().trimmed());
        }
    }
    return texts;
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

    Shown shown;
    for (const AppSection section : vantrelisk::allSections()) {
        const QString where = vantrelisk::sectionTitle(section);
        if (!app.open(section)) {
            continue;
        }
        QTest::qWait(300); // the screen reads what it shows, and a refused read is retried no sooner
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
            QTest::qWait(80);
            shown[where + u", row %1"_s.arg(row + 1)] = settledTexts(app, detail);
        }
    }
    return shown;
}

}

// While the bridge's rules could not be read, no page states what they hold: it says they could not be read, and
// offers nothing that would write over them. The walk finds a page that shows, after the refused reads, a text it
// shows for a bridge that holds no rules but not for one that holds them.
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
    QVERIFY(!full.isEmpty() && !none.isEmpty() && !unreadable.isEmpty());
    QCOMPARE(unreadable.size() >= qsizetype(vantrelisk::allSections().size()), true);
    // The walk of the empty bridge is worth something only where it tells "none" from "some".
    qsizetype differing = 0;
    for (auto place = none.begin(); place != none.end(); ++place) {
        differing += (*place - full.value(place.key())).isEmpty() ? 0 : 1;
    }
    QVERIFY2(differing >= 4, "the empty bridge's walk shows too few pages of their own");

    QStringList faults;
    for (auto place = unreadable.begin(); place != unreadable.end(); ++place) {
        const QSet<QString> claimsNone = none.value(place.key()) - full.value(place.key());
        for (const QString &text : *place) {
            const bool claimed = text.contains(countOfNone)
                || std::any_of(claimsOfNone.begin(), claimsOfNone.end(),
                    [&](const QString &claim) { return text.contains(claim); });
            if (claimsNone.contains(text) || claimed) {
                faults << place.key() + u": \u201C"_s + text + u"\u201D"_s;
            }
        }
    }
    faults.sort();
    QVERIFY2(faults.isEmpty(), qPrintable(u"Shown while the rules could not be read:\n"_s + faults.join(u'\n')));
}

VRK_TEST_MAIN(TestUnreadPages)
#include "TestUnreadPages.moc"
