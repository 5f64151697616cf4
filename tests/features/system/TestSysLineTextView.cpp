#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QScrollBar>
#include <QTest>

#include <cmath>

#include "features/system/SysCodeViewLines.h"
#include "support/DrainPostedEvents.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;

Q_DECLARE_METATYPE(std::vector<qsizetype>)

namespace
{

// A wrapping view exactly `columns` characters wide, tall enough for `rows` rows without a scroll bar.
void fitColumns(SysLineTextView &view, int columns, int rows = 20)
{
    const qreal charWidth = QFontMetricsF(view.font()).horizontalAdvance(u'0');
    const int lineHeight = int(std::ceil(QFontMetricsF(view.font()).lineSpacing()));
    view.resize(int(std::ceil(charWidth * columns)) + 12 + 1, rows * lineHeight + 16);
    view.show(); // a hidden view gets its size only once shown
}

QPoint rowPoint(const SysLineTextView &view, qsizetype row, int x)
{
    const int height = view.rowRect(0).height();
    return QPoint(x, int((row - view.firstVisibleRow()) * height) + height / 2);
}

QString numberedLines(int count)
{
    QString text;
    for (int i = 0; i < count; ++i) {
        text += u"line "_s + QString::number(i) + u'\n';
    }
    return text;
}

}

class TestSysLineTextView : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }

    // Each row's first and last offsets as a click at its left edge and far beyond its end finds them.
    void rows_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("columns");
        QTest::addColumn<std::vector<qsizetype>>("starts");
        QTest::addColumn<std::vector<qsizetype>>("ends");
        QTest::newRow("wrapped lines, an empty one, a last one without a break")
            << u"abcdefghij\nxy\n\nlong"_s << 4 << std::vector<qsizetype> { 0, 4, 8, 11, 14, 15 }
            << std::vector<qsizetype> { 4, 8, 10, 13, 14, 19 };
        QTest::newRow("a line exactly as wide as the view takes one row")
            << u"abcd\nef"_s << 4 << std::vector<qsizetype> { 0, 5 } << std::vector<qsizetype> { 4, 7 };
        QTest::newRow("a character's bytes stay on one row")
            << u"ab\U0001F600cd"_s << 4 << std::vector<qsizetype> { 0, 6 } << std::vector<qsizetype> { 6, 8 };
        QTest::newRow("a trailing line break opens an empty row")
            << u"ab\n"_s << 4 << std::vector<qsizetype> { 0, 3 } << std::vector<qsizetype> { 2, 3 };
        QTest::newRow("no text, one empty row") << QString() << 4 << std::vector<qsizetype> { 0 }
                                                << std::vector<qsizetype> { 0 };
    }

    void rows()
    {
        QFETCH(QString, text);
        QFETCH(int, columns);
        QFETCH(std::vector<qsizetype>, starts);
        QFETCH(std::vector<qsizetype>, ends);
        SysLineTextView view(true);
        fitColumns(view, columns);
        view.setText(text);
        QCOMPARE(view.columns(), columns);
        QCOMPARE(view.rowCount(), qsizetype(starts.size()));
        for (std::size_t row = 0; row < starts.size(); ++row) {
            QCOMPARE(view.offsetAt(rowPoint(view, qsizetype(row), 0)), starts[row]);
            QCOMPARE(view.offsetAt(rowPoint(view, qsizetype(row), 5000)), ends[row]);
            QCOMPARE(view.rowRect(starts[row]).top(), view.rowRect(0).top() + int(row) * view.rowRect(0).height());
        }
    }

    void widthChangesRewrapAndKeepTheTopLine()
    {
        SysLineTextView view(true);
        fitColumns(view, 10, 5);
        view.setText(QString(u"0123456789"_s).repeated(3) + u'\n' + numberedLines(100));
        QCOMPARE(view.rowCount(), 3 + 100 + 1);
        view.verticalScrollBar()->setValue(3 + 50); // "line 50" at the top
        fitColumns(view, 40, 5);
        QCOMPARE(view.rowCount(), 1 + 100 + 1);
        QCOMPARE(view.text().mid(view.offsetAt(rowPoint(view, view.firstVisibleRow(), 0)), 7), u"line 50"_s);
    }

    void unwrappedLinesScrollSideways()
    {
        SysLineTextView view(false);
        view.resize(200, 200);
        view.show();
        view.setText(u"short\n"_s + QString(400, u'x') + u"\nend"_s);
        QCOMPARE(view.rowCount(), 3);
        QVERIFY(view.horizontalScrollBar()->maximum() > 0);
        view.select(406, 406); // the long line's end
        QVERIFY(view.horizontalScrollBar()->value() > 0);
        const int shownAt = view.horizontalScrollBar()->value();
        QVERIFY(view.offsetAt(rowPoint(view, 1, 0)) > 6); // the left edge shows the line's middle
        QCOMPARE(shownAt, view.horizontalScrollBar()->value());
    }

    void mouseSelectsAndCopies()
    {
        SysLineTextView view(false);
        view.resize(300, 200);
        view.setText(u"first word\nsecond line"_s);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const qreal charWidth = QFontMetricsF(view.font()).horizontalAdvance(u'0');
        QWidget *viewport = view.viewport();
        QTest::mousePress(viewport, Qt::LeftButton, {}, rowPoint(view, 0, int(charWidth * 1.2)));
        QTest::mouseMove(viewport, rowPoint(view, 1, int(charWidth * 2.2)));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, rowPoint(view, 1, int(charWidth * 2.2)));
        QCOMPARE(view.selectedText(), u"irst word\nse"_s);
        QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), u"irst word\nse"_s);

        QTest::mouseDClick(viewport, Qt::LeftButton, {}, rowPoint(view, 1, int(charWidth * 9.5)));
        QCOMPARE(view.selectedText(), u"line"_s);
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, rowPoint(view, 0, int(charWidth * 6.2)));
        QCOMPARE(view.selectedText(), u"word\nsecond "_s); // Shift moves the end, from where the word began

        QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), view.text());
    }

    void findShowsTheMatchAndWraps()
    {
        SysLineTextView view(true);
        view.resize(300, 200);
        view.show();
        const QString text = numberedLines(5000);
        view.setText(text);
        QVERIFY(view.find(u"LINE 4321"_s, false, false)); // case-insensitive
        const qsizetype match = text.indexOf(u"line 4321"_s);
        QCOMPARE(view.selectionStart(), match);
        QCOMPARE(view.selectionEnd(), match + 9);
        QVERIFY(view.viewport()->rect().contains(view.rowRect(match)));

        QVERIFY(view.find(u"line 4999"_s, false, false));
        QVERIFY(view.find(u"line 0"_s, false, false)); // past the end, from the top
        QCOMPARE(view.selectionStart(), 0);
        QCOMPARE(view.firstVisibleRow(), 0);
        QVERIFY(view.find(u"line 4999"_s, true, false)); // backwards from the top wraps to the end
        QCOMPARE(view.selectionStart(), text.indexOf(u"line 4999"_s));

        view.select(0, 0);
        QVERIFY(view.find(u"line 4"_s, false, true));
        const qsizetype four = view.selectionStart();
        QCOMPARE(four, text.indexOf(u"line 4\n"_s));
        QVERIFY(view.find(u"line 4\nline"_s, false, true)); // grows where it stands
        QCOMPARE(view.selectionStart(), four);
        QVERIFY(!view.find(u"absent"_s, false, false));
        QCOMPARE(view.selectionStart(), four);
    }

    void keysScroll()
    {
        SysLineTextView view(true);
        view.resize(300, 200);
        view.show();
        view.setText(numberedLines(1000));
        const int page = view.verticalScrollBar()->pageStep();
        QVERIFY(page > 1);
        QTest::keyClick(&view, Qt::Key_PageDown);
        QCOMPARE(view.firstVisibleRow(), page);
        QTest::keyClick(&view, Qt::Key_Down);
        QCOMPARE(view.firstVisibleRow(), page + 1);
        QTest::keyClick(&view, Qt::Key_End);
        QCOMPARE(view.firstVisibleRow(), view.rowCount() - page);
        QTest::keyClick(&view, Qt::Key_Home);
        QCOMPARE(view.firstVisibleRow(), 0);
    }

    void coloursLeftOutForHugeTexts()
    {
        SysLineTextView view(true);
        view.setText(u"{\"on\" : true}"_s);
        QVERIFY(!view.colourRuns().empty());
        view.setText(u"[1,\n"_s.repeated(int(SysJSONHighlighter::maximumLength / 4)) + u"1]"_s);
        QVERIFY(view.colourRuns().empty());
        QCOMPARE(view.lineCount(), SysJSONHighlighter::maximumLength / 4 + 1);
        // The limit counts UTF-16 units, not bytes: a text of more bytes but fewer units is still coloured.
        const QString wide = u"[1,\""_s + QString(SysJSONHighlighter::maximumLength - 10, QChar(0x00e9)) + u"\"]"_s;
        QVERIFY(wide.toUtf8().size() >= SysJSONHighlighter::maximumLength);
        view.setText(wide);
        QVERIFY(!view.colourRuns().empty());
    }

    // Offsets are bytes of UTF-8; colours and assistive technology count UTF-16 units, and bytes that are not
    // UTF-8 read as replacement characters.
    void charactersBeyondASCII()
    {
        SysLineTextView view(true);
        view.resize(300, 200);
        view.show();
        view.setText(u"{\"\u00e9\U0001F600\" : 1}"_s);
        QByteArray coloured;
        for (const SysJSONHighlighter::Run &run : view.colourRuns()) {
            coloured += view.utf8().mid(run.start, run.length) + '|';
        }
        QCOMPARE(coloured, QByteArray("\"\u00e9\U0001F600\"| :|1|")); // key, separator, number
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&view);
        accessible->textInterface()->setSelection(0, 1, 6);
        QCOMPARE(view.selectedText(), u"\"\u00e9\U0001F600\""_s);
        QCOMPARE(std::pair(view.selectionStart(), view.selectionEnd()), std::pair(qsizetype(1), qsizetype(9)));
        view.setUtf8(QByteArray("a\xff" "b\nc"));
        QCOMPARE(view.text(), u"a\uFFFDb\nc"_s);
        QCOMPARE(view.lineCount(), 2);
        view.selectAll();
        QCOMPARE(view.selectedText(), view.text());
    }

    void readsOutToAssistiveTechnology()
    {
        SysLineTextView view(true);
        view.resize(300, 200);
        view.show();
        view.setText(u"{\n  \"on\" : true\n}"_s);
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&view);
        QVERIFY(accessible && accessible->textInterface());
        QVERIFY(accessible->state().readOnly);
        QCOMPARE(accessible->textInterface()->characterCount(), int(view.text().size()));
        QCOMPARE(accessible->textInterface()->text(4, 8), u"\"on\""_s);
        accessible->textInterface()->setSelection(0, 4, 8);
        QCOMPARE(view.selectedText(), u"\"on\""_s);
        int start = 0;
        int end = 0;
        accessible->textInterface()->selection(0, &start, &end);
        QCOMPARE(std::pair(start, end), std::pair(4, 8));
    }
};

VRK_TEST_MAIN(TestSysLineTextView)
#include "TestSysLineTextView.moc"
