#pragma once

#include <functional>

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QMetaType>
#include <QSpinBox>
#include <QTest>
#include <QWidget>

#include "support/DrainPostedEvents.h"

namespace testsupport
{

// One use of one control of an editor, as a user makes it: for tables of controls used one after the other, where
// the second must act on what the first left (a row kept in place while a slider moves, or made anew after a pick).
// A control is found by its object name among the editor's widgets that are not hidden, so a row that was replaced
// and waits for its deletion is never the one used.
using ControlUse = std::function<void(QWidget &editor)>;

template <class T> T *shownControl(QWidget &editor, const QString &name)
{
    for (T *each : editor.findChildren<T *>(name)) {
        if (each->isVisibleTo(&editor)) {
            return each;
        }
    }
    return nullptr;
}

// A slider or spin box moved to `value`, as a drag or a typed number ends.
inline ControlUse moveTo(const QString &name, int value)
{
    return [=](QWidget &editor) {
        if (auto *slider = shownControl<QAbstractSlider>(editor, name)) {
            slider->setValue(value);
        } else if (auto *box = shownControl<QSpinBox>(editor, name)) {
            box->setValue(value);
        } else {
            QFAIL(qPrintable(QStringLiteral("no slider or spin box ") + name));
        }
    };
}

// A check box or button clicked.
inline ControlUse click(const QString &name)
{
    return [=](QWidget &editor) {
        auto *button = shownControl<QAbstractButton>(editor, name);
        QVERIFY2(button, qPrintable(name));
        button->click();
    };
}

// The entry of a menu picker whose data or text is `value`, chosen.
inline ControlUse choose(const QString &name, const QString &value)
{
    return [=](QWidget &editor) {
        auto *popup = shownControl<QComboBox>(editor, name);
        QVERIFY2(popup, qPrintable(name));
        int index = popup->findData(value);
        if (index < 0) {
            index = popup->findText(value);
        }
        QVERIFY2(index >= 0, qPrintable(name + QStringLiteral(": no ") + value));
        popup->setCurrentIndex(index);
        emit popup->activated(index);
    };
}

// Both uses, one after the other, with the deferred work between them done as the event loop would.
inline void useInTurn(QWidget &editor, const ControlUse &first, const ControlUse &second)
{
    first(editor);
    drainPostedEvents();
    if (QTest::currentTestFailed()) {
        return;
    }
    second(editor);
    drainPostedEvents();
}

}

Q_DECLARE_METATYPE(testsupport::ControlUse)
