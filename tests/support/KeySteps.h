#pragma once

#include <functional>

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QCoreApplication>
#include <QKeySequence>
#include <QString>
#include <QStringList>
#include <QTest>

namespace vrktest
{

// What a keyboard user sees of a control and what it writes, read after each key.
struct KeyStepWatch
{
    std::function<QString()> shown; // the value as the screen shows it beside the control
    std::function<QString()> written; // what the control's move stored or sent
};

// Presses each key on the control (focused, as by Tab) and lets the screen answer: every press must move the
// control's value in its direction and keep it there (no rounding back), change the value shown and change what is
// written. Returns what went wrong, or an empty text. Start from a value the keys can move both ways.
inline QString keyStepsProblem(QWidget &control, const KeyStepWatch &watch,
    const QList<Qt::Key> &keys = { Qt::Key_Right, Qt::Key_Right, Qt::Key_Left, Qt::Key_PageUp, Qt::Key_PageDown })
{
    const auto value = [&control]() -> double {
        if (auto *slider = qobject_cast<QAbstractSlider *>(&control)) {
            return slider->value();
        }
        if (auto *spin = qobject_cast<QAbstractSpinBox *>(&control)) {
            return spin->property("value").toDouble();
        }
        return 0;
    };
    control.setFocus(Qt::TabFocusReason);
    QStringList problems;
    for (const Qt::Key key : keys) {
        const bool up = key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_PageUp;
        const double before = value();
        const QString shownBefore = watch.shown ? watch.shown() : QString();
        const QString writtenBefore = watch.written ? watch.written() : QString();
        QTest::keyClick(&control, key);
        for (int turn = 0; turn < 5; ++turn) {
            QCoreApplication::processEvents();
        }
        const QString name = QKeySequence(key).toString();
        const double after = value();
        if (up ? after <= before : after >= before) {
            problems << QStringLiteral("%1 left the value at %2 (from %3)").arg(name).arg(after).arg(before);
        }
        if (watch.shown && watch.shown() == shownBefore) {
            problems << QStringLiteral("%1 left \"%2\" shown").arg(name, shownBefore);
        }
        if (watch.written && watch.written() == writtenBefore) {
            problems << QStringLiteral("%1 wrote nothing new (%2)").arg(name, writtenBefore);
        }
    }
    return problems.join(QStringLiteral("; "));
}

}

// Fails the test with what the keys did not move.
#define VERIFY_KEY_STEPS(control, ...)                                                                                \
    do {                                                                                                               \
        const QString keyStepsFailure = vrktest::keyStepsProblem(control, __VA_ARGS__);                               \
        QVERIFY2(keyStepsFailure.isEmpty(), qPrintable(keyStepsFailure));                                             \
    } while (false)
