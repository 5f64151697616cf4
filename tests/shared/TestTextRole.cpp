// A widget's text role: set again, it replaces the first, even when the widget has other children.

#include <QLabel>
#include <QTest>

#include "shared/Theme.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;

class TestTextRole : public QObject
{
    Q_OBJECT

private slots:
    void aSecondRoleReplacesTheFirst();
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

VRK_TEST_MAIN(TestTextRole)
#include "TestTextRole.moc"
