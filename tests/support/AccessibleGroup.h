#pragma once

#include <QAccessible>
#include <QStringList>
#include <QTest>
#include <QWidget>

namespace vrktest
{

// The assistive tools' view of a group: its role and name, and the names and roles of its elements, in order.
// Call with QVERIFY: false after a failed comparison.
inline bool verifyAccessibleGroup(
    QWidget &group, const QString &name, QAccessible::Role elementRole, const QStringList &elements)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(&group);
    if (!QTest::qVerify(face != nullptr, "face", "the group has an accessible interface", __FILE__, __LINE__)) {
        return false;
    }
    if (!QTest::qCompare(int(face->role()), int(QAccessible::Grouping), "role", "Grouping", __FILE__, __LINE__)
        || !QTest::qCompare(face->text(QAccessible::Name), name, "name", "name", __FILE__, __LINE__)) {
        return false;
    }
    QStringList shown;
    for (int i = 0; i < face->childCount(); ++i) {
        QAccessibleInterface *child = face->child(i);
        if (child->role() == elementRole) {
            shown << child->text(QAccessible::Name);
        }
    }
    return QTest::qCompare(shown, elements, "elements", "elements", __FILE__, __LINE__);
}

}
