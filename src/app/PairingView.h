#pragma once

#include <functional>

#include <QPointer>
#include <QWidget>

#include "pellanor/network/PairingSession.h"

class QLabel;
class QPushButton;

namespace vantrelisk
{

class SymbolView;

// The status line under the title, by the pairing's state.
struct PairingStatusLine
{
    enum class Tone
    {
        secondary,
        success,
        failure
    };
    QString text;
    Tone tone = Tone::secondary;
    bool showsCheckmark = false;
    bool operator==(const PairingStatusLine &) const = default;
};
PairingStatusLine pairingStatusLine(const pellanor::PairingSession::State &state);

// One link-button pairing in progress: the instruction, the countdown, and the outcome, with Cancel and, after a
// failure, Try Again. It watches the session; the view that shows it starts it.
class PairingView final : public QWidget
{
    Q_OBJECT

public:
    PairingView(pellanor::PairingSession &session, std::function<void()> cancel, std::function<void()> retry,
        QWidget *parent = nullptr);

    const PairingStatusLine &statusLine() const { return m_line; }

    // After a failure for which `available` holds (the bridge presented a certificate other than the pinned one),
    // "Trust New Certificate…" runs `trust`.
    void offerTrust(std::function<bool()> available, std::function<void()> trust);

private:
    void refresh();

    QPointer<pellanor::PairingSession> m_session;
    std::function<void()> m_cancel;
    std::function<void()> m_retry;
    std::function<bool()> m_trustAvailable;
    std::function<void()> m_trust;
    PairingStatusLine m_line;
    QLabel *m_title;
    SymbolView *m_check;
    QLabel *m_status;
    QPushButton *m_tryAgain;
    QPushButton *m_trustButton;
};

}
