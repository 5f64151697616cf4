#pragma once

#include <QWidget>

class QButtonGroup;
class QLabel;
class QVBoxLayout;

namespace vantrelisk
{

class EntertainmentController;
class PlaySlider;
class PlayPalettePicker;
class PlayPanelCard;

// The Entertainment screen's right-hand column: the mode picker, the brightness limit and the chosen mode's own
// cards. Every control writes one field of the controller's preferences; the panel starts and stops nothing.
class ModePanel final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ModePanel)

public:
    static constexpr int width = 340;

    explicit ModePanel(EntertainmentController &controller, QWidget *parent = nullptr);

private:
    void follow();
    void showModeCards();

    EntertainmentController &m_controller;
    QButtonGroup *m_modes;
    PlaySlider *m_cap;
    QWidget *m_modeCards = nullptr;
    int m_shownMode = -1;
};

// Ambience's cards: the effect grid with the effect's summary, its speed, intensity and scale, and its palette.
class AmbiencePanel final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AmbiencePanel)

public:
    explicit AmbiencePanel(EntertainmentController &controller, QWidget *parent = nullptr);

private:
    void follow();

    EntertainmentController &m_controller;
    QButtonGroup *m_effects;
    QLabel *m_summary;
    PlaySlider *m_speed;
    PlaySlider *m_intensity;
    PlaySlider *m_scale;
    PlayPanelCard *m_paletteCard;
    PlayPalettePicker *m_palettes;
};

}
