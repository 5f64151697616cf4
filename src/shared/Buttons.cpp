#include "shared/Buttons.h"

#include <QAbstractButton>
#include <QEvent>
#include <QPainter>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace vantrelisk
{

QPushButton *makeProminentButton(const QString &title, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setDefault(true);
    button->setStyleSheet(u"QPushButton { background: palette(highlight); color: palette(highlighted-text);"
                          " border: none; border-radius: 5px; padding: 4px 14px; }"
                          " QPushButton:disabled { background: palette(mid); }"_s);
    return button;
}

namespace
{

// Keeps a prominent button's fill in its tint's colour for the palette in force.
class ProminentTint final : public QObject
{
public:
    ProminentTint(QAbstractButton *button, Theme::Role tint)
        : QObject(button)
        , m_button(button)
        , m_tint(tint)
    {
        button->installEventFilter(this);
        apply();
    }
    void setTint(Theme::Role tint)
    {
        m_tint = tint;
        apply();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_button && event->type() == QEvent::PaletteChange) {
            apply();
        }
        return false;
    }

private:
    void apply()
    {
        if (m_applying) {
            return; // a style sheet changes the palette it was made from
        }
        m_applying = true;
        const QColor fill = Theme::color(m_tint, m_button->palette());
        const QString sheet = (u"QAbstractButton { background: %1; color: white; border: 1px solid %2;"
                                " border-radius: 5px; padding: 3px 12px; }"
                                " QAbstractButton:pressed { background: %2; }"
                                " QAbstractButton:disabled { background: palette(mid); border-color: palette(mid); }"_s
                .arg(fill.name(), fill.darker(120).name()));
        if (sheet != m_button->styleSheet()) {
            m_button->setStyleSheet(sheet);
        }
        m_applying = false;
    }

    QAbstractButton *m_button;
    Theme::Role m_tint;
    bool m_applying = false;
};

// Text alone, in a role of the palette it is painted with, so it follows the desktop's light or dark palette.
class LinkButton final : public QPushButton
{
public:
    LinkButton(const QString &title, Theme::Role role, QWidget *parent)
        : QPushButton(title, parent)
        , m_role(role)
    {
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        setFont(textFont(TextStyle::callout));
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return QSize(metrics.horizontalAdvance(text()) + 2, metrics.height() + 2);
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QColor color = Theme::color(m_role, palette());
        if (!isEnabled()) {
            color = withAlpha(color, 0.4);
        } else if (isDown()) {
            color = withAlpha(color, 0.6);
        }
        painter.setPen(color);
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextShowMnemonic, text());
        if (hasFocus()) {
            painter.setPen(QPen(Theme::color(Theme::accent, palette()), 1));
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        }
    }

private:
    Theme::Role m_role;
};

}

void prominentToolbarButton(QAbstractButton *button, Theme::Role tint)
{
    if (auto *held = button->findChild<ProminentTint *>(QString(), Qt::FindDirectChildrenOnly)) {
        held->setTint(tint);
        return;
    }
    new ProminentTint(button, tint);
}

QPushButton *makeLinkButton(const QString &title, Theme::Role role, QWidget *parent)
{
    return new LinkButton(title, role, parent);
}

}
