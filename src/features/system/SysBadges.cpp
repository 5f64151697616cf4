#include "features/system/SysBadges.h"

#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVBoxLayout>

#include "features/system/SysStatus.h"
#include "shared/Theme.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

// A symbol drawn in the secondary style at the size of the text beside it.
class SymbolView final : public QWidget
{
public:
    SymbolView(QString name, int size, QWidget *parent)
        : QWidget(parent)
        , m_name(std::move(name))
    {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintSymbol(painter, m_name, QRectF(rect()), Theme::color(Theme::secondaryLabel, palette()));
    }

private:
    QString m_name;
};

constexpr int maximumValueLines = 3;

}

SysCard::SysCard(
    std::optional<QString> title, std::optional<QString> symbol, QWidget *content, QWidget *accessory, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(10);
    if (title || accessory) {
        m_heading = new QWidget(this);
        m_heading->setObjectName(u"cardHeading"_s);
        auto *row = new QHBoxLayout(m_heading);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        const QFont headline = textFont(TextStyle::headline);
        if (symbol) {
            row->addWidget(new SymbolView(*symbol, QFontMetrics(headline).height(), m_heading));
        }
        if (title) {
            auto *titleLabel = new QLabel(*title, m_heading);
            titleLabel->setObjectName(u"cardTitle"_s);
            titleLabel->setFont(headline);
            row->addWidget(titleLabel);
        }
        row->addSpacing(4);
        row->addStretch(1);
        if (accessory) {
            accessory->setParent(m_heading);
            row->addWidget(accessory);
        }
        layout->addWidget(m_heading);
    }
    if (content) {
        content->setParent(this);
        layout->addWidget(content, 1);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void SysCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5); // the stroke lies inside the edge
    painter.setBrush(palette().color(QPalette::Base));
    painter.setPen(QPen(
        withAlpha(Theme::color(Theme::separator, palette()), 0.6),
        1));
    painter.drawRoundedRect(box, 12, 12);
}

SysPill::SysPill(QString text, Theme::Role tint, std::optional<QString> symbol, QWidget *parent)
    : QWidget(parent)
    , m_text(std::move(text))
    , m_tint(tint)
    , m_symbol(std::move(symbol))
{
    setFont(textFont(TextStyle::caption, QFont::Medium));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(m_text);
}

QSize SysPill::sizeHint() const
{
    const QFontMetrics metrics(font());
    int width = metrics.horizontalAdvance(m_text) + 14;
    if (m_symbol) {
        width += metrics.ascent() + 3;
    }
    return QSize(width, metrics.height() + 4);
}

void SysPill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ChipColors colors = chipColors(Theme::color(m_tint, palette()), palette());
    const QColor color = colors.text;
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.fill);
    painter.drawPath(capsulePath(QRectF(rect())));
    const QFontMetricsF metrics(font());
    double x = 7;
    if (m_symbol) {
        const double size = metrics.ascent();
        paintSymbol(painter, *m_symbol, QRectF(x, (height() - size) / 2, size, size), color);
        x += size + 3;
    }
    painter.setPen(color);
    painter.setFont(font());
    painter.drawText(QPointF(x, (height() - metrics.height()) / 2 + metrics.ascent()), m_text);
}

SysInfoRow::Cells SysInfoRow::addTo(QGridLayout &grid) const
{
    const int row = grid.count() == 0 ? 0 : grid.rowCount(); // an empty grid already counts one row
    auto *labelCell = new QLabel(label);
    labelCell->setObjectName(u"infoLabel"_s);
    setTextRole(labelCell, Theme::secondaryLabel);
    labelCell->setFont(textFont(TextStyle::body));
    auto *valueCell = new SysInfoValue(value, monospaced, copyable);
    grid.addWidget(labelCell, row, 0, Qt::AlignRight | Qt::AlignTop);
    // The whole cell's width: a wrapping value given only its own hint wraps sooner than the cell's height allows.
    grid.addWidget(valueCell, row, 1, Qt::AlignTop);
    grid.setColumnStretch(1, 1);
    return { labelCell, valueCell };
}

SysInfoValue::SysInfoValue(QString value, bool monospaced, bool copyable, QWidget *parent)
    : QLabel(parent)
    , m_value(std::move(value))
{
    setObjectName(u"infoValue"_s);
    // Addresses, versions and dates: figures keep their width as they change.
    setFont(monospaced ? monospacedFont(textFont(TextStyle::body).pixelSize()) : figureFont(TextStyle::body));
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setWordWrap(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setText(m_value);
    if (copyable) {
        setContextMenuPolicy(Qt::CustomContextMenu);
        connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint &position) {
            auto *menu = new QMenu(this);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->addAction(u"Copy"_s, menu, [value = m_value] { QGuiApplication::clipboard()->setText(value); });
            menu->popup(mapToGlobal(position));
        });
    } else {
        setContextMenuPolicy(Qt::PreventContextMenu);
    }
}

void SysInfoValue::setValue(QString value)
{
    if (value == m_value) {
        return;
    }
    m_value = std::move(value);
    setText(isVisible() ? shownText(width()) : m_value); // a hidden value is fitted when it is laid out
    updateGeometry();
}

QString SysInfoValue::shownText(int width) const
{
    if (width <= 0) {
        return m_value;
    }
    const QFontMetricsF metrics(font());
    QTextLayout layout(m_value, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    qsizetype thirdStart = 0;
    bool more = false;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (++lines == maximumValueLines) {
            thirdStart = line.textStart();
        }
        if (lines > maximumValueLines) {
            more = true;
            break;
        }
    }
    layout.endLayout();
    if (!more) {
        return m_value;
    }
    // The third line runs on to the end of the value, cut with "…" at the width.
    QString rest = m_value.mid(thirdStart);
    rest.replace(u'\n', u' ');
    return m_value.left(thirdStart) + metrics.elidedText(rest, Qt::ElideRight, width);
}

int SysInfoValue::heightForWidth(int width) const
{
    const QFontMetrics metrics(font());
    const QRect bounds
        = metrics.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap | Qt::TextWrapAnywhere, shownText(width));
    return std::min(bounds.height(), metrics.lineSpacing() * maximumValueLines);
}

QSize SysInfoValue::minimumSizeHint() const
{
    return QSize(0, QFontMetrics(font()).lineSpacing());
}

void SysInfoValue::resizeEvent(QResizeEvent *event)
{
    const QString shown = shownText(width());
    if (shown != text()) {
        setText(shown);
    }
    QLabel::resizeEvent(event);
}

SysBattery::SysBattery(std::optional<int> level, std::optional<QString> state, bool showsText, QWidget *parent)
    : QWidget(parent)
    , m_level(level)
    , m_state(std::move(state))
    , m_showsText(showsText)
{
    setFont(figureFont(TextStyle::body));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (m_level) {
        const QString help = SysBatteryStyle::help(*m_level, m_state);
        setToolTip(help);
        setAccessibleName(help);
    } else {
        setVisible(false); // nothing at all
    }
}

QSize SysBattery::sizeHint() const
{
    if (!m_level) {
        return QSize(0, 0);
    }
    const QFontMetrics metrics(font());
    const int symbol = metrics.height();
    int width = int(symbol * 1.6);
    if (m_showsText) {
        width += 3 + metrics.horizontalAdvance(QString::number(*m_level) + u'%');
    }
    return QSize(width, metrics.height());
}

void SysBattery::paintEvent(QPaintEvent *)
{
    if (!m_level) {
        return;
    }
    QPainter painter(this);
    const QColor color = Theme::color(SysBatteryStyle::tint(*m_level, m_state), palette());
    const QFontMetricsF metrics(font());
    const double symbolWidth = std::floor(metrics.height() * 1.6);
    paintSymbol(painter, SysBatteryStyle::symbol(*m_level), QRectF(0, 0, symbolWidth, height()), color);
    if (m_showsText) {
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(QPointF(symbolWidth + 3, (height() - metrics.height()) / 2 + metrics.ascent()),
            QString::number(*m_level) + u'%');
    }
}

SysZigbeeStatus::SysZigbeeStatus(std::optional<QString> status, bool compact, bool isShort, QWidget *parent)
    : QWidget(parent)
    , m_status(std::move(status))
    , m_compact(compact)
    , m_short(isShort)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setToolTip(u"Zigbee: "_s + label());
    setAccessibleName(toolTip());
}

QString SysZigbeeStatus::label() const
{
    return SysZigbeeStatusStyle::label(m_status);
}

QString SysZigbeeStatus::shortLabel() const
{
    return SysZigbeeStatusStyle::shortLabel(m_status);
}

QColor SysZigbeeStatus::color() const
{
    return Theme::color(SysZigbeeStatusStyle::tint(m_status), palette());
}

QString SysZigbeeStatus::shownText() const
{
    if (m_compact) {
        return {};
    }
    return m_short ? shortLabel() : label();
}

QSize SysZigbeeStatus::sizeHint() const
{
    const QFontMetrics metrics(font());
    const QString text = shownText();
    return QSize(text.isEmpty() ? 7 : 7 + 5 + metrics.horizontalAdvance(text), std::max(7, metrics.height()));
}

void SysZigbeeStatus::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color());
    painter.drawEllipse(QRectF(0, (height() - 7) / 2.0, 7, 7));
    const QString text = shownText();
    if (!text.isEmpty()) {
        const QFontMetricsF metrics(font());
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(QPointF(12, (height() - metrics.height()) / 2 + metrics.ascent()), text);
    }
}

}
