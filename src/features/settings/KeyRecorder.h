#pragma once

#include <functional>
#include <optional>

#include <QAbstractButton>

#include "features/integration/HotkeyBinding.h"

namespace vantrelisk
{

class HotkeyCenter;

// What the key recorder asks of the hot-key centre: the hot keys let go while it records, and taken again after.
class HotkeySuspension
{
public:
    virtual ~HotkeySuspension() = default;
    virtual void setSuspended(bool suspended) = 0;
    virtual void unregisterAll() = 0;
    virtual void reload() = 0;
};

// The application's hot-key centre behind that face.
class CenterSuspension final : public HotkeySuspension
{
public:
    explicit CenterSuspension(HotkeyCenter &center)
        : m_center(center)
    {
    }
    void setSuspended(bool suspended) override;
    void unregisterAll() override;
    void reload() override;

private:
    HotkeyCenter &m_center;
};

// The field of a hot-key row that shows its combination and records a new one: a click starts recording with
// every hot key let go, and the next key press with Ctrl, Alt or Super (or F1 to F20 alone) becomes the
// combination. Escape stops, Delete or Backspace clears. While it records, every key press of the application
// comes here, and a refused one beeps. It is a button: it acts on the click's release, on Space and on Return, and
// assistive tools read it as a button named by what it shows.
class KeyComboRecorder final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KeyComboRecorder)

public:
    KeyComboRecorder(HotkeySuspension &hotkeys, QWidget *parent = nullptr);
    ~KeyComboRecorder() override;

    const std::optional<KeyCombo> &combo() const { return m_combo; }
    void setCombo(const std::optional<KeyCombo> &combo); // the caller's value; no signal
    bool hasConflict() const { return m_conflict; }
    void setConflict(bool conflict);
    bool isRecording() const { return m_recording; }
    QString text() const; // what the field shows; the button's own text stays empty, so no mnemonic is made of it
    void setBeep(std::function<void()> beep) { m_beep = std::move(beep); }

    void start();
    void stop();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void comboEdited(); // combo() holds the recorded or cleared combination

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void handleKey(const QKeyEvent &event);
    void updateLook();

    HotkeySuspension &m_hotkeys;
    std::optional<KeyCombo> m_combo;
    bool m_conflict = false;
    bool m_recording = false;
    bool m_filtering = false;
    std::function<void()> m_beep;
};

}
