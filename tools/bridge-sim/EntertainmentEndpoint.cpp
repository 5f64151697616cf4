#include "bridge-sim/EntertainmentEndpoint.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <QJsonArray>
#include <QTimer>
#include <QUdpSocket>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include "bridge-sim/BridgeSimulator.h"

using namespace Qt::StringLiterals;

namespace vantrelisk::sim
{

namespace
{

SSL_CTX *context(void *raw)
{
    return static_cast<SSL_CTX *>(raw);
}

unsigned int pskCallback(SSL *ssl, const char *identity, unsigned char *psk, unsigned int maxLength)
{
    auto *endpoint = static_cast<const EntertainmentEndpoint *>(SSL_get_app_data(ssl));
    if (!endpoint || !identity) {
        return 0;
    }
    const std::optional<QByteArray> key = endpoint->keyFor(QByteArray(identity));
    if (!key || key->isEmpty() || unsigned(key->size()) > maxLength) {
        return 0; // an unknown identity fails the handshake
    }
    std::memcpy(psk, key->constData(), std::size_t(key->size()));
    return unsigned(key->size());
}

// sRGB to CIE xy, the bridge's way of turning a stream colour into a light state.
std::pair<QJsonObject, double> xyOf(double r, double g, double b)
{
    auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const double lr = linear(r), lg = linear(g), lb = linear(b);
    const double x = 0.4124 * lr + 0.3576 * lg + 0.1805 * lb;
    const double y = 0.2126 * lr + 0.7152 * lg + 0.0722 * lb;
    const double z = 0.0193 * lr + 0.1192 * lg + 0.9505 * lb;
    const double sum = x + y + z;
    if (sum <= 0) {
        return { QJsonObject { { u"x"_s, 0.3127 }, { u"y"_s, 0.329 } }, 0 };
    }
    return { QJsonObject { { u"x"_s, x / sum }, { u"y"_s, y / sum } }, std::max({ r, g, b }) };
}

}

struct EntertainmentEndpoint::Peer
{
    SSL *ssl = nullptr;
    BIO *in = nullptr; // owned by ssl
    BIO *out = nullptr; // owned by ssl
    QHostAddress address;
    quint16 port = 0;
    bool established = false;

    ~Peer()
    {
        if (ssl) {
            SSL_free(ssl);
        }
    }
};

EntertainmentEndpoint::EntertainmentEndpoint(BridgeSimulator &simulator, QObject *parent)
    : QObject(parent)
    , m_simulator(simulator)
    , m_idle(new QTimer(this))
{
    m_idle->setSingleShot(true);
    m_idle->setInterval(10'000);
    connect(m_idle, &QTimer::timeout, this, [this] { endStream(); });

    SSL_CTX *ctx = SSL_CTX_new(DTLS_server_method());
    SSL_CTX_set_min_proto_version(ctx, DTLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(ctx, DTLS1_2_VERSION);
    SSL_CTX_set_cipher_list(ctx, "PSK-AES128-GCM-SHA256");
    SSL_CTX_set_psk_server_callback(ctx, pskCallback);
    SSL_CTX_set_options(ctx, SSL_OP_NO_QUERY_MTU);
    m_context = ctx;
}

EntertainmentEndpoint::~EntertainmentEndpoint()
{
    m_peers.clear();
    SSL_CTX_free(context(m_context));
}

bool EntertainmentEndpoint::listen(const QHostAddress &address)
{
    if (m_socket) {
        return true;
    }
    m_socket = new QUdpSocket(this);
    if (!m_socket->bind(address, preferredPort) && !m_socket->bind(address, 0)) {
        delete m_socket;
        m_socket = nullptr;
        return false;
    }
    connect(m_socket, &QUdpSocket::readyRead, this, [this] { readDatagrams(); });
    return true;
}

quint16 EntertainmentEndpoint::port() const
{
    return m_socket ? m_socket->localPort() : 0;
}

std::optional<QByteArray> EntertainmentEndpoint::keyFor(const QByteArray &identity) const
{
    if (!m_activeArea || identity != m_applicationId.toUtf8()) {
        return std::nullopt;
    }
    return m_key;
}

EntertainmentEndpoint::Outcome EntertainmentEndpoint::action(
    const QString &areaId, const QString &action, const QString &applicationId, const QString &clientKey)
{
    const std::optional<QJsonObject> area = m_simulator.resource(u"entertainment_configuration"_s, areaId);
    if (!area) {
        return Outcome::busy;
    }
    const bool activeHere = area->value(u"status"_s).toString() == u"active"_s;
    const QString streamer = area->value(u"active_streamer"_s).toObject().value(u"rid"_s).toString();
    if (action == u"stop"_s) {
        if (activeHere && streamer == applicationId) {
            dropPeers(true);
            markInactive();
        }
        return Outcome::accepted;
    }
    if (m_refusals > 0) {
        --m_refusals;
        return Outcome::refused;
    }
    if ((activeHere && streamer != applicationId) || (m_activeArea && *m_activeArea != areaId)) {
        return Outcome::busy;
    }
    dropPeers(true);
    m_activeArea = areaId;
    m_applicationId = applicationId;
    m_key = QByteArray::fromHex(clientKey.toLatin1());
    m_lastApplied = -1;
    m_channelLights.clear();
    for (const QJsonValue &channel : area->value(u"channels"_s).toArray()) {
        const int id = channel.toObject().value(u"channel_id"_s).toInt();
        m_channelLights[id] = lightsOfChannel(*area, id);
    }
    m_simulator.changeResource(u"entertainment_configuration"_s, areaId,
        QJsonObject { { u"status"_s, u"active"_s },
            { u"active_streamer"_s, QJsonObject { { u"rid"_s, applicationId }, { u"rtype"_s, u"auth_v1"_s } } } });
    m_idle->start();
    return Outcome::accepted;
}

QStringList EntertainmentEndpoint::lightsOfChannel(const QJsonObject &area, int channel) const
{
    QStringList lights;
    for (const QJsonValue &value : area.value(u"channels"_s).toArray()) {
        const QJsonObject object = value.toObject();
        if (object.value(u"channel_id"_s).toInt() != channel) {
            continue;
        }
        for (const QJsonValue &member : object.value(u"members"_s).toArray()) {
            const QString service = member.toObject().value(u"service"_s).toObject().value(u"rid"_s).toString();
            const std::optional<QJsonObject> entertainment = m_simulator.resource(u"entertainment"_s, service);
            if (!entertainment) {
                continue;
            }
            const QString light
                = entertainment->value(u"renderer_reference"_s).toObject().value(u"rid"_s).toString();
            if (!light.isEmpty() && !lights.contains(light)) {
                lights.append(light);
            }
        }
    }
    return lights;
}

void EntertainmentEndpoint::clearRecord()
{
    m_frames.clear();
    m_badMessages = 0;
    m_handshakes = 0;
    m_appliedFrames = 0;
}

void EntertainmentEndpoint::endStream(bool alert)
{
    dropPeers(alert);
    markInactive();
}

void EntertainmentEndpoint::takeOver(const QString &otherApplicationId)
{
    if (!m_activeArea) {
        return;
    }
    dropPeers(false);
    m_applicationId = otherApplicationId;
    m_key.clear();
    m_idle->stop();
    m_simulator.changeResource(u"entertainment_configuration"_s, *m_activeArea,
        QJsonObject { { u"status"_s, u"active"_s },
            { u"active_streamer"_s,
                QJsonObject { { u"rid"_s, otherApplicationId }, { u"rtype"_s, u"auth_v1"_s } } } });
}

void EntertainmentEndpoint::refuseStarts(int count)
{
    m_refusals = std::max(count, 0);
}

void EntertainmentEndpoint::setSilent(bool silent)
{
    m_silent = silent;
}

void EntertainmentEndpoint::setIdleLimitMs(int ms)
{
    m_idle->setInterval(ms);
}

std::optional<QJsonObject> EntertainmentEndpoint::control(const QJsonObject &command)
{
    const QString name = command.value(u"command"_s).toString();
    QJsonObject answer { { u"ok"_s, true } };
    if (name == u"entertainmentRecord"_s) {
        QJsonArray frames;
        for (const StreamFrame &frame : m_frames) {
            QJsonArray channels;
            for (const StreamFrame::Channel &channel : frame.channels) {
                channels.append(QJsonArray { channel.id, channel.a, channel.b, channel.c });
            }
            frames.append(QJsonObject { { u"arrivalMs"_s, frame.arrivalMs }, { u"sequence"_s, frame.sequence },
                { u"colorSpace"_s, frame.colorSpace }, { u"area"_s, frame.areaId }, { u"channels"_s, channels } });
        }
        answer.insert(u"frames"_s, frames);
        answer.insert(u"badMessages"_s, m_badMessages);
        answer.insert(u"handshakes"_s, m_handshakes);
        answer.insert(u"appliedFrames"_s, m_appliedFrames);
        answer.insert(u"activeArea"_s, m_activeArea ? QJsonValue(*m_activeArea) : QJsonValue());
        answer.insert(u"port"_s, port());
    } else if (name == u"clearEntertainmentRecord"_s) {
        clearRecord();
    } else if (name == u"endStream"_s) {
        endStream(command.value(u"alert"_s).toBool());
    } else if (name == u"takeOverStream"_s) {
        takeOver(command.value(u"applicationId"_s).toString(u"another-application"_s));
    } else if (name == u"refuseStreamStarts"_s) {
        refuseStarts(command.value(u"count"_s).toInt(1));
    } else if (name == u"silenceStream"_s) {
        setSilent(command.value(u"silent"_s).toBool(true));
    } else {
        return std::nullopt;
    }
    return answer;
}

void EntertainmentEndpoint::markInactive()
{
    m_idle->stop();
    if (!m_activeArea) {
        return;
    }
    const QString area = *std::exchange(m_activeArea, std::nullopt);
    m_applicationId.clear();
    m_key.clear();
    m_simulator.changeResource(u"entertainment_configuration"_s, area,
        QJsonObject { { u"status"_s, u"inactive"_s }, { u"active_streamer"_s, QJsonValue::Null } });
    emit streamEnded();
}

void EntertainmentEndpoint::dropPeers(bool alert)
{
    for (auto &[key, peer] : m_peers) {
        if (alert && peer->established) {
            SSL_shutdown(peer->ssl);
            flush(*peer);
        }
    }
    m_peers.clear();
}

void EntertainmentEndpoint::readDatagrams()
{
    while (m_socket->hasPendingDatagrams()) {
        QByteArray datagram(qMax<qint64>(m_socket->pendingDatagramSize(), 0), Qt::Uninitialized);
        QHostAddress address;
        quint16 port = 0;
        const qint64 read = m_socket->readDatagram(datagram.data(), datagram.size(), &address, &port);
        if (read < 0 || m_silent) {
            continue;
        }
        datagram.resize(read);
        handleDatagram(datagram, address, port);
    }
}

void EntertainmentEndpoint::handleDatagram(const QByteArray &datagram, const QHostAddress &address, quint16 port)
{
    const QString key = address.toString() + u'|' + QString::number(port);
    // A handshake record of epoch 0 opens (or reopens) a session; anything else from an unknown peer is ignored.
    const bool hello = datagram.size() > 13 && quint8(datagram[0]) == 22 && datagram[3] == 0 && datagram[4] == 0
        && quint8(datagram[13]) == 1;
    auto found = m_peers.find(key);
    if (hello && (found == m_peers.end() || found->second->established)) {
        auto peer = std::make_unique<Peer>();
        peer->ssl = SSL_new(context(m_context));
        peer->in = BIO_new(BIO_s_mem());
        peer->out = BIO_new(BIO_s_mem());
        BIO_set_mem_eof_return(peer->in, -1);
        BIO_set_mem_eof_return(peer->out, -1);
        SSL_set_bio(peer->ssl, peer->in, peer->out);
        SSL_set_app_data(peer->ssl, this);
        DTLS_set_link_mtu(peer->ssl, 1400);
        SSL_set_accept_state(peer->ssl);
        peer->address = address;
        peer->port = port;
        found = m_peers.insert_or_assign(key, std::move(peer)).first;
    }
    if (found == m_peers.end()) {
        return;
    }
    Peer &peer = *found->second;
    BIO_write(peer.in, datagram.constData(), int(datagram.size()));
    if (!peer.established) {
        const int result = SSL_do_handshake(peer.ssl);
        flush(peer);
        if (result == 1) {
            peer.established = true;
            ++m_handshakes;
        } else {
            const int error = SSL_get_error(peer.ssl, result);
            if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
                ERR_clear_error();
                m_peers.erase(found);
                return;
            }
        }
    }
    if (!peer.established) {
        return;
    }
    char buffer[2048];
    for (;;) {
        const int n = SSL_read(peer.ssl, buffer, int(sizeof buffer));
        if (n <= 0) {
            const int error = SSL_get_error(peer.ssl, n);
            flush(peer);
            if (error == SSL_ERROR_ZERO_RETURN || error == SSL_ERROR_SSL || error == SSL_ERROR_SYSCALL) {
                ERR_clear_error();
                m_peers.erase(found);
            }
            return;
        }
        received(QByteArray(buffer, n));
    }
}

void EntertainmentEndpoint::flush(Peer &peer)
{
    while (BIO_ctrl_pending(peer.out) > 0) {
        QByteArray bytes(qsizetype(BIO_ctrl_pending(peer.out)), Qt::Uninitialized);
        const int n = BIO_read(peer.out, bytes.data(), int(bytes.size()));
        if (n <= 0) {
            return;
        }
        bytes.resize(n);
        m_socket->writeDatagram(bytes, peer.address, peer.port);
    }
}

void EntertainmentEndpoint::received(const QByteArray &message)
{
    std::optional<StreamFrame> frame = decodeStreamMessage(message);
    if (!frame || !m_activeArea || frame->areaId != *m_activeArea) {
        ++m_badMessages;
        return;
    }
    frame->arrivalMs = m_simulator.now();
    m_idle->start();
    m_frames.append(*frame);
    if (m_lastApplied < 0 || frame->arrivalMs - m_lastApplied >= 40) {
        m_lastApplied = frame->arrivalMs;
        applyToLights(*frame);
    }
    emit frameRecorded();
}

void EntertainmentEndpoint::applyToLights(const StreamFrame &frame)
{
    ++m_appliedFrames;
    for (const StreamFrame::Channel &channel : frame.channels) {
        const auto lights = m_channelLights.find(channel.id);
        if (lights == m_channelLights.end()) {
            continue;
        }
        QJsonObject xy;
        double brightness = 0;
        if (frame.colorSpace == 0) {
            std::tie(xy, brightness) = xyOf(channel.a / 65535.0, channel.b / 65535.0, channel.c / 65535.0);
        } else {
            xy = QJsonObject { { u"x"_s, channel.a / 65535.0 }, { u"y"_s, channel.b / 65535.0 } };
            brightness = channel.c / 65535.0;
        }
        const QJsonObject patch { { u"on"_s, QJsonObject { { u"on"_s, brightness > 0 } } },
            { u"dimming"_s, QJsonObject { { u"brightness"_s, brightness * 100 } } },
            { u"color"_s, QJsonObject { { u"xy"_s, xy } } } };
        for (const QString &light : lights->second) {
            m_simulator.changeResource(u"light"_s, light, patch);
        }
    }
}

}
