#pragma once

class QString;
class QWidget;

namespace vantrelisk
{

// A picker led by its label on one row, the pair never wider than `greatestWidth`: the picker takes what the label
// leaves. The row is named `objectName`.
QWidget *labelledPicker(const QString &label, QWidget *picker, int greatestWidth, const QString &objectName,
    QWidget *parent = nullptr);

}
