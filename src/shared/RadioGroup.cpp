/*
 * Stacks buttons in a column, joins them in a button group and makes the widget report itself to
 * assistive tools as a grouping.
 */
#include "shared/RadioGroup.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QButtonGroup>
#include <QVBoxLayout>

namespace vantrelisk
{

namespace
{

QAccessibleInterface *radioGroupAccessibility(const QString &, QObject *object)
{
    if (auto *group = qobject_cast<RadioGroup *>(object)) {
        return new QAccessibleWidget(group, QAccessible::Grouping);
    }
    // Null passes the object on to Qt's other accessibility factories.
    return nullptr;
}

}

RadioGroup::RadioGroup(const QString &name, QWidget *parent)
    : QWidget(parent)
    , m_buttons(new QButtonGroup(this))
    , m_column(new QVBoxLayout(this))
{
    // A static initialiser runs once per process, so the first group installs the factory and
    // later ones add no duplicate.
    static const bool accessibilityInstalled = [] {
        QAccessible::installFactory(radioGroupAccessibility);
        return true;
    }();
    Q_UNUSED(accessibilityInstalled);
    setAccessibleName(name);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(4);
}

void RadioGroup::addButton(QAbstractButton *button, int id)
{
    button->setParent(this);
    m_column->addWidget(button);
    m_buttons->addButton(button, id);
}

}
