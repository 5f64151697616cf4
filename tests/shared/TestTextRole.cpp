// A widget's text role: set again, it replaces the first, even when the widget has other children. A fill role
// follows the palette as a text role does.

#include <QApplication>
#include <QLabel>
#include <QTest>

#include "shared/Theme.h"
#include "support/Shots.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;

class TestTextRole : public QObject
{
    Q_OBJECT

private slots:
    void aSecondRoleReplacesTheFirst();
    void aFillFollowsThePalette();
};

void TestTextRole::aSecondRoleReplacesTheFirst()
{
    QWidget window;
    auto *label = new QLabel(u"Living room"_s, &window);
    // Selectable text gives the label a child of its own (its text control) before the role's keeper.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QVERIFY(!label->children().isEmpty());

    setTextRole(label, Theme::secondaryLabel);
    setTextRole(label, Theme::tertiaryLabel);

    QCOMPARE(label->palette().color(QPalette::WindowText), Theme::color(Theme::tertiaryLabel, window.palette()));
    QCOMPARE(label->palette().color(QPalette::Text), Theme::color(Theme::tertiaryLabel, window.palette()));
}

void TestTextRole::aFillFollowsThePalette()
{
    const QPalette before = QApplication::palette();
    QWidget window;
    auto *divider = new QWidget(&window);
    setFillRole(divider, Theme::separator);
    window.show();
    QVERIFY(divider->autoFillBackground());
    QCOMPARE(divider->palette().color(QPalette::Window), Theme::color(Theme::separator, window.palette()));
    QApplication::setPalette(vrktest::darkPalette());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::ApplicationPaletteChange);
    const QColor dark = divider->palette().color(QPalette::Window);
    const QColor wanted = Theme::color(Theme::separator, window.palette());
    QApplication::setPalette(before);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::ApplicationPaletteChange);
    QCOMPARE(dark, wanted);
    QCOMPARE(divider->palette().color(QPalette::Window), Theme::color(Theme::separator, window.palette()));
}

VRK_TEST_MAIN(TestTextRole)
#include "TestTextRole.moc"
