/*
 * Checks how a footer message lays out its text and which symbol and colour role it carries. The
 * first test shows the widget in a window of fixed width, because the number of lines depends on
 * the width it is given, and compares the lines with the whole text, the tool tip and the height.
 * The second needs no window and checks that an error replaces the symbol and role set before it.
 */
#include <QTest>
#include <QVBoxLayout>

#include "shared/FooterMessage.h"

using namespace Qt::StringLiterals;
using vantrelisk::FooterMessage;

class TestFooterMessage : public QObject
{
    Q_OBJECT

private slots:
    void wrapsOntoTwoLinesAtMost_data();
    void wrapsOntoTwoLinesAtMost();
    void aMessageOfItsOwnSymbolAndRole();
};

void TestFooterMessage::wrapsOntoTwoLinesAtMost_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("cut");
    QTest::newRow("one line") << u"Couldn't reach the bridge."_s << 1 << false;
    QTest::newRow("two lines") << u"The light being replaced wasn't found. Pick it again from the list of lights."_s << 2
                               << false;
    // Four copies make about 250 characters, far more than two caption lines hold in a window 280
    // pixels wide.
    QTest::newRow("more than two") << QString(u"The bridge answered with an error the program did not expect. "_s)
            .repeated(4)
                                   << 2 << true;
}

void TestFooterMessage::wrapsOntoTwoLinesAtMost()
{
    QFETCH(QString, text);
    QFETCH(int, lines);
    QFETCH(bool, cut);
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *message = new FooterMessage(vantrelisk::TextStyle::caption, &window);
    column->addWidget(message);
    column->addStretch(1);
    message->setError(text);
    window.setFixedWidth(280);
    window.show();
    // The lines are read after the window is exposed, when the layout has given the message its
    // final width.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(message->isVisible());
    QCOMPARE(message->text(), text); // whole, for assistive tools and the walks
    QCOMPARE(message->symbol(), u"exclamationmark.triangle.fill"_s);
    QCOMPARE(message->role(), vantrelisk::Theme::red);
    const QStringList shown = message->lines();
    QCOMPARE(shown.size(), lines);
    // The ellipsis has to be there exactly when text was cut, so a text that fills two lines
    // without loss must not end in one.
    QCOMPARE(shown.last().endsWith(u'\u2026'), cut);
    QCOMPARE(message->toolTip(), cut ? text : QString()); // what the lines leave out is still there to read
    const int line = QFontMetrics(vantrelisk::textFont(vantrelisk::TextStyle::caption)).lineSpacing();
    // A lower bound, so padding is allowed: with a line spacing of 15, two lines need at least 30
    // pixels.
    QVERIFY2(message->height() >= lines * line, "the lines drawn are given their room");

    // An empty error takes the whole widget away, not just its text.
    message->setError({});
    QVERIFY(!message->isVisible());
}

// A footer that tells something else than a failure names its own symbol and colour.
void TestFooterMessage::aMessageOfItsOwnSymbolAndRole()
{
    FooterMessage message(vantrelisk::TextStyle::callout);
    message.setMessage(u"dot.radiowaves.left.and.right"_s, vantrelisk::Theme::orange,
        u"This area is streaming. Stop it to save changes."_s);
    QCOMPARE(message.symbol(), u"dot.radiowaves.left.and.right"_s);
    QCOMPARE(message.role(), vantrelisk::Theme::orange);
    // The error has to replace both the symbol and the role, or a failure would keep the orange of
    // the earlier message.
    message.setError(u"Couldn't save the area."_s);
    QCOMPARE(message.symbol(), u"exclamationmark.triangle.fill"_s);
    QCOMPARE(message.role(), vantrelisk::Theme::red);
}

VRK_TEST_MAIN(TestFooterMessage)
#include "TestFooterMessage.moc"
