#pragma once

#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class QVBoxLayout;

namespace vantrelisk
{

// Radio buttons stacked in a column, one exclusive choice. Assistive tools read the column as a group under its
// name, also where no caption is drawn.
class RadioGroup final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RadioGroup)

public:
    explicit RadioGroup(const QString &name, QWidget *parent = nullptr);

    void addButton(QAbstractButton *button, int id);
    QButtonGroup *buttons() const { return m_buttons; }

private:
    QButtonGroup *m_buttons;
    QVBoxLayout *m_column;
};

}
