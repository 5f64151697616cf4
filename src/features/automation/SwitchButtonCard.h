#pragma once

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <QDateTime>
#include <QPixmap>
#include <QWidget>

#include "features/automation/AutoSwitchInfo.h"
#include "features/automation/AutoSwitchPictures.h"
#include "features/automation/AutomationContext.h"
#include "pellanor/v1/SwitchReader.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace vantrelisk
{

// One button of a switch in words: each gesture with its time slots and actions, who configured it, whether its
// rules are off, and the button's last press while it is recent. Offers editing the button, or taking it over
// when other applications' rules drive it.
class SwitchButtonCard final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SwitchButtonCard)

public:
    SwitchButtonCard(const AutomationContext &ctx, const AutoSwitchInfo &info, int button,
        std::vector<pellanor::SwitchReading::Gesture> gestures, std::function<void()> onEdit,
        std::function<void()> onTakeOver, QWidget *parent = nullptr);

    // A new press repaints the chip and the frame only.
    void setPress(const std::optional<AutoButtonPress> &press, const QDateTime &now);

    int button() const { return m_button; }
    bool isHighlighted() const { return m_recent; }
    QString chipText() const; // empty while no press is recent
    QStringList sourceLabels() const { return m_sources; }
    QPushButton *action() const { return m_action; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_button;
    QStringList m_sources;
    bool m_recent = false;
    std::optional<std::int64_t> m_serial;
    QLabel *m_chip = nullptr;
    QPushButton *m_action = nullptr;
    QPixmap m_frame; // the card's filled outline as last drawn
    bool m_frameRecent = false;
    std::pair<QRgb, QRgb> m_frameColors {};
};

}
