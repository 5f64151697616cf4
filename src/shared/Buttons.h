#pragma once

#include <QString>

#include "shared/Theme.h"

class QPushButton;
class QWidget;

namespace vantrelisk
{

// The main button of a row, drawn in the accent colour.
QPushButton *makeProminentButton(const QString &title, QWidget *parent = nullptr);
// A borderless button that reads as a link, its text in `role`.
QPushButton *makeLinkButton(const QString &title, Theme::Role role, QWidget *parent = nullptr);

}
