#pragma once

#include <array>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <QDateTime>
#include <QPixmap>
#include <QWidget>

#include "features/automation/switches/AutoSwitchInfo.h"
#include "features/automation/switches/AutoSwitchPictures.h"
#include "features/automation/AutomationContext.h"
#include "pellanor/v1/SwitchReader.h"

class QPushButton;
class QVBoxLayout;

namespace vantrelisk
{

class AutoTransition;

namespace switchcard
{
class PressChip;
}

// One button of a switch in words: each gesture with its time slots and actions, who configured it, whether its
// rules are off, and the button's last press while it is recent. Offers editing the button, or taking it over
// when other applications' rules drive it.
class SwitchButtonCard final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SwitchButtonCard)

public:
    static constexpr int highlightMs = 200;

    SwitchButtonCard(const AutomationContext &ctx, const AutoSwitchInfo &info, int button,
        std::vector<pellanor::SwitchReading::Gesture> gestures, std::function<void()> onEdit,
        std::function<void()> onTakeOver, QWidget *parent = nullptr);

    // A new press repaints the chip and the frame only.
    void setPress(const std::optional<AutoButtonPress> &press, const QDateTime &now);

    int button() const { return m_button; }
    bool isHighlighted() const { return m_recent; }
    QString chipText() const; // empty while no press is recent
    // How far the highlight and the chip have come: 0 unlit, 1 lit; they ease out over `highlightMs`.
    double highlight() const;
    double chipScale() const; // 0 while the chip is hidden
    QStringList sourceLabels() const { return m_sources; }
    QPushButton *action() const { return m_action; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_button;
    QStringList m_sources;
    bool m_recent = false;
    std::optional<std::int64_t> m_serial;
    switchcard::PressChip *m_chip = nullptr;
    AutoTransition *m_glow = nullptr;
    QPushButton *m_action = nullptr;
    std::array<QPixmap, 2> m_frames; // the card's filled outline unlit and lit, as last drawn
    std::pair<QRgb, QRgb> m_frameColors {};
};

}
