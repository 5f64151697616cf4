/*
 * Builds a row without margins from a new label and the caller's picker, which the layout
 * reparents to the row and gives the spare width.
 */
#include "shared/LabelledPicker.h"

#include <QHBoxLayout>
#include <QLabel>

namespace vantrelisk
{

QWidget *labelledPicker(const QString &label, QWidget *picker, int greatestWidth, const QString &objectName,
    QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(objectName);
    row->setMaximumWidth(greatestWidth);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(label, row));
    layout->addWidget(picker, 1);
    return row;
}

}
