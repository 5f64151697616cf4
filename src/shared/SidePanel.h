#pragma once

#include <QWidget>

class QFrame;
class QVariantAnimation;

namespace vantrelisk
{

// A view with a panel at its trailing edge: the content fills the rest, and while the panel is presented a divider
// and the panel, at its fixed width and the full height, sit beside it. Presenting or hiding slides the divider and
// panel in from or out to the trailing edge.
class SidePanel final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SidePanel)

public:
    static constexpr int slideMs = 200;

    // Takes ownership of `content` and `panel`.
    SidePanel(QWidget *content, QWidget *panel, int panelWidth, QWidget *parent = nullptr);

    bool isPresented() const { return m_presented; }
    void setPresented(bool presented, bool animated = true);
    // True while the panel slides in or out, and after a slide in until the panel was drawn at rest. Slow work for
    // the panel waits until `settled`: the loop draws nothing while it runs, so work done sooner would hide the
    // slide, and a click on the toggle made meanwhile would act on a state the user never saw.
    bool isSliding() const;
    QWidget *content() const { return m_content; }
    QWidget *panel() const { return m_panel; }
    // The panel's place: divider and panel, as wide as they show now.
    QWidget *tray() const { return m_tray; }

signals:
    void settled(); // a slide came to its end

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showWidth(int width);

    QWidget *m_content;
    QWidget *m_panel;
    QWidget *m_tray;
    int m_panelWidth;
    bool m_presented = true;
    bool m_awaitingSight = false;
    QVariantAnimation *m_slide;
};

}
