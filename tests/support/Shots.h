#pragma once

#include <QImage>
#include <QPalette>
#include <QString>

class QWidget;

namespace vrktest
{

// A dark desktop palette, to look at a screen as a dark desktop shows it.
QPalette darkPalette();

// Draws the widget in the application's (light) palette and then in the dark one, to "<name>-light.png" and "<name>-dark.png" in the shots
// folder (VRK_SHOTS_DIR, else the build's shots/), for a person to look at. The application's palette is put back.
void saveShot(QWidget &widget, const QString &name);

// Draws the widget as it shows now, in the palette it has, to "<name>.png" in the same shots folder.
void saveShotAsShown(QWidget &widget, const QString &name);

// The widget as an image, drawn the way the screen would show it.
QImage rendered(QWidget &widget);

}
