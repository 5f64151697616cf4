/*
 * Checks that symbol names resolve to icons and that the icons are drawn in the right colour, size
 * and place. The drawing tests render a symbol to an image and count its pixels with coverage(),
 * so no reference pictures are compared. The source scan reads the program's own .cpp and .h files
 * in two passes, first line by line and then over whole texts, where parameter names reveal which
 * functions take a symbol. The palette is shared by the whole application: init() sets black text
 * before a test and cleanup() puts the default back.
 */
#include <map>
#include <set>

#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QPalette>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTest>

#include "pellanor/v1/V1Buttons.h"
#include "symbols/Symbols.h"
#include "support/DrainPostedEvents.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;

// QtTest runs the private slots as tests, with init() and cleanup() around each data row as well
// as around each plain test. The slot with the _data suffix supplies the rows of
// everyNameDrawsItsOwnIcon(). namesFromFile() stands outside the slots so that it is not run as a
// test itself.
class TestSymbols : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void everyNameDrawsItsOwnIcon_data();
    void everyNameDrawsItsOwnIcon();
    void everyNameTheSourcesUseHasAnIcon();
    void filledNamesTakeTheFilledIcon();
    void unknownNameDrawsThePlaceholder();
    void unknownSymbolsListsEachMissingNameOnce();
    void tintColoursEveryPixel();
    void tintOpacityIsKept();
    void sizeAndPixelRatio();
    void nonSquareSizeCentresTheSymbol();
    void emptySizeGivesNothing();
    void defaultTintFollowsThePalette();
    void iconFollowsAPaletteChange();
    void iconModes();

private:
    static QStringList namesFromFile();
};

namespace
{

// What coverage() found in one image. A blank or null image leaves the zeros and the null
// rectangle, so an offColour of 0 proves nothing by itself; painted tells whether something was
// drawn.
struct Coverage
{
    int painted = 0; // pixels with any opacity
    int offColour = 0; // well-covered pixels whose colour is not the expected one
    int maxAlpha = 0;
    QRect bounds;
};

Coverage coverage(const QImage &image, const QColor &expected)
{
    const QImage plain = image.convertToFormat(QImage::Format_ARGB32);
    Coverage result;
    for (int y = 0; y < plain.height(); ++y) {
        for (int x = 0; x < plain.width(); ++x) {
            const QColor pixel = plain.pixelColor(x, y);
            if (pixel.alpha() == 0) {
                continue;
            }
            ++result.painted;
            result.maxAlpha = std::max(result.maxAlpha, pixel.alpha());
            // Uniting with the null rectangle yields the other one, so the first painted pixel
            // starts the bounds without dragging in (0, 0).
            result.bounds |= QRect(x, y, 1, 1);
            // Unpremultiplying faint pixels loses precision; judge colour where coverage is substantial.
            if (pixel.alpha() >= 80
                && (std::abs(pixel.red() - expected.red()) > 4 || std::abs(pixel.green() - expected.green()) > 4
                    || std::abs(pixel.blue() - expected.blue()) > 4)) {
                // A difference above 4 in one channel is enough: for an expected red of 255, 251
                // passes and 250 counts.
                ++result.offColour;
            }
        }
    }
    return result;
}

// WindowText is set for the three colour groups because a group left out would keep the default
// palette's colour and make the expected tint unknown. HighlightedText is set for Active only;
// iconModes() expects it for a selected icon.
QPalette symbolsPaletteWithText(
    const QColor &normal, const QColor &disabled = Qt::gray, const QColor &highlightedText = Qt::white)
{
    QPalette palette;
    palette.setColor(QPalette::Active, QPalette::WindowText, normal);
    palette.setColor(QPalette::Inactive, QPalette::WindowText, normal);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
    palette.setColor(QPalette::Active, QPalette::HighlightedText, highlightedText);
    return palette;
}


// The top-level pieces of a bracketed list that starts just after `open`: split at commas outside nested brackets,
// up to the bracket that closes it. Its end is written to `end`.
QStringList topLevelPieces(const QString &text, qsizetype open, qsizetype &end)
{
    // `open` is the index of the opening bracket itself. For `f(a, g(b, c))` with `open` at 1 the
    // pieces are `a` and `g(b, c)` and `end` is 12: the inner comma is met at depth 1 and stays in
    // its piece. An empty list `()` gives one empty piece, not none.
    QStringList pieces;
    QString piece;
    int depth = 0;
    bool quoted = false;
    for (qsizetype i = open + 1; i < text.size(); ++i) {
        const QChar c = text[i];
        // Commas and brackets inside a string literal are only text; counting them would split an
        // argument or close the list too early.
        if (quoted) {
            piece += c;
            // An escaped character is taken along with its backslash, so an escaped quote does not
            // end the string.
            if (c == u'\\' && i + 1 < text.size()) {
                piece += text[++i];
            } else if (c == u'"') {
                quoted = false;
            }
            continue;
        }
        if (c == u'"') {
            quoted = true;
        } else if (c == u'(' || c == u'[' || c == u'{') {
            ++depth;
        } else if (c == u')' || c == u']' || c == u'}') {
            // At depth 0 a closing bracket is the partner of the one at `open`. The three kinds
            // share one counter and are not told apart.
            if (depth == 0) {
                pieces << piece.trimmed();
                end = i;
                return pieces;
            }
            --depth;
        } else if (c == u',' && depth == 0) {
            pieces << piece.trimmed();
            piece.clear();
            continue;
        }
        piece += c;
    }
    // The text ran out before the closing bracket: the unfinished last piece is dropped and `end`
    // points past the text.
    end = text.size();
    return pieces;
}

// Every function, constructor or named lambda in the sources that takes a symbol's name, by name, with the
// positions of the parameters that carry one (a parameter whose name says "symbol").
std::map<QString, std::set<qsizetype>> symbolTakers(const QStringList &sources)
{
    // A name before `(`, or before a lambda's capture list and `(`, as in `row = [&](`. The match
    // ends with that bracket, so capturedEnd() - 1 is the `open` that topLevelPieces() wants.
    const QRegularExpression opening(uR"re((\w+)\s*(=\s*\[[^\]]*\]\s*)?\()re"_s);
    const QRegularExpression parameter(
        uR"re(^(const\s+)?(QString|QStringView)\s*&?\s*\w*[sS]ymbol\w*\s*(=.*)?$)re"_s);
    std::map<QString, std::set<qsizetype>> takers;
    for (const QString &text : sources) {
        for (const QRegularExpressionMatch &match : opening.globalMatch(text)) {
            qsizetype end = 0;
            const QStringList pieces = topLevelPieces(text, match.capturedEnd() - 1, end);
            for (qsizetype i = 0; i < pieces.size(); ++i) {
                if (parameter.match(pieces[i]).hasMatch()) {
                    // Filed under the bare name, without class or scope, so overloads and
                    // namesakes pool their positions. `void setRow(int i, const QString &symbol =
                    // {})` adds position 1 under `setRow`.
                    takers[match.captured(1)].insert(i);
                }
            }
        }
    }
    return takers;
}

// The symbol-shaped literals the sources hand to a symbol taker at a symbol's position, or assign to a member or
// field whose name says symbol, with where each stands.
QList<std::pair<QString, QString>> namesHandedOver(const QStringList &paths, const QStringList &sources)
{
    // Gathered from the whole set of sources first, because a function declared in one file may be
    // called in another.
    const std::map<QString, std::set<qsizetype>> takers = symbolTakers(sources);
    const QRegularExpression call(uR"re(\b(\w+)\s*\()re"_s);
    // Text only: a symbol is a QString or QStringView, which a plain "…" (a JSON key, say) never becomes here.
    const QRegularExpression literal(uR"re(^(?:u"([a-z0-9]+(?:\.[a-z0-9]+)*)"(?:_s)?|QStringLiteral\("([a-z0-9.]+)"\)))re"_s);
    // The literal must follow a single `=`: an assignment to `m_symbol` is found, a comparison
    // with `==` is not.
    const QRegularExpression assigned(uR"re(\b(?:\.|m_)?[sS]ymbol\w*\s*=\s*u"([a-z0-9.]+)")re"_s);
    QList<std::pair<QString, QString>> names;
    for (qsizetype f = 0; f < sources.size(); ++f) {
        const QString &text = sources[f];
        const auto where = [&](qsizetype at) -> QString {
            return paths[f] + u':' + QString::number(text.left(at).count(u'\n') + 1);
        };
        for (const QRegularExpressionMatch &match : call.globalMatch(text)) {
            const auto taker = takers.find(match.captured(1));
            if (taker == takers.end()) {
                continue;
            }
            qsizetype end = 0;
            // Declarations of a taker come through here as well, but their pieces begin with a
            // type, not with a literal, so they add no name.
            const QStringList pieces = topLevelPieces(text, match.capturedEnd() - 1, end);
            for (const qsizetype position : taker->second) {
                // A call that leaves out defaulted arguments has fewer pieces than the declaration
                // has parameters.
                if (position < pieces.size()) {
                    const QRegularExpressionMatch name = literal.match(pieces[position]);
                    if (name.hasMatch()) {
                        // Only one of the two alternatives in `literal` can match. The other
                        // capture is empty, so joining them gives the name.
                        names.append({ name.captured(1) + name.captured(2), where(match.capturedStart()) });
                    }
                }
            }
        }
        for (const QRegularExpressionMatch &match : assigned.globalMatch(text)) {
            names.append({ match.captured(1), where(match.capturedStart()) });
        }
    }
    return names;
}
}

void TestSymbols::init()
{
    // A known tint for calls that pass no colour: iconFollowsAPaletteChange() counts on black
    // before it changes the palette.
    QGuiApplication::setPalette(symbolsPaletteWithText(Qt::black));
}

void TestSymbols::cleanup()
{
    // This runs even after a failed check has ended a test early, so its palette does not carry
    // over to the next one.
    QGuiApplication::setPalette(QPalette());
    testsupport::drainPostedEvents();
}

QStringList TestSymbols::namesFromFile()
{
    QFile file(QFINDTESTDATA("symbol-names.txt"));
    // QFINDTESTDATA gives an empty path when it finds nothing, so open() fails and the list stays
    // empty. The slot that builds the rows turns that into a failure by its count.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {};
    }
    QStringList names;
    for (const QByteArray &line : file.readAll().split('\n')) {
        // The split leaves an empty piece after a final newline; like a blank line, it would
        // otherwise become a row without a name.
        if (!line.trimmed().isEmpty()) {
            names.append(QString::fromUtf8(line.trimmed()));
        }
    }
    return names;
}

// Every name the program uses, and every name the table holds, resolves to a real SVG that draws something.
void TestSymbols::everyNameDrawsItsOwnIcon_data()
{
    QTest::addColumn<QString>("name");
    QStringList names = namesFromFile();
    // Counted before the table's own names are added, since those could hide a missing file.
    QVERIFY2(names.size() > 200, "the list of names was not found or is short");
    names += symbolNames();
    // A name found in both lists would otherwise give two rows with the same tag.
    names.removeDuplicates();
    for (const QString &name : std::as_const(names)) {
        QTest::newRow(qPrintable(name)) << name;
    }
}

void TestSymbols::everyNameDrawsItsOwnIcon()
{
    QFETCH(QString, name);
    // Checked first because an unknown name draws a placeholder, which would pass the pixel checks
    // below.
    QVERIFY(hasSymbol(name));
    QSvgRenderer renderer(symbolFile(name));
    QVERIFY2(renderer.isValid(), qPrintable(symbolFile(name)));
    const Coverage drawn = coverage(symbolImage(name, QSize(32, 32), Qt::black), Qt::black);
    QVERIFY(drawn.painted > 20);
    QCOMPARE(drawn.offColour, 0);
}

// The names the program's sources hand the table: the literal given to a drawing call, every dotted name on a line
// that speaks of a symbol, and the buttons' symbols a switch model makes up.
void TestSymbols::everyNameTheSourcesUseHasAnIcon()
{
    // The capture takes whatever stands between the quotes, so a name with a capital or a stray
    // character is reported as unknown rather than passed over. The literal must be the first
    // argument and on the same line as the call; the second pass handles calls that span lines.
    const QRegularExpression drawn(
        uR"re(\b(?:symbolIcon|symbolPixmap|symbolImage|SymbolView|setSymbol|hasSymbol|symbolFile)\s*\(\s*u?"([^"]*))re"_s);
    // Here the name is the second argument, after one plain identifier.
    const QRegularExpression painted(uR"re(\bpaintSymbol\s*\(\s*\w+\s*,\s*u?"([^"]*))re"_s);
    // At least one dot is required: `checkmark.circle` is taken and `sofa` is not, since a lone
    // word on such a line may be anything.
    const QRegularExpression dotted(uR"re("([a-z0-9]+(?:\.[a-z0-9]+)+)")re"_s);
    QStringList names;
    QStringList where;
    QStringList paths;
    QStringList texts;
    QDirIterator files(QStringLiteral(VRK_SOURCE_DIR), { u"*.cpp"_s, u"*.h"_s }, QDir::Files,
        QDirIterator::Subdirectories);
    int sources = 0;
    while (files.hasNext()) {
        const QString path = files.next();
        if (path.endsWith(u"/SymbolTable.cpp"_s)) {
            continue;
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        ++sources;
        // sizeof counts the literal's closing null, which makes up for the slash after the
        // directory: with "/src" it is 5, and "/src/a/B.cpp" becomes "a/B.cpp". `paths` and
        // `texts` grow together because namesHandedOver() pairs them by index.
        paths << path.mid(qsizetype(sizeof(VRK_SOURCE_DIR)));
        texts << QString::fromUtf8(file.readAll());
        const QStringList lines = texts.last().split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString &line = lines[i];
            QStringList found;
            for (const QRegularExpression *pattern : { &drawn, &painted }) {
                for (const QRegularExpressionMatch &match : pattern->globalMatch(line)) {
                    found << match.captured(1);
                }
            }
            // A call such as symbolIcon() contains the word itself, so a dotted name in it is
            // found by two patterns. A missing one is then listed twice, which only lengthens the
            // message.
            if (line.contains(u"symbol"_s, Qt::CaseInsensitive)) {
                for (const QRegularExpressionMatch &match : dotted.globalMatch(line)) {
                    found << match.captured(1);
                }
            }
            for (const QString &name : std::as_const(found)) {
                if (!hasSymbol(name)) {
                    where << name + u" ("_s + path.mid(qsizetype(sizeof(VRK_SOURCE_DIR))) + u':'
                            + QString::number(i + 1) + u')';
                }
                names << name;
            }
        }
    }
    // Without these floors a wrong directory would leave `where` empty, and the test would pass
    // with nothing checked.
    QVERIFY2(sources > 100 && names.size() > 150, "the program's sources were not found");

    // Any other call form: a literal handed to whatever takes a symbol where it takes one, or set as one.
    const QList<std::pair<QString, QString>> handed = namesHandedOver(paths, texts);
    QVERIFY2(handed.size() > 100, "no symbol was found handed over");
    for (const auto &[name, at] : handed) {
        if (!hasSymbol(name)) {
            where << name + u" ("_s + at + u')';
        }
    }
    // Judged after both passes, so one run lists what either of them found.
    QVERIFY2(where.isEmpty(), qPrintable(where.join(u", "_s)));

    // A switch's buttons are drawn with symbols its model makes up: the known models' and numbered ones.
    QStringList buttons;
    // Names made at run time leave no literal to find, so the models are asked for them. Eleven
    // models with 1 + 2 + … + 8 = 36 buttons each give 396 names, repeats included.
    for (const char *model : { "RWL020", "RWL021", "RWL022", "ROM001", "RDM001", "RDM002", "RDM003", "RDM004",
             "ZGPSWITCH", "FOHSWITCH", "unknown" }) {
        for (int count = 1; count <= 8; ++count) {
            const pellanor::SwitchModel switchModel = pellanor::SwitchModel::forModel(std::string(model), count);
            for (int button = 1; button <= count; ++button) {
                buttons << QString::fromStdString(switchModel.symbol(button));
            }
        }
    }
    QCOMPARE(unknownSymbols(buttons), QStringList());
}

void TestSymbols::filledNamesTakeTheFilledIcon()
{
    QCOMPARE(symbolFile(u"checkmark.circle"), u":/symbols/outline/circle-check.svg"_s);
    QCOMPARE(symbolFile(u"checkmark.circle.fill"), u":/symbols/filled/circle-check.svg"_s);
    // The same icon drawn filled covers more of its square than its outline.
    const int outline = coverage(symbolImage(u"checkmark.circle", QSize(48, 48), Qt::black), Qt::black).painted;
    const int filled = coverage(symbolImage(u"checkmark.circle.fill", QSize(48, 48), Qt::black), Qt::black).painted;
    // A clear margin is wanted, not just a few more pixels: an outline of 400 pixels needs a
    // filled icon of more than 600.
    QVERIFY2(filled > outline * 3 / 2, qPrintable(u"%1 vs %2"_s.arg(filled).arg(outline)));
}

void TestSymbols::unknownNameDrawsThePlaceholder()
{
    QTest::failOnWarning(QRegularExpression(u"Cannot open file"_s)); // no file is asked for
    // Lookup is exact: a capital letter or a leading space turns the known `lightbulb` into an
    // unknown name. A null string counts as unknown too.
    for (const QString &name : { u"no.such.symbol"_s, u"Lightbulb"_s, u" lightbulb"_s, QString() }) {
        QVERIFY2(!hasSymbol(name), qPrintable(name));
        QVERIFY(symbolFile(name).isEmpty());
        const Coverage drawn = coverage(symbolImage(name, QSize(24, 24), Qt::red), Qt::red);
        QVERIFY(drawn.painted > 20);
        QCOMPARE(drawn.offColour, 0);
        QVERIFY(!symbolIcon(name).isNull());
    }
}

void TestSymbols::unknownSymbolsListsEachMissingNameOnce()
{
    const QStringList asked { u"lightbulb"_s, u"made.up"_s, u"sofa"_s, u"other.made.up"_s, u"made.up"_s };
    // Known names drop out and the rest keep the order of their first appearance, so the second
    // `made.up` adds nothing.
    QCOMPARE(unknownSymbols(asked), (QStringList { u"made.up"_s, u"other.made.up"_s }));
    QCOMPARE(unknownSymbols(symbolNames()), QStringList());
}

void TestSymbols::tintColoursEveryPixel()
{
    // The middle tint has three unlike channels, so swapped channels would show. White would
    // expose any darker colour left in the drawing.
    for (const QColor &tint : { QColor(Qt::red), QColor(0x12, 0x80, 0xf0), QColor(Qt::white) }) {
        const Coverage drawn = coverage(symbolImage(u"lightbulb", QSize(32, 32), tint), tint);
        QVERIFY(drawn.painted > 20);
        QCOMPARE(drawn.maxAlpha, 255);
        QCOMPARE(drawn.offColour, 0);
    }
}

void TestSymbols::tintOpacityIsKept()
{
    QColor half(Qt::blue);
    half.setAlphaF(0.5f);
    const Coverage drawn = coverage(symbolImage(u"circle.fill", QSize(32, 32), half), Qt::blue);
    // Half of 255 is 127.5, so rounding may go either way. The filled circle has fully covered
    // pixels, whose alpha is that of the tint itself.
    QVERIFY(std::abs(drawn.maxAlpha - 128) <= 1);
}

void TestSymbols::sizeAndPixelRatio()
{
    const QPixmap pixmap = symbolPixmap(u"sofa", QSize(24, 24), Qt::black, 2.0);
    // 24 logical pixels at a ratio of 2.0 make 48 device pixels, and size() reports device pixels.
    QCOMPARE(pixmap.size(), QSize(48, 48));
    QCOMPARE(pixmap.devicePixelRatio(), 2.0);
    // The symbol spans most of its square at any scale: the icons keep a small margin on a 24-unit grid.
    for (const int side : { 16, 64, 200 }) {
        const Coverage drawn = coverage(symbolImage(u"circle", QSize(side, side), Qt::black), Qt::black);
        // The least widths are 12 of 16, 48 of 64 and 150 of 200.
        QVERIFY2(drawn.bounds.width() >= side * 3 / 4, qPrintable(QString::number(side)));
        QVERIFY(drawn.bounds.width() <= side);
    }
}

void TestSymbols::nonSquareSizeCentresTheSymbol()
{
    const QImage image = symbolImage(u"circle.fill", QSize(60, 20), Qt::black);
    QCOMPARE(image.size(), QSize(60, 20));
    const QRect bounds = coverage(image, Qt::black).bounds;
    // The symbol gets a square of 20 pixels in the middle, columns 20 to 39. Its centre, (20 + 39)
    // / 2 = 29.5, is also that of the image, (0 + 59) / 2.
    QVERIFY(bounds.left() >= 20 && bounds.right() < 40);
    QVERIFY(std::abs((bounds.left() + bounds.right()) / 2.0 - 29.5) <= 1.0);
}

void TestSymbols::emptySizeGivesNothing()
{
    // One zero side is enough to make a size empty; in the next check the ratio of 0.0 leaves no
    // device pixels.
    QVERIFY(symbolImage(u"sofa", QSize(0, 24)).isNull());
    QVERIFY(symbolPixmap(u"sofa", QSize(24, 24), Qt::black, 0.0).isNull());
}

void TestSymbols::defaultTintFollowsThePalette()
{
    QGuiApplication::setPalette(symbolsPaletteWithText(Qt::white));
    QCOMPARE(coverage(symbolImage(u"sofa", QSize(32, 32)), Qt::white).offColour, 0);
    // The same symbol and size under another palette: an image kept from the white one would fail
    // here.
    QGuiApplication::setPalette(symbolsPaletteWithText(QColor(0x20, 0x40, 0x60)));
    QCOMPARE(coverage(symbolImage(u"sofa", QSize(32, 32)), QColor(0x20, 0x40, 0x60)).offColour, 0);
}

void TestSymbols::iconFollowsAPaletteChange()
{
    // One icon object lives through the palette change, so its colour must be settled when a
    // pixmap is asked for, not when the icon is made.
    const QIcon icon = symbolIcon(u"lightbulb");
    QCOMPARE(coverage(icon.pixmap(32).toImage(), Qt::black).offColour, 0);
    QGuiApplication::setPalette(symbolsPaletteWithText(Qt::white));
    const Coverage dark = coverage(icon.pixmap(32).toImage(), Qt::white);
    QVERIFY(dark.painted > 20);
    QCOMPARE(dark.offColour, 0);

    // A tint given by the caller wins over the palette, whose text is white at this point.
    const QIcon tinted = symbolIcon(u"lightbulb", Qt::red);
    QCOMPARE(coverage(tinted.pixmap(32).toImage(), Qt::red).offColour, 0);
}

void TestSymbols::iconModes()
{
    // Three different colours, so a mode that took the wrong palette entry would show.
    QGuiApplication::setPalette(symbolsPaletteWithText(Qt::black, Qt::green, Qt::yellow));
    const QIcon icon = symbolIcon(u"plus");
    QCOMPARE(coverage(icon.pixmap(QSize(32, 32), QIcon::Disabled).toImage(), Qt::green).offColour, 0);
    QCOMPARE(coverage(icon.pixmap(QSize(32, 32), QIcon::Selected).toImage(), Qt::yellow).offColour, 0);
    QCOMPARE(icon.pixmap(QSize(32, 32), 2.0).size(), QSize(64, 64));

    // A caller's tint keeps its colour when disabled, only fainter.
    const Coverage disabled
        = coverage(symbolIcon(u"plus", Qt::red).pixmap(QSize(32, 32), QIcon::Disabled).toImage(), Qt::red);
    QCOMPARE(disabled.offColour, 0);
    // Alphas from 81 to 119 are accepted. The lower bound also gives the colour check its meaning,
    // because coverage() judges colour only from an alpha of 80 upwards.
    QVERIFY(disabled.maxAlpha > 80 && disabled.maxAlpha < 120);
}

VRK_TEST_MAIN(TestSymbols)
#include "TestSymbols.moc"
