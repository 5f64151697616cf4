#pragma once

#include <functional>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>

class QLabel;
class QWidget;

namespace pellanor
{
class BridgeConnection;
}

namespace vantrelisk
{

// Holds a quit until what the user asked for has gone: the program's effects put their lights back, and every
// write still waiting is sent at the bridge's pace, while a small window says what is finishing and how much is
// left ("Finishing 188 lights…"). A second quit ends at once. When the program ends without asking (a desktop
// logout, a quit the loop never saw), what still waits is sent before it goes, blocking, as far as the session
// lets it.
class QuitFinisher final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuitFinisher)

public:
    using Connections = std::function<std::vector<pellanor::BridgeConnection *>()>;

    explicit QuitFinisher(Connections connections, QObject *parent = nullptr);
    ~QuitFinisher() override;

    bool isFinishing() const { return m_finishing; }
    // "Finishing 188 lights…"; empty while no quit waits.
    const QString &text() const { return m_text; }
    // The small window saying it, while a quit waits (none without a screen).
    QWidget *notice() const { return m_notice; }
    // Lights and other resources whose writes wait or are in flight, on every bridge.
    std::size_t waiting() const;
    // The quit path when the loop is still running: true when the quit is held for what waits.
    bool holdQuit();
    // What waits, sent now with blocking requests; the program is ending.
    std::size_t sendWhatWaits();

signals:
    void textChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();

    Connections m_connections;
    bool m_finishing = false;
    bool m_endNow = false;
    QString m_text;
    QPointer<QWidget> m_notice;
    QLabel *m_label = nullptr;
};

}
