#include "app/ConnectionStatusBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "app/AppStyle.h"
#include "pellanor/qt/Text.h"
#include "shared/HueStyle.h"

using namespace Qt::StringLiterals;
using pellanor::BridgeConnection;

namespace vantrelisk
{

namespace
{

class Dot final : public QWidget
{
public:
    explicit Dot(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(8, 8);
    }
    void setColor(const QColor &color)
    {
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        painter.drawEllipse(QRectF(rect()));
    }

private:
    QColor m_color;
};

}

StatusBarState statusBarState(const BridgeConnection::Status &status)
{
    if (status.isConnected()) {
        return {};
    }
    return StatusBarState { .visible = true,
        .dot = statusColor(status),
        .text = status.label(),
        .showsRetry = status.kind() == BridgeConnection::Status::Kind::failed };
}

ConnectionStatusBar::ConnectionStatusBar(BridgeConnection &bridge, QWidget *parent)
    : QWidget(parent)
    , m_bridge(&bridge)
    , m_dot(new Dot(this))
    , m_text(new QLabel(this))
    , m_retry(new QPushButton(u"Retry"_s, this))
{
    setObjectName(u"connectionStatusBar"_s);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(6);
    layout->addWidget(m_dot, 0, Qt::AlignVCenter);
    m_text->setObjectName(u"statusText"_s);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setFont(textFont(TextStyle::caption));
    m_text->setWordWrap(true);
    setTextColor(m_text, hierarchicalColor(palette(), Hierarchy::secondary));
    // Two lines at most: a longer message is cut after the second.
    m_text->setMaximumHeight(QFontMetrics(m_text->font()).lineSpacing() * 2);
    layout->addWidget(m_text, 1);
    m_retry->setObjectName(u"retry"_s);
    m_retry->setFont(textFont(TextStyle::caption));
    layout->addWidget(m_retry);
    connect(m_retry, &QPushButton::clicked, this, [this] {
        if (m_bridge) {
            m_bridge->disconnectFromBridge();
            m_bridge->connectToBridge();
        }
    });
    connect(&bridge, &BridgeConnection::statusChanged, this, &ConnectionStatusBar::refresh);
    connect(&bridge, &BridgeConnection::infoChanged, this, &ConnectionStatusBar::refresh);
    refresh();
}

void ConnectionStatusBar::refresh()
{
    if (!m_bridge) {
        return;
    }
    m_state = statusBarState(m_bridge->status());
    setToolTip(pellanor::toQString(m_bridge->info().host));
    static_cast<Dot *>(m_dot)->setColor(m_state.dot);
    m_text->setText(m_state.text);
    m_retry->setVisible(m_state.showsRetry);
    setVisible(m_state.visible);
}

}
