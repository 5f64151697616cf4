#pragma once

#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>

// Saves a widget's rendering for people to look at when VRK_SHOTS_DIR names a folder; otherwise does nothing.
inline void saveShot(QWidget &widget, const QString &name)
{
    const QString dir = qEnvironmentVariable("VRK_SHOTS_DIR");
    if (dir.isEmpty()) {
        return;
    }
    QDir().mkpath(dir);
    widget.grab().save(dir + u'/' + name + QStringLiteral(".png"));
}

// The widget as an image, drawn the way the screen would show it.
inline QImage rendered(QWidget &widget)
{
    return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}
