/*
 * Checks when text counts as valid JSON and how the editor widget answers to it. A table feeds
 * isValidJSONText directly; the other two tests drive a shown editor, one by key presses and one
 * by its geometry. Text set by the caller raises no textEdited, while typed changes do, valid or
 * not, and the warning is hidden just while the text reads as JSON.
 */
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

#include "features/automation/AutoJSONEditor.h"
#include "support/ClippedText.h"
#include "support/Shots.h"

using namespace Qt::StringLiterals;

class TestAutoJSONEditor : public QObject
{
    Q_OBJECT

private slots:
    void validity_data();
    void validity();
    void everyKeystrokeIsPassedOn();
    void drawn();
};

void TestAutoJSONEditor::validity_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    // Valid means exactly one JSON value of whatever kind, with blanks around it allowed: a bare
    // 42 passes, while no value or two values fail.
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("object") << u" {\"on\": true} \n"_s << true;
    QTest::newRow("number") << u"42"_s << true;
    QTest::newRow("quoted string") << u"\"hi\""_s << true;
    QTest::newRow("null") << u"null"_s << true;
    QTest::newRow("two values") << u"1 2"_s << false;
    QTest::newRow("missing brace") << u"{\"on\": true"_s << false;
}

void TestAutoJSONEditor::validity()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(vantrelisk::isValidJSONText(text), valid);
}

void TestAutoJSONEditor::everyKeystrokeIsPassedOn()
{
    vantrelisk::AutoJSONEditor editor(90);
    editor.resize(300, 140);
    editor.show();
    // Attached before setText, so a signal raised by that call would be counted.
    QSignalSpy edited(&editor, &vantrelisk::AutoJSONEditor::textEdited);
    editor.setText(u"{\"a\": 1}"_s);
    QCOMPARE(edited.count(), 0); // the caller's own text comes back silently
    QVERIFY(editor.isValid());
    QVERIFY(editor.warning()->isHidden());

    // Backspace has to take the closing brace, the one character whose loss and return flips
    // validity here.
    editor.editor()->moveCursor(QTextCursor::End);
    QTest::keyClick(editor.editor(), Qt::Key_Backspace);
    QCOMPARE(edited.last().at(0).toString(), u"{\"a\": 1"_s); // passed on though it no longer reads
    QVERIFY(!editor.isValid());
    QVERIFY(!editor.warning()->isHidden());
    QTest::keyClicks(editor.editor(), u"}"_s);
    QCOMPARE(edited.last().at(0).toString(), u"{\"a\": 1}"_s);
    QVERIFY(editor.warning()->isHidden());

    // Emptied text is passed on as an empty string and warned about, like the "empty" row above.
    editor.editor()->selectAll();
    QTest::keyClick(editor.editor(), Qt::Key_Delete);
    QCOMPARE(edited.last().at(0).toString(), QString());
    QVERIFY(!editor.warning()->isHidden());
}

void TestAutoJSONEditor::drawn()
{
    vantrelisk::AutoJSONEditor editor(90);
    // The closing brace is left out so that the warning is up when the layout is measured.
    editor.setText(u"{\n  \"on\": true,\n  \"bri\": 254\n"_s);
    editor.resize(320, 150);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    VERIFY_NO_CLIPPED_TEXT(editor);
    // The warning stands 4 under the rounded box, which is at least the asked height.
    QCOMPARE(editor.warning()->geometry().top(), editor.box()->geometry().bottom() + 1 + 4);
    QVERIFY(editor.box()->height() >= 90);
    vrktest::saveShot(editor, u"automation-json-editor-invalid"_s);

    // Valid, the box takes the whole height: no blank band is left where the warning was.
    editor.setText(u"{\"on\": true}"_s);
    QTRY_VERIFY(editor.warning()->isHidden());
    // QRect::bottom() is the last row inside the box, hence height() - 1. The check retries
    // because Qt lays out again through the event loop.
    QTRY_COMPARE(editor.box()->geometry().bottom(), editor.height() - 1);
    vrktest::saveShot(editor, u"automation-json-editor-valid"_s);
}

VRK_TEST_MAIN(TestAutoJSONEditor)
#include "TestAutoJSONEditor.moc"
