#pragma once

#include <QString>
#include <QWidget>

namespace vantrelisk
{

class ScenesModel;

// The confirmation banner laid over the bottom of a Scenes page: a check mark and the model's text.
class SceneBanner final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SceneBanner)

public:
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

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString m_text;
    bool m_failure = false;
};

}
