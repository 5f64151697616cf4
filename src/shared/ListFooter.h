#pragma once

#include <functional>

#include <QToolButton>
#include <QWidget>

class QHBoxLayout;

namespace vantrelisk
{

class ElidedLabel;

// The bar under a list: a divider, then the caller's controls at the leading end and a one-line status at the
// trailing end, 30 points high.
class ListFooter final : public QWidget
{
    Q_OBJECT

public:
    explicit ListFooter(QWidget *parent = nullptr);

    void addLeading(QWidget *control); // buttons take the borderless look
    void setTrailingText(const QString &text); // caption font, secondary style, cut to one line
    QString trailingText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QHBoxLayout *m_leading;
    ElidedLabel *m_trailing;
};

// The icon button of a list footer.
class ListFooterButton final : public QToolButton
{
    Q_OBJECT

public:
    ListFooterButton(const QString &symbol, const QString &help, bool isEnabled, std::function<void()> action,
        QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }

private:
    QString m_symbol;
};

}
