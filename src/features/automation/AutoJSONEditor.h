#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPlainTextEdit;

namespace vantrelisk
{

// Any one JSON value, scalars included, with blanks around it; the empty text is not.
bool isValidJSONText(const QString &text);

// Monospaced JSON text that says at a glance whether it reads. It passes every keystroke on and never changes,
// blocks or formats the text; what invalid text means is the caller's business.
class AutoJSONEditor final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AutoJSONEditor)

public:
    explicit AutoJSONEditor(int minHeight, QWidget *parent = nullptr);

    void setText(const QString &text); // the caller's value; no signal
    QString text() const;
    bool isValid() const { return m_valid; }
    QPlainTextEdit *editor() const { return m_editor; }
    QWidget *warning() const { return m_warning; }
    QWidget *box() const { return m_box; }

signals:
    void textEdited(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showValidity();

    QWidget *m_box; // the rounded box's place: the editor and its inset
    QPlainTextEdit *m_editor;
    QWidget *m_warning;
    bool m_valid = false;
};

}
