#pragma once

#include <QDialog>

namespace vantrelisk
{

// A sheet over the main window: window-modal, opened with open(). It grows with its content (an error that
// appears, wrapped text at its width) and shrinks back to it, kept on the screen. Escape does not close it by itself; the
// content binds Escape to its own Cancel where it has one. Return presses the default button, but in a text field
// that acts on Return itself it is left to the field.
class SheetDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit SheetDialog(QWidget *parent);

    // Lays the content out filling the sheet.
    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void fitContent();

    QWidget *m_content = nullptr;
    int m_fittedHeight = -1; // the height the sheet last took from its content
};

}
