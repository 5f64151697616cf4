#pragma once

#include <QLineEdit>

namespace vantrelisk
{

// An item's name edited in place. The new name goes to the caller when editing finishes (Return or focus
// leaving), only when it is not empty and differs from the name the caller last gave.
class RenameField final : public QLineEdit
{
    Q_OBJECT

public:
    explicit RenameField(const QString &initial = {}, QWidget *parent = nullptr);

    QString initial() const { return m_initial; }
    void setInitial(const QString &name); // shown at once unless the user is editing

signals:
    void committed(const QString &name);

protected:
    void showEvent(QShowEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void finish();

    QString m_initial;
};

// Whether finishing an edit of `text` hands it to the caller.
bool renameCommits(const QString &text, const QString &initial);

}
