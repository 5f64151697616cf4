/*
 * Checks how keyComboFromEvent turns a Qt key press into a stored combination, or into none. Each
 * row gives the key, modifiers, native keysym and text of one press; the test builds a QKeyEvent
 * from them and compares the result. The rows cover which presses need a modifier, where the
 * keysym comes from when the event has none, and how the label is chosen.
 */
#include <QKeyEvent>
#include <QTest>

#include "features/integration/hotkeys/KeyComboEvent.h"

using namespace vantrelisk;
using namespace Qt::StringLiterals;

// QTest keeps column values as metatypes, so the optional has to be declared before it can be a
// column.
Q_DECLARE_METATYPE(std::optional<vantrelisk::KeyCombo>)

namespace
{

// Returns the optional and not a bare KeyCombo, because QTest checks each value's type against its
// column.
std::optional<KeyCombo> combo(std::uint32_t keysym, std::uint32_t modifiers, const char *label)
{
    return KeyCombo { .keyCode = keysym, .carbonModifiers = modifiers, .keyLabel = label };
}

}

// Key presses as combinations, as the recorder takes them (with the desktop's keysym, or Qt's key alone).
class TestKeyComboEvent final : public QObject
{
    Q_OBJECT

private slots:
    void fromKeyEvents_data();
    void fromKeyEvents();
};

void TestKeyComboEvent::fromKeyEvents_data()
{
    QTest::addColumn<int>("key");
    // Plain ints, so rows can combine modifiers with |; the test turns them back into
    // Qt::KeyboardModifiers.
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<quint32>("keysym"); // 0: the event carries none
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<KeyCombo>>("expected");

    constexpr int ctrl = Qt::ControlModifier;
    constexpr int alt = Qt::AltModifier;
    constexpr int shift = Qt::ShiftModifier;
    constexpr int super = Qt::MetaModifier;
    const std::optional<KeyCombo> none;
    // Shift alone does not make a letter a combination, since shift with A is ordinary typing.
    QTest::newRow("shift with A is none") << int(Qt::Key_A) << shift << 0x41u << u"A"_s << none;
    QTest::newRow("a bare A is none") << int(Qt::Key_A) << 0 << 0x61u << u"a"_s << none;
    QTest::newRow("alt with A") << int(Qt::Key_A) << alt << 0x61u << u"a"_s << combo('a', KeyCombo::option, "A");
    // The event carries 0x41, 'A', but 0x61, 'a', is stored, so the same key gives the same code
    // with or without shift.
    QTest::newRow("ctrl, alt and shift with A: letters stay lower case")
        << int(Qt::Key_A) << (ctrl | alt | shift) << 0x41u << u"A"_s
        << combo('a', KeyCombo::command | KeyCombo::option | KeyCombo::shift, "A");
    // Ctrl with K sends the text 0x0b, so the label has to come from the key. With keysym 0 the
    // code, 'k', comes from the key too.
    QTest::newRow("ctrl's control character is not the label")
        << int(Qt::Key_K) << ctrl << 0u << u"\u000b"_s << combo('k', KeyCombo::command, "K");
    // Ctrl is stored as command and alt as option, which leaves the control bit for super.
    QTest::newRow("super is the stored control bit")
        << int(Qt::Key_L) << (super | alt) << 0x6cu << u"l"_s << combo('l', KeyCombo::control | KeyCombo::option, "L");
    // Function keys type nothing, so they are accepted without a modifier.
    QTest::newRow("F5 alone") << int(Qt::Key_F5) << 0 << 0xffc2u << QString() << combo(0xffc2, 0, "F5");
    // The keysym is worked out from the key: F1 is 0xffbe, and F20 is 19 further on, 0xffd1.
    QTest::newRow("F20 alone, without native data") << int(Qt::Key_F20) << 0 << 0u << QString()
                                                      << combo(0xffd1, 0, "F20");
    QTest::newRow("shift with F1") << int(Qt::Key_F1) << shift << 0u << QString() << combo(0xffbe, KeyCombo::shift, "F1");
    QTest::newRow("ctrl with space") << int(Qt::Key_Space) << ctrl << 0x20u << u" "_s
                                     << combo(0x20, KeyCombo::command, "Space");
    QTest::newRow("ctrl with left arrow") << int(Qt::Key_Left) << ctrl << 0xff51u << QString()
                                          << combo(0xff51, KeyCombo::command, "Left");
    QTest::newRow("a bare arrow is none") << int(Qt::Key_Up) << 0 << 0xff52u << QString() << none;
    // Shift turns Tab into Backtab with a keysym of its own, 0xfe20; the plain Tab keysym 0xff09
    // is stored and shift stays in the modifiers.
    QTest::newRow("shift+tab names the tab key") << int(Qt::Key_Backtab) << (alt | shift) << 0xfe20u << QString()
                                                 << combo(0xff09, KeyCombo::option | KeyCombo::shift, "Tab");
    // The keypad flag selects the keypad's keysym 0xffab and the "Num" label, and is not itself
    // stored as a modifier.
    QTest::newRow("keypad plus") << int(Qt::Key_Plus) << (alt | int(Qt::KeypadModifier)) << 0u << u"+"_s
                                 << combo(0xffab, KeyCombo::option, "Num+");
    // Such a keysym is 0x01000000 plus the code point, here 0x0436. It is stored unchanged, while
    // the label is the capital, 0x0416.
    QTest::newRow("a non-Latin letter") << int(0x0436) << alt << 0x01000436u << u"\u0436"_s
                                        << combo(0x01000436, KeyCombo::option, "\u0416");
    // The keysym still identifies the key, so the combination is kept, with "?" for want of a
    // name.
    QTest::newRow("a key without a character") << int(Qt::Key_unknown) << alt << 0x1008ff13u << QString()
                                               << combo(0x1008ff13, KeyCombo::option, "?");
    // Pressing a modifier also sets its own flag, so the key itself has to be recognised as a
    // modifier and turned down.
    QTest::newRow("ctrl alone is no combination") << int(Qt::Key_Control) << ctrl << 0xffe3u << QString() << none;
    QTest::newRow("super alone is no combination") << int(Qt::Key_Meta) << super << 0xffebu << QString() << none;
}

void TestKeyComboEvent::fromKeyEvents()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(quint32, keysym);
    QFETCH(QString, text);
    QFETCH(std::optional<KeyCombo>, expected);
    // The zeros are the native scan code and native modifiers; the keysym goes in as the native
    // virtual key.
    const QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), 0, keysym, 0, text);
    QCOMPARE(keyComboFromEvent(event), expected);
}

VRK_TEST_MAIN(TestKeyComboEvent)
#include "TestKeyComboEvent.moc"
