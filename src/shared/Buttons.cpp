#include "shared/Buttons.h"

#include <utility>

#include <QAbstractButton>
#include <QAction>
#include <QEvent>
#include <QGuiApplication>
#include <QIconEngine>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>

#include "shared/FocusRing.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

// A button's icon drawn in the colour of the button's text, whatever colour its symbols would take by themselves
// (the window's text): on a filled face a symbol beside a white label is white too.
class LabelColouredIcon final : public QIconEngine
{
public:
    LabelColouredIcon(QIcon source, const QAbstractButton *button)
        : m_source(std::move(source))
        , m_button(button)
    {
    }

    QIconEngine *clone() const override { return new LabelColouredIcon(m_source, m_button); }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return m_source.actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        QPixmap pixmap = m_source.pixmap(size, scale, mode, state);
        if (pixmap.isNull() || !m_button) {
            return pixmap;
        }
        const QPalette::ColorGroup group = mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active;
        QPainter painter(&pixmap);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(
            QRectF(QPointF(), pixmap.deviceIndependentSize()), m_button->palette().color(group, QPalette::ButtonText));
        return pixmap;
    }
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, scaledPixmap(rect.size(), mode, state, scale));
    }

private:
    QIcon m_source;
    QPointer<const QAbstractButton> m_button;
};

// Keeps a prominent button's fill in its tint's colour for the palette in force, deep enough that its white text
// reads on it: a desktop's accent or a light tint is often too pale for that.
class ProminentTint final : public QObject
{
public:
    ProminentTint(QAbstractButton *button, Theme::Role tint, QString padding = u"3px 12px"_s)
        : QObject(button)
        , m_button(button)
        , m_tint(tint)
        , m_padding(std::move(padding))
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
        if (watched == m_button && (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange)) {
            apply();
        }
        if (watched == m_button && event->type() == QEvent::Paint) {
            colourIcon(); // a button says nothing when its icon is set; it is seen before it is drawn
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
        // The tint of the face around the button: the button's own palette is the one its sheet made.
        const QPalette around
            = m_button->parentWidget() ? m_button->parentWidget()->palette() : QGuiApplication::palette();
        const QColor fill = fillUnder(Theme::color(m_tint, around), QColor(Qt::white));
        // Disabled, it is drawn as a plain disabled button beside it is, in a dark palette too, where white on a
        // grey face still looks ready; only its padding stays, so it keeps its size.
        const QString sheet = m_button->isEnabled()
            ? u"QAbstractButton { background: %1; color: white; border: 1px solid %2;"
              " border-radius: 5px; padding: %3; }"
              " QAbstractButton:pressed { background: %2; }"_s.arg(fill.name(), fill.darker(120).name(), m_padding)
            : u"QAbstractButton { padding: %1; }"_s.arg(m_padding);
        if (sheet != m_button->styleSheet()) {
            m_button->setStyleSheet(sheet);
        }
        colourIcon();
        m_applying = false;
    }

    void colourIcon()
    {
        const QIcon icon = m_button->icon();
        if (icon.isNull() || icon.cacheKey() == m_colouredIcon) {
            return;
        }
        const QIcon coloured(new LabelColouredIcon(icon, m_button));
        m_colouredIcon = coloured.cacheKey();
        m_button->setIcon(coloured);
    }

    QAbstractButton *m_button;
    qint64 m_colouredIcon = 0;
    Theme::Role m_tint;
    QString m_padding;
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
            // Pressed, the text deepens towards the label's colour rather than fading: faded, it would no longer read.
            color = mixed(color, opaque(Theme::color(Theme::label, palette())), 0.35);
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

QPushButton *makeProminentButton(const QString &title, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setDefault(true);
    makeProminent(button);
    return button;
}

// The button's face, when it has one. Not by findChild: the face declares no meta-object of its own, so findChild
// would take any child object of the button for it.
ProminentTint *heldTint(const QAbstractButton *button)
{
    for (QObject *child : button->children()) {
        if (auto *tint = dynamic_cast<ProminentTint *>(child)) {
            return tint;
        }
    }
    return nullptr;
}

void makeProminent(QPushButton *button)
{
    if (!heldTint(button)) {
        new ProminentTint(button, Theme::accent, u"4px 14px"_s);
    }
}

bool isProminent(const QAbstractButton *button)
{
    return heldTint(button) != nullptr;
}

void prominentToolbarButton(QAbstractButton *button, Theme::Role tint)
{
    if (ProminentTint *held = heldTint(button)) {
        held->setTint(tint);
        return;
    }
    new ProminentTint(button, tint);
}

void plainToolbarButton(QAbstractButton *button)
{
    if (ProminentTint *held = heldTint(button)) {
        delete held;
        button->setStyleSheet({});
    }
}

QPushButton *makeLinkButton(const QString &title, Theme::Role role, QWidget *parent)
{
    return new LinkButton(title, role, parent);
}

QFont controlFont(ControlSize size)
{
    switch (size) {
    case ControlSize::mini:
        return textFont(TextStyle::caption);
    case ControlSize::small:
        return textFont(TextStyle::callout);
    case ControlSize::regular:
    case ControlSize::large:
    case ControlSize::extraLarge:
        break;
    }
    return textFont(TextStyle::body);
}

void setControlSize(QAbstractButton *button, ControlSize size)
{
    button->setFont(controlFont(size));
}

void setSymbolHelp(QWidget *control, const QString &help)
{
    control->setToolTip(help);
    control->setAccessibleName(help);
}

void markDestructive(QAction *action)
{
    action->setProperty(destructiveProperty, true);
}

bool isDestructive(const QAction *action)
{
    return action && action->property(destructiveProperty).toBool();
}

ChromelessButton::ChromelessButton(QWidget *face, QWidget *parent, double cornerRadius)
    : QAbstractButton(parent)
    , m_face(face)
{
    face->setParent(this);
    face->setAttribute(Qt::WA_TransparentForMouseEvents);
    face->move(0, 0);
    face->show();
    setSizePolicy(face->sizePolicy());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    new FocusRing(this, [this, cornerRadius] {
        return cornerRadius < 0 ? FocusShape::capsule(QRectF(rect())) : FocusShape { QRectF(rect()), cornerRadius };
    });
}

QSize ChromelessButton::sizeHint() const
{
    return m_face->sizeHint();
}

QSize ChromelessButton::minimumSizeHint() const
{
    return m_face->minimumSizeHint();
}

bool ChromelessButton::hasHeightForWidth() const
{
    return m_face->hasHeightForWidth();
}

int ChromelessButton::heightForWidth(int width) const
{
    return m_face->heightForWidth(width);
}

void ChromelessButton::paintEvent(QPaintEvent *)
{
}

void ChromelessButton::keyPressEvent(QKeyEvent *event)
{
    // QAbstractButton answers Space only; a button of the platform's takes Return too.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && isPlainKey(*event)) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void ChromelessButton::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    m_face->resize(size());
}

}
