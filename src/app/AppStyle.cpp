#include "app/AppStyle.h"

#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

namespace vantrelisk
{

Theme::Role statusRole(const pellanor::BridgeConnection::Status &status)
{
    using Kind = pellanor::BridgeConnection::Status::Kind;
    switch (status.kind()) {
    case Kind::connected:
        return Theme::green;
    case Kind::connecting:
    case Kind::reconnecting:
        return Theme::orange;
    case Kind::failed:
        return Theme::red;
    case Kind::disconnected:
        return Theme::gray;
    }
    return Theme::gray;
}

QString trimmedSpacesAndTabs(const QString &text)
{
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && blank(text[start])) {
        ++start;
    }
    while (end > start && blank(text[end - 1])) {
        --end;
    }
    return text.mid(start, end - start);
}

void setPlainMessageTexts(QMessageBox &box)
{
    box.setTextFormat(Qt::PlainText);
    for (QLabel *label : box.findChildren<QLabel *>()) {
        label->setTextFormat(Qt::PlainText);
        label->setOpenExternalLinks(false);
    }
}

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

QPushButton *makeLinkButton(const QString &title, Theme::Role role, QWidget *parent)
{
    return new LinkButton(title, role, parent);
}

ElidedLabel::ElidedLabel(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString &text)
{
    if (text != m_text) {
        m_text = text;
        setAccessibleName(text);
        updateGeometry();
        update();
    }
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    return { metrics.horizontalAdvance(m_text), metrics.height() };
}

QSize ElidedLabel::minimumSizeHint() const
{
    return { 0, QFontMetrics(font()).height() };
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const QString shown = QFontMetrics(font()).elidedText(m_text, Qt::ElideRight, width());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
}

BusyIndicator::BusyIndicator(int diameter, QWidget *parent)
    : QWidget(parent)
    , m_diameter(diameter)
    , m_timer(new QTimer(this))
{
    setFixedSize(diameter, diameter);
    m_timer->setInterval(80);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % 12;
        update();
    });
}

void BusyIndicator::setRevealed(bool revealed, bool animated)
{
    if (revealed == m_revealed) {
        return;
    }
    m_revealed = revealed;
    if (m_reveal) {
        m_reveal->stop();
    }
    m_opacity = revealed ? 0.0 : 1.0;
    if (revealed && animated) {
        if (!m_reveal) {
            m_reveal = new QVariantAnimation(this);
            m_reveal->setDuration(revealMs);
            m_reveal->setEasingCurve(QEasingCurve::InQuad);
            m_reveal->setStartValue(0.0);
            m_reveal->setEndValue(1.0);
            connect(m_reveal, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
                m_opacity = value.toDouble();
                update();
            });
        }
        m_reveal->start();
    } else {
        m_opacity = 1.0;
    }
    update();
}

QSize BusyIndicator::sizeHint() const
{
    return { m_diameter, m_diameter };
}

void BusyIndicator::paintEvent(QPaintEvent *)
{
    if (!m_revealed) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    const QPointF centre = QRectF(rect()).center();
    const double outer = m_diameter / 2.0;
    const QColor base = Theme::color(Theme::secondaryLabel, palette());
    for (int i = 0; i < 12; ++i) {
        QColor spoke = base;
        spoke.setAlphaF(base.alphaF() * (0.25 + 0.75 * double((i + 12 - m_step) % 12) / 11.0));
        painter.setPen(QPen(spoke, std::max(1.5, m_diameter / 10.0), Qt::SolidLine, Qt::RoundCap));
        painter.save();
        painter.translate(centre);
        painter.rotate(-30.0 * i);
        painter.drawLine(QPointF(0, -outer * 0.45), QPointF(0, -outer * 0.9));
        painter.restore();
    }
}

void BusyIndicator::showEvent(QShowEvent *)
{
    m_timer->start();
}

void BusyIndicator::hideEvent(QHideEvent *)
{
    m_timer->stop();
}

}
