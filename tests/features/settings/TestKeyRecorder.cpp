/*
 * Works a KeyComboRecorder with simulated clicks and key events and checks its text, its state and
 * what it asks of the HotkeySuspension it was given. RecordingHotkeys keeps those calls in a list,
 * and RecorderWindow adds to the same list when the recorder reports an edited combination, so one
 * comparison covers both the calls and their order. Keys often go to the text field and not to the
 * recorder, because a recording has to catch them wherever the focus is. A recording opens with
 * suspend and unregisterAll and closes with resume and reload, however it ends.
 */
#include <QAccessible>
#include <QAction>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "features/settings/KeyRecorder.h"
#include "support/Shots.h"

using namespace vantrelisk;
using namespace Qt::StringLiterals;

namespace
{

// The hot-key centre as the recorder sees it, writing down what it is asked, in order.
class RecordingHotkeys final : public HotkeySuspension
{
public:
    void setSuspended(bool suspended) override { log.append(suspended ? u"suspend"_s : u"resume"_s); }
    void unregisterAll() override { log.append(u"unregisterAll"_s); }
    void reload() override { log.append(u"reload"_s); }
    QStringList log;
};

// A window with the recorder beside a text field and a menu shortcut, as a settings window has them.
struct RecorderWindow
{
    // Declared before the window so that it is destroyed after it: a recorder deleted in
    // mid-recording still calls resume and reload, and some rows of keysWhileRecording end with
    // the recording open.
    RecordingHotkeys hotkeys;
    QWidget window;
    QLineEdit *field = new QLineEdit(&window);
    KeyComboRecorder *recorder = new KeyComboRecorder(hotkeys, &window);
    QAction *save = new QAction(u"Save"_s, &window);
    int beeps = 0;

    RecorderWindow()
    {
        auto *column = new QVBoxLayout(&window);
        column->addWidget(field);
        column->addWidget(recorder);
        save->setShortcut(QKeySequence(u"Ctrl+S"_s));
        window.addAction(save);
        recorder->setBeep([this] { ++beeps; });
        // Reads the combination back at the moment of the signal, so the entry shows what the
        // recorder held by then as well as its place in the order.
        QObject::connect(recorder, &KeyComboRecorder::comboEdited, recorder, [this] {
            hotkeys.log.append(u"write "_s + (recorder->combo() ? QString::fromStdString(recorder->combo()->display())
                                                                : u"none"_s));
        });
        window.show();
        window.activateWindow();
        field->setFocus();
    }
};

// Builds the event by hand because QTest::keyClick has no parameter for the native key symbol.
// sendEvent delivers before it returns, so the event can live on the stack and the caller can
// check the result at once. Shortcuts are not tried on this path, which is why the menu test uses
// keyClick.
void pressNative(QWidget *target, int key, Qt::KeyboardModifiers modifiers, quint32 keysym, const QString &text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, 0, keysym, 0, text);
    QApplication::sendEvent(target, &press);
}

// Shown as Ctrl+J, since command is displayed as Ctrl. A test that finds Ctrl+J afterwards knows
// that the recording left it alone.
const KeyCombo earlier { .keyCode = 'j', .carbonModifiers = KeyCombo::command, .keyLabel = "J" };

}

// The key recorder: what it asks of the hot keys and when, which presses it takes, and that it takes them all.
class TestKeyRecorder final : public QObject
{
    Q_OBJECT

private slots:
    void acceptedKeyIsWrittenBeforeTheHotKeysReturn();
    void keysWhileRecording_data();
    void keysWhileRecording();
    void menuShortcutsAndFieldsGetNoKey();
    void endsWithoutAKey();
    void aButtonThatActsOnRelease();
    void looks();
};

void TestKeyRecorder::acceptedKeyIsWrittenBeforeTheHotKeysReturn()
{
    RecorderWindow w;
    w.recorder->setCombo(earlier);
    QTest::mouseClick(w.recorder, Qt::LeftButton);
    QVERIFY(w.recorder->isRecording());
    QCOMPARE(w.hotkeys.log, (QStringList { u"suspend"_s, u"unregisterAll"_s }));

    // The text is the control character that Ctrl makes of K, 0x4b & 0x1f = 0x0b, so the label K
    // has to come from the key or its symbol and not from the text.
    pressNative(w.field, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier, 0x6b, u"\u000b"_s);
    QVERIFY(!w.recorder->isRecording());
    // The write has to stand between the two pairs, so that the reload runs with the new
    // combination already handed on.
    QCOMPARE(w.hotkeys.log, (QStringList { u"suspend"_s, u"unregisterAll"_s, u"write Ctrl+Alt+K"_s, u"resume"_s,
                                u"reload"_s }));
    QCOMPARE(w.recorder->text(), u"Ctrl+Alt+K"_s);

    w.hotkeys.log.clear();
    w.recorder->stop(); // idle: nothing to let go or take back
    QVERIFY(w.hotkeys.log.isEmpty());
}

void TestKeyRecorder::keysWhileRecording_data()
{
    // The types have to match those in QFETCH exactly, so modifiers are cast to int and key
    // symbols carry the u suffix. The shown text tells the outcomes apart: Ctrl+J when the earlier
    // combination is kept, Record Shortcut when it is cleared, Type shortcut while the recording
    // goes on.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<quint32>("keysym");
    QTest::addColumn<bool>("recording"); // after the press
    QTest::addColumn<int>("beeps");
    QTest::addColumn<QString>("shown");

    QTest::newRow("escape keeps the combination") << int(Qt::Key_Escape) << int(Qt::ControlModifier) << 0xff1bu
                                                   << false << 0 << u"Ctrl+J"_s;
    QTest::newRow("delete with modifiers clears")
        << int(Qt::Key_Delete) << int(Qt::ControlModifier | Qt::ShiftModifier) << 0xffffu << false << 0
        << u"Record Shortcut"_s;
    QTest::newRow("backspace clears") << int(Qt::Key_Backspace) << 0 << 0xff08u << false << 0 << u"Record Shortcut"_s;
    QTest::newRow("a plain letter beeps") << int(Qt::Key_A) << 0 << 0x61u << true << 1 << u"Type shortcut\u2026"_s;
    // Shift is not enough of a modifier for a letter, whereas F5 below needs none at all.
    QTest::newRow("shift with a letter beeps")
        << int(Qt::Key_A) << int(Qt::ShiftModifier) << 0x41u << true << 1 << u"Type shortcut\u2026"_s;
    // No beep here, because the modifier may be the start of a combination whose key is still to
    // come.
    QTest::newRow("a modifier on its own waits") << int(Qt::Key_Alt) << int(Qt::AltModifier) << 0xffe9u << true << 0
                                                 << u"Type shortcut\u2026"_s;
    QTest::newRow("F5 alone") << int(Qt::Key_F5) << 0 << 0xffc2u << false << 0 << u"F5"_s;
    QTest::newRow("ctrl with the left arrow") << int(Qt::Key_Left) << int(Qt::ControlModifier) << 0xff51u << false << 0
                                              << u"Ctrl+Left"_s;
}

void TestKeyRecorder::keysWhileRecording()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(quint32, keysym);
    QFETCH(bool, recording);
    QFETCH(int, beeps);
    QFETCH(QString, shown);
    RecorderWindow w;
    w.recorder->setCombo(earlier);
    w.recorder->start();
    pressNative(w.field, key, Qt::KeyboardModifiers(modifiers), keysym);
    QCOMPARE(w.recorder->isRecording(), recording);
    QCOMPARE(w.beeps, beeps);
    QCOMPARE(w.recorder->text(), shown);
    // The hot keys come back exactly when the recording ends; while it runs, the last entry is
    // still unregisterAll.
    QCOMPARE(w.hotkeys.log.endsWith(u"reload"_s), !recording);
}

void TestKeyRecorder::menuShortcutsAndFieldsGetNoKey()
{
    RecorderWindow w;
    // Qt fires a window's shortcut only while that window is active, so without the wait the first
    // Ctrl+S could go missing.
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    QSignalSpy saved(w.save, &QAction::triggered);
    QTest::keyClick(w.field, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(saved.count(), 1); // the shortcut works while idle

    w.recorder->start();
    QTest::keyClick(w.field, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(saved.count(), 1);
    QCOMPARE(w.recorder->text(), u"Ctrl+S"_s);

    w.recorder->start();
    QTest::keyClicks(w.field, u"x"_s); // refused and swallowed
    QCOMPARE(w.field->text(), QString());
    QCOMPARE(w.beeps, 1);
    w.recorder->stop();
    QTest::keyClicks(w.field, u"x"_s);
    QCOMPARE(w.field->text(), u"x"_s);
}

// Three ends with no key taken: a second click on the recorder, hiding it, and destroying it. Each
// has to log the same four calls; in the two that use RecorderWindow a write would show up in the
// list as well.
void TestKeyRecorder::endsWithoutAKey()
{
    const QStringList released { u"suspend"_s, u"unregisterAll"_s, u"resume"_s, u"reload"_s };
    {
        RecorderWindow w;
        w.recorder->setCombo(earlier);
        QTest::mouseClick(w.recorder, Qt::LeftButton);
        QTest::mouseClick(w.field, Qt::LeftButton); // a click elsewhere goes on recording
        QVERIFY(w.recorder->isRecording());
        QTest::mouseClick(w.recorder, Qt::LeftButton);
        QVERIFY(!w.recorder->isRecording());
        QCOMPARE(w.hotkeys.log, released);
        QCOMPARE(w.recorder->combo(), std::optional(earlier));
    }
    {
        RecorderWindow w;
        w.recorder->start();
        w.recorder->hide(); // its row went away
        QCOMPARE(w.hotkeys.log, released);
        QTest::keyClicks(w.field, u"x"_s);
        QCOMPARE(w.field->text(), u"x"_s);
    }
    // Outlives the recorder in the block below, so the calls made while that is destroyed can
    // still be read.
    RecordingHotkeys hotkeys;
    {
        KeyComboRecorder recorder(hotkeys);
        recorder.start();
    }
    QCOMPARE(hotkeys.log, released);
}

void TestKeyRecorder::aButtonThatActsOnRelease()
{
    RecorderWindow w;
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(w.recorder);
    QCOMPARE(accessible->role(), QAccessible::Button);
    QCOMPARE(accessible->text(QAccessible::Name), u"Record Shortcut"_s);
    QCOMPARE(accessible->text(QAccessible::Description), u"Click, then press the key combination"_s);

    // The mouse: the press alone does nothing, the release starts and, the next time, ends recording.
    QTest::mousePress(w.recorder, Qt::LeftButton);
    QVERIFY(!w.recorder->isRecording());
    QTest::mouseRelease(w.recorder, Qt::LeftButton);
    QVERIFY(w.recorder->isRecording());
    QCOMPARE(accessible->text(QAccessible::Name), u"Type shortcut\u2026"_s);
    QTest::mousePress(w.recorder, Qt::LeftButton);
    QVERIFY(w.recorder->isRecording());
    QTest::mouseRelease(w.recorder, Qt::LeftButton);
    QVERIFY(!w.recorder->isRecording());

    // The keyboard: Tab reaches it with its ring; Space acts on its release, Return at once.
    w.field->setFocus();
    QTest::keyClick(w.field, Qt::Key_Tab);
    QVERIFY(w.recorder->hasFocus());
    auto *ring = w.window.findChild<QWidget *>(u"focusRing"_s);
    QVERIFY(ring && ring->isVisible());
    QVERIFY(ring->geometry().contains(w.recorder->geometry()));
    vrktest::saveShot(w.window, u"key-recorder-focused"_s);
    QTest::keyPress(w.recorder, Qt::Key_Space);
    QVERIFY(!w.recorder->isRecording());
    QTest::keyRelease(w.recorder, Qt::Key_Space);
    QVERIFY(w.recorder->isRecording());
    // The Space that started the recording must not be counted as a refused key.
    QCOMPARE(w.beeps, 0);
    pressNative(w.recorder, Qt::Key_Escape, Qt::NoModifier, 0xff1b);
    QVERIFY(!w.recorder->isRecording());
    QTest::keyClick(w.recorder, Qt::Key_Return);
    QVERIFY(w.recorder->isRecording());
    pressNative(w.recorder, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier, 0x6b);
    QCOMPARE(accessible->text(QAccessible::Name), u"Ctrl+Alt+K"_s);
}

void TestKeyRecorder::looks()
{
    RecordingHotkeys hotkeys;
    KeyComboRecorder recorder(hotkeys);
    QCOMPARE(recorder.text(), u"Record Shortcut"_s);
    QCOMPARE(recorder.toolTip(), u"Click, then press the key combination"_s);
    // Here control is displayed as Super and option as Alt, whereas command in the earlier
    // combination gives Ctrl.
    recorder.setCombo(KeyCombo { .keyCode = 'l', .carbonModifiers = KeyCombo::control | KeyCombo::option, .keyLabel = "L" });
    recorder.setConflict(true);
    QCOMPARE(recorder.text(), u"Super+Alt+L"_s); // as every combination is shown
    QCOMPARE(recorder.toolTip(), u"This shortcut is already used by another app."_s);
    QVERIFY(recorder.sizeHint().width() >= 110 + 16);
}

VRK_TEST_MAIN(TestKeyRecorder)
#include "TestKeyRecorder.moc"
