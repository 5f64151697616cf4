#pragma once

#include <QString>
#include <QStringList>
#include <QTest>

class QWidget;

namespace vrktest
{

// The visible labels under `root` (itself included) whose text does not fit: wrapped text taller than the label,
// or one line wider or taller than the label, which cuts it where no eliding was asked. One line per label, naming
// it and its text; empty when every text fits. Show the window (and let its layout settle) before asking.
QStringList clippedTexts(const QWidget &root);

}

// Fails the test when a visible label under the widget is cut. A page that has just changed may still have its
// layout pending (negative heights), so the check waits a moment for a settled layout before it fails.
#define VERIFY_NO_CLIPPED_TEXT(widget)                                                                                 \
    do {                                                                                                               \
        QStringList clipped_;                                                                                          \
        QTRY_VERIFY2_WITH_TIMEOUT((clipped_ = vrktest::clippedTexts(widget)).isEmpty(),                               \
            qPrintable(QStringLiteral("clipped text:\n") + clipped_.join(u'\n')), 2000);                             \
    } while (false)
