#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QWidget>

#include "features/entertainment/EntertainmentTexts.h"

class QActionGroup;
class QLabel;
class QMenu;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace vantrelisk
{

class EntertainmentController;
class EntertainmentVisualiser;
class ScreenRegistry;
struct ScreenContext;

// The Entertainment section's page for one bridge's controller: its tool row (title, subtitle, area menu, Edit
// Area, New Area, Start/Stop), the banners, the visualiser with the statistics and the legend, and the mode panel.
// It keeps only view state; everything else lives in the controller.
class EntertainmentScreen final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EntertainmentScreen)

public:
    // Opens the area editor for an area (none: a new one); it calls back with the id of the area it saved.
    using EditorOpener = std::function<void(
        QWidget &over, std::optional<std::string> areaID, std::function<void(const std::string &savedID)> onSaved)>;

    EntertainmentScreen(EntertainmentController &controller, EditorOpener opener, QWidget *parent = nullptr);
    ~EntertainmentScreen() override;

    EntertainmentController &controller() const { return m_controller; }
    QString subtitle() const;
    QPushButton *startStopButton() const { return m_startStop; }
    EntertainmentVisualiser *visualiser() const { return m_visualiser; }
    // What the Start/Stop button and the space bar do.
    void toggleStream();
    void openEditor(std::optional<std::string> areaID);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void refresh();
    void refreshBanners();
    void refreshAreaMenu();
    void appeared();
    void disappeared();

    EntertainmentController &m_controller;
    EditorOpener m_openEditor;
    QLabel *m_subtitle;
    QToolButton *m_areaMenuButton;
    QMenu *m_areaMenu;
    QActionGroup *m_areaGroup;
    QToolButton *m_editArea;
    QToolButton *m_newArea;
    QPushButton *m_startStop;
    QStackedWidget *m_pages;
    QVBoxLayout *m_banners;
    EntertainmentVisualiser *m_visualiser;
    bool m_shown = false;
    std::optional<StartStopLook> m_shownLook; // what the Start/Stop button shows now
};

}
