/*
 * Exercises the small controls of the scene editor: reading typed hex colours, the field that
 * holds them, the swatch list and its buttons, the card's edge and the row that stacks when
 * narrow. Parsing and swatch filtering are tested as plain functions, the rest on shown widgets.
 * The field cases go through a small window that stores each edited colour and hands it back to
 * the field, so focus changes and key presses act as they would in an editor. Posted events are
 * drained after each case.
 */
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "features/scenes/SceneEditorControls.h"
#include "pellanor/color/HueColor.h"
#include "support/DrainPostedEvents.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;
using pellanor::HueColor::gamutB;
using pellanor::HueColor::gamutC;
using pellanor::XY;

namespace
{

// Works out the expected colour: hex to chromaticity, brightness dropped, then clamped into the
// gamut. The hex is dereferenced unchecked, so it has to be a valid one.
XY chromaticity(const char *hex, const pellanor::Gamut &gamut)
{
    return pellanor::HueColor::clamp(pellanor::HueColor::xy(*pellanor::RGB::fromHex(hex)).xy, gamut);
}

// A hex field bound to a colour the way an editor binds it: what it stores comes back to it.
struct Bound
{
    QWidget window;
    // Both fields start without a parent; adding them to the window's layout makes the window
    // their owner.
    SceneHexField *field = new SceneHexField;
    // Gives the focus somewhere to go, which is how the cases make the hex field lose it.
    QLineEdit *other = new QLineEdit;
    std::vector<XY> stored;

    explicit Bound(const XY &start, const pellanor::Gamut &gamut)
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(field);
        layout->addWidget(other);
        field->setGamut(gamut);
        field->setXY(start);
        // Connected after the start colour is set, so the record holds only what follows. The
        // lambda keeps this object's address, which stays valid because the QWidget member rules
        // out copies.
        QObject::connect(field, &SceneHexField::xyEdited, field, [this](const XY &xy) {
            stored.push_back(xy);
            field->setXY(xy);
        });
        window.show();
        // Focus changes are delivered in the active window, and the cases depend on them to commit
        // a text.
        QApplication::setActiveWindow(&window);
        (void)QTest::qWaitForWindowActive(&window);
    }
    void type(const QString &text)
    {
        // Focus comes first so the keys count as the user's typing, and selecting everything makes
        // them replace the old text instead of adding to it.
        field->field()->setFocus();
        field->field()->selectAll();
        QTest::keyClicks(field->field(), text);
    }
    QString text() const { return field->field()->text(); }
};

}

class TestSceneEditorControls : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void hexCommit_data();
    void hexCommit();
    void returnStoresAndKeepsTheText();
    void leavingShowsTheStoredColour();
    void focusedTextIsLeftAlone();
    void swatches_data();
    void swatches();
    void swatchClickPicks();
    void cardEdgeOverContent();
    void adaptiveRow();
};

void TestSceneEditorControls::hexCommit_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("reads"); // the colour it stands for; empty when refused
    QTest::newRow("lower case") << u"#ff8800"_s << u"FF8800"_s;
    QTest::newRow("no hash") << u"FF8800"_s << u"FF8800"_s;
    QTest::newRow("spaces and tabs around") << u"  #FF8800\t "_s << u"FF8800"_s;
    // This row and the three after it are refused: a colour needs exactly six digits, with one
    // hash at most in front.
    QTest::newRow("three digits") << u"#FFF"_s << QString();
    QTest::newRow("five digits") << u"FF880"_s << QString();
    QTest::newRow("two hashes") << u"##FF8800"_s << QString();
    QTest::newRow("with alpha") << u"FF8800AA"_s << QString();
    // Only the chromaticity is stored. Scaling red from FF down to 33 scales X, Y and Z alike, so
    // x and y stay the same.
    QTest::newRow("dark stores the chromaticity of bright") << u"#330000"_s << u"FF0000"_s;
    // Black has X, Y and Z all zero, so x and y can't be had by dividing by their sum and a
    // substitute is needed.
    QTest::newRow("black stores the white point") << u"#000000"_s << u"000000"_s;
}

void TestSceneEditorControls::hexCommit()
{
    QFETCH(QString, typed);
    QFETCH(QString, reads);
    const XY current { .x = 0.3, .y = 0.3 };
    const SceneHexCommit commit = sceneHexCommit(typed, current, gamutC);
    if (reads.isEmpty()) {
        // A refused text stores nothing and is replaced by the hex of the current colour.
        QCOMPARE(commit, (SceneHexCommit { .stored = std::nullopt, .text = sceneHexText(current) }));
    } else {
        // An accepted text is handed back exactly as typed, spaces and letter case included, while
        // the stored colour is clamped to the gamut.
        QCOMPARE(commit, (SceneHexCommit { .stored = chromaticity(reads.toLatin1().constData(), gamutC), .text = typed }));
    }
}

void TestSceneEditorControls::returnStoresAndKeepsTheText()
{
    Bound bound(XY { .x = 0.3, .y = 0.3 }, gamutC);
    QCOMPARE(bound.text(), sceneHexText(XY { .x = 0.3, .y = 0.3 }));
    bound.type(u"#ff8800"_s);
    QTest::keyClick(bound.field->field(), Qt::Key_Return);
    QCOMPARE(bound.stored, (std::vector<XY> { chromaticity("FF8800", gamutC) }));
    // The focus is still in the field, so the text isn't rewritten to upper case without a hash.
    QCOMPARE(bound.text(), u"#ff8800"_s);
    // Leaving now commits the same colour again: neither the colour nor the text changes.
    bound.other->setFocus();
    QCOMPARE(bound.field->xy(), chromaticity("FF8800", gamutC));
    QCOMPARE(bound.text(), u"#ff8800"_s);
}

void TestSceneEditorControls::leavingShowsTheStoredColour()
{
    // Pure blue lies outside gamut B: it is stored on the triangle's edge and shown as that colour.
    Bound bound(XY { .x = 0.3, .y = 0.3 }, gamutB);
    bound.type(u"#0000FF"_s);
    bound.other->setFocus();
    const XY edge = chromaticity("0000FF", gamutB);
    // Guards the case itself: if blue were inside the gamut, clamping would change nothing and the
    // checks below would prove little.
    QVERIFY(edge != pellanor::HueColor::xy(pellanor::RGB { 0, 0, 1 }).xy);
    QCOMPARE(bound.stored, std::vector<XY> { edge });
    QCOMPARE(bound.text(), sceneHexText(edge));

    // A text that reads as no colour goes back to the colour held, and nothing is stored.
    bound.type(u"#FFF"_s);
    bound.other->setFocus();
    // Still the one entry from the blue before: the refused text added none.
    QCOMPARE(bound.stored.size(), 1U);
    QCOMPARE(bound.text(), sceneHexText(edge));
}

void TestSceneEditorControls::focusedTextIsLeftAlone()
{
    Bound bound(XY { .x = 0.3, .y = 0.3 }, gamutC);
    bound.type(u"#12"_s);
    bound.field->setXY(XY { .x = 0.5, .y = 0.4 }); // a drag on the wheel meanwhile
    QCOMPARE(bound.text(), u"#12"_s);
    // Losing the focus tries to commit "#12", which is refused, so the field falls back to the
    // colour it holds by now, (0.5, 0.4), not the one it started with.
    bound.field->field()->clearFocus();
    QCOMPARE(bound.text(), sceneHexText(XY { .x = 0.5, .y = 0.4 }));
}

void TestSceneEditorControls::swatches_data()
{
    QTest::addColumn<std::vector<pellanor::RGB>>("colors");
    QTest::addColumn<std::vector<pellanor::RGB>>("shown");
    std::vector<pellanor::RGB> twenty;
    for (int i = 0; i < 20; ++i) {
        // Neighbours differ by about 0.05 in both red and blue, from (0, 0, 1) to (0.95, 0, 0.05),
        // so none are merged and only the limit of sixteen shortens the list.
        twenty.push_back({ i / 20.0, 0, 1 - i / 20.0 });
    }
    QTest::newRow("twenty show the first sixteen") << twenty
                                                    << std::vector<pellanor::RGB>(twenty.begin(), twenty.begin() + 16);
    // The third colour is 0.01 from the first in red and the fourth 0.04 in green, so both fold
    // into it. With the next row this puts the limit above 0.04 and no higher than 0.05.
    QTest::newRow("near-equal show once, the first")
        << std::vector<pellanor::RGB> { { 1, 0, 0 }, { 0, 1, 0 }, { 0.99, 0, 0 }, { 1, 0.04, 0 } }
        << std::vector<pellanor::RGB> { { 1, 0, 0 }, { 0, 1, 0 } };
    QTest::newRow("0.05 apart are two") << std::vector<pellanor::RGB> { { 0.5, 0.5, 0.5 }, { 0.55, 0.5, 0.5 } }
                                        << std::vector<pellanor::RGB> { { 0.5, 0.5, 0.5 }, { 0.55, 0.5, 0.5 } };
    QTest::newRow("none") << std::vector<pellanor::RGB> {} << std::vector<pellanor::RGB> {};
}

void TestSceneEditorControls::swatches()
{
    QFETCH(std::vector<pellanor::RGB>, colors);
    QFETCH(std::vector<pellanor::RGB>, shown);
    QCOMPARE(sceneSwatchColors(colors), shown);
}

// Each swatch is a button of its own: the pointer's left button, Space and Return pick; assistive tools read a
// button named by the colour; rows stand 26 apart.
void TestSceneEditorControls::swatchClickPicks()
{
    QWidget window;
    auto *picker = new SceneSwatchPicker(&window);
    std::vector<pellanor::RGB> colors;
    for (int i = 0; i < 10; ++i) {
        colors.push_back({ i / 10.0, 1, 0 });
    }
    picker->setColors(colors);
    // Index 9 sits one row below index 1, so the difference in their tops is exactly one row step;
    // the next line measures one column step.
    QCOMPARE(picker->swatchRect(9).top() - picker->swatchRect(1).top(), 26);
    QCOMPARE(picker->swatchRect(1).left() - picker->swatchRect(0).left(), 28);
    picker->resize(picker->sizeHint());
    window.resize(picker->sizeHint() + QSize(20, 20));
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QSignalSpy picked(picker, &SceneSwatchPicker::picked);
    SceneSwatchButton *ninth = picker->swatch(9);
    QVERIFY(ninth && picker->rect().contains(ninth->geometry().adjusted(-3, -3, 3, 3))); // room for its ring
    QTest::mouseClick(ninth, Qt::RightButton, {}, ninth->rect().center());
    QCOMPARE(picked.count(), 0);
    QTest::mouseClick(ninth, Qt::LeftButton, {}, ninth->rect().center());
    QCOMPARE(picked.count(), 1);
    // Index 9 was given 9 / 10.0 as its red, which shows that the signal carries the clicked
    // swatch's own colour.
    QCOMPARE(picked.first().first().value<pellanor::RGB>(), (pellanor::RGB { 0.9, 1, 0 }));

    SceneSwatchButton *first = picker->swatch(0);
    QVERIFY(first->focusPolicy() & Qt::TabFocus);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(first);
    QCOMPARE(accessible->role(), QAccessible::Button);
    QCOMPARE(accessible->text(QAccessible::Name), QString::fromStdString(colors[0].hex()));
    QCOMPARE(first->toolTip(), QString::fromStdString(colors[0].hex()));
    // The reason is given as Tab so that the focus counts as coming from the keyboard, for the
    // ring checked at the end.
    first->setFocus(Qt::TabFocusReason);
    QTest::keyClick(first, Qt::Key_Space);
    QTest::keyClick(first, Qt::Key_Return);
    // One pick from the mouse earlier plus one each from Space and Return.
    QCOMPARE(picked.count(), 3);
    QCOMPARE(picked.last().first().value<pellanor::RGB>(), colors[0]);
    QVERIFY(window.findChild<QWidget *>(u"focusRing"_s)->isVisible());
}

// The card's edge lies over what the card holds, children added later included.
void TestSceneEditorControls::cardEdgeOverContent()
{
    SceneCardBackground card;
    card.resize(120, 60);
    // Added after the card was built and filling all of it, so it would hide an edge that stayed
    // in its old place in the stacking order.
    auto *content = new QWidget(&card);
    content->setGeometry(card.rect());
    content->setAutoFillBackground(true);
    card.show();
    QVERIFY(QTest::qWaitForWindowExposed(&card));
    const QImage drawn = card.grab().toImage();
    QVERIFY(drawn.pixelColor(60, 0) != drawn.pixelColor(60, 30)); // the edge shows on top of the content
    // Qt draws sibling widgets in the order of the child list, so the last one is on top.
    QCOMPARE(card.children().last(), card.edge());
}

void TestSceneEditorControls::adaptiveRow()
{
    auto *leading = new QWidget;
    leading->setFixedSize(250, 250);
    auto *trailing = new QWidget;
    trailing->setMinimumSize(200, 100);
    SceneAdaptiveRow row(leading, trailing);
    // Exactly the width both need side by side: 250 fixed, a gap of 18 and a minimum of 200, 468
    // in all. One pixel less, 467, has to stack them; the height grows to 400 then, as 250 and 100
    // no longer fit in 300.
    row.resize(250 + 18 + 200, 300);
    row.show();
    // Polled, since the new arrangement may only come about once the event loop has run.
    QTRY_VERIFY(row.isSideBySide());
    row.resize(row.width() - 1, 400);
    QTRY_VERIFY(!row.isSideBySide());
    QTRY_VERIFY(trailing->geometry().top() > leading->geometry().bottom()); // one above the other
}

VRK_TEST_MAIN(TestSceneEditorControls)
#include "TestSceneEditorControls.moc"
