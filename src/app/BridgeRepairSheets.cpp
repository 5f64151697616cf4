/*
 * Two ways to mend a bridge the app already knows. The address sheet takes a typed or discovered
 * address, checks its form, probes it in a coroutine and hands it to the connection only when the
 * same bridge id answers. The pairing sheet looks the connection up by id for each attempt, builds
 * a fresh view for it and then starts the pairing flow. Both emit dismissRequested and leave the
 * closing to their owner. Probes, pairings and alerts can finish after a sheet or a connection is
 * gone, so their callbacks hold QPointers and test them first.
 */
#include "app/BridgeRepairSheets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/AppStyle.h"
#include "app/BridgeProblemActions.h"
#include "app/HostForm.h"
#include "app/PairingView.h"
#include "pellanor/core/Text.h"
#include "pellanor/network/ClientErrors.h"
#include "pellanor/store/BridgeConnection.h"
#include "shared/BusyIndicator.h"
#include "shared/Buttons.h"
#include "shared/SymbolView.h"
#include "shared/Theme.h"
#include "shell/AppModel.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;
using pellanor::BridgeConnection;
using pellanor::BridgeInfo;
using pellanor::PairingSession;
using pellanor::toQString;
using pellanor::toStdString;

namespace vantrelisk
{

namespace
{

class FoundBanner final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // Taken from the palette at each paint, so the tint follows a change of palette.
        painter.setBrush(withAlpha(Theme::color(Theme::green, palette()), 0.08));
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
};

}

std::optional<QString> foundAddress(
    const std::vector<pellanor::DiscoveredBridge> &discovered, const std::string &bridgeID, const std::string &host)
{
    for (const pellanor::DiscoveredBridge &bridge : discovered) {
        if (bridge.id == bridgeID && bridge.host && *bridge.host != host) {
            return toQString(*bridge.host);
        }
    }
    return std::nullopt;
}

// Both sides are upper-cased, so "00ab" and "00AB" count as one bridge.
bool isSameBridge(const std::string &probedID, const std::string &bridgeID)
{
    return pellanor::upperCased(probedID) == pellanor::upperCased(bridgeID);
}

QString differentBridgeMessage(const BridgeInfo &probed)
{
    return u"That's a different bridge ("_s + toQString(probed.name) + u", "_s + toQString(probed.id) + u")."_s;
}

BridgeAddressSheet::BridgeAddressSheet(AppContext &context, BridgeConnection &bridge, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_bridge(&bridge)
    , m_banner(new FoundBanner(this))
    , m_bannerText(new QLabel(m_banner))
    , m_host(new QLineEdit(this))
    , m_errorRow(new QWidget(this))
    , m_error(new QLabel(m_errorRow))
    , m_checkingRow(new QWidget(this))
    , m_connect(makeProminentButton(u"Connect"_s, this))
{
    setObjectName(u"addressSheet"_s);
    setFixedWidth(460);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    auto *title = new QLabel(u"Change Address"_s, this);
    title->setFont(textFont(TextStyle::title2, QFont::Bold));
    column->addWidget(title);
    auto *explanation = new QLabel(toQString(bridge.info().name) + u" is set to "_s + toQString(bridge.info().host)
            + u". If it now has a different IP address or hostname, enter it here."_s,
        this);
    // The name and host are data, so a name holding something like "<b>" must appear as written
    // and not as markup.
    explanation->setTextFormat(Qt::PlainText);
    explanation->setWordWrap(true);
    setTextRole(explanation, Theme::secondaryLabel);
    column->addWidget(explanation);

    m_banner->setObjectName(u"foundBanner"_s);
    auto *banner = new QHBoxLayout(m_banner);
    banner->setContentsMargins(10, 10, 10, 10);
    auto *radio = new SymbolView(u"dot.radiowaves.left.and.right"_s, QSize(14, 14), Theme::green, m_banner);
    m_bannerText->setTextFormat(Qt::PlainText);
    auto *use = new QPushButton(u"Use This"_s, m_banner);
    use->setObjectName(u"useFound"_s);
    banner->addWidget(radio);
    banner->addWidget(m_bannerText, 1);
    banner->addWidget(use);
    column->addWidget(m_banner);

    m_host->setObjectName(u"address"_s);
    m_host->setPlaceholderText(u"192.168.1.2"_s);
    m_host->setAccessibleName(u"IP address or hostname"_s);
    // Set before textChanged is connected below, which is why the constructor ends with its own
    // call to refreshButtons.
    m_host->setText(toQString(bridge.info().host));
    column->addWidget(m_host);

    m_errorRow->setObjectName(u"errorRow"_s);
    auto *errorRow = new QHBoxLayout(m_errorRow);
    errorRow->setContentsMargins(0, 0, 0, 0);
    errorRow->setSpacing(6);
    auto *warning = new SymbolView(u"exclamationmark.triangle.fill"_s, QSize(13, 13), Theme::red, m_errorRow);
    errorRow->addWidget(warning, 0, Qt::AlignTop);
    m_error->setObjectName(u"error"_s);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setFont(textFont(TextStyle::callout));
    setTextRole(m_error, Theme::red);
    errorRow->addWidget(m_error, 1);
    // The explicit hide is what error() reads back through isHidden.
    m_errorRow->hide();
    column->addWidget(m_errorRow);

    auto *row = new QHBoxLayout;
    auto *checking = new QHBoxLayout(m_checkingRow);
    checking->setContentsMargins(0, 0, 0, 0);
    checking->addWidget(new BusyIndicator(14, m_checkingRow));
    auto *checkingText = new QLabel(u"Checking\u2026"_s, m_checkingRow);
    setTextRole(checkingText, Theme::secondaryLabel);
    checking->addWidget(checkingText);
    m_checkingRow->hide();
    row->addWidget(m_checkingRow);
    row->addStretch();
    auto *cancel = new QPushButton(u"Cancel"_s, this);
    cancel->setObjectName(u"cancel"_s);
    cancel->setShortcut(QKeySequence(Qt::Key_Escape));
    // Otherwise, inside a dialog, the Return key could press Cancel.
    cancel->setAutoDefault(false);
    m_connect->setObjectName(u"connect"_s);
    row->addWidget(cancel);
    row->addWidget(m_connect);
    column->addLayout(row);

    connect(cancel, &QPushButton::clicked, this, &BridgeAddressSheet::dismissRequested);
    connect(m_connect, &QPushButton::clicked, this, &BridgeAddressSheet::connectToHost);
    // Return arrives here even while Connect is disabled, so connectToHost makes the same checks
    // again.
    connect(m_host, &QLineEdit::returnPressed, this, &BridgeAddressSheet::connectToHost);
    connect(m_host, &QLineEdit::textChanged, this, &BridgeAddressSheet::refreshButtons);
    connect(use, &QPushButton::clicked, this, [this] {
        // Looked up again at the click, since the bridge may have gone or discovery may have
        // changed. The address goes through the field because connectToHost reads its candidate
        // from there.
        if (const auto found = m_bridge
                ? foundAddress(m_context.model.discovery().bridges(), m_bridge->id(), m_bridge->info().host)
                : std::nullopt) {
            m_host->setText(*found);
            connectToHost();
        }
    });
    connect(&context.model.discovery(), &pellanor::BridgeDiscovery::bridgesChanged, this,
        &BridgeAddressSheet::refreshFound);
    // The bridge's own host is one side of the comparison, so a change of its info can show or
    // hide the banner too.
    connect(&bridge, &BridgeConnection::infoChanged, this, &BridgeAddressSheet::refreshFound);
    context.model.discovery().start(); // so that the banner can find the bridge elsewhere
    refreshFound();
    refreshButtons();
}

// Hiding the row leaves the old text in the label, so the row decides whether there is an error.
// isHidden holds the explicit hide only, which makes the answer right even while the sheet itself
// is not on screen.
QString BridgeAddressSheet::error() const
{
    return m_errorRow->isHidden() ? QString() : m_error->text();
}

// Runs once at construction and then on each change of the discovered bridges or of the bridge's
// info. Without a connection there is nothing to compare, so the banner hides.
void BridgeAddressSheet::refreshFound()
{
    const std::optional<QString> found = m_bridge
        ? foundAddress(m_context.model.discovery().bridges(), m_bridge->id(), m_bridge->info().host)
        : std::nullopt;
    m_banner->setVisible(found.has_value());
    m_bannerText->setText(u"Found on your network at "_s + found.value_or(QString()));
}

// Must run after every change of m_checking as well as of the text. A field with nothing but
// spaces and tabs keeps Connect disabled.
void BridgeAddressSheet::refreshButtons()
{
    m_connect->setEnabled(!m_checking && !trimmedSpacesAndTabs(m_host->text()).isEmpty());
    m_checkingRow->setVisible(m_checking);
}

void BridgeAddressSheet::connectToHost()
{
    const QString candidate = trimmedSpacesAndTabs(m_host->text());
    // m_checking keeps a second Return or click from starting another probe beside the running
    // one.
    if (candidate.isEmpty() || m_checking || !m_bridge) {
        return;
    }
    // An entry of the wrong form is reported at once, without a probe.
    if (const std::optional<QString> problem = hostFormProblem(candidate)) {
        m_error->setText(*problem);
        m_errorRow->show();
        return;
    }
    // Set before the call to check, which runs at once up to its first suspension. If the probe
    // were done by then, finishCheck would already have cleared the flag, and setting it
    // afterwards would leave the sheet checking for good.
    m_checking = true;
    m_errorRow->hide();
    refreshButtons();
    check(QPointer<BridgeAddressSheet>(this), m_bridge, m_context.probe, candidate);
}

// Static, with its arguments by value, so that the coroutine keeps its own copies and needs no
// living sheet. The task it returns is dropped by connectToHost, so results reach the sheet only
// through finishCheck and dismissRequested.
QCoro::Task<> BridgeAddressSheet::check(
    QPointer<BridgeAddressSheet> sheet, QPointer<BridgeConnection> bridge, AppContext::Probe probe, QString candidate)
{
    std::optional<BridgeInfo> probed;
    QString failure;
    try {
        probed = co_await probe(candidate);
    } catch (...) {
        // Kept as text for the message below. Nobody awaits this task, so an exception leaving it
        // would never be shown.
        failure = pellanor::describeError(std::current_exception());
    }
    // A check still running when the sheet closed finishes all the same.
    if (!bridge) {
        if (sheet) {
            // Without a connection there is nothing to update: checking ends and no error appears.
            sheet->finishCheck(std::nullopt);
        }
        co_return;
    }
    if (!probed) {
        if (sheet) {
            sheet->finishCheck(u"Couldn't reach a Hue bridge at "_s + candidate + u": "_s + failure);
        }
        co_return;
    }
    // Tested before updateHost, so an address where another bridge answers never replaces the
    // stored one.
    if (!isSameBridge(probed->id, bridge->id())) {
        if (sheet) {
            sheet->finishCheck(differentBridgeMessage(*probed));
        }
        co_return;
    }
    bridge->updateHost(toStdString(candidate)); // only the address is taken over
    // Only a connection that is down or has a problem is restarted here. It is taken down first,
    // so that the new attempt does not start on top of the old one.
    if (bridge->status().kind() == BridgeConnection::Status::Kind::disconnected || bridge->problem()) {
        bridge->disconnectFromBridge();
        bridge->connectToBridge();
    }
    if (sheet) {
        emit sheet->dismissRequested();
        sheet->finishCheck(std::nullopt);
    }
}

// Ends a check whatever its outcome. Without an error the row stays hidden, as connectToHost hid
// it when the check began.
void BridgeAddressSheet::finishCheck(std::optional<QString> error)
{
    if (error) {
        m_error->setText(*error);
        m_errorRow->show();
    }
    m_checking = false;
    refreshButtons();
}

BridgePairAgainSheet::BridgePairAgainSheet(AppContext &context, BridgeConnection &bridge, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_bridgeID(bridge.id())
    , m_column(new QVBoxLayout(this))
    , m_pairing(context, *this)
{
    setObjectName(u"pairAgainSheet"_s);
    setFixedSize(520, 420);
    m_column->setContentsMargins(24, 24, 24, 24);
    start();
}

// Covers a sheet destroyed without an earlier call to abandon.
BridgePairAgainSheet::~BridgePairAgainSheet()
{
    abandon();
}

void BridgePairAgainSheet::abandon()
{
    m_pairing.stop(); // its success may be what closes us
}

// Runs for the first attempt, for Try Again and after a certificate was trusted. The connection is
// looked up anew each time, because trusting replaces it. If the bridge is no longer there, the
// current view stays as it is.
void BridgePairAgainSheet::start()
{
    const BridgeConnection *bridge = m_context.model.connection(m_bridgeID);
    if (!bridge) {
        return;
    }
    const BridgeInfo info = bridge->info();
    if (m_view) {
        // The old view may be the one whose button is calling us, so it is deleted later, from the
        // event loop. Hiding it now keeps it out of the layout beside its successor.
        m_view->hide();
        m_view->deleteLater();
    }
    // The order matters: the view needs the prepared session, and begin comes last so that the
    // view and its trust offer are in place before the pairing runs.
    PairingSession &session = m_pairing.prepare(info); // its own Try Again may be what runs now
    const QPointer<BridgePairAgainSheet> self(this);
    m_view = new PairingView(
        session,
        [self] {
            if (self) {
                emit self->dismissRequested();
            }
        },
        [self] {
            if (self) {
                self->start();
            }
        },
        this);
    // m_view is declared as a plain QWidget, and the cast holds because it was given a PairingView
    // just above.
    static_cast<PairingView *>(m_view)->offerTrust(
        [self] { return self && self->m_pairing.refusedCertificate().has_value(); },
        [self] {
            if (self) {
                self->askToTrust();
            }
        });
    m_column->addWidget(m_view);
    m_view->show();
    m_pairing.begin([self] {
        if (self) {
            emit self->dismissRequested();
        }
    });
}

void BridgePairAgainSheet::askToTrust()
{
    const std::optional<std::string> presented = m_pairing.refusedCertificate();
    const PairingSession *session = m_pairing.session();
    // The flow may have moved on since the offer was shown, so the certificate and the session are
    // both checked again at the click.
    if (!presented || !session) {
        return;
    }
    // The connection takes the pin the user confirmed, and the pairing starts again under it.
    const QPointer<BridgePairAgainSheet> self(this);
    openTrustAlert(m_context.model, session->bridge(), *presented, this, [self] {
        if (self) {
            self->start();
        }
    });
}

}
