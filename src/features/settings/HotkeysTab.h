#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QDateTime>
#include <QUuid>
#include <QWidget>

#include "features/integration/HotkeyBinding.h"

class QCheckBox;
class QTimer;
class QToolButton;
class QVariantAnimation;

namespace pellanor
{
class BridgeConnection;
}

namespace vantrelisk
{

class AppModel;
class CenterSuspension;
class HotkeyCenter;
class HotkeySuspension;
class IntegrationSettings;
class KeyComboRecorder;
class MacActionEditor;
class SettingsListPage;
class SymbolView;

// The binding "Add Hotkey" appends: toggle the first room of the bridge, no key yet.
HotkeyBinding defaultHotkey(pellanor::BridgeConnection *current);
// The suggested bindings: Super+Alt+0 all off, and with a room Super+Alt+L, Up and Down on the first one.
std::vector<HotkeyBinding> suggestedHotkeys(pellanor::BridgeConnection &current);
// How long a binding shows that it fired, and how long its mark takes to fade in or out.
inline constexpr qint64 firedMarkMs = 3000;
inline constexpr int firedFadeMs = 350;
bool showsFiredMark(const QUuid &binding, const std::optional<QDateTime> &fired, const std::optional<QUuid> &firedID,
    const QDateTime &now);

// One binding of the Hotkeys tab: on or off, its key, its action, whether it just fired, and removal.
class HotkeyRow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HotkeyRow)

public:
    HotkeyRow(const HotkeyBinding &binding, AppModel &model, HotkeySuspension &hotkeys, QWidget *parent = nullptr);

    const QUuid &id() const { return m_id; }
    void present(const HotkeyBinding &binding, bool conflict, bool fired); // no signals
    KeyComboRecorder *recorder() const { return m_recorder; }
    MacActionEditor *editor() const { return m_editor; }
    // The bolt, on screen while it fades in, stands or fades out; shown() says where it is going.
    SymbolView *firedMark() const { return m_fired; }
    QVariantAnimation *firedFade() const { return m_firedFade; }
    bool showsFired() const { return m_showsFired; }

signals:
    void edited(const HotkeyBinding &binding);
    void removeClicked(const QUuid &id);

private:
    HotkeyBinding current() const;
    void showFired(bool fired);

    QUuid m_id;
    QCheckBox *m_enabled;
    KeyComboRecorder *m_recorder;
    MacActionEditor *m_editor;
    SymbolView *m_fired;
    QVariantAnimation *m_firedFade;
    bool m_showsFired = false;
    QToolButton *m_remove;
};

// The global hot keys: each binding with its key and action, suggestions while there are none, the ones that
// could not be grabbed marked, and a mark on the one that just fired. Every change is stored at once, and the
// hot keys are grabbed again.
class HotkeysTab final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HotkeysTab)

public:
    HotkeysTab(AppModel &model, IntegrationSettings &settings, HotkeyCenter &center, QWidget *parent = nullptr);
    ~HotkeysTab() override;

    // What the fired mark measures against.
    void setClock(std::function<QDateTime()> now);
    std::vector<HotkeyRow *> rows() const { return m_rows; }
    SettingsListPage *page() const { return m_page; }

private:
    void add();
    void addSuggestions();
    void remove(const QUuid &id);
    void write(const HotkeyBinding &binding);
    void rebuild();
    void refreshRows();
    void refreshEmptyState();

    AppModel &m_model;
    IntegrationSettings &m_settings;
    HotkeyCenter &m_center;
    std::unique_ptr<CenterSuspension> m_suspension;
    std::function<QDateTime()> m_now;
    SettingsListPage *m_page;
    std::vector<HotkeyRow *> m_rows;
    QTimer *m_firedTimer;
    bool m_emptyEnabled = false;
};

}
