#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

#include "features/replace/AddDevicesModel.h"

class QCheckBox;
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QProgressBar;
class QScrollBar;
class QPushButton;
class QStackedWidget;
class QTimer;
class QVBoxLayout;

namespace pellanor
{
class BridgeConnection;
class JSONValue;
}

namespace vantrelisk
{

class AppModel;
class CardSlot;
class FooterMessage;
class LightBadge;
class PowerToggle;
class RoomMoves;
class SearchPulse;
class SettingsSection;

// "Add Lights": asks the bridge to search for Zigbee devices, lists the ones that join as cards to name, put in a
// room, blink or hand to the replace-light wizard. 640 × 520.
class AddDevicesSheet final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AddDevicesSheet)

public:
    AddDevicesSheet(QDialog &sheet, pellanor::BridgeConnection &connection, AppModel *model,
        std::optional<std::string> targetRoomID, QWidget *parent = nullptr);
    ~AddDevicesSheet() override;

    const AddDevicesModel &model() const { return m_model; }
    QString subtitle() const;
    bool cardsSettled() const; // no card is still on its way in
    void startSearch();
    void addInstallCode();
    // Moves one device into a room (or out of every room), after the moves queued before it.
    void move(const std::string &deviceID, std::optional<std::string> roomID, std::function<void(QString)> done = {});
    // A card's actions: send the name in its field (trimmed, at most 32 characters, only when it differs), and move
    // its device after sending a pending name.
    void commitName(const std::string &deviceID);
    void setRoom(const std::string &deviceID, std::optional<std::string> roomID);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void sendToDiscovery(const QString &what, const std::string &id, pellanor::JSONValue body,
        std::function<void(AddDevicesSheet &)> succeeded);
    std::optional<std::string> discoveryID() const;
    bool isSearching() const;
    bool supportsDefaultLinkKey() const;
    void devicesChanged();
    void refresh();
    void rebuildCards(bool entering);
    CardSlot *card(const std::string &deviceID, bool entering);
    void dropCard(const std::string &deviceID);
    void refreshCards();
    void reportOnCard(const std::string &deviceID, const QString &prefix, const QString &failure);

    // What a card shows that follows the bridge, and the room change it has on its way.
    struct CardState
    {
        QPointer<CardSlot> slot;
        QPointer<QLineEdit> name;
        QPointer<QComboBox> room;
        QPointer<QLabel> error;
        QPointer<PowerToggle> power;
        QPointer<LightBadge> badge;
        bool isLight = false;
        std::string shownName; // the device's name the field last took
        std::optional<std::optional<std::string>> movingTo; // a room id or no room, while a change runs
    };

    QPointer<QDialog> m_sheet;
    QPointer<pellanor::BridgeConnection> m_connection;
    QPointer<AppModel> m_appModel;
    std::optional<std::string> m_targetRoomID;
    AddDevicesModel m_model;
    QPointer<RoomMoves> m_moves;
    QElapsedTimer m_clock;
    std::optional<double> m_searchStarted; // seconds on m_clock
    std::size_t m_deviceCount = 0;
    bool m_busy = false;
    bool m_showOptions = false;
    bool m_installCodeAdded = false;
    QString m_error;
    std::vector<std::string> m_shownCards;
    std::map<std::string, CardState> m_cardStates;

    QLabel *m_subtitle = nullptr;
    SearchPulse *m_pulse = nullptr;
    QComboBox *m_rooms = nullptr;
    QWidget *m_roomsLabel = nullptr;
    std::shared_ptr<const void> m_roomsFilled; // the list of rooms the picker holds, refilled only when it changes
    QStackedWidget *m_area = nullptr;
    QProgressBar *m_countdownBar = nullptr;
    QLabel *m_countdownText = nullptr;
    QLabel *m_defaultLinkTip = nullptr;
    QWidget *m_cards = nullptr;
    QScrollBar *m_cardsBar = nullptr;
    QWidget *m_stillSearching = nullptr;
    QLineEdit *m_serials = nullptr;
    QLabel *m_invalidSerials = nullptr;
    SettingsSection *m_serialSection = nullptr;
    SettingsSection *m_otherSection = nullptr;
    QCheckBox *m_defaultLinkKey = nullptr;
    QLineEdit *m_mac = nullptr;
    QLineEdit *m_installCode = nullptr;
    QPushButton *m_addInstallCode = nullptr;
    QPushButton *m_optionsToggle = nullptr;
    FooterMessage *m_errorLabel = nullptr;
    QPushButton *m_search = nullptr;
    QTimer *m_countdown = nullptr;
};

}
