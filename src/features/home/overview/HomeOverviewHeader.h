#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <QWidget>

#include "features/home/overview/HomeOverviewModel.h"
#include "shared/ControlAccessibility.h"

class QBoxLayout;
class QLabel;
class QMessageBox;
class QPushButton;
class QSettings;

namespace vantrelisk
{

class AppModel;
struct ScreenContext;

// One statistic: caption with its icon, the figure with its detail and an optional bar. The "Unreachable" tile acts
// as a button (a click, Space or Return); the others are one element of text.
class HomeStatTile final : public QWidget, public AccessibleControl
{
    Q_OBJECT

public:
    explicit HomeStatTile(QWidget *parent = nullptr);

    QAccessible::Role accessibleRole() const override;
    QString accessibleDefaultName() const override { return homeStatAccessibleLabel(m_model); }
    QStringList accessibleActionNames() const override;
    void doAccessibleAction(const QString &name) override;

    void setModel(const HomeStatTileModel &model);
    const HomeStatTileModel &model() const { return m_model; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitCaption();

    HomeStatTileModel m_model;
    QLabel *m_icon;
    QLabel *m_caption;
    QLabel *m_value;
    QLabel *m_detail;
    QWidget *m_bar;
};

// The top of the overview: greeting, the lights-on line, "All On" and "All Off" behind a confirmation, and the
// statistic tiles.
class HomeOverviewHeader final : public QWidget
{
    Q_OBJECT

public:
    // The lights' counts come from `tally`, which the caller keeps and which outlives the header.
    HomeOverviewHeader(const ScreenContext &context, HomeLightTally &tally, QWidget *parent = nullptr);

    // The hour of the greeting; the current local hour unless a test sets it.
    void setHourSource(std::function<int()> hour) { m_hour = std::move(hour); }
    void refresh();
    void showUnreachable();
    // Opens the confirmation for switching everything on (true) or off (false).
    void askAll(bool on);

    QMessageBox *confirmation() const { return m_confirmation; }
    std::optional<bool> pendingConfirmation() const { return m_confirmAll; }
    const std::vector<HomeStatTile *> &tiles() const { return m_tiles; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange();
    int oneRowWidth() const;

    pellanor::BridgeConnection &m_connection;
    AppModel &m_model;
    QSettings &m_settings;
    HomeLightTally &m_tally;
    // The statistics are counted from what changed: a storm of light events moves lights and grouped lights alone.
    HomeRoomTally m_rooms;
    std::function<int()> m_hour;
    std::optional<bool> m_confirmAll;
    QMessageBox *m_confirmation = nullptr;
    QWidget *m_greetingBlock;
    QLabel *m_greeting;
    QLabel *m_subtitle;
    QWidget *m_controls;
    QPushButton *m_allOn;
    QPushButton *m_allOff;
    QBoxLayout *m_top;
    std::vector<HomeStatTile *> m_tiles;
    bool m_oneRow = true;
    HomeStats m_stats;
    const HomeStats &stats();
};

}
