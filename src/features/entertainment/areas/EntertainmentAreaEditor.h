#pragma once

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QImage>
#include <QPointer>
#include <QWidget>

#include "features/entertainment/ChannelLayoutView.h"
#include "features/entertainment/areas/AreaEditorModel.h"
#include "pellanor/entertainment/EntertainmentAreaDraft.h"
#include "shell/PageJob.h"

class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace pellanor
{
class BridgeConnection;
}

namespace vantrelisk
{

class FooterMessage;

class BusyIndicator;

class AreaPlanCanvas;
class AreaSaveJob;
class SegmentButton;

// The sheet that creates, edits and deletes an entertainment area: its name and use, the lights ticked in a list
// and placed on a plan, the selected light's height, and Save, Cancel and Delete. Refused while the area streams.
class EntertainmentAreaEditor final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EntertainmentAreaEditor)

public:
    using OnSaved = std::function<void(const std::string &areaID)>;
    static constexpr QSize sheetSize { 1040, 700 };

    EntertainmentAreaEditor(QDialog &sheet, pellanor::BridgeConnection &bridge, std::optional<std::string> areaID,
        OnSaved onSaved, QWidget *parent = nullptr);
    ~EntertainmentAreaEditor() override;

    const pellanor::EntertainmentAreaDraft &draft() const { return m_draft; }
    const std::optional<std::string> &selected() const { return m_selected; }
    const std::optional<QString> &error() const { return m_error; }
    bool isSaving() const { return m_saving; }
    bool isStreaming() const;
    bool canSave() const;
    QString title() const;
    const std::vector<AreaLight> &lights() const { return m_lights; }

    // Every change of the draft or the selection goes through these, and the sheet follows.
    void editDraft(const std::function<void(pellanor::EntertainmentAreaDraft &)> &edit);
    void select(std::optional<std::string> serviceID);
    // A light ticked or unticked in the list.
    void toggleLight(const std::string &serviceID);
    void setProjection(LayoutProjection projection);
    void save();
    void askToDelete();
    void deleteArea();
    void flashSelected();

private:
    void refresh(bool bridgeChanged = false);
    void refreshList(bool force);
    void refreshPanel();
    void refreshFooter();
    std::optional<pellanor::EntertainmentConfiguration> area() const;
    QWidget *makeHeader();
    QWidget *makeSidebar();
    QWidget *makeToolbar();
    QWidget *makePanel();
    QWidget *makeFooter();
    AreaSaveJob *startJob();
    void saved();
    void failed(const QString &message);

    QDialog &m_sheet;
    pellanor::BridgeConnection &m_bridge;
    std::optional<std::string> m_areaID;
    OnSaved m_onSaved;
    pellanor::EntertainmentAreaDraft m_draft;
    pellanor::EntertainmentAreaDraft m_original;
    std::optional<std::string> m_selected;
    LayoutProjection m_projection = LayoutProjection::top;
    bool m_saving = false;
    bool m_showingHeight = false; // the height slider shows the selected light's height, written by nobody
    std::optional<QString> m_error;
    std::vector<AreaLight> m_lights;
    QString m_listShows; // what the light list was built for

    QLabel *m_kindSymbol = nullptr;
    QLineEdit *m_name = nullptr;
    std::vector<QWidget *> m_kindTiles;
    QLabel *m_count = nullptr;
    QVBoxLayout *m_inArea = nullptr;
    QVBoxLayout *m_addable = nullptr;
    SegmentButton *m_plan = nullptr;
    SegmentButton *m_preview = nullptr;
    QToolButton *m_arrange = nullptr;
    QStackedWidget *m_planStack = nullptr;
    AreaPlanCanvas *m_canvas = nullptr;
    ChannelLayoutView *m_layout = nullptr;
    QStackedWidget *m_panelStack = nullptr;
    QLabel *m_hint = nullptr;
    QLabel *m_lightName = nullptr;
    QLabel *m_position = nullptr;
    QLabel *m_heightWord = nullptr;
    QSlider *m_height = nullptr;
    QPushButton *m_delete = nullptr;
    FooterMessage *m_status = nullptr;
    QPushButton *m_save = nullptr;
    BusyIndicator *m_saveSpinner = nullptr;
    QPointer<AreaSaveJob> m_job; // the save or delete running, which goes on when the sheet closes
};

// The plan of the room from above with one numbered dot per light; a dot is picked and dragged to its place.
class AreaPlanCanvas final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AreaPlanCanvas)

public:
    explicit AreaPlanCanvas(EntertainmentAreaEditor &editor, QWidget *parent = nullptr);
    // The placement whose dot takes a press at `point`, from the topmost down.
    std::optional<std::size_t> dotAt(const QPointF &point) const;
    // The name of the light whose dot is at `point`; empty away from the dots.
    QString lightNameAt(const QPointF &point) const;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void drag(const std::string &serviceID, const QPointF &point);
    QRectF plan() const { return areaplan::planRect(QSizeF(size())); }
    void drawDot(QPainter &painter, const QPointF &centre, double diameter, const QColor &fill, const QColor &ring,
        double ringWidth, int number);

    EntertainmentAreaEditor &m_editor;
    std::optional<std::string> m_dragging;
    // Dots as drawn, by look and place within a device pixel.
    std::map<std::array<qint64, 8>, QImage> m_dots;
};

// Opens the editor as a window-modal sheet over `over`.
void openAreaEditor(QWidget &over, pellanor::BridgeConnection &bridge, std::optional<std::string> areaID,
    EntertainmentAreaEditor::OnSaved onSaved);

// A save or a delete of an area that the editor started. It belongs to the connection, so it finishes as asked
// when the sheet closes meanwhile (a new area still becomes the selected one); the editor only observes it.
class AreaSaveJob final : public PageJob
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AreaSaveJob)

public:
    explicit AreaSaveJob(pellanor::BridgeConnection &bridge);

    // Creates the area (no id) or replaces it with `body`; `onSaved` gets the id of the area once it is written.
    void save(std::optional<std::string> areaID, pellanor::JSONValue body, EntertainmentAreaEditor::OnSaved onSaved);
    void remove(std::string areaID);
    // Once finished: the bridge's sentence when it refused, else nothing.
    const std::optional<QString> &error() const { return m_error; }

private:
    pellanor::BridgeConnection &m_bridge;
    std::optional<QString> m_error;
};

}
