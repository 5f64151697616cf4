#include <algorithm>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QSet>
#include <QTest>

#include "WindowOnBridge.h"
#include "shared/ElidedLabel.h"
#include "shell/AppSection.h"
#include "support/Events.h"
#include "support/Simulator.h"

using namespace Qt::StringLiterals;
using vantrelisk::AppSection;

namespace
{

// Whether the button shows text through a label inside it, as a row does: that text is what a reader meets.
bool showsLabel(const QAbstractButton &button)
{
    const auto shown = [&](const QWidget *label, const QString &text) {
        return label->isVisibleTo(&button) && !text.trimmed().isEmpty();
    };
    const auto labels = button.findChildren<QLabel *>();
    const auto elided = button.findChildren<vantrelisk::ElidedLabel *>();
    return std::any_of(labels.begin(), labels.end(), [&](const QLabel *l) { return shown(l, l->text()); })
        || std::any_of(elided.begin(), elided.end(), [&](const vantrelisk::ElidedLabel *l) { return shown(l, l->text()); });
}

// Every button under `root` that a user can press and that shows no text, named for assistive tools; a fault for
// each one that is not, told with where it was met and what the button says of itself.
void judgeNames(QWidget &root, const QString &where, QStringList &faults, QSet<QString> &told)
{
    QList<QAbstractButton *> buttons = root.findChildren<QAbstractButton *>();
    if (auto *self = qobject_cast<QAbstractButton *>(&root)) {
        buttons << self;
    }
    for (QAbstractButton *button : std::as_const(buttons)) {
        if (!button->isVisible() || !button->isEnabled() || !button->text().trimmed().isEmpty()
            || showsLabel(*button)) {
            continue;
        }
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(button);
        if (face && !face->text(QAccessible::Name).trimmed().isEmpty()) {
            continue;
        }
        const QString fault = where + u": "_s + QString::fromLatin1(button->metaObject()->className()) + u" \""_s
            + button->objectName() + u"\" (tooltip \""_s + button->toolTip() + u"\") has no accessible name"_s;
        if (!told.contains(fault)) {
            told.insert(fault);
            faults << fault;
        }
    }
}

}

// Every section of the main window, with its first rows and cards chosen so its inspectors and editors show, and
// every sheet its "…" buttons open: a button that shows only a symbol still has a name a screen reader can say.
class TestSymbolButtonsNamed final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { vrktest::drainEvents(); }
    void everySymbolButtonHasAName();
};

void TestSymbolButtonsNamed::everySymbolButtonHasAName()
{
    vrktest::SimulatedBridge live;
    QVERIFY2(live.start(), qPrintable(live.sim.errorString()));
    vrktest::WindowOnBridge app;
    QVERIFY(app.pair(live.info(), live.bridgeCredentials()));
    QStringList faults;
    QSet<QString> told;
    int judged = 0;
    for (const AppSection section : vantrelisk::allSections()) {
        const QString where = vantrelisk::sectionTitle(section);
        QVERIFY(app.openShown(section));
        vrktest::drainEvents();
        judgeNames(app.window, where, faults, told);
        const QStringList chose = app.chooseFirst();
        if (!chose.isEmpty()) {
            app.settle(); // what the choice started to read, where it comes to rest
            vrktest::drainEvents();
            judgeNames(app.window, where + u", choosing "_s + chose.join(u", "_s), faults, told);
        }
        ++judged;
        vrktest::forEachSheet(app.window, [&](QWidget &sheet, const QString &title) {
            judgeNames(sheet, where + u" (\u201C"_s + title + u"\u201D)"_s, faults, told);
            ++judged;
        });
    }
    QVERIFY(judged > 0);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
}

VRK_TEST_MAIN(TestSymbolButtonsNamed)
#include "TestSymbolButtonsNamed.moc"
