#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QColor>
#include <QFrame>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include "features/scenes/SmartSceneOps.h"
#include "features/scenes/SmartSceneWeek.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace pellanor
{
class BridgeConnection;
struct SmartScene;
}

namespace vantrelisk
{

class PowerToggle;
class ScenesModel;

// One smart scene's week as seven bars, Monday first: the scenes that run through each day, today marked with
// the current time, the active slot outlined. Repaints each minute while shown.
class SmartSceneTimeline final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SmartSceneTimeline)

public:
    SmartSceneTimeline(pellanor::BridgeConnection &bridge, bool compact, QWidget *parent = nullptr);

    void set(std::vector<pellanor::SmartScene::DayTimeslots> week, std::optional<std::string> activeDay,
        std::optional<int> activeSlot);
    // The help text at a point: "07:00 – Relax"; empty off the segments.
    QString helpAt(const QPoint &point) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Where a segment lies on a bar `width` wide.
    static QRectF segmentRect(double width, double height, int start, int end);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    struct Metrics;
    const Metrics &metrics() const;
    QRectF barRect(int row) const;

    pellanor::BridgeConnection &m_bridge;
    bool m_compact;
    std::vector<pellanor::SmartScene::DayTimeslots> m_week;
    std::optional<std::string> m_activeDay;
    std::optional<int> m_activeSlot;
    QTimer m_minute;
};

// The Smart Scenes tab without smart scenes: an example day and the button that starts one.
class SmartScenesEmptyState final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SmartScenesEmptyState)

public:
    explicit SmartScenesEmptyState(std::function<void()> create, QWidget *parent = nullptr);
    QPushButton *createButton() const { return m_create; }

private:
    QPushButton *m_create;
};

// One smart scene of the list: name, room, switch and compact week. A click opens its page.
class SmartSceneCard final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SmartSceneCard)

public:
    SmartSceneCard(const pellanor::SmartScene &smart, ScenesModel &model, pellanor::BridgeConnection &bridge,
        QWidget *parent = nullptr);
    const std::string &smartSceneID() const { return m_id; }
    PowerToggle *toggle() const { return m_toggle; }
    // The context menu's entries run through these.
    void contextAction(const QString &title);
    QStringList menuTitles() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    ScenesModel &m_model;
    pellanor::BridgeConnection &m_bridge;
    std::string m_id;
    bool m_active = false;
    PowerToggle *m_toggle = nullptr;
};

// The Smart Scenes tab: the bridge's smart scenes as cards, or the empty state; and the delete confirmation that
// the model's pending smart delete asks for.
class SmartScenesListView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SmartScenesListView)

public:
    SmartScenesListView(ScenesModel &model, pellanor::BridgeConnection &bridge, QWidget *parent = nullptr);
    std::vector<SmartSceneCard *> cards() const;
    bool showsEmptyState() const;
    QMessageBox *confirmation() const { return m_confirmation; }

private:
    void rebuild();
    void askToDelete();

    ScenesModel &m_model;
    pellanor::BridgeConnection &m_bridge;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_grid = nullptr;
    QPointer<QMessageBox> m_confirmation;
    bool m_rebuildQueued = false;
};

// The page of one smart scene: its week, its timeslots by day set, activation, editing and deletion.
class SmartSceneDetailView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SmartSceneDetailView)

public:
    SmartSceneDetailView(std::string smartSceneID, ScenesModel &model, pellanor::BridgeConnection &bridge,
        QWidget *parent = nullptr);
    bool isNotFound() const;
    QPushButton *activateButton() const { return m_activate; }
    QLabel *subtitle() const { return m_subtitle; }
    // The toolbar's Delete: the confirmation; its "Delete" deletes.
    QMessageBox *askToDelete();

private:
    void rebuild();

    ScenesModel &m_model;
    pellanor::BridgeConnection &m_bridge;
    std::string m_id;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_page = nullptr;
    QPushButton *m_activate = nullptr;
    QLabel *m_subtitle = nullptr;
    QPointer<QMessageBox> m_confirmation;
};

}
