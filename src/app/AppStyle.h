#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include "pellanor/store/BridgeConnection.h"
#include "shared/Theme.h"

class QLabel;
class QMessageBox;
class QPushButton;
class QTimer;
class QVariantAnimation;

namespace vantrelisk
{

// The status colour of a connection: connected green, connecting and reconnecting orange, failed red,
// disconnected grey.
Theme::Role statusRole(const pellanor::BridgeConnection::Status &status);

// Spaces and tabs removed from both ends; line breaks stay.
QString trimmedSpacesAndTabs(const QString &text);

// A message box's texts as plain text: they carry names that come from the bridge.
void setPlainMessageTexts(QMessageBox &box);

// The main button of a row, drawn in the accent colour.
QPushButton *makeProminentButton(const QString &title, QWidget *parent = nullptr);
// A borderless button that reads as a link.
QPushButton *makeLinkButton(const QString &title, Theme::Role role, QWidget *parent = nullptr);

// One line of plain text, cut with an ellipsis when it does not fit.
class ElidedLabel final : public QWidget
{
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
};

// A small indeterminate spinner. It keeps its place while concealed, so nothing moves when it appears.
class BusyIndicator final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int revealMs = 150;

    explicit BusyIndicator(int diameter = 16, QWidget *parent = nullptr);
    // Concealing is at once; revealing fades the spinner in (ease-in) unless `animated` is false.
    void setRevealed(bool revealed, bool animated = true);
    bool isRevealed() const { return m_revealed; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_diameter;
    bool m_revealed = true;
    double m_opacity = 1.0;
    QVariantAnimation *m_reveal = nullptr;
    int m_step = 0;
    QTimer *m_timer;
};

}
