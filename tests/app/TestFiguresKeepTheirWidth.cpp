// A figure that changes in place keeps its width: wherever a page shows a number on its own (a temperature, a
// percentage, a time, a count), its digits are of one width, even under an interface font whose digits are not.

#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "WindowOnBridge.h"
#include "home-gen/HomeGen.h"
#include "shell/AppSection.h"
#include "support/Digits.h"
#include "support/PageTexts.h"
#include "support/Simulator.h"

using namespace Qt::StringLiterals;
using vantrelisk::AppSection;

namespace
{

// A number on its own: digits with their separators, signs and a unit, or a count of what is shown.
bool isFigure(const QString &text)
{
    static const QRegularExpression figure(uR"(^[+\-−]?\d[\d\s.,:/–\-]*\s?(%|K|°|°C|°F|lx|ms|s|min|h|fps|dB|V)?$)"_s);
    static const QRegularExpression count(uR"(^\d[\d,.]*\s(shown|of \d[\d,.]*)$)"_s);
    const QString trimmed = text.trimmed();
    return trimmed.size() >= 2 && (figure.match(trimmed).hasMatch() || count.match(trimmed).hasMatch());
}

// The font a text is drawn in, where the walk can tell.
std::optional<QFont> fontOf(const vrktest::PageText &text)
{
    using Kind = vrktest::PageText::Kind;
    if (!text.where) {
        return std::nullopt;
    }
    switch (text.kind) {
    case Kind::painted:
        return text.font;
    case Kind::label:
    case Kind::button:
        return text.where->font();
    default: // a cell is judged as its view paints it
        return std::nullopt;
    }
}

}

class TestFiguresKeepTheirWidth final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { vrktest::drainEvents(); }
    void everyFigureHasDigitsOfOneWidth();
};

void TestFiguresKeepTheirWidth::everyFigureHasDigitsOfOneWidth()
{
    const QString family = vrktest::proportionalDigitsFamily();
    QVERIFY2(!family.isEmpty(), "no installed font has digits of different widths, so no figure could be judged");
    const QFont interface = QApplication::font();
    QFont uneven(family);
    uneven.setPointSizeF(interface.pointSizeF());
    QApplication::setFont(uneven);
    const auto restore = qScopeGuard([&] { QApplication::setFont(interface); });

    std::string error;
    const std::string home = vantrelisk::homegen::scaledFixture({ .lights = 60, .scenes = 60, .seed = 5 }, &error);
    QVERIFY2(!home.empty(), error.c_str());
    QTemporaryDir dir;
    vrktest::SimulatedBridge live(vrktest::homeInFile(dir, home));
    QVERIFY2(live.start(), qPrintable(live.sim.errorString()));
    vrktest::WindowOnBridge app;
    QVERIFY(app.pair(live.info(), live.bridgeCredentials(), 30000));

    QStringList faults;
    QSet<QString> seen;
    int judged = 0;
    const auto judge = [&](QWidget &root, const QString &where) {
        vrktest::PageTextLimits limits;
        limits.contextMenusPerClass = 0;
        for (const vrktest::PageText &text : vrktest::pageTexts(root, limits)) {
            if (!isFigure(text.text)) {
                continue;
            }
            const std::optional<QFont> font = fontOf(text);
            if (!font) {
                continue;
            }
            ++judged;
            if (!vrktest::digitsOfOneWidth(*font)) {
                const QString fault = where + u": \u201c"_s + text.text + u"\u201d, "_s + vrktest::placeName(text)
                    + u", in "_s + QFontInfo(*font).family();
                if (!seen.contains(fault)) {
                    seen.insert(fault);
                    faults << fault;
                }
            }
        }
    };
    for (const AppSection section : vantrelisk::allSections()) {
        const QString where = vantrelisk::sectionTitle(section);
        QVERIFY(app.openShown(section));
        judge(app.window, where);
        const QStringList chose = app.chooseFirst();
        vrktest::drainEvents();
        if (!chose.isEmpty()) {
            judge(app.window, where + u", choosing "_s + chose.join(u", "_s));
        }
    }
    // The walk must have met figures to judge, or it proved nothing.
    QVERIFY2(judged > 50, qPrintable(u"only %1 figures were judged"_s.arg(judged)));
    for (const QString &fault : std::as_const(faults)) {
        qWarning("%s", qPrintable(fault));
    }
    QVERIFY2(faults.isEmpty(), qPrintable(u"%1 figures in a font whose digits differ in width"_s.arg(faults.size())));
}

VRK_TEST_MAIN(TestFiguresKeepTheirWidth)
#include "TestFiguresKeepTheirWidth.moc"
