#include "app/OnboardingView.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "app/AppContext.h"
#include "app/AppStyle.h"
#include "app/BridgeProblemActions.h"
#include "app/HostForm.h"
#include "app/PairingView.h"
#include "pellanor/core/Text.h"
#include "pellanor/network/ClientErrors.h"
#include "platform/HostnameService.h"
#include "shared/BridgeGlyph.h"
#include "shared/BusyIndicator.h"
#include "shared/KeptPlace.h"
#include "shared/Separator.h"
#include "shared/SymbolView.h"
#include "shared/Theme.h"
#include "shell/AppModel.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;
using pellanor::BridgeInfo;
using pellanor::DiscoveredBridge;
using pellanor::PairingSession;
using pellanor::toQString;

namespace vantrelisk
{

namespace
{

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A headline with its symbol before it.
QWidget *headline(const QString &symbol, const QString &text, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto *icon = new SymbolView(symbol, QSize(14, 14), Theme::label, box);
    auto *title = plainLabel(text, box);
    title->setFont(textFont(TextStyle::headline));
    row->addWidget(icon);
    row->addWidget(title);
    row->addStretch();
    return box;
}

QFrame *divider(QWidget *parent)
{
    auto *line = separatorLine(Qt::Horizontal, parent);
    return line;
}

}

QString discoveredName(const DiscoveredBridge &bridge)
{
    return toQString(bridge.info ? bridge.info->name : bridge.serviceName);
}

QString discoveredDetails(const DiscoveredBridge &bridge)
{
    QStringList parts;
    if (bridge.info) {
        parts << toQString(bridge.info->modelName());
    } else if (bridge.modelId) {
        parts << toQString(*bridge.modelId);
    }
    if (bridge.host) {
        parts << toQString(*bridge.host);
    }
    if (!bridge.id.empty()) {
        parts << toQString(bridge.id);
    }
    return parts.join(u" \u00b7 "_s);
}

bool discoveredIsPro(const DiscoveredBridge &bridge)
{
    const std::optional<std::string> model
        = bridge.info && bridge.info->modelId ? bridge.info->modelId : bridge.modelId;
    return model == "BSB003";
}

RowTrailing discoveredTrailing(const DiscoveredBridge &bridge, bool isPaired)
{
    if (isPaired) {
        return RowTrailing::paired;
    }
    return bridge.info ? RowTrailing::pairButton : RowTrailing::spinner;
}

QString probeFailureMessage(const QString &host, const QString &description)
{
    return u"Couldn't reach a Hue bridge at "_s + host + u": "_s + description;
}

DiscoveredBridgeRow::DiscoveredBridgeRow(
    const DiscoveredBridge &bridge, bool isPaired, std::function<void()> pair, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"discoveredBridge"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(12);
    // The glyph sits centred in a frame of its own width, so every row's texts start at the same place.
    auto *frame = new QWidget(this);
    frame->setFixedWidth(36);
    auto *framed = new QHBoxLayout(frame);
    framed->setContentsMargins(0, 0, 0, 0);
    auto *glyph = new BridgeGlyph(30, frame);
    glyph->setPro(discoveredIsPro(bridge));
    glyph->setObjectName(u"glyph"_s);
    framed->addWidget(glyph, 0, Qt::AlignCenter);
    row->addWidget(frame);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = plainLabel(discoveredName(bridge), this);
    name->setObjectName(u"name"_s);
    name->setFont(textFont(TextStyle::body, QFont::Medium));
    auto *details = plainLabel(discoveredDetails(bridge), this);
    details->setObjectName(u"details"_s);
    details->setFont(textFont(TextStyle::caption));
    details->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setTextRole(details, Theme::secondaryLabel);
    texts->addWidget(name);
    texts->addWidget(details);
    row->addLayout(texts, 1);
    switch (discoveredTrailing(bridge, isPaired)) {
    case RowTrailing::paired: {
        auto *paired = new QWidget(this);
        paired->setObjectName(u"paired"_s);
        auto *label = new QHBoxLayout(paired);
        label->setContentsMargins(0, 0, 0, 0);
        label->setSpacing(4);
        auto *icon = new SymbolView(u"checkmark.circle.fill"_s, QSize(13, 13), Theme::green, paired);
        auto *text = new QLabel(u"Paired"_s, paired);
        setTextRole(text, Theme::green);
        label->addWidget(icon);
        label->addWidget(text);
        row->addWidget(paired);
        break;
    }
    case RowTrailing::spinner: {
        auto *spinner = new BusyIndicator(14, this);
        spinner->setObjectName(u"resolving"_s);
        row->addWidget(spinner);
        break;
    }
    case RowTrailing::pairButton: {
        auto *button = new QPushButton(u"Pair\u2026"_s, this);
        button->setObjectName(u"pair"_s);
        connect(button, &QPushButton::clicked, this, [pair = std::move(pair)] {
            if (pair) {
                pair();
            }
        });
        row->addWidget(button);
        break;
    }
    }
}

OnboardingView::OnboardingView(AppContext &context, bool isSheet, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_isSheet(isSheet)
    , m_pairing(context, *this)
    , m_stack(new QStackedLayout)
{
    setObjectName(u"onboarding"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(28, 28, 28, 28);
    outer->setSpacing(0);
    outer->addLayout(m_stack);
    m_chooser = makeChooser();
    m_stack->addWidget(m_chooser);

    pellanor::BridgeDiscovery &discovery = context.model.discovery();
    connect(&discovery, &pellanor::BridgeDiscovery::bridgesChanged, this, &OnboardingView::refreshDiscovered);
    connect(&discovery, &pellanor::BridgeDiscovery::isBrowsingChanged, this, &OnboardingView::refreshDiscovered);
    connect(&discovery, &pellanor::BridgeDiscovery::lastErrorChanged, this, &OnboardingView::refreshDiscovered);
    connect(&context.model, &AppModel::connectionsChanged, this, &OnboardingView::refreshDiscovered);
    refreshDiscovered();
}

OnboardingView::~OnboardingView()
{
    abandon();
}

QWidget *OnboardingView::makeChooser()
{
    auto *chooser = new QWidget(this);
    chooser->setObjectName(u"chooser"_s);
    auto *column = new QVBoxLayout(chooser);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);

    auto *header = new QHBoxLayout;
    auto *intro = new QVBoxLayout;
    intro->setSpacing(6);
    if (m_isSheet) {
        auto *title = new QLabel(u"Add a Bridge"_s, chooser);
        title->setObjectName(u"heading"_s);
        title->setFont(textFont(TextStyle::largeTitle, QFont::Bold));
        intro->addWidget(title);
    } else {
        auto *brand = new QHBoxLayout;
        brand->setSpacing(14);
        auto *icon = new QLabel(chooser);
        icon->setPixmap(QApplication::windowIcon().pixmap(QSize(64, 64), devicePixelRatioF()));
        icon->setFixedSize(64, 64);
        auto *wordmark = new QLabel(u"Vantrelisk"_s, chooser);
        wordmark->setObjectName(u"heading"_s);
        wordmark->setFont(sizedFont(32, QFont::Bold));
        wordmark->setFixedHeight(38);
        wordmark->setAccessibleName(u"Vantrelisk"_s);
        brand->addWidget(icon);
        brand->addWidget(wordmark);
        brand->addStretch();
        intro->addLayout(brand);
        intro->addSpacing(4);
    }
    auto *blurb = new QLabel(
        u"Vantrelisk talks directly to your Hue bridges over your local network. No accounts, no cloud."_s, chooser);
    blurb->setWordWrap(true);
    setTextRole(blurb, Theme::secondaryLabel);
    intro->addWidget(blurb);
    header->addLayout(intro, 1);
    if (m_isSheet) {
        auto *cancel = new QPushButton(u"Cancel"_s, chooser);
        cancel->setObjectName(u"cancel"_s);
        cancel->setShortcut(QKeySequence(Qt::Key_Escape));
        cancel->setAutoDefault(false);
        connect(cancel, &QPushButton::clicked, this, &OnboardingView::dismissRequested);
        header->addWidget(cancel, 0, Qt::AlignTop);
    }
    column->addLayout(header);

    auto *found = new QGroupBox(chooser);
    auto *foundColumn = new QVBoxLayout(found);
    foundColumn->setContentsMargins(6, 6, 6, 6);
    foundColumn->setSpacing(0);
    auto *foundHeader = new QHBoxLayout;
    foundHeader->addWidget(headline(u"dot.radiowaves.left.and.right"_s, u"Bridges on this network"_s, found), 1);
    m_browsing = new BusyIndicator(14, found);
    m_browsing->setObjectName(u"browsing"_s);
    foundHeader->addWidget(m_browsing);
    foundColumn->addLayout(foundHeader);
    foundColumn->addSpacing(8);
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(0);
    foundColumn->addLayout(m_rows);
    column->addWidget(found);

    auto *manual = new QGroupBox(chooser);
    auto *manualColumn = new QVBoxLayout(manual);
    manualColumn->setContentsMargins(6, 6, 6, 6);
    manualColumn->setSpacing(8);
    manualColumn->addWidget(headline(u"network"_s, u"Connect by IP address"_s, manual));
    auto *entry = new QHBoxLayout;
    m_host = new QLineEdit(manual);
    m_host->setObjectName(u"address"_s);
    m_host->setPlaceholderText(u"192.168.1.2"_s);
    m_connect = new QPushButton(u"Connect"_s, manual);
    m_connect->setObjectName(u"connect"_s);
    entry->addWidget(m_host, 1);
    entry->addWidget(m_connect);
    manualColumn->addLayout(entry);
    m_manualError = plainLabel(QString(), manual);
    m_manualError->setObjectName(u"manualError"_s);
    m_manualError->setFont(textFont(TextStyle::caption));
    m_manualError->setWordWrap(true);
    setTextRole(m_manualError, Theme::red);
    m_manualError->hide();
    manualColumn->addWidget(m_manualError);
    column->addWidget(manual);
    column->addStretch();

    connect(m_host, &QLineEdit::textChanged, this, &OnboardingView::refreshConnectButton);
    connect(m_host, &QLineEdit::returnPressed, this, &OnboardingView::probeManual);
    connect(m_connect, &QPushButton::clicked, this, &OnboardingView::probeManual);
    refreshConnectButton();
    return chooser;
}

void OnboardingView::refreshDiscovered()
{
    if (!m_rows) {
        return;
    }
    const KeptPlace kept(*this);
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater(); // a row's own button may have brought us here
        }
        delete item;
    }
    const pellanor::BridgeDiscovery &discovery = m_context.model.discovery();
    m_browsing->setVisible(discovery.isBrowsing());
    if (discovery.bridges().empty()) {
        auto *empty = plainLabel(discovery.lastError().value_or(u"Searching\u2026"_s), m_chooser);
        empty->setObjectName(u"discoveryState"_s);
        empty->setAlignment(Qt::AlignCenter);
        empty->setWordWrap(true);
        empty->setMinimumHeight(80);
        setTextRole(empty, Theme::secondaryLabel);
        m_rows->addWidget(empty);
        empty->show();
        return;
    }
    for (const DiscoveredBridge &bridge : discovery.bridges()) {
        const bool isPaired = m_context.model.connection(bridge.id) != nullptr;
        std::function<void()> pair;
        if (bridge.info) {
            pair = [this, info = *bridge.info] { startPairing(info); };
        }
        auto *row = new DiscoveredBridgeRow(bridge, isPaired, std::move(pair), m_chooser);
        QFrame *line = divider(m_chooser);
        m_rows->addWidget(row);
        m_rows->addWidget(line);
        row->show();
        line->show();
    }
}

void OnboardingView::refreshConnectButton()
{
    m_connect->setEnabled(!trimmedSpacesAndTabs(m_host->text()).isEmpty() && !m_probing);
}

void OnboardingView::probeManual()
{
    const QString host = trimmedSpacesAndTabs(m_host->text());
    if (host.isEmpty() || m_probing) {
        return;
    }
    if (const std::optional<QString> problem = hostFormProblem(host)) {
        m_manualError->setText(*problem);
        m_manualError->show();
        return;
    }
    m_probing = true;
    m_manualError->clear();
    m_manualError->hide();
    refreshConnectButton();
    const quint64 generation = ++m_probeGeneration;
    runProbe(QPointer<OnboardingView>(this), m_context.probe, generation, host);
}

QCoro::Task<> OnboardingView::runProbe(
    QPointer<OnboardingView> view, AppContext::Probe probe, quint64 generation, QString host)
{
    std::optional<BridgeInfo> info;
    QString error;
    try {
        info = co_await probe(host);
    } catch (...) {
        error = pellanor::describeError(std::current_exception());
    }
    if (view) {
        view->manualProbeFinished(generation, host, std::move(info), error);
    }
}

void OnboardingView::manualProbeFinished(
    quint64 generation, const QString &host, std::optional<BridgeInfo> info, const QString &error)
{
    if (generation != m_probeGeneration) {
        return; // abandoned when the sheet closed
    }
    if (info) {
        startPairing(*info);
    } else {
        m_manualError->setText(probeFailureMessage(host, error));
        m_manualError->show();
    }
    m_probing = false;
    refreshConnectButton();
}

void OnboardingView::startPairing(const BridgeInfo &bridge)
{
    if (m_pairingView) {
        m_stack->removeWidget(m_pairingView);
        m_pairingView->hide();
        m_pairingView->deleteLater();
        m_pairingView = nullptr;
    }
    PairingSession &session = m_pairing.prepare(bridge); // Try Again of the old view may be what runs now
    const QPointer<OnboardingView> self(this);
    m_pairingView = new PairingView(
        session,
        [self] {
            if (self) {
                self->showChooser();
            }
        },
        [self] {
            if (self && self->m_pairing.session()) {
                self->startPairing(self->m_pairing.session()->bridge());
            }
        },
        this);
    m_pairingView->offerTrust([self] { return self && self->m_pairing.refusedCertificate().has_value(); },
        [self] {
            if (self) {
                self->askToTrust();
            }
        });
    m_stack->addWidget(m_pairingView);
    m_stack->setCurrentWidget(m_pairingView);
    m_pairing.begin([self, isSheet = m_isSheet] {
        if (isSheet && self) {
            emit self->dismissRequested();
        }
    });
}

void OnboardingView::askToTrust()
{
    const std::optional<std::string> presented = m_pairing.refusedCertificate();
    if (!presented || !m_pairing.session()) {
        return;
    }
    // The bridge changed its certificate since it was probed: pairing goes on under the one the user confirmed.
    BridgeInfo bridge = m_pairing.session()->bridge();
    bridge.certificateSHA256 = presented;
    const QPointer<OnboardingView> self(this);
    openTrustAlert(m_context.model, bridge, *presented, this, [self, bridge] {
        if (self) {
            self->startPairing(bridge);
        }
    });
}

void OnboardingView::showChooser()
{
    m_pairing.stop();
    if (m_pairingView) {
        m_stack->removeWidget(m_pairingView);
        m_pairingView->hide();
        m_pairingView->deleteLater();
        m_pairingView = nullptr;
    }
    m_stack->setCurrentWidget(m_chooser);
}

void OnboardingView::abandon()
{
    ++m_probeGeneration;
    m_probing = false;
    m_pairing.stop(); // its success may be what closes us
}

}
