/*
 * Builds EmptyState panels and inspects the widgets inside them: which parts exist, what the
 * buttons do, how the texts wrap and how far apart things stand. The parts are found by object
 * name ("symbol", "title", "message", "primary" and "secondary"), so renaming one in the panel
 * breaks these tests. Checks of size and position first resize and show the panel, because its
 * layout has to have run. One test changes the palette of the whole application and puts it back
 * at its end.
 */
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "shared/EmptyState.h"
#include "support/Contrast.h"
#include "support/Shots.h"

using namespace vrktest;
#include "support/DrainPostedEvents.h"

using namespace Qt::StringLiterals;
using vantrelisk::EmptyState;
using vantrelisk::EmptyStateAction;

class TestEmptyState : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void messageLine_data();
    void messageLine();
    void buttonRow_data();
    void buttonRow();
    void buttonsRunTheirActions();
    void longTextsWrapCentredWithinTheStyleWidth_data();
    void longTextsWrapCentredWithinTheStyleWidth();
    void stylesDifferOnlyInMeasures();
    void textsFollowTheDesktopsPalette();
    void shot();
};

void TestEmptyState::messageLine_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("shown");
    QTest::newRow("empty message: no line") << QString() << false;
    // Being empty decides, not being blank: the message is not trimmed, so a single space still
    // gets its label.
    QTest::newRow("one space is a line") << u" "_s << true;
    QTest::newRow("text") << u"Rules run on the bridge."_s << true;
}

void TestEmptyState::messageLine()
{
    QFETCH(QString, message);
    QFETCH(bool, shown);
    EmptyState panel(u"No rules yet"_s, u"list.bullet"_s, message, EmptyState::Style::page);
    // findChild also finds hidden widgets, so null here means that the label was never made, not
    // just that it is out of sight.
    auto *line = panel.findChild<QLabel *>(u"message"_s);
    QCOMPARE(line != nullptr, shown);
    if (line) {
        QCOMPARE(line->text(), message);
    }
    QCOMPARE(panel.findChild<QLabel *>(u"title"_s)->text(), u"No rules yet"_s);
}

void TestEmptyState::buttonRow_data()
{
    QTest::addColumn<bool>("primary");
    QTest::addColumn<bool>("secondary");
    QTest::newRow("neither: no row") << false << false;
    QTest::newRow("only secondary") << false << true;
    QTest::newRow("both") << true << true;
}

void TestEmptyState::buttonRow()
{
    QFETCH(bool, primary);
    QFETCH(bool, secondary);
    // The actions can stay empty because this test never clicks the buttons.
    const EmptyStateAction add { .title = u"Add Rule"_s, .help = u"Create a rule"_s, .isEnabled = true, .action = {} };
    const EmptyStateAction docs { .title = u"Learn More"_s, .help = u"Open help"_s, .isEnabled = true, .action = {} };
    EmptyState panel(u"No rules yet"_s, u"list.bullet"_s, {}, EmptyState::Style::page,
        primary ? std::optional(add) : std::nullopt, secondary ? std::optional(docs) : std::nullopt);
    const QList<QPushButton *> buttons = panel.findChildren<QPushButton *>();
    // Counts the push buttons whatever their names, so a surplus button without a name would fail
    // too.
    QCOMPARE(buttons.size(), int(primary) + int(secondary));
    auto *first = panel.findChild<QPushButton *>(u"primary"_s);
    auto *second = panel.findChild<QPushButton *>(u"secondary"_s);
    QCOMPARE(first != nullptr, primary);
    QCOMPARE(second != nullptr, secondary);
    if (second) {
        QCOMPARE(second->text(), u"Learn More"_s);
        QCOMPARE(second->toolTip(), u"Open help"_s);
        // only the primary button is filled with the accent colour
        QCOMPARE(second->palette().color(QPalette::Button), QWidget().palette().color(QPalette::Button));
    }
    if (first && second) {
        panel.resize(600, 400);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        // Their faces as drawn, beside the text.
        const auto face
            = [](QPushButton *button) { return vrktest::rendered(*button).pixelColor(4, button->height() / 2); };
        QVERIFY(face(first) != face(second));
        QVERIFY(first->x() < second->x());
        // QRect's right edge is x + width - 1, hence the further 1. A first button at x 100 and 80
        // wide has its right edge at 179; a second at 190 leaves 190 - 179 - 1 = 10.
        QCOMPARE(second->x() - first->geometry().right() - 1, 10);
    }
}

void TestEmptyState::buttonsRunTheirActions()
{
    // The actions capture both counters by reference, so the counters are declared before the
    // panel and outlive it.
    int added = 0;
    int refreshed = 0;
    EmptyState panel(u"No scenes yet"_s, u"photo"_s, u"Scenes appear here."_s, EmptyState::Style::placeholder,
        EmptyStateAction {
            .title = u"Add Scene"_s, .help = u"Create a scene"_s, .isEnabled = true, .action = [&] { ++added; } },
        EmptyStateAction {
            .title = u"Refresh"_s, .help = u"Nothing to refresh yet"_s, .isEnabled = false, .action = [&] {
                ++refreshed;
            } });
    panel.show();
    auto *add = panel.findChild<QPushButton *>(u"primary"_s);
    auto *refresh = panel.findChild<QPushButton *>(u"secondary"_s);
    QTest::mouseClick(add, Qt::LeftButton);
    // A disabled button ignores the click, so the refresh counter must stay at 0. Its help text is
    // still there, so the tooltip can tell why it is disabled.
    QTest::mouseClick(refresh, Qt::LeftButton);
    QCOMPARE(added, 1);
    QCOMPARE(refreshed, 0);
    QVERIFY(!refresh->isEnabled());
    QCOMPARE(refresh->toolTip(), u"Nothing to refresh yet"_s);
}

void TestEmptyState::longTextsWrapCentredWithinTheStyleWidth_data()
{
    QTest::addColumn<EmptyState::Style>("style");
    QTest::addColumn<int>("width");
    // The same text widths as in the styles' metrics, which another test here pins; a change to
    // one has to be made in both places.
    QTest::newRow("page") << EmptyState::Style::page << 400;
    QTest::newRow("placeholder") << EmptyState::Style::placeholder << 260;
}

void TestEmptyState::longTextsWrapCentredWithinTheStyleWidth()
{
    QFETCH(EmptyState::Style, style);
    QFETCH(int, width);
    // Serves as title and as message, so that both labels have to wrap.
    const QString long_ = u"A message long enough to need several lines, so that it wraps inside the panel, "
                          "however wide the window around it is."_s;
    EmptyState panel(long_, u"lightbulb"_s, long_, style);
    // Much wider than either text width, so the limit on the labels can come just from the style
    // and not from the window.
    panel.resize(1200, 800);
    panel.show();
    for (const QString &name : { u"title"_s, u"message"_s }) {
        auto *label = panel.findChild<QLabel *>(name);
        QVERIFY(label->width() <= width);
        QVERIFY(label->height() >= 2 * label->fontMetrics().height()); // wrapped
        // A label lower than the height its width calls for would cut off its last lines.
        QCOMPARE(label->height(), label->heightForWidth(label->width())); // every line shown
        // One pixel of slack is for whole-number rounding: a label 400 wide at x 400 ends at 799,
        // so its centre comes out as 599, while half of the panel's 1200 is 600.
        QVERIFY(std::abs(label->geometry().center().x() - panel.width() / 2) <= 1);
    }
    auto *symbol = panel.findChild<QWidget *>(u"symbol"_s);
    QVERIFY(std::abs(symbol->geometry().center().x() - panel.width() / 2) <= 1);
}

void TestEmptyState::stylesDifferOnlyInMeasures()
{
    const EmptyState::Metrics page = EmptyState::metrics(EmptyState::Style::page);
    const EmptyState::Metrics placeholder = EmptyState::metrics(EmptyState::Style::placeholder);
    // Compared as lists in the order spacing, inset, symbol frame, symbol font size and text
    // width. These are the agreed measures, so changing a style on purpose means changing the
    // numbers here.
    QCOMPARE((QList<int> { page.spacing, page.inset, page.symbolFrame, page.symbolFontSize, page.textWidth }),
        (QList<int> { 16, 32, 64, 28, 400 }));
    QCOMPARE((QList<int> { placeholder.spacing, placeholder.inset, placeholder.symbolFrame, placeholder.symbolFontSize,
                 placeholder.textWidth }),
        (QList<int> { 10, 20, 40, 22, 260 }));

    // The symbol sits at the inset plus the centring: the panel's stack follows its style's spacing.
    for (auto style : { EmptyState::Style::page, EmptyState::Style::placeholder }) {
        const EmptyState::Metrics m = EmptyState::metrics(style);
        EmptyState panel(u"No Selection"_s, u"sidebar.left"_s, u"Choose an item."_s, style);
        panel.resize(500, 500);
        panel.show();
        auto *symbol = panel.findChild<QWidget *>(u"symbol"_s);
        auto *title = panel.findChild<QLabel *>(u"title"_s);
        auto *message = panel.findChild<QLabel *>(u"message"_s);
        QCOMPARE(symbol->size(), QSize(m.symbolFrame, m.symbolFrame));
        // The bottom edge is the last row inside the symbol, hence the further 1. With the page
        // style, a symbol at y 100 ends at 163, and a title at 180 leaves 180 - 163 - 1 = 16.
        QCOMPARE(title->y() - symbol->geometry().bottom() - 1, m.spacing);
        // The gap between title and message is the same 5 pixels in both styles; it does not
        // follow the style's spacing.
        QCOMPARE(message->y() - title->geometry().bottom() - 1, 5);
    }
}

void TestEmptyState::shot()
{
    // Sets a page panel with two buttons beside a placeholder with one and hands the sheet on to
    // be saved as a picture; it checks nothing itself. The panels become children of the sheet
    // through its layout and go with it.
    QWidget sheet;
    sheet.setAutoFillBackground(true);
    auto *row = new QHBoxLayout(&sheet);
    row->addWidget(new EmptyState(u"No rules yet"_s, u"list.bullet.rectangle"_s,
        u"Rules let the bridge react to sensors and switches without this computer."_s, EmptyState::Style::page,
        EmptyStateAction { .title = u"Add Rule"_s, .help = u"Create a rule"_s, .isEnabled = true, .action = {} },
        EmptyStateAction { .title = u"Refresh"_s, .help = u"Reload"_s, .isEnabled = false, .action = {} }));
    row->addWidget(new EmptyState(u"No rule selected"_s, u"sidebar.right"_s,
        u"Choose a rule in the list to see its conditions and actions."_s, EmptyState::Style::placeholder, std::nullopt,
        EmptyStateAction { .title = u"Show All"_s, .help = u"Show every rule"_s, .isEnabled = true, .action = {} }));
    sheet.resize(900, 420);
    sheet.show();
    saveShot(sheet, u"empty-state"_s);
}

// Made in a light palette and shown after the desktop turned dark, the title and message read as drawn.
void TestEmptyState::textsFollowTheDesktopsPalette()
{
    // The palette belongs to the whole application. This copy is both the second palette tried
    // below and the one put back at the end.
    const QPalette before = QApplication::palette();
    EmptyState panel(u"No Computer Triggers"_s, u"desktopcomputer"_s, u"Let your computer drive the lights."_s,
        EmptyState::Style::page);
    panel.resize(500, 300);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    // The same panel goes to the dark palette and back, so colours fixed when it was made, or
    // after the first change, would show.
    for (const QPalette &palette : { vrktest::darkPalette(), before }) {
        QApplication::setPalette(palette);
        // Delivers any palette change still waiting, to whichever object it was posted, so that
        // the panel is drawn after its widgets have heard of it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::ApplicationPaletteChange);
        const QImage drawn = vrktest::rendered(panel);
        for (const char *name : { "title", "message" }) {
            const QWidget *text = panel.findChild<QLabel *>(QString::fromLatin1(name));
            // Cuts the label's area out of the drawn panel, so the contrast is measured on real
            // pixels and not on what the palette promises.
            const auto [face, ratio] = vrktest::faceAndStrongest(drawn.copy(text->geometry()));
            QVERIFY2(ratio >= vantrelisk::Theme::minimumTextContrast,
                qPrintable(u"%1: %2:1 on %3"_s.arg(QString::fromLatin1(name)).arg(ratio, 0, 'f', 2).arg(face.name())));
        }
    }
    QApplication::setPalette(before);
}

VRK_TEST_MAIN(TestEmptyState)
#include "TestEmptyState.moc"
