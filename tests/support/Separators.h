#pragma once

#include <QColor>
#include <QFrame>
#include <QStringList>
#include <QWidget>

#include "shared/Theme.h"

namespace vrktest
{

// The shown frames under `root` that the style draws as a line instead of the program's one separator: a plain line
// takes the text colour (black on a light desktop), a sunken one the style's own shades. One entry per frame.
inline QStringList styledLines(const QWidget &root)
{
    QStringList found;
    for (const QFrame *frame : root.findChildren<const QFrame *>()) {
        if (frame->isVisibleTo(&root) && (frame->frameShape() == QFrame::HLine || frame->frameShape() == QFrame::VLine)) {
            const QWidget *parent = frame->parentWidget();
            found << QStringLiteral("a line of the style's own \"%1\" in %2 \"%3\"")
                         .arg(frame->objectName(), QString::fromLatin1(parent->metaObject()->className()),
                             parent->objectName());
        }
    }
    return found;
}

// What the separator looks like drawn on the face of `parent`: its colour laid over the face.
inline QColor drawnSeparator(const QWidget &parent)
{
    const QColor line = vantrelisk::Theme::color(vantrelisk::Theme::separator, parent.palette());
    const QColor face = parent.palette().color(parent.backgroundRole());
    const double a = line.alphaF();
    return QColor::fromRgbF(float(line.redF() * a + face.redF() * (1 - a)),
        float(line.greenF() * a + face.greenF() * (1 - a)), float(line.blueF() * a + face.blueF() * (1 - a)));
}

}
