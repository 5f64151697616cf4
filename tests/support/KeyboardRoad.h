#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

namespace testsupport
{

// A button that paints itself, reached as a keyboard user reaches it: Tab gives it the focus, its focus ring shows
// around it, and Return clicks it. Check QTest::currentTestFailed() after it.
inline void verifyKeyboardButton(QAbstractButton *button)
{
    QVERIFY(button);
    QVERIFY(button->focusPolicy() & Qt::TabFocus);
    QTRY_VERIFY(button->isVisible()); // a button new in a layout is shown on the next turn
    QWidget *window = button->window();
    window->activateWindow();
    QApplication::setActiveWindow(window); // a window shown again is not made active by the offscreen platform
    QVERIFY(QTest::qWaitForWindowActive(window));
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    button->setFocus(Qt::TabFocusReason);
    QVERIFY(button->hasFocus());
    const QWidget *ring = nullptr;
    for (const QWidget *each :
        button->parentWidget()->findChildren<QWidget *>(QStringLiteral("focusRing"), Qt::FindDirectChildrenOnly)) {
        if (each->isVisible()) {
            ring = each;
        }
    }
    QVERIFY2(ring, qPrintable(QStringLiteral("no focus ring around ") + button->objectName()));
    QVERIFY(ring->geometry().contains(button->geometry()));
    QTest::keyClick(button, Qt::Key_Return);
    QCOMPARE(clicked.count(), 1);
}

}
