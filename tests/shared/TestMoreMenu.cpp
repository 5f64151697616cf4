/*
 * Exercises a bordered tool button that opens its menu at once, and the red drawing of destructive
 * menu entries. The tests check that a wide row does not stretch the button, that its help text is
 * both tooltip and accessible name, and that entries added to its content run their actions. The
 * red check needs the program's style installed before the menu is drawn, since it judges the
 * grabbed pixels.
 */
#include <QAccessible>
#include <QHBoxLayout>
#include <QMenu>
#include <QTest>

#include "shared/Buttons.h"
#include "shared/CheckedButtonStyle.h"
#include "shared/MoreMenu.h"
#include "shared/Theme.h"
#include "support/Shots.h"

using namespace vrktest;
#include "support/DrainPostedEvents.h"

using namespace Qt::StringLiterals;
using vantrelisk::MoreMenu;

class TestMoreMenu : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this after each test function, so events still posted by one test are handled
    // before the next begins.
    void cleanup() { testsupport::drainPostedEvents(); }
    void keepsItsSizeInAWideHeader();
    void helpIsTooltipAndLabel();
    void itemsRunTheirOwnActions();
    void destructiveEntryIsRed();
    void shot();
};

void TestMoreMenu::keepsItsSizeInAWideHeader()
{
    // The row holds nothing but the button and has no stretch, so the 900 pixels are all on offer:
    // the button's own size policy has to turn them down.
    QWidget header;
    auto *row = new QHBoxLayout(&header);
    auto *more = new MoreMenu(u"More"_s, &header);
    row->addWidget(more);
    header.resize(900, 60);
    header.show();
    QCOMPARE(more->size(), more->sizeHint());
    QVERIFY(more->width() < 40);
    QVERIFY(more->width() >= 18 && more->height() >= 18);
    QCOMPARE(more->popupMode(), QToolButton::InstantPopup);
    QVERIFY(!more->autoRaise()); // the bordered look
}

void TestMoreMenu::helpIsTooltipAndLabel()
{
    MoreMenu more(u"More actions for this scene"_s);
    QCOMPARE(more.toolTip(), u"More actions for this scene"_s);
    QCOMPARE(QAccessible::queryAccessibleInterface(&more)->text(QAccessible::Name), u"More actions for this scene"_s);
}

void TestMoreMenu::destructiveEntryIsRed()
{
    vantrelisk::installCheckedButtonStyle(); // as the program draws
    QMenu menu;
    QAction *duplicate = menu.addAction(u"Duplicate"_s);
    menu.addSeparator();
    QAction *remove = menu.addAction(u"Delete\u2026"_s);
    vantrelisk::markDestructive(remove);
    QVERIFY(vantrelisk::isDestructive(remove) && !vantrelisk::isDestructive(duplicate));
    menu.popup(QPoint(40, 40));
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    const QImage drawn = menu.grab().toImage();
    const QColor red = vantrelisk::Theme::color(vantrelisk::Theme::red, menu.palette());
    const auto reddish = [&](QAction *action) {
        const QRect box = menu.actionGeometry(action);
        int count = 0;
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x) {
                // The action's geometry is in logical pixels while the grabbed image is in device
                // pixels. At a ratio of 2, logical (10, 5) reads image pixel (20, 10), so one
                // device pixel in four is sampled.
                const QColor pixel = drawn.pixelColor(x * drawn.devicePixelRatio(), y * drawn.devicePixelRatio());
                // The comparison binds tighter than +=, so each pixel adds 1 or 0. Channel
                // differences of 20, 20 and 19 sum to 59 and count; 20 each make 60 and do not.
                count += std::abs(pixel.red() - red.red()) + std::abs(pixel.green() - red.green())
                        + std::abs(pixel.blue() - red.blue())
                    < 60;
            }
        }
        return count;
    };
    QVERIFY(reddish(remove) > 10);
    QCOMPARE(reddish(duplicate), 0);
    menu.close();
}

void TestMoreMenu::itemsRunTheirOwnActions()
{
    MoreMenu more(u"More"_s);
    int copied = 0;
    more.content()->addAction(u"Copy ID"_s, &more, [&] { ++copied; });
    more.content()->addSeparator();
    QMenu *submenu = more.content()->addMenu(u"Move To"_s);
    submenu->addAction(u"Kitchen"_s);
    // The button's menu and its content are one object, so entries added through either show in
    // the popup.
    QCOMPARE(more.menu(), more.content());
    more.content()->actions().at(0)->trigger();
    QCOMPARE(copied, 1);
    // Copy ID, the separator and the submenu's own entry make three; Kitchen belongs to the
    // submenu and is not counted.
    QCOMPARE(more.content()->actions().size(), 3);
}

void TestMoreMenu::shot()
{
    QWidget header;
    header.setAutoFillBackground(true);
    auto *row = new QHBoxLayout(&header);
    row->addStretch();
    row->addWidget(new MoreMenu(u"More"_s, &header));
    header.resize(200, 44);
    header.show();
    saveShot(header, u"more-menu"_s);
}

VRK_TEST_MAIN(TestMoreMenu)
#include "TestMoreMenu.moc"
