/*
 * Drives a single trigger row as a user would and checks the rule it hands back. RowWorld builds
 * the row from a starting rule and overwrites its own copy whenever the row reports an edit, so a
 * check on that copy reads what the last control wrote. Controls are looked up by object name, and
 * pickers are driven through their activated signal. Delay labels and the filtering and sorting of
 * running applications are tested through free functions fed from data tables. The remaining tests
 * work on a live row: the application menu, chosen desktop files, then delay, time window and
 * enabled state.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "features/settings/MacActionEditor.h"
#include "features/settings/MacTriggerApps.h"
#include "features/settings/MacTriggerRow.h"
#include "features/settings/HotkeyWorld.h"
#include "shared/TimeMenu.h"
#include "support/DrainPostedEvents.h"

using namespace vantrelisk;
using namespace Qt::StringLiterals;

// Needed for the column type of runningApps_data, and placed outside the unnamed namespace because
// the macro specialises a template of the global one.
Q_DECLARE_METATYPE(std::vector<vantrelisk::RunningApp>)

namespace
{

// Returns whatever the public vector holds at the time of the call, so a test can fill it after
// the row exists.
class FixedApps final : public RunningApplications
{
public:
    std::vector<RunningApp> apps;
    std::vector<RunningApp> list() const override { return apps; }
};

// Id and name are optional separately because a missing id and a missing name lead to different
// results in runningApps_data.
RunningApp app(const QString &instance, std::optional<QString> id, std::optional<QString> name, bool regular = true)
{
    return RunningApp { .instance = instance, .desktopID = std::move(id), .name = std::move(name), .regular = regular };
}

// A row over the rule it last wrote, as its list keeps it.
struct RowWorld : vrktest::HotkeyWorld
{
    // Declared before the row, which is built on it: members are destroyed in reverse, so the row
    // goes first.
    FixedApps apps;
    MacTriggerRule rule;
    std::unique_ptr<MacTriggerRow> row;

    explicit RowWorld(MacTriggerRule start = {})
        : rule(std::move(start))
    {
        withBridges({});
        row = std::make_unique<MacTriggerRow>(rule, *model, apps);
        // The row is also the context object, so the connection ends with it and the captured
        // pointer is not used afterwards.
        QObject::connect(row.get(), &MacTriggerRow::edited, row.get(), [this](const MacTriggerRule &made) { rule = made; });
    }
    // findChild gives null when no child has that name and type, and the callers dereference at
    // once, so object names must stay in step with the row.
    template <class T> T *child(const char *name) const { return row->findChild<T *>(QString::fromUtf8(name)); }
    // The row is not shown on screen, so isVisible would be false throughout. isVisibleTo asks
    // whether the child would appear if the row did.
    bool shown(const char *name) const { return child<QWidget>(name)->isVisibleTo(row.get()); }
    // Emitting activated does not move the picker's current index. A later check of currentText
    // therefore shows that the row updated the picker itself.
    void choose(const char *picker, int index) const { emit child<QComboBox>(picker)->activated(index); }
};

}

// A trigger rule's row: delays and their names, the running applications it offers and the files it reads, and
// what each control writes.
class TestMacTriggerRow final : public QObject
{
    Q_OBJECT

private slots:
    // QTest runs this after every test function and data row, so events still posted by one do not
    // reach the next.
    void cleanup() { testsupport::drainPostedEvents(); }
    void delays_data();
    void delays();
    void runningApps_data();
    void runningApps();
    void applicationChoice();
    void chosenDesktopFile();
    void delayAndWindow();
};

void TestMacTriggerRow::delays_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("label");
    QTest::newRow("at once") << 0.0 << u"immediately"_s;
    QTest::newRow("seconds") << 30.0 << u"30 s"_s;
    QTest::newRow("a minute") << 60.0 << u"1 min"_s;
    // 90 s is 1.5 minutes and is cut down to 1, not rounded up to 2.
    QTest::newRow("minutes are whole") << 90.0 << u"1 min"_s;
    QTest::newRow("ten minutes") << 600.0 << u"10 min"_s;
}

void TestMacTriggerRow::delays()
{
    QFETCH(double, seconds);
    QFETCH(QString, label);
    QCOMPARE(delayLabel(seconds), label);
    RowWorld w;
    QStringList offered;
    for (int i = 0; i < w.child<QComboBox>("delayPicker")->count(); ++i) {
        offered << w.child<QComboBox>("delayPicker")->itemText(i);
    }
    // The order matters beyond this test: delayAndWindow picks index 3 and expects the 60 seconds
    // of "1 min".
    QCOMPARE(offered,
        (QStringList { u"immediately"_s, u"10 s"_s, u"30 s"_s, u"1 min"_s, u"2 min"_s, u"5 min"_s, u"10 min"_s }));
}

void TestMacTriggerRow::runningApps_data()
{
    QTest::addColumn<std::vector<RunningApp>>("apps");
    QTest::addColumn<QStringList>("titles");
    // Z is U+005A, a is U+0061 and É is U+00C9, which gives this order. A language-aware sort
    // would put Émacs before Zed.
    QTest::newRow("capitals first, by code point")
        << std::vector { app(u"1"_s, u"atlas"_s, u"atlas"_s), app(u"2"_s, u"zed"_s, u"Zed"_s),
               app(u"3"_s, u"emacs"_s, u"Émacs"_s) }
        << QStringList { u"Zed"_s, u"atlas"_s, u"Émacs"_s };
    // The first three entries fall to different rules: the id passed in as our own, regular being
    // false, and a missing desktop id. "Loose" does have a name, so "unnamed" here means without
    // an id.
    QTest::newRow("ourselves, helpers and the unnamed left out")
        << std::vector { app(u"1"_s, u"vantrelisk"_s, u"Vantrelisk"_s), app(u"2"_s, u"portal"_s, u"Portal"_s, false),
               app(u"3"_s, std::nullopt, u"Loose"_s), app(u"4"_s, u"firefox-esr"_s, u"Firefox"_s) }
        << QStringList { u"Firefox"_s };
    // Nothing is merged, although term-b appears twice. Equal names keep their input order b, a,
    // c.
    QTest::newRow("two copies stay, equal names in the session's order")
        << std::vector { app(u"b"_s, u"term-b"_s, u"Terminal"_s), app(u"a"_s, u"term-a"_s, u"Terminal"_s),
               app(u"c"_s, u"term-b"_s, u"Terminal"_s) }
        << QStringList { u"Terminal"_s, u"Terminal"_s, u"Terminal"_s };
    // Titles keep the spelling they arrived with, so the decomposed form still carries U+0301 in
    // the result.
    QTest::newRow("composed and decomposed names are equal")
        << std::vector { app(u"1"_s, u"one"_s, u"Cafe\u0301"_s), app(u"2"_s, u"two"_s, u"Caf\u00e9"_s),
               app(u"3"_s, u"three"_s, u"Cafe"_s) }
        << QStringList { u"Cafe"_s, u"Cafe\u0301"_s, u"Caf\u00e9"_s };
    // The place comes from the missing name, not from the title shown: sorted by title, "org…"
    // would follow "B".
    QTest::newRow("without a name: first, by its id")
        << std::vector { app(u"1"_s, u"b.app"_s, u"B"_s), app(u"2"_s, u"org.example.Tool"_s, std::nullopt) }
        << QStringList { u"org.example.Tool"_s, u"B"_s };
}

void TestMacTriggerRow::runningApps()
{
    QFETCH(std::vector<RunningApp>, apps);
    QFETCH(QStringList, titles);
    QStringList shown;
    for (const RunningApp &entry : runningAppEntries(apps, u"vantrelisk"_s)) {
        shown << runningAppTitle(entry);
    }
    QCOMPARE(shown, titles);
    // The three titles are identical, so the order has to be checked by instance. Input order puts
    // "a" at index 1, while sorting by instance or by desktop id would put "b" there.
    if (QTest::currentDataTag() == QByteArray("two copies stay, equal names in the session's order")) {
        const auto sorted = runningAppEntries(apps, u"vantrelisk"_s);
        QCOMPARE(sorted[1].instance, u"a"_s);
    }
}

void TestMacTriggerRow::applicationChoice()
{
    RowWorld w;
    w.apps.apps = { app(u"1"_s, u"org.gnome.Terminal"_s, u"Terminal"_s), app(u"2"_s, u"org.example.Tool"_s, std::nullopt) };
    QVERIFY(!w.shown("appMenu"));
    // The event's numeric value serves as the picker index, so the picker's entries must follow
    // the order of the enum.
    w.choose("eventPicker", int(MacTriggerEvent::appLaunched));
    QVERIFY(w.shown("appMenu"));
    QCOMPARE(w.child<QPushButton>("appMenu")->text(), u"Choose app\u2026"_s);

    QMenu *menu = w.row->appMenu();
    // Stands in for opening the menu. The applications were set after the row was built, so a list
    // taken at construction would be empty here.
    emit menu->aboutToShow();
    QCOMPARE(vrktest::menuOutline(*menu),
        (QStringList { u"[Running]"_s, u"org.example.Tool"_s, u"Terminal"_s, u"--"_s, u"Choose Application\u2026"_s }));
    vrktest::menuEntry(*menu, u"org.example.Tool"_s)->trigger();
    QCOMPARE(w.rule.appBundleID, std::optional<std::string>("org.example.Tool"));
    // An application without a name leaves the stored name empty instead of copying the id into
    // it; the button falls back to the id for its text.
    QCOMPARE(w.rule.appName, std::nullopt);
    QCOMPARE(w.child<QPushButton>("appMenu")->text(), u"org.example.Tool"_s);
    emit menu->aboutToShow();
    vrktest::menuEntry(*menu, u"Terminal"_s)->trigger();
    QCOMPARE(w.rule.appName, std::optional<std::string>("Terminal"));

    w.choose("eventPicker", int(MacTriggerEvent::screenLocked));
    QVERIFY(!w.shown("appMenu"));
    QCOMPARE(w.rule.appBundleID, std::optional<std::string>("org.gnome.Terminal")); // kept for a switch back
    w.choose("eventPicker", int(MacTriggerEvent::appQuit));
    QCOMPARE(w.child<QPushButton>("appMenu")->text(), u"Terminal"_s);
    QCOMPARE(w.child<QComboBox>("eventPicker")->currentText(), u"An app quits"_s);
}

void TestMacTriggerRow::chosenDesktopFile()
{
    QTemporaryDir dir;
    // The QFile closes when the lambda returns, so the bytes are flushed before the row reads the
    // path.
    const auto write = [&dir](const QString &name, const QByteArray &bytes) {
        QFile file(dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return file.fileName();
    };
    RowWorld w;
    const MacTriggerRule before = w.rule;
    // A file that is not a desktop entry and a path that does not exist both leave the rule as it
    // was.
    w.row->applyChosenFile(write(u"notes.txt"_s, "just text"));
    w.row->applyChosenFile(dir.filePath(u"missing.desktop"_s));
    QCOMPARE(w.rule, before);

    // The id is the file name without its .desktop ending. In the name both occurrences of
    // ".desktop" are dropped, leaving "Zoom Workplace".
    w.row->applyChosenFile(write(u"us.zoom.Zoom.desktop"_s,
        "[Desktop Entry]\nName=Zoom.desktop Workplace.desktop\nExec=/opt/zoom/ZoomLauncher %U\n"));
    QCOMPARE(w.rule.appBundleID, std::optional<std::string>("us.zoom.Zoom"));
    QCOMPARE(w.rule.appName, std::optional<std::string>("Zoom Workplace"));
    // Without a Name key the file name's stem is used, replacing the name left by the previous
    // file.
    w.row->applyChosenFile(write(u"nameless.desktop"_s, "[Desktop Entry]\nType=Application\n"));
    QCOMPARE(w.rule.appName, std::optional<std::string>("nameless"));
}

void TestMacTriggerRow::delayAndWindow()
{
    MacTriggerRule stored;
    stored.delaySeconds = 45; // not one of the offered delays
    stored.activeFromMinute = 600; // a start without an end
    RowWorld w(stored);
    // 45 s matches no entry, so the picker shows no choice instead of the nearest delay.
    QCOMPARE(w.child<QComboBox>("delayPicker")->currentIndex(), -1);
    QVERIFY(w.child<QCheckBox>("window")->isChecked());
    // The missing end reads as minute 0, and a start alone is enough to tick the window.
    QCOMPARE(w.child<TimeMenu>("to")->minutes(), 0);
    QVERIFY(w.shown("to"));

    w.choose("delayPicker", 3);
    QCOMPARE(w.rule.delaySeconds, 60.0);
    // Sleep and power-off lock the delay picker but leave the stored 60 s in the rule.
    w.choose("eventPicker", int(MacTriggerEvent::willSleep));
    QVERIFY(!w.child<QComboBox>("delayPicker")->isEnabled());
    QCOMPARE(w.rule.delaySeconds, 60.0);
    w.choose("eventPicker", int(MacTriggerEvent::willPowerOff));
    QVERIFY(!w.child<QComboBox>("delayPicker")->isEnabled());
    QCOMPARE(w.child<QComboBox>("eventPicker")->currentText(), u"Computer shuts down or logs out"_s);

    w.child<QCheckBox>("window")->click();
    QCOMPARE(w.rule.activeFromMinute, std::nullopt);
    QCOMPARE(w.rule.activeToMinute, std::nullopt);
    QVERIFY(!w.shown("from"));
    // Ticking again does not bring back the earlier start of 600. It writes defaults: 18 × 60 =
    // 1080 and 7 × 60 = 420, a window that runs past midnight.
    w.child<QCheckBox>("window")->click();
    QCOMPARE(w.rule.activeFromMinute, std::optional<std::int64_t>(1080));
    QCOMPARE(w.rule.activeToMinute, std::optional<std::int64_t>(420));
    QCOMPARE(w.child<TimeMenu>("from")->currentText(), u"18:00"_s);
    QCOMPARE(w.child<TimeMenu>("to")->currentText(), u"07:00"_s);

    w.child<QCheckBox>("enabled")->click();
    QVERIFY(!w.rule.enabled);
    QCOMPARE(static_cast<QGraphicsOpacityEffect *>(w.row->graphicsEffect())->opacity(), 0.55);
    QSignalSpy tested(w.row.get(), &MacTriggerRow::testClicked);
    w.child<QPushButton>("test")->click();
    w.child<QPushButton>("test")->click();
    QCOMPARE(tested.count(), 2); // a disabled rule can still be tried
}

VRK_TEST_MAIN(TestMacTriggerRow)
#include "TestMacTriggerRow.moc"
