#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include "features/automation/switches/AutoSwitchInfo.h"
#include "features/automation/switches/AutoSwitchPage.h"
#include "features/automation/switches/AutoSwitchPictures.h"
#include "features/automation/AutomationContext.h"
#include "features/automation/switches/SwitchConfigLogic.h"
#include "pellanor/v1/SwitchConfiguration.h"
#include "pellanor/v1/SwitchPlan.h"
#include "pellanor/v1/V1Datastore.h"

class QGridLayout;
class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace vantrelisk
{

class AutoPlanReview;
class AutoSegmented;
class AutoSwitchActionEditor;
class AutoSwitchDrawing;
class SheetDialog;
class SwitchConfigLabel;
struct ScreenContext;

// One cell of the button and gesture matrix: what the gesture does, its time slots and other applications' use.
class SwitchConfigCell final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SwitchConfigCell)

public:
    static constexpr int cellHeight = 58;

    SwitchConfigCell(int button, pellanor::ButtonEventKind event, QWidget *parent);
    void setCell(const SwitchCellContent &content, bool selected);
    const SwitchCellContent &content() const { return m_content; }
    bool isSelected() const { return m_selected; }
    QString shownText() const; // the summary, the automatic stop or the dash
    int button() const { return m_button; }
    pellanor::ButtonEventKind event() const { return m_event; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitText();

    int m_button;
    pellanor::ButtonEventKind m_event;
    SwitchCellContent m_content;
    QString m_full;
    bool m_selected = false;
    QLabel *m_text;
    SwitchConfigLabel *m_slots;
    SwitchConfigLabel *m_foreign;
};

// The switch, its classic sensor, the last presses, the button it opens on and the switches to copy from: what a
// switch page opens the configurator with.
using SwitchConfiguratorInputs = SwitchConfiguratorRequest;

// The switch configurator: every button and gesture of one switch with time-slotted actions, the plan of classic
// rules they compile into, and its review and apply. The configuration read from the bridge is kept beside the one
// being edited; a refresh of the classic state reloads only while the two agree. Main thread.
class SwitchConfiguratorView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SwitchConfiguratorView)

public:
    static constexpr QSize oneButtonSize { 720, 560 };
    static constexpr QSize allButtonsSize { 900, 680 };

    explicit SwitchConfiguratorView(SwitchConfiguratorInputs inputs, QWidget *parent = nullptr);
    ~SwitchConfiguratorView() override;

    const std::optional<pellanor::SwitchConfiguration> &config() const { return m_config; }
    const std::optional<pellanor::SwitchConfiguration> &original() const { return m_original; }
    bool hasUnappliedEdits() const { return m_config != m_original; }
    int selButton() const { return m_selButton; }
    pellanor::ButtonEventKind selEvent() const { return m_selEvent; }
    const std::optional<pellanor::SwitchPlan> &reviewing() const { return m_reviewing; }
    bool isApplying() const { return m_applying; }
    const std::optional<pellanor::V1Datastore::ApplyReport> &report() const { return m_report; }
    const SwitchFooterState &footerState() const { return m_footer; }
    const pellanor::SwitchPlan &plan() const { return m_plan; }
    std::string defaultGroup() const;

    void load();
    void select(int button, pellanor::ButtonEventKind event);
    void setStates(const std::map<int, AutoButtonPress> &states);
    void applyTemplate(ConfigTemplate configTemplate);
    void copy(const AutoSwitchInfo &source);
    void clearEverything();
    void revert();
    void review(pellanor::SwitchPlan plan);
    void cancelReview();
    void apply(pellanor::SwitchPlan plan);

    // For tests and the screenshots.
    AutoSwitchDrawing *drawing() const { return m_drawing; }
    SwitchConfigCell *cell(int button, pellanor::ButtonEventKind event) const;
    AutoSegmented *focusPicker() const { return m_focusPicker; }
    QWidget *callout() const { return m_callout; }
    QStringList calloutRows() const { return m_calloutRows; }
    QWidget *bindingEditor() const { return m_binding; }
    QMenu *addActionMenu() const { return m_addMenu; }
    QPushButton *timeSlotButton() const { return m_timeSlot; }
    QMenu *slotMenu(int slot) const;
    QToolButton *slotRemoveButton(int slot) const;
    QStringList slotTexts() const; // "Any time", or "07:00 to 20:00 (overnight)" as the slot cards read
    std::vector<AutoSwitchActionEditor *> actionEditors() const;
    QStringList warnings() const;
    QLabel *emptyNote() const { return m_emptyNote; }
    QWidget *reportCard() const { return m_reportCard; }
    QStringList reportLines() const { return m_reportLines; }
    QMenu *quickSetups() const { return m_quickMenu; }
    SwitchConfigLabel *statusLabel() const { return m_status; }
    SwitchConfigLabel *limitLabel() const { return m_limit; }
    QPushButton *closeButton() const { return m_close; }
    QPushButton *revertButton() const { return m_revert; }
    QPushButton *removeButton() const { return m_remove; }
    QPushButton *reviewButton() const { return m_review; }
    SheetDialog *reviewSheet() const;
    AutoPlanReview *reviewContent() const;

signals:
    void stateChanged(); // any of the screen's state, after the screen was brought up to date

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void build();
    QWidget *makeIntro();
    QWidget *makeFocusHeader();
    QWidget *makeMatrix();
    QWidget *makeFooter();
    void rebuildTop();
    void rebuildCallout();
    void rebuildBinding();
    void rebuildReport();
    void refreshOverview(); // cells, focus segments, warnings and footer: after every edit
    void refreshWarnings();
    void placeDrawing();
    pellanor::SwitchBinding shownBinding() const;
    void storeBinding(pellanor::SwitchBinding binding, bool structural);
    void setConfig(pellanor::SwitchConfiguration config);
    QWidget *makeSlot(const pellanor::SwitchBinding &binding, std::size_t index);
    QMenu *kindMenu(QWidget *parent, const std::function<void(AutoSwitchActionKind)> &chosen);

    SwitchConfiguratorInputs m_in;
    std::optional<pellanor::SwitchConfiguration> m_config;
    std::optional<pellanor::SwitchConfiguration> m_original;
    int m_selButton = 1;
    pellanor::ButtonEventKind m_selEvent = pellanor::ButtonEventKind::shortRelease;
    std::optional<pellanor::SwitchPlan> m_reviewing;
    bool m_applying = false;
    std::optional<pellanor::V1Datastore::ApplyReport> m_report;
    pellanor::SwitchPlan m_reportPlan; // the plan the report answers
    pellanor::SwitchPlan m_plan;
    SwitchFooterState m_footer;

    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_top = nullptr;
    QWidget *m_matrixRow = nullptr;
    QWidget *m_matrix = nullptr;
    AutoSwitchDrawing *m_drawing = nullptr;
    std::vector<SwitchConfigCell *> m_cells;
    QWidget *m_focusHolder = nullptr;
    AutoSegmented *m_focusPicker = nullptr;
    QStringList m_focusTexts;
    QMenu *m_quickMenu = nullptr;
    QWidget *m_callout = nullptr;
    QStringList m_calloutRows;
    QWidget *m_binding = nullptr;
    QMenu *m_addMenu = nullptr;
    QPushButton *m_timeSlot = nullptr;
    QLabel *m_emptyNote = nullptr;
    std::vector<QWidget *> m_slotCards;
    std::vector<QMenu *> m_slotMenus;
    std::vector<QToolButton *> m_slotRemoves;
    QStringList m_slotTexts;
    std::vector<AutoSwitchActionEditor *> m_actionEditors;
    QWidget *m_warnings = nullptr;
    QVBoxLayout *m_warningsLayout = nullptr;
    QStringList m_warningTexts;
    QWidget *m_reportCard = nullptr;
    QStringList m_reportLines;
    SwitchConfigLabel *m_status = nullptr;
    SwitchConfigLabel *m_limit = nullptr;
    QPushButton *m_close = nullptr;
    QPushButton *m_revert = nullptr;
    QPushButton *m_remove = nullptr;
    QPushButton *m_review = nullptr;
    QPointer<SheetDialog> m_reviewSheet;
};

// The configurator of a switch as a window-modal sheet over `parent`, opened with open() at its size (one button
// or all buttons); the sheet closes itself after a clean apply and deletes itself once closed. Null when the
// bridge has no such switch or no classic sensor for it.
SheetDialog *openSwitchConfigurator(const ScreenContext &context, const std::string &deviceID, QWidget *parent,
    std::optional<int> focusButton = std::nullopt,
    std::optional<pellanor::SwitchConfiguration> startingConfig = std::nullopt,
    std::map<int, AutoButtonPress> states = {});

}
