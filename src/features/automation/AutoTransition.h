#pragma once

#include <functional>

#include <QObject>

class QVariantAnimation;
class QWidget;

namespace vantrelisk
{

// A value between 0 and 1 that eases out towards its target, for a widget's short fades and scales. While the
// widget is not on screen there is nothing to watch, so the value lands at once.
class AutoTransition final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AutoTransition)

public:
    // `changed` gets every new value, the last one being the target.
    AutoTransition(QWidget *owner, int milliseconds, std::function<void(double)> changed);

    void go(double target);
    void jump(double value);
    double value() const { return m_value; }
    double target() const { return m_target; }
    bool isRunning() const;

private:
    void set(double value);

    QWidget *m_owner;
    QVariantAnimation *m_animation;
    std::function<void(double)> m_changed;
    double m_value = 0;
    double m_target = 0;
};

}
