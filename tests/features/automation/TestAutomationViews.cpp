/*
 * Checks the read-only pieces that automation pages are built from, such as coloured sentences,
 * status dots, gauges, issue lists and cards, and then how they read once painted. Most tests
 * build one widget and compare its accessors with expected values, so no window is needed. The
 * drawing tests go further: they put widgets on a panel, render it and measure contrast on the
 * pixels, because a colour that is right in the theme can still be painted on a face where it does
 * not read.
 */
#include <QApplication>
#include <QHBoxLayout>
#include <QTest>
#include <QTextDocument>
#include <QVBoxLayout>

#include "features/automation/AutomationTimeControls.h"
#include "features/automation/AutomationViews.h"
#include "features/automation/V1Pickers.h"
#include "shared/SymbolView.h"
#include "support/ClippedText.h"
#include "support/Contrast.h"
#include "support/DrainPostedEvents.h"
#include "support/Shots.h"

using namespace Qt::StringLiterals;
using pellanor::V1Issue;
using pellanor::V1Phrase;
using vantrelisk::Theme;

// Needed for the role column of the status table, as QTest::addColumn takes declared types only.
Q_DECLARE_METATYPE(Theme::Role)

class TestAutomationViews : public QObject
{
    Q_OBJECT

private slots:
    void phraseText();
    void phraseValuesReadAsDrawn_data();
    void phraseValuesReadAsDrawn();
    void statusDot_data();
    void statusDot();
    void capacityGauge_data();
    void capacityGauge();
    void issuesErrorsFirst();
    void cardHeader();
    void paletteDots();
    void drawn();
    void chosenSegmentsAndChipsRead();
};

void TestAutomationViews::phraseText()
{
    const QPalette palette = QApplication::palette();
    // An empty list and a list of empty phrases both have to give an empty string, not markup
    // around nothing.
    QVERIFY(vantrelisk::phrasesHtml({}, palette).isEmpty());
    QVERIFY(vantrelisk::phrasesHtml({ V1Phrase::n(""), V1Phrase::w("") }, palette).isEmpty());

    // The angle brackets test escaping: left as they are, the document would take <dimmer> for a
    // tag and the plain text would lose it. The blanks at the ends of phrases have to survive too,
    // since nothing else parts the words.
    const pellanor::V1Phrases phrases = { V1Phrase::t("When "), V1Phrase::n("Hall <dimmer>"), V1Phrase::t(" sends "),
        V1Phrase::v("1002"), V1Phrase::t(" → "), V1Phrase::w("missing group") };
    vantrelisk::AutoPhraseText text(phrases, vantrelisk::textFont(vantrelisk::TextStyle::body));
    // One paragraph, read as the phrases say, nothing added between them.
    QTextDocument document;
    document.setHtml(text.text());
    QCOMPARE(document.toPlainText(), u"When Hall <dimmer> sends 1002 → missing group"_s);
    const QString html = text.text();
    QVERIFY(html.contains(u"font-weight:600"_s));
    // The colours are looked up in the label's own palette. HexArgb writes eight digits with the
    // alpha first, so this check also fixes the notation: HTML with six-digit colours would not
    // match.
    QVERIFY(html.contains(vantrelisk::phraseColor(V1Phrase::Kind::value, text.palette()).name(QColor::HexArgb)));
    QVERIFY(html.contains(vantrelisk::phraseColor(V1Phrase::Kind::warning, text.palette()).name(QColor::HexArgb)));
    QVERIFY(text.wordWrap());
}

void TestAutomationViews::phraseValuesReadAsDrawn_data()
{
    QTest::addColumn<QPalette>("palette");
    QTest::newRow("light") << QApplication::palette();
    QTest::newRow("dark") << vrktest::darkPalette();
}

// A value in a rule sentence, drawn on the window as the inspector and the motion page draw it, and in the colour
// the Rules table paints on its list face and alternate rows.
void TestAutomationViews::phraseValuesReadAsDrawn()
{
    QFETCH(QPalette, palette);
    const QColor value = vantrelisk::phraseColor(V1Phrase::Kind::value, palette);
    // An action's faint box lays a wash over the card.
    const QColor box = vantrelisk::withAlpha(Theme::color(Theme::secondaryLabel, palette), 0.06);
    // The value colour has to reach the text minimum on six backgrounds: three faces, each plain
    // and with the wash mixed in at the box's own alpha. The wash is mixed into an opaque colour
    // first, because the ratio depends on what finally shows.
    for (const QPalette::ColorRole face : { QPalette::Window, QPalette::Base, QPalette::AlternateBase }) {
        const QColor boxed = vantrelisk::mixed(palette.color(face), vantrelisk::opaque(box), box.alphaF());
        for (const QColor &under : { palette.color(face), boxed }) {
            QVERIFY2(vantrelisk::contrastRatio(value, under) >= Theme::minimumTextContrast,
                qPrintable(u"%1 on %2"_s.arg(value.name(), under.name())));
        }
    }

    // The ratios above prove the chosen colours, not what the label paints, so this half renders a
    // real label and measures its pixels.
    QWidget face;
    face.setPalette(palette);
    face.setAutoFillBackground(true);
    auto *column = new QVBoxLayout(&face);
    // Solid blocks, so the drawn colour is read without the glyphs' soft edges.
    column->addWidget(new vantrelisk::AutoPhraseText(
        { V1Phrase::v("\u2588\u2588\u2588\u2588") }, vantrelisk::textFont(vantrelisk::TextStyle::body), &face));
    face.resize(120, 40);
    const QImage image = face.grab().toImage();
    const QColor background = palette.color(QPalette::Window);
    // Starts at 1, the ratio of a colour with itself, and keeps the highest found. If the label
    // painted nothing, or painted in the window's colour, it would stay at 1 and fail.
    double strongest = 1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            strongest = std::max(strongest, vantrelisk::contrastRatio(image.pixelColor(x, y), background));
        }
    }
    QVERIFY2(strongest >= Theme::minimumTextContrast, qPrintable(QString::number(strongest)));
}

// The status is matched letter for letter: a single capital turns enabled red, and so do another
// word and an empty string. Red is thus the fallback, and a status that gets a new meaning needs a
// row here.
void TestAutomationViews::statusDot_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<Theme::Role>("role");
    QTest::newRow("enabled") << u"enabled"_s << Theme::green;
    QTest::newRow("disabled") << u"disabled"_s << Theme::gray;
    QTest::newRow("capital letter") << u"Enabled"_s << Theme::red;
    QTest::newRow("resource deleted") << u"resourcedeleted"_s << Theme::red;
    QTest::newRow("empty") << QString() << Theme::red;
}

void TestAutomationViews::statusDot()
{
    QFETCH(QString, status);
    QFETCH(Theme::Role, role);
    const vantrelisk::AutoStatusDot dot(status);
    QCOMPARE(dot.role(), role);
    // The tooltip repeats the status unchanged, so an unexpected word behind a red dot can still
    // be read.
    QCOMPARE(dot.toolTip(), status);
    QCOMPARE(dot.size(), QSize(8, 8));
}

// Orange begins strictly above 0.85: 212 / 250 is 0.848 and keeps the accent colour, 213 / 250 is
// 0.852 and turns orange, and 85 / 100 lies on the edge and does not turn.
void TestAutomationViews::capacityGauge_data()
{
    QTest::addColumn<qint64>("used");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<bool>("orange");
    QTest::addColumn<double>("fraction");
    QTest::addColumn<QString>("text");
    QTest::newRow("0.848") << qint64(212) << qint64(250) << false << 0.848 << u"212 / 250 rules"_s;
    QTest::newRow("0.852") << qint64(213) << qint64(250) << true << 0.852 << u"213 / 250 rules"_s;
    QTest::newRow("0.85 itself") << qint64(85) << qint64(100) << false << 0.85 << u"85 / 100 rules"_s;
    // 260 / 250 would be 1.04. The fraction is capped at 1 so that the bar ends at full, while the
    // text keeps the real numbers.
    QTest::newRow("over the limit") << qint64(260) << qint64(250) << true << 1.0 << u"260 / 250 rules"_s;
    // A limit of 0 cannot be divided by, so it has fixed answers: nothing used counts as empty,
    // and one used counts as full and past the limit.
    QTest::newRow("nothing of nothing") << qint64(0) << qint64(0) << false << 0.0 << u"0 / 0 rules"_s;
    QTest::newRow("one of nothing") << qint64(1) << qint64(0) << true << 1.0 << u"1 / 0 rules"_s;
}

void TestAutomationViews::capacityGauge()
{
    QFETCH(qint64, used);
    QFETCH(qint64, limit);
    QFETCH(bool, orange);
    QFETCH(double, fraction);
    QFETCH(QString, text);
    const vantrelisk::AutoCapacityGauge gauge(used, limit, u"rules"_s);
    QCOMPARE(gauge.tint(), orange ? Theme::orange : Theme::accent);
    // QCOMPARE allows doubles a tiny relative difference, so the quotient need not match the
    // literal to the last bit.
    QCOMPARE(gauge.fraction(), fraction);
    QCOMPARE(gauge.text(), text);
    QCOMPARE(gauge.toolTip(), u"The bridge allows up to %1 rules."_s.arg(limit));
}

void TestAutomationViews::issuesErrorsFirst()
{
    using Severity = V1Issue::Severity;
    const std::vector<V1Issue> given { { Severity::warning, "first warning" }, { Severity::error, "an error" },
        { Severity::warning, "second warning" } };
    // The error moves to the front and the warnings keep their given order, so the ordering has to
    // be stable; a plain sort by severity could swap the two warnings.
    const std::vector<V1Issue> shown { given[1], given[0], given[2] };
    vantrelisk::AutoIssuesList list(given);
    QCOMPARE(list.issues(), shown);
    // Counts one label per issue. A second QLabel in a row, for a symbol say, would break this.
    QCOMPARE(list.findChildren<QLabel *>().size(), qsizetype(3));

    list.setIssues({});
    // No events run between setIssues and this search, so the old labels have to be out of the
    // child tree when the call returns. With deleteLater alone they would still be found.
    QVERIFY(list.findChildren<QLabel *>().isEmpty());
    QVERIFY(list.isHidden());
}

void TestAutomationViews::cardHeader()
{
    // What the header holds: its title, and its symbol's view when it has one.
    const auto headerParts = [](const vantrelisk::AutoCard &card) {
        // Looks at direct children only, so that widgets nested inside the symbol's view do not
        // change the count.
        return card.header()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).size();
    };
    // The title decides whether there is a header: a symbol without a title gives none. The label
    // passed in becomes a direct child of the card, which therefore deletes it.
    const vantrelisk::AutoCard symbolOnly(QString(), u"bolt"_s, new QLabel(u"x"_s));
    QVERIFY(!symbolOnly.header());
    QCOMPARE(symbolOnly.findChildren<QWidget *>(Qt::FindDirectChildrenOnly).size(), qsizetype(1)); // the content

    const vantrelisk::AutoCard titleOnly(u"Conditions"_s, QString(), new QLabel(u"x"_s));
    QVERIFY(titleOnly.header());
    QCOMPARE(headerParts(titleOnly), qsizetype(1));

    const vantrelisk::AutoCard both(u"Actions"_s, u"bolt"_s, new QLabel(u"x"_s));
    QCOMPARE(headerParts(both), qsizetype(2));
}

void TestAutomationViews::paletteDots()
{
    std::vector<QColor> seven;
    // Hues from 0 to 300 in steps of 50 give seven different colours, so the comparison below
    // proves that the first five are kept, in their order.
    for (int i = 0; i < 7; ++i) {
        seven.push_back(QColor::fromHsv(i * 50, 200, 255));
    }
    const vantrelisk::AutoPaletteDots dots(seven);
    QCOMPARE(dots.shown(), std::vector<QColor>(seven.begin(), seven.begin() + 5));
    // A dot is 12 wide and overlaps its neighbour by 4, so five take 60 - 16 = 44. For no dots the
    // same sum, 12n - 4(n - 1), would give 4, so the empty list is a case of its own and must take
    // no width.
    QCOMPARE(dots.sizeHint(), QSize(5 * 12 - 4 * 4, 12));
    QCOMPARE(vantrelisk::AutoPaletteDots({}).sizeHint().width(), 0);
}

void TestAutomationViews::drawn()
{
    QWidget panel;
    panel.resize(460, 420);
    auto *column = new QVBoxLayout(&panel);

    auto *sentence = new vantrelisk::AutoPhraseText(
        { V1Phrase::t("When "), V1Phrase::n("Hall dimmer"), V1Phrase::t(" button "), V1Phrase::v("On (press)"),
            V1Phrase::t(", if it is dark → "), V1Phrase::n("Kitchen"), V1Phrase::t(": "), V1Phrase::v("Relax"),
            V1Phrase::t(" and "), V1Phrase::w("missing group") },
        vantrelisk::textFont(vantrelisk::TextStyle::body));
    column->addWidget(new vantrelisk::AutoCard(u"Summary"_s, u"text.alignleft"_s, sentence));

    auto *badges = new QWidget;
    auto *row = new QHBoxLayout(badges);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new vantrelisk::AutoChip(u"Button 1"_s, u"lightswitch.on"_s, Theme::accent));
    row->addWidget(new vantrelisk::AutoChip(u"Long press"_s, QString(), Theme::orange));
    for (const QString &status : { u"enabled"_s, u"disabled"_s, u"resourcedeleted"_s }) {
        row->addWidget(new vantrelisk::AutoStatusDot(status));
    }
    row->addWidget(new vantrelisk::AutoPaletteDots(
        { QColor(255, 120, 40), QColor(250, 200, 90), QColor(90, 160, 255), QColor(200, 90, 220), Qt::white }));
    row->addStretch();
    // 213 of 250 is just past the 0.85 mark, so the picture shows the gauge in orange.
    row->addWidget(new vantrelisk::AutoCapacityGauge(213, 250, u"rules"_s));
    column->addWidget(new vantrelisk::AutoCard(u"Badges"_s, QString(), badges));

    using Severity = V1Issue::Severity;
    // The error is given second, so the picture shows it moved to the top. The last warning is too
    // long for one line of the panel, which makes the clipping check test wrapped text as well.
    column->addWidget(new vantrelisk::AutoCard(u"Check"_s, u"checkmark.seal"_s,
        new vantrelisk::AutoIssuesList(
            { { Severity::warning, "Duplicate conditions." }, { Severity::error, "Give the rule a name." },
                { Severity::warning,
                    "No event condition (changes / delayed / stable): the rule fires whenever any referenced value "
                    "changes while all conditions hold." } })));
    column->addStretch();

    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    // Layout requests wait as posted events, so they are run before text is measured against the
    // final sizes.
    testsupport::drainPostedEvents();
    VERIFY_NO_CLIPPED_TEXT(panel);
    vrktest::saveShot(panel, u"automation-views"_s);
}

// A chosen segment or day on its selection fill, and a chip's text on its faint tint, as drawn in each palette.
void TestAutomationViews::chosenSegmentsAndChipsRead()
{
    QWidget panel;
    auto *column = new QVBoxLayout(&panel);
    auto *segments = new vantrelisk::AutoSegmented({ { u"Any"_s, u"any"_s }, { u"Dark"_s, u"dark"_s } }, 0);
    // Chooses by the segment's stored value, not its label.
    segments->setValue(u"dark"_s);
    column->addWidget(segments);
    auto *days = new vantrelisk::AutoWeekdayToggles;
    // 0b0011111 sets five of the seven days, so chosen and unchosen day buttons stand side by
    // side.
    days->setDays(pellanor::V1Weekdays(0b0011111));
    column->addWidget(days);
    std::vector<vantrelisk::AutoChip *> chips;
    for (const Theme::Role role : { Theme::accent, Theme::orange, Theme::red, Theme::green, Theme::gray }) {
        chips.push_back(new vantrelisk::AutoChip(u"Button 1"_s, u"lightswitch.on"_s, role));
        column->addWidget(chips.back());
    }
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    // The buttons are judged here in one call over the whole panel; the loop below repaints the
    // panel per palette and measures the chips alone.
    const QStringList unread = vrktest::buttonsThatDoNotRead(panel);
    QVERIFY2(unread.isEmpty(), qPrintable(unread.join(u'\n')));
    for (const auto &[name, palette] : vrktest::contrastPalettes()) {
        panel.setPalette(palette);
        const QImage drawn = vrktest::rendered(panel);
        for (const vantrelisk::AutoChip *chip : chips) {
            // The chips are direct children of the panel, so their geometry fits the picture's
            // coordinates as it is. Trimming 3 pixels at the sides and 1 at top and bottom keeps
            // the chip's outer edge out of the sample.
            const auto [fill, ratio] = vrktest::faceAndStrongest(drawn.copy(chip->geometry().adjusted(3, 1, -3, -1)));
            QVERIFY2(ratio >= Theme::minimumTextContrast,
                qPrintable(u"%1: %2:1 on %3"_s.arg(name).arg(ratio, 0, 'f', 2).arg(fill.name())));
        }
    }
}

VRK_TEST_MAIN(TestAutomationViews)
#include "TestAutomationViews.moc"
