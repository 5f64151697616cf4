#pragma once

#include <functional>

#include <QAbstractButton>
#include <QFrame>

#include "features/effects/EffectCatalog.h"
#include "features/effects/NowPlaying.h"
#include "pellanor/entertainment/EntertainmentPalette.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace pellanor
{
class BridgeConnection;
}

namespace vantrelisk
{

class ElidedLabel;
class SymbolView;
class EffectPreview;
class PreviewClock;

// "Playing" in green beside a waveform whose bars light up one after another, again and again, while it is shown.
class PlayingBadge final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PlayingBadge)

public:
    static constexpr int steps = 4; // the lit band's places across the symbol, then a pause with all lit
    static constexpr int stepMs = 150;

    explicit PlayingBadge(QWidget *parent = nullptr);
    int step() const { return m_step; }
    bool isAnimating() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTimer *m_timer;
    int m_step = 0;
};

// A catalogue card: preview, title, summary and the plan's tag. A button: a click (or Space) selects it; a double
// click plays or stops.
class EffectCard final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EffectCard)

public:
    EffectCard(const EffectItem &item, PreviewClock *clock, QWidget *parent = nullptr);
    void present(const EffectPlan &plan, const pellanor::EntertainmentPalette &palette,
        const pellanor::CircadianCurve &curve, bool selected, bool playing);
    const EffectItem &item() const { return m_item; }
    bool isPlaying() const { return m_playing; }

signals:
    void selected();
    void playToggled();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    EffectItem m_item;
    EffectPreview *m_preview;
    PlayingBadge *m_playingLabel;
    SymbolView *m_tagSymbol;
    ElidedLabel *m_tag;
    bool m_selected = false;
    bool m_playing = false;
};

// One playing effect: where it plays, who runs it, its time and progress, and Stop.
class NowPlayingCard final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NowPlayingCard)

public:
    explicit NowPlayingCard(QWidget *parent = nullptr);
    void present(const PlayingEffect &playing, pellanor::BridgeConnection &bridge, bool selected, const QDateTime &now);
    void refreshTime(const QDateTime &now); // the one-second clock
    const std::string &playingID() const { return m_playing.id; }

signals:
    void selected();
    void stopped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    PlayingEffect m_playing;
    QLabel *m_symbol;
    QLabel *m_title;
    ElidedLabel *m_where;
    SymbolView *m_whoSymbol;
    QLabel *m_who;
    QLabel *m_time;
    QProgressBar *m_progress;
    QPushButton *m_stop;
    bool m_selected = false;
};

}
