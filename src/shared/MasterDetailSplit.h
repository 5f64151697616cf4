#pragma once

#include <QWidget>

#include "pellanor/core/Setting.h"

class QSettings;

namespace vantrelisk
{

class SplitHandle;

// The settings that splits store their sizes in. Splits of one hub that share a key follow each other's drags at
// once; the application model owns the hub of the running profile.
class SplitSettingsHub final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SplitSettingsHub)

public:
    explicit SplitSettingsHub(QSettings &settings, QObject *parent = nullptr);

    QSettings &settings() const { return m_settings; }
    void store(const pellanor::Setting<double> &setting, double value);

signals:
    void stored(const QString &key);

private:
    QSettings &m_settings;
};

// List width shown for a stored width: the lower bound first, so a minimum above the maximum gives the maximum.
double masterDetailWidth(double stored, double minWidth, double maxWidth);
// Bottom panel height shown in `available` points: never below minBottom, leaving minTop above while both fit.
double bottomPanelHeight(double stored, double available, double minTop, double minBottom);
// Height stored during a drag that moved the divider by dy (downwards positive) from `start`.
double draggedBottomHeight(double start, double dy, double available, double minTop, double minBottom);

struct MasterDetailBounds
{
    double minWidth = 220;
    double idealWidth = 280;
    double maxWidth = 420;
    double minDetailWidth = 360;
};

// A list pane of adjustable width beside a detail pane that takes the rest. The width is a setting shared by
// every split with the same id; dragging the divider stores it, a double click restores the ideal width.
class MasterDetailSplit final : public QWidget
{
    Q_OBJECT

public:
    MasterDetailSplit(SplitSettingsHub &settings, const QString &id, QWidget *master, QWidget *detail,
        MasterDetailBounds bounds = {}, QWidget *parent = nullptr);
    ~MasterDetailSplit() override;

    const pellanor::Setting<double> &storedWidth() const { return m_storedWidth; } // "split." + id + ".width"
    double listWidth() const; // the stored width within the bounds

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void relayout();
    void store(double width);

    SplitSettingsHub &m_settings;
    pellanor::Setting<double> m_storedWidth;
    MasterDetailBounds m_bounds;
    QWidget *m_master;
    QWidget *m_detail;
    SplitHandle *m_handle;
};

// A top pane above a bottom panel of adjustable height, stored under the caller's setting.
class BottomPanelSplit final : public QWidget
{
    Q_OBJECT

public:
    BottomPanelSplit(SplitSettingsHub &settings, pellanor::Setting<double> height, double minTop, double minBottom,
        QWidget *top, QWidget *bottom, QWidget *parent = nullptr);
    ~BottomPanelSplit() override;

    double panelHeight() const; // the stored height as shown in the current size

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void relayout();

    SplitSettingsHub &m_settings;
    pellanor::Setting<double> m_height;
    double m_minTop;
    double m_minBottom;
    QWidget *m_top;
    QWidget *m_bottom;
    SplitHandle *m_handle;
};

}
