#include <QDir>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSyntaxHighlighter>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include "features/system/SysCodeView.h"
#include "features/system/SysCodeViewLines.h"
#include "features/system/SysJSONHighlighter.h"
#include "support/Shots.h"

using vrktest::saveShot;
#include "support/DrainPostedEvents.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;
using SysJSONHighlighter::Role;
using SysJSONHighlighter::Run;

namespace
{

// One letter per UTF-16 unit: "." none, "n" number, "l" literal, "k" key, ":" the separator after a key,
// "s" string.
QString mask(const std::vector<Run> &runs, qsizetype length)
{
    QString result(length, u'.');
    for (const Run &run : runs) {
        const QChar letter = QStringView(u".nlk:s")[int(run.role)];
        for (qsizetype i = run.start; i < run.start + run.length; ++i) {
            result[i] = letter;
        }
    }
    return result;
}

QString shown(const SysCodeView &view)
{
    return mask(view.colourRuns(), view.text().size());
}


const QString pretty = u"{\n"
                       u"  \"dimming\" : {\n"
                       u"    \"brightness\" : -1.5e3\n"
                       u"  },\n"
                       u"  \"metadata\" : {\n"
                       u"    \"name\" : \"Desk 2 null \\\"lamp\\\"\"\n"
                       u"  },\n"
                       u"  \"on\" : true,\n"
                       u"  \"owner\" : null\n"
                       u"}"_s;

}

class TestSysCodeView : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void colours_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("keys, separators, numbers, literals, strings")
            << u"{\"a\" : -1.5e3, \"b\": [true, null], \"c\": \"x1 null\"}"_s
            << u".kkk::.nnnnnn..kkk:..llll..llll...kkk:.sssssssss."_s;
        QTest::newRow("digits after a letter or a quote") << u"[a2, \"q\"2, 3]"_s << u".....sss...n."_s;
        QTest::newRow("words only as whole words") << u"[nullx, xtrue, false]"_s << u"...............lllll."_s;
        QTest::newRow("escaped quote does not end a string") << u"[\"a\\\"b\", 1]"_s << u".ssssss..n."_s;
        QTest::newRow("a line break ends no string") << u"[\"ab\ncd\"]"_s << u"........."_s;
        QTest::newRow("key with its colon on the next line") << u"{\"k\"\n: 1}"_s << u".kkk::.n."_s;
        QTest::newRow("digits of other scripts") << u"[\u0661\u0662]"_s << u".nn."_s;
    }

    void colours()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(mask(SysJSONHighlighter::runs(text), text.size()), expected);
    }

    void hugeTextsStayPlain()
    {
        const QString almost = u"[1]"_s + QString(SysJSONHighlighter::maximumLength - 4, u' ');
        QCOMPARE(SysJSONHighlighter::runs(almost), (std::vector<Run> { { 1, 1, Role::number } }));
        QVERIFY(SysJSONHighlighter::runs(QString(almost + u' ')).empty());
    }

    void editsMoveTheRuns_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("removed");
        QTest::addColumn<int>("added");
        QTest::addColumn<QString>("expected");
        // Starting from "[12, \"ab\"]" = ".nn..ssss."
        QTest::newRow("typing after a number takes its colour") << 3 << 0 << 1 << u".nnn..ssss."_s;
        QTest::newRow("typing before a number does not") << 1 << 0 << 2 << u"...nn..ssss."_s;
        QTest::newRow("typing inside a string") << 7 << 0 << 3 << u".nn..sssssss."_s;
        QTest::newRow("typing at the very start takes the first colour") << 0 << 0 << 1 << u"..nn..ssss."_s;
        QTest::newRow("deleting across two runs") << 2 << 5 << 0 << u".nss."_s;
        QTest::newRow("replacing a selection") << 1 << 2 << 1 << u"....ssss."_s;
    }

    void editsMoveTheRuns()
    {
        QFETCH(int, position);
        QFETCH(int, removed);
        QFETCH(int, added);
        QFETCH(QString, expected);
        const QString text = u"[12, \"ab\"]"_s;
        std::vector<Run> runs = SysJSONHighlighter::runs(text);
        QCOMPARE(mask(runs, text.size()), u".nn..ssss."_s);
        SysJSONHighlighter::adjust(runs, position, removed, added);
        QCOMPARE(mask(runs, text.size() - removed + added), expected);
    }

    void commandReturn_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("editable");
        QTest::addColumn<int>("actions");
        QTest::addColumn<QString>("text");
        QTest::newRow("command-return sends")
            << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ControlModifier) << true << 1 << u"{}"_s;
        QTest::newRow("command-shift-return sends too")
            << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier) << true << 1
            << u"{}"_s;
        QTest::newRow("keypad enter with command")
            << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::KeypadModifier) << true << 1
            << u"{}"_s;
        QTest::newRow("plain return breaks the line")
            << int(Qt::Key_Return) << Qt::KeyboardModifiers() << true << 0 << u"{\n}"_s;
        QTest::newRow("read-only: consumed, nothing runs")
            << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ControlModifier) << false << 0 << u"{}"_s;
    }

    void commandReturn()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, editable);
        QFETCH(int, actions);
        QFETCH(QString, text);
        int first = 0;
        int latest = 0;
        SysCodeView view(u"{}"_s, editable, true, true, editable ? std::function<void()>([&] { ++first; }) : nullptr);
        view.setOnCommandReturn(editable ? std::function<void()>([&] { ++latest; }) : nullptr); // the latest counts
        QTextCursor cursor = view.textView()->textCursor();
        cursor.setPosition(1);
        view.textView()->setTextCursor(cursor);
        QTest::keyClick(view.textView(), Qt::Key(key), modifiers);
        QCOMPARE(first, 0);
        QCOMPARE(latest, actions);
        QCOMPARE(view.text(), text);
    }

    void typingWritesBackAtOnceAndColoursLater()
    {
        SysCodeView view(u"[]"_s, true, true, true);
        QSignalSpy edited(&view, &SysCodeView::textEdited);
        QTextCursor cursor = view.textView()->textCursor();
        cursor.setPosition(1);
        view.textView()->setTextCursor(cursor);
        QTest::keyClicks(view.textView(), u"12"_s);
        QCOMPARE(edited.size(), 2);
        QCOMPARE(edited.at(0).at(0).toString(), u"[1]"_s);
        QCOMPARE(edited.at(1).at(0).toString(), u"[12]"_s);
        QCOMPARE(shown(view), u"...."_s); // not yet coloured
        QVERIFY(view.pendingColouring().isActive());
        QCOMPARE(view.pendingColouring().interval(), 250);
        QTRY_COMPARE(shown(view), u".nn."_s);
        QVERIFY(!view.pendingColouring().isActive());

        QTest::keyClicks(view.textView(), u", \"x"_s); // typed right after a number: its colour, until the pass
        QCOMPARE(shown(view), u".nnnnnn."_s);
        QTRY_COMPARE(shown(view), u".nn......"_s.left(8)); // "x is an unclosed string
        const QColor number = view.colour(Role::number);
        QCOMPARE(
            view.textView()->document()->firstBlock().layout()->formats().at(0).format.foreground().color(), number);
    }

    void callerTextReplacesTheView()
    {
        SysCodeView view(u"[1, 2, 3]"_s, true, true, true);
        QTextCursor cursor = view.textView()->textCursor();
        cursor.setPosition(1);
        cursor.setPosition(4, QTextCursor::KeepAnchor);
        view.textView()->setTextCursor(cursor);
        view.setText(u"[10, 20]"_s);
        QCOMPARE(view.text(), u"[10, 20]"_s);
        QCOMPARE(view.textView()->textCursor().selectionStart(), 1); // still fits: restored
        QCOMPARE(view.textView()->textCursor().selectionEnd(), 4);
        QCOMPARE(shown(view), u".nn..nn."_s); // coloured at once

        cursor.setPosition(2);
        cursor.setPosition(8, QTextCursor::KeepAnchor);
        view.textView()->setTextCursor(cursor);
        view.setText(u"[7]"_s);
        QCOMPARE(view.textView()->textCursor().selectionStart(), view.textView()->textCursor().selectionEnd());
        QCOMPARE(view.textView()->textCursor().position(), 0); // reaches past the end: the replacement's own caret

        cursor = view.textView()->textCursor();
        cursor.setPosition(2);
        view.textView()->setTextCursor(cursor);
        QSignalSpy edited(&view, &SysCodeView::textEdited);
        view.setText(u"[7]"_s); // the same text changes nothing
        QCOMPARE(view.textView()->textCursor().position(), 2);
        QCOMPARE(edited.size(), 0);
    }

    void highlightSwitchTakesEffectAtTheNextPass()
    {
        SysCodeView view(u"[1]"_s, true, false, false);
        QCOMPARE(shown(view), u"..."_s);
        view.setHighlight(true);
        QCOMPARE(shown(view), u"..."_s);
        view.setText(u"[2]"_s);
        QCOMPARE(shown(view), u".n."_s);
        QCOMPARE(view.textView()->lineWrapMode(), QPlainTextEdit::NoWrap);
    }

    void findBarSearchesAsYouType()
    {
        SysJSONText text(pretty);
        text.show();
        QVERIFY(QTest::qWaitForWindowExposed(&text));
        auto *field = text.findChild<QLineEdit *>(u"findField"_s);
        QVERIFY(field && field->isHidden());
        SysLineTextView *view = text.codeView();
        view->setFocus();
        QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(field->isVisible());
        QTest::keyClicks(field, u"nu"_s);
        QCOMPARE(view->selectedText(), u"nu"_s);
        const qsizetype first = view->selectionStart();
        QTest::keyClick(field, Qt::Key_L);
        QCOMPARE(view->selectionStart(), first); // grows where it stands
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(view->selectionStart() > first); // the next "nul"
        QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(view->selectionStart(), first);
        QTest::keyClick(field, Qt::Key_Escape);
        QVERIFY(field->isHidden());
        QVERIFY(view->hasFocus());
    }

    void jsonTextColoursShortTextsOnly()
    {
        const QString huge = u"[1,\n"_s.repeated(int(SysJSONHighlighter::maximumLength / 4)) + u"1]"_s;
        SysJSONText text(huge);
        QVERIFY(text.codeView()->colourRuns().empty());
        text.setText(u"[1]"_s); // a short text is coloured again
        QCOMPARE(mask(text.codeView()->colourRuns(), 3), u".n."_s);
        text.setText(huge);
        QVERIFY(text.codeView()->colourRuns().empty());
        QCOMPARE(text.codeView()->text().size(), huge.size());
    }

    void rendersReadably()
    {
        SysJSONText text(pretty);
        text.resize(360, 240);
        const qsizetype name = pretty.indexOf(u"\"name\""_s);
        text.codeView()->select(name, name + 28); // how a selection looks
        saveShot(text, u"json-text"_s);
        SysCodeView editor(u"{\"on\": {\"on\": true}, \"dimming\": {\"brightness\": 42}}"_s, true, true, false);
        editor.resize(300, 80);
        saveShot(editor, u"code-editor"_s);
    }
};

VRK_TEST_MAIN(TestSysCodeView)
#include "TestSysCodeView.moc"
