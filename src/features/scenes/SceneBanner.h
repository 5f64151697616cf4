#pragma once

#include <QString>
#include <QWidget>

class QVariantAnimation;

namespace vantrelisk
{

class ScenesModel;

// The confirmation banner laid over the bottom of a Scenes page: a check mark and the model's text. It comes in
// from the bottom edge while fading in, and leaves the same way; a new text while it shows changes in place.
class SceneBanner final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SceneBanner)

public:
    static constexpr int motionMs = 300; // close to a critically damped spring of 0.3 s response
    explicit SceneBanner(QWidget *parent = nullptr);
    // A banner over `parent` that shows the model's banner text while it has one.
    static SceneBanner *following(ScenesModel &model, QWidget &parent);
    void setText(const QString &text, bool failure = false); // a failure has a warning sign in place of the tick
    QString text() const { return m_text; }
    bool isFailure() const { return m_failure; }
    QSize sizeHint() const override;
    // The capsule as drawn, in the banner's coordinates: the widget is larger by the shadow's margins.
    QRect capsule() const;
    void place(); // the capsule centred at the bottom of the parent, 18 above its edge; again on every resize
    // How far in it is: 0 below the parent's bottom edge and transparent, 1 in place and opaque.
    double progress() const { return m_progress; }
    bool isMoving() const;
    void finishMotion(); // to where the motion was going, at once

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void moveTo(double target);

    QString m_text;
    bool m_failure = false;
    QString m_drawn; // the text drawn: while leaving, the one that was shown
    bool m_drawnFailure = false;
    double m_progress = 0;
    QVariantAnimation *m_motion;
};

}
