#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>
#include <QPointer>
#include <QScrollArea>
#include <QString>

#include "features/automation/switches/AutoSwitchInfo.h"
#include "features/automation/switches/AutoSwitchLive.h"
#include "features/automation/AutomationContext.h"
#include "features/automation/switches/SwitchPageText.h"
#include "shell/ScreenContext.h"

class QLabel;
class QBoxLayout;
class QVBoxLayout;

namespace pellanor
{
class V1Datastore;
struct V1Snapshot;
}

namespace vantrelisk
{

class AutoSwitchDrawing;
class MoreMenu;
class SwitchButtonCard;

namespace switchpage
{
class TagLabel;
}

// What the switch configurator is opened with from a switch page.
struct SwitchConfiguratorRequest
{
    AutomationContext ctx;
    AutoSwitchInfo info;
    std::string sensorID;
    std::map<int, AutoButtonPress> states;
    std::optional<int> focusButton; // none: all buttons
    std::optional<pellanor::SwitchConfiguration> startingConfig;
    std::vector<AutoSwitchInfo> copySources;
    std::function<void()> onClose; // closes the sheet; call after a plan applied without errors
};

// Makes the configurator's content inside the sheet the page opened (720 × 560 for a button, 900 × 680 for all).
using SwitchConfiguratorFactory = std::function<QWidget *(QDialog &sheet, const SwitchConfiguratorRequest &request)>;

// The page of one switch: who it is and its battery, its drawing with the last press, its recent presses, one card
// per button telling what each gesture does by the bridge's rules, other applications' set-ups, and the rules
// that react to the switch without being gestures. Changes happen only in the sheets it opens.
class AutoSwitchPage final : public QScrollArea
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AutoSwitchPage)

public:
    AutoSwitchPage(const ScreenContext &context, pellanor::V1Datastore &store, AutoSwitchInfo info,
        std::vector<AutoSwitchInfo> allSwitches, QWidget *parent = nullptr);
    ~AutoSwitchPage() override;

    // The same switch as the inventory has it now.
    void setSwitches(AutoSwitchInfo info, std::vector<AutoSwitchInfo> allSwitches);
    void setLive(const std::map<int, AutoButtonPress> &states, const std::optional<AutoRotary> &rotary,
        const std::deque<AutoSwitchEvent> &feed);
    void setConfiguratorFactory(SwitchConfiguratorFactory factory) { m_configurator = std::move(factory); }
    // Where take-over records are written; none keeps them in memory only.
    void setRecordsFolder(QString folder) { m_recordsFolder = std::move(folder); }

    const AutoSwitchInfo &info() const { return m_info; }
    const std::optional<pellanor::SwitchReading> &reading() const { return m_reading; }
    const std::optional<SwitchSheet> &editing() const { return m_editing; }
    void setEditing(std::optional<SwitchSheet> sheet);
    QDialog *sheet() const { return m_sheet; }

    AutoSwitchDrawing *drawing() const { return m_drawing; }
    SwitchButtonCard *card(int button) const;
    MoreMenu *moreMenu() const { return m_more; }
    QWidget *banner() const { return m_banner; }
    QString tagText() const;
    double tagFade() const; // how far the latest press's capsule has faded in, 0 to 1
    QStringList recentTexts() const;
    QWidget *unreadableCard() const { return m_unreadable; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitDrawing();
    void fitBody();
    void buildHeader();
    static QStringList headerKey(const AutoSwitchInfo &info);
    static std::vector<std::string> shownNames(const pellanor::V1Snapshot &snapshot);
    void reread();
    void showLastPressed();
    void buildBody();
    void showTag();
    void showRecent();
    void refreshCardPresses();
    void openSheet(const SwitchSheet &sheet);
    AutomationContext context() const;

    ScreenContext m_context;
    QPointer<pellanor::V1Datastore> m_store;
    AutoSwitchInfo m_info;
    std::vector<AutoSwitchInfo> m_all;
    std::map<int, AutoButtonPress> m_states;
    std::optional<AutoRotary> m_rotary;
    std::vector<AutoSwitchEvent> m_recent;
    std::optional<pellanor::SwitchReading> m_reading;
    std::optional<SwitchSheet> m_editing;
    QPointer<QDialog> m_sheet;
    QPointer<QLabel> m_lastPressed;
    QStringList m_headerKey;
    bool m_bodyBuilt = false;
    std::vector<std::string> m_names;
    std::optional<QString> m_unknown; // what the cards say while the rules are not read
    QPointer<QWidget> m_sheetContent;
    SwitchConfiguratorFactory m_configurator;
    QString m_recordsFolder;

    QVBoxLayout *m_column = nullptr;
    QWidget *m_header = nullptr;
    MoreMenu *m_more = nullptr;
    QWidget *m_banner = nullptr;
    AutoSwitchDrawing *m_drawing = nullptr;
    switchpage::TagLabel *m_tag = nullptr;
    QWidget *m_recentBlock = nullptr;
    QVBoxLayout *m_cards = nullptr;
    QBoxLayout *m_body = nullptr;
    QWidget *m_left = nullptr;
    QWidget *m_right = nullptr;
    std::vector<SwitchButtonCard *> m_cardWidgets;
    QWidget *m_unreadable = nullptr;
};

}
