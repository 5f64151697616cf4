/*
 * Runs HotkeysTab over real settings and a real HotkeyCenter, with only the key grabber faked. A
 * click or a recorded combination changes the bindings in IntegrationSettings, whose reload hook
 * makes the centre release and take its keys through FakeGrabber; the rows then show the bindings,
 * their conflicts and the mark of the one that fired. The tests compare three places: the rows, a
 * fresh read of the store, and the map of grabbed keys. Key presses, clock and fade are driven by
 * hand, so no test waits for real time to pass.
 */
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <QVariantAnimation>

#include "features/integration/ConnectionSource.h"
#include "features/integration/IntegrationSettings.h"
#include "features/integration/MacActionRunner.h"
#include "features/integration/hotkeys/HotkeyCenter.h"
#include "features/settings/HotkeyListPage.h"
#include "features/settings/HotkeyWorld.h"
#include "features/settings/HotkeysTab.h"
#include "features/settings/KeyRecorder.h"
#include "pellanor/model/HueGroup.h"
#include "shared/EmptyState.h"
#include "shared/SymbolView.h"
#include "support/ClippedText.h"
#include "support/Contrast.h"
#include "support/DrainPostedEvents.h"
#include "support/Separators.h"
#include "support/Shots.h"

using namespace vantrelisk;
using namespace Qt::StringLiterals;

namespace
{

// Refuses the keysyms in `held`, as when another program holds them.
class FakeGrabber final : public GlobalKeyGrabber
{
public:
    // Compared with the key code alone, whatever the modifiers: { 'l' } refuses every combination
    // on L.
    std::vector<std::uint32_t> held;
    // Keyed by the id the centre passes in, so its size is the number of keys held right now.
    std::map<std::uint32_t, KeyCombo> grabbed;

    bool grab(std::uint32_t id, const KeyCombo &combo) override
    {
        // A refused grab leaves the map untouched, so a conflict also shows as one entry fewer.
        if (std::find(held.begin(), held.end(), combo.keyCode) != held.end()) {
            return false;
        }
        grabbed[id] = combo;
        return true;
    }
    void ungrab(std::uint32_t id) override { grabbed.erase(id); }
};

using Paired = std::vector<std::pair<std::string, std::string>>;
const std::string kitchen = "8c1f2c25-287b-4307-a2ac-f73b87c3fc39";

// The tab over the application model, the settings and a hot-key centre whose grabs a test can see.
struct HotkeysWorld : vrktest::HotkeyWorld
{
    // Members are destroyed from the bottom up, so each is declared after those it refers to; the
    // grabber comes before the centre for that reason.
    std::unique_ptr<AppModelConnections> bridges;
    // Hides the settings store of ModelWorld, which is why the store is written as
    // ModelWorld::settings here.
    std::unique_ptr<IntegrationSettings> settings;
    QObject context;
    std::unique_ptr<MacActionRunner> runner;
    FakeGrabber grabber;
    std::unique_ptr<HotkeyCenter> center;
    std::unique_ptr<HotkeysTab> tab;

    // Only the first bridge is filled with resources; without withHome a test can load its own
    // after the tab exists.
    explicit HotkeysWorld(const Paired &paired = {}, bool withHome = true)
    {
        // Needed even with no bridges, because it loads the model that is dereferenced below.
        withBridges(paired);
        if (withHome && !paired.empty()) {
            loadHome(paired.front().first);
        }
        bridges = std::make_unique<AppModelConnections>(*model);
        settings = std::make_unique<IntegrationSettings>(ModelWorld::settings, *bridges);
        runner = std::make_unique<MacActionRunner>(
            *bridges, clock, [] { return 0; }, &context);
        center = std::make_unique<HotkeyCenter>(&grabber, *settings, *runner);
        // Without this hook a change made in the tab would reach the settings but not the centre,
        // and the grabbed keys would stay as they were.
        settings->setHotkeysReload([this] { center->reload(); });
        tab = std::make_unique<HotkeysTab>(*model, *settings, *center);
        tab->resize(680, 440);
        // Shown at once, since many checks ask isVisible, which is false inside a hidden window.
        tab->show();
    }
    // The tab goes before the centre it refers to, and both go while the grabber, the runner and
    // the settings still exist.
    ~HotkeysWorld()
    {
        tab.reset();
        center.reset();
    }

    EmptyState *empty() const { return tab->page()->emptyState(); }
    QPushButton *emptyButton(const char *name) const
    {
        return empty()->findChild<QPushButton *>(QString::fromUtf8(name));
    }
    // What the empty page reads, top to bottom: title, message, the two buttons, and the note of the bar.
    QStringList emptyTexts() const
    {
        return { empty()->findChild<QLabel *>(u"title"_s)->text(), empty()->findChild<QLabel *>(u"message"_s)->text(),
            emptyButton("primary")->text(), emptyButton("secondary")->text(),
            tab->page()->findChild<QLabel *>(u"note"_s)->text() };
    }
    // Each text is the combination as the user reads it, or "Record Shortcut" for a binding
    // without one.
    QStringList shownKeys() const
    {
        QStringList keys;
        for (HotkeyRow *row : tab->rows()) {
            keys << row->recorder()->text();
        }
        return keys;
    }
    // What a restart reads back.
    std::vector<HotkeyBinding> stored() { return IntegrationSettings(ModelWorld::settings, *bridges).hotkeys(); }
};

}

// The Hotkeys tab: the empty state and its suggestions, adding and removing, conflicts and recording against the
// hot-key centre, and the mark of a binding that just fired.
class TestHotkeysTab final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void suggestions_data();
    void suggestions();
    void addAndRemove();
    void conflictsAndRecording();
    void aCombinationRecordedTwiceIsAConflict();
    void firedMark();
    void shots();
};

void TestHotkeysTab::suggestions_data()
{
    QTest::addColumn<int>("bridges");
    QTest::addColumn<bool>("rooms");
    QTest::addColumn<bool>("offered");
    // The expected keys stand in the order of the rows: all off first, then toggle, brighter and
    // dimmer for the room.
    QTest::addColumn<QStringList>("keys");
    QTest::newRow("a bridge with rooms") << 1 << true << true
                                         << QStringList { u"Super+Alt+0"_s, u"Super+Alt+L"_s, u"Super+Alt+Up"_s,
                                                u"Super+Alt+Down"_s };
    // Without a room only the all-off key has something to act on, so one suggestion remains and
    // the button stays enabled.
    QTest::newRow("a bridge without rooms") << 1 << false << true << QStringList { u"Super+Alt+0"_s };
    QTest::newRow("no bridge") << 0 << false << false << QStringList();
}

void TestHotkeysTab::suggestions()
{
    QFETCH(int, bridges);
    QFETCH(bool, rooms);
    QFETCH(bool, offered);
    QFETCH(QStringList, keys);
    Paired paired;
    if (bridges > 0) {
        paired.emplace_back("AAA", "Attic");
    }
    HotkeysWorld w(paired, false);
    if (bridges > 0) {
        // Loaded after the tab was built with an empty home, so the suggestions must follow the
        // model and not its state at construction.
        w.loadHome("AAA", rooms ? vrktest::homeResources() : vrktest::homeWithout("room"));
    }
    QVERIFY(w.empty()->isVisible());
    QVERIFY(!w.tab->page()->addButton()->isVisible());
    QVERIFY(!w.tab->page()->list()->isVisible());
    QCOMPARE(w.emptyButton("secondary")->isEnabled(), offered);
    QCOMPARE(w.emptyButton("secondary")->toolTip(),
        u"Super+Alt+0 all off, and Super+Alt+L / Super+Alt+Up / Super+Alt+Down to toggle, brighten and dim your "
        u"first room"_s);
    if (!offered) {
        return;
    }
    w.emptyButton("secondary")->click();
    QCOMPARE(w.shownKeys(), keys);
    const std::vector<HotkeyBinding> stored = w.stored();
    // A fresh read of the store equals the list in memory, so the suggestions would survive a
    // restart.
    QCOMPARE(stored, w.settings->hotkeys());
    QCOMPARE(stored.front().action, MacAction { .kind = MacAction::Kind::allOff });
    if (rooms) {
        // The suggestions aim at the first room of the current bridge; brighter and dimmer both
        // carry a step of 15.0, and the kind alone gives the direction.
        const MacActionTarget bedroom { .type = "room", .id = w.model->current()->rooms()->front().id };
        QCOMPARE(w.model->current()->rooms()->front().name(), std::string("Bedroom"));
        QCOMPARE(stored[1].action, (MacAction { .kind = MacAction::Kind::toggle, .target = bedroom }));
        QCOMPARE(stored[2].action, (MacAction { .kind = MacAction::Kind::brighter, .target = bedroom, .value = 15.0 }));
        QCOMPARE(stored[3].action, (MacAction { .kind = MacAction::Kind::dimmer, .target = bedroom, .value = 15.0 }));
        QCOMPARE(stored[2].combo->keyCode, 0xff52u); // the Up keysym
    }
    // Nothing is refused here, so each row shown has its grab: four with rooms, one without.
    QCOMPARE(w.grabber.grabbed.size(), std::size_t(keys.size()));
}

void TestHotkeysTab::addAndRemove()
{
    // No bridge is paired: a hotkey can still be added by hand, although suggestions need a
    // bridge.
    HotkeysWorld w;
    QCOMPARE(w.emptyTexts(),
        (QStringList { u"No Hotkeys"_s,
            u"Control your lights from any app: toggle the office with Super+Alt+O, dim the lounge, or turn "
            u"everything off."_s,
            u"Add Hotkey"_s, u"Add Suggested Hotkeys"_s,
            u"Hotkeys work everywhere while Vantrelisk is running (in the system tray is enough)."_s }));
    QVERIFY(w.tab->page()->findChild<QLabel *>(u"note"_s)->isVisible());
    QVERIFY(w.tab->page()->findChild<QWidget *>(u"divider"_s)->isVisible());
    w.emptyButton("primary")->click();
    QCOMPARE(w.settings->hotkeys().size(), std::size_t(1));
    // Copied, because the list it comes from changes with the next click.
    const HotkeyBinding added = w.settings->hotkeys().front();
    QCOMPARE(added.action, MacAction { .kind = MacAction::Kind::toggle });
    // A new binding starts enabled but without keys, so its row invites recording.
    QVERIFY(added.enabled && !added.combo);
    QCOMPARE(w.shownKeys(), QStringList { u"Record Shortcut"_s });
    QVERIFY(w.tab->page()->addButton()->isVisible());
    QVERIFY(!w.empty()->isVisible());

    w.tab->page()->addButton()->click();
    // This pointer is used again after the first row has been removed, so the test also needs the
    // tab to keep a remaining row's widget and not rebuild them all.
    HotkeyRow *second = w.tab->rows().at(1);
    second->findChild<QCheckBox *>(u"enabled"_s)->click();
    QCOMPARE(w.stored().at(1).enabled, false);
    w.tab->rows().front()->findChild<QToolButton *>(u"remove"_s)->click();
    QCOMPARE(w.stored().size(), std::size_t(1));
    QCOMPARE(w.stored().front().id, second->id());
    // With the last binding gone the empty page returns with its own button, and the add button of
    // the list is hidden again.
    w.tab->rows().front()->findChild<QToolButton *>(u"remove"_s)->click();
    QVERIFY(w.stored().empty());
    QVERIFY(w.empty()->isVisible());
    QVERIFY(!w.tab->page()->addButton()->isVisible());
}

void TestHotkeysTab::conflictsAndRecording()
{
    HotkeysWorld w(Paired { { "AAA", "Attic" } });
    // Set before the suggestions are added, so the grab of Super+Alt+L fails. That is the second
    // row, hence the single true at index 1.
    w.grabber.held = { 'l' };
    w.emptyButton("secondary")->click();
    std::vector<bool> conflicts;
    for (HotkeyRow *row : w.tab->rows()) {
        conflicts.push_back(row->recorder()->hasConflict());
    }
    QCOMPARE(conflicts, (std::vector<bool> { false, true, false, false }));

    // Record Ctrl+Alt+L over the all-off key: the centre takes it again only once recording has ended.
    KeyComboRecorder *recorder = w.tab->rows().front()->recorder();
    // Starting to record releases all keys, so that a combination already in use can reach the
    // recorder and not fire its action.
    QTest::mouseClick(recorder, Qt::LeftButton);
    QVERIFY(w.grabber.grabbed.empty());
    // The key is recorded from the event's native virtual key, 0x6b or 'k', and Control is stored
    // as KeyCombo::command. The event goes to the tab, not to the recorder itself.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier, 0, 0x6b, 0);
    QApplication::sendEvent(w.tab.get(), &press);
    QVERIFY(!recorder->isRecording());
    QCOMPARE(w.stored().front().combo,
        std::optional(
            KeyCombo { .keyCode = 'k', .carbonModifiers = KeyCombo::command | KeyCombo::option, .keyLabel = "K" }));
    // Of four bindings the one on L is still refused, which leaves three, now including the new
    // one on K.
    QCOMPARE(w.grabber.grabbed.size(), std::size_t(3));
    QVERIFY(std::any_of(w.grabber.grabbed.begin(), w.grabber.grabbed.end(),
        [](const auto &grab) { return grab.second.keyCode == 'k'; }));
    QVERIFY(w.tab->rows().at(1)->recorder()->hasConflict());
}

void TestHotkeysTab::aCombinationRecordedTwiceIsAConflict()
{
    HotkeysWorld w(Paired { { "AAA", "Attic" } });
    w.emptyButton("secondary")->click(); // all off, toggle, brighter (Super+Alt+Up), dimmer (Super+Alt+Down)
    // Fetches the rows anew on each call, so the same check can be repeated after every recording.
    const auto marked = [&w] {
        std::vector<bool> conflicts;
        for (HotkeyRow *row : w.tab->rows()) {
            conflicts.push_back(row->recorder()->hasConflict());
        }
        return conflicts;
    };
    QCOMPARE(marked(), (std::vector<bool> { false, false, false, false }));

    // Dimmer recorded on Brighter's keys: the later binding is marked where it was recorded, and left ungrabbed.
    KeyComboRecorder *dimmer = w.tab->rows().at(3)->recorder();
    QTest::mouseClick(dimmer, Qt::LeftButton);
    // Meta and Alt with native key 0xff52 give Super+Alt+Up, the combination that the row above
    // already has.
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::MetaModifier | Qt::AltModifier, 0, 0xff52, 0);
    QApplication::sendEvent(w.tab.get(), &up);
    QVERIFY(!dimmer->isRecording());
    QCOMPARE(w.stored().at(3).combo, w.stored().at(2).combo);
    QCOMPARE(marked(), (std::vector<bool> { false, false, false, true }));
    QCOMPARE(dimmer->toolTip(), u"This shortcut is already used by another app."_s);
    // The grabber refuses nothing in this test and would take the same keys under two ids, so
    // three entries show that the duplicate was left out and not turned down.
    QCOMPARE(w.grabber.grabbed.size(), std::size_t(3));
    // The window must be exposed before its text is measured and its picture taken.
    QVERIFY(QTest::qWaitForWindowExposed(w.tab.get()));
    VERIFY_NO_CLIPPED_TEXT(*w.tab);
    vrktest::saveShot(*w.tab, u"settings-hotkeys-same-keys"_s);

    // Brighter takes other keys: Dimmer is free of conflict and grabbed.
    KeyComboRecorder *brighter = w.tab->rows().at(2)->recorder();
    QTest::mouseClick(brighter, Qt::LeftButton);
    QKeyEvent b(QEvent::KeyPress, Qt::Key_B, Qt::MetaModifier | Qt::AltModifier, 0, 0x62, 0);
    QApplication::sendEvent(w.tab.get(), &b);
    // Recording on one row clears the mark of another: once Up is free, the dimmer row is taken in
    // again and all four keys are held.
    QCOMPARE(marked(), (std::vector<bool> { false, false, false, false }));
    QCOMPARE(w.grabber.grabbed.size(), std::size_t(4));
}

void TestHotkeysTab::firedMark()
{
    qint64 sinceMs = 0; // outlives the tab that reads it
    HotkeysWorld w;
    HotkeyBinding key;
    key.combo = KeyCombo { .keyCode = 'k', .carbonModifiers = KeyCombo::command, .keyLabel = "K" };
    key.action = MacAction { .kind = MacAction::Kind::allOff };
    // The copy needs an id of its own, otherwise the two bindings could not be told apart.
    HotkeyBinding other = key;
    other.id = QUuid::createUuid();
    other.combo->keyCode = 'j';
    w.settings->setHotkeys({ key, other });
    // The tab reads its clock before anything has fired too: then any instant does.
    const auto sinceFired = [&w, &sinceMs] {
        const std::optional<HotkeyCenter::Fired> &fired = w.center->lastFired();
        return fired ? fired->date.addMSecs(sinceMs) : QDateTime::currentDateTimeUtc();
    };
    w.tab->setClock(sinceFired);
    // Where each mark is going, and whether it is on screen.
    const auto marks = [&w] {
        std::vector<std::pair<bool, bool>> shown;
        // The two values can differ: showsFired is the state the row is heading for, the mark's
        // visibility is what is still on screen during a fade.
        for (HotkeyRow *row : w.tab->rows()) {
            shown.emplace_back(row->showsFired(), row->firedMark()->isVisibleTo(row));
        }
        return shown;
    };
    const auto landed = [](HotkeyRow *row) {
        QVariantAnimation *fade = row->firedFade();
        fade->setCurrentTime(fade->duration()); // the fade's end, without waiting for it
        return fade->state() == QAbstractAnimation::Stopped;
    };
    QCOMPARE(marks(), (std::vector<std::pair<bool, bool>> { { false, false }, { false, false } }));
    HotkeyRow *fired = w.tab->rows().at(1);
    // Set before firing, because the tab reads the clock as soon as it hears of it. At 2900 ms the
    // mark still shows; at 3000 ms it goes.
    sinceMs = 2900;
    // The centre counts from 1, so 2 is the second binding, the row at index 1.
    w.center->fire(2);
    QCOMPARE(marks(), (std::vector<std::pair<bool, bool>> { { false, false }, { true, true } }));
    // The bolt fades in rather than appearing at once, and stands at full strength when the fade ends.
    QCOMPARE(fired->firedFade()->state(), QAbstractAnimation::Running);
    QCOMPARE(fired->firedFade()->duration(), firedFadeMs);
    QVERIFY(fired->firedMark()->opacity() < 1);
    QVERIFY(landed(fired));
    QCOMPARE(fired->firedMark()->opacity(), 1.0);

    sinceMs = 3000;
    // Setting the clock again makes the tab judge the mark's age at once, without waiting for time
    // to pass.
    w.tab->setClock(sinceFired);
    // Going, it fades out on screen and leaves the row once the fade has ended.
    QCOMPARE(marks(), (std::vector<std::pair<bool, bool>> { { false, false }, { false, true } }));
    QCOMPARE(fired->firedFade()->state(), QAbstractAnimation::Running);
    QVERIFY(landed(fired));
    QCOMPARE(marks(), (std::vector<std::pair<bool, bool>> { { false, false }, { false, false } }));
    // Hiding must also leave the opacity at zero, from where the next fade in starts.
    QCOMPARE(fired->firedMark()->opacity(), 0.0);
}

void TestHotkeysTab::shots()
{
    {
        // This world lives in its own block, so the empty tab is gone before the filled one opens.
        HotkeysWorld w(Paired { { "AAA", "Attic" } });
        QVERIFY(QTest::qWaitForWindowExposed(w.tab.get()));
        VERIFY_NO_CLIPPED_TEXT(*w.tab);
        vrktest::saveShot(*w.tab, u"settings-hotkeys-empty"_s);
        // "Add Hotkey" on its accent fill and the other buttons, in every state.
        const QStringList unread = vrktest::buttonsThatDoNotRead(*w.tab);
        QVERIFY2(unread.isEmpty(), qPrintable(unread.join(u'\n')));
    }
    HotkeysWorld w(Paired { { "AAA", "Attic" } });
    // Refuses the Down keysym, so the dimmer row is drawn with its conflict.
    w.grabber.held = { 0xff54 };
    w.emptyButton("secondary")->click();
    w.tab->page()->addButton()->click();
    // The list is changed as a copy and handed back in one call. With the refused key, the picture
    // covers a conflict, a disabled binding, a colour action on a row without keys, and a fired
    // mark.
    std::vector<HotkeyBinding> list = w.settings->hotkeys();
    list[2].enabled = false;
    list[4].action = MacAction { .kind = MacAction::Kind::setColor,
        .target = MacActionTarget { .type = "room", .id = kitchen },
        .color = "Warm White" };
    w.settings->setHotkeys(list);
    // The clock stands still at the moment of firing, so the mark never ages out before the
    // picture is taken.
    w.tab->setClock([&w] { return w.center->lastFired() ? w.center->lastFired()->date : QDateTime(); });
    w.center->fire(2);
    for (HotkeyRow *row : w.tab->rows()) {
        row->firedFade()->setCurrentTime(row->firedFade()->duration()); // the bolt as it stands once faded in
    }
    QVERIFY(QTest::qWaitForWindowExposed(w.tab.get()));
    VERIFY_NO_CLIPPED_TEXT(*w.tab);
    vrktest::saveShot(*w.tab, u"settings-hotkeys"_s);

    // The line above the footer is the separator every page draws, not a line in the text colour.
    QVERIFY2(vrktest::styledLines(*w.tab).isEmpty(), qPrintable(vrktest::styledLines(*w.tab).join(u'\n')));
    const QPalette before = QApplication::palette();
    // Runs on every way out, including a failed check inside the loop, so a dark palette cannot
    // leak into later tests.
    const auto restore = qScopeGuard([&before] {
        QApplication::setPalette(before);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::ApplicationPaletteChange);
    });
    for (const auto &[name, palette] : { std::pair(u"light"_s, before), std::pair(u"dark"_s, vrktest::darkPalette()) }) {
        QApplication::setPalette(palette);
        // Delivers the palette change now; otherwise the grab below could still show the previous
        // colours.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::ApplicationPaletteChange);
        auto *divider = w.tab->findChild<QWidget *>(u"divider"_s);
        QVERIFY(divider && divider->isVisible());
        const QImage shot = w.tab->grab().toImage();
        const QPoint middle = divider->mapTo(w.tab.get(), divider->rect().center());
        // The picture is in device pixels and the position in logical ones: at a ratio of 2, the
        // point (340, 400) is read at (680, 800).
        const QColor drawn = shot.pixelColor(middle * shot.devicePixelRatio());
        const QColor wanted = vrktest::drawnSeparator(*divider->parentWidget());
        // One step of difference per colour channel is allowed for rounding when a translucent
        // colour is blended.
        QVERIFY2(std::abs(drawn.red() - wanted.red()) <= 1 && std::abs(drawn.green() - wanted.green()) <= 1
                && std::abs(drawn.blue() - wanted.blue()) <= 1,
            qPrintable(name + u": "_s + drawn.name() + u" where the separator is "_s + wanted.name()));
    }
}

VRK_TEST_MAIN(TestHotkeysTab)
#include "TestHotkeysTab.moc"
