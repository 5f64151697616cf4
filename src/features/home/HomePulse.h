#pragma once

#include <functional>

#include <QObject>

class QVariantAnimation;

namespace vantrelisk
{

// The repeating pulse of a symbol that shows something under way (motion, a running effect): its opacity swings
// down and back while running, and rests at full opacity otherwise.
class HomePulse final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomePulse)

public:
    // `show` gets every new opacity, and 1 when the pulse stops.
    HomePulse(std::function<void(double opacity)> show, QObject *parent);

    void setRunning(bool running);
    bool isRunning() const;
    double opacity() const;

private:
    QVariantAnimation *m_animation;
    std::function<void(double)> m_show;
};

}
