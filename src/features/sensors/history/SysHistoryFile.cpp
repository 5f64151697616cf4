/*
 * Keeps one bridge's sensor samples in a file of one JSON line each, with all slow work queued by
 * post() and run in turn by run() on a private thread. Loading maps the file, hands its bytes to
 * parse(), and goes on to compact() when enough lines were dropped. Compacting copies the file
 * aside if it holds unreadable lines, then rewrites it from memory in time order. load() sets the
 * count of unreadable lines that compact() relies on, so a load has to come before a compaction.
 * Appends and rewrites share m_lock.
 */
#include "features/sensors/history/SysHistoryFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <simdjson.h>

#include "pellanor/store/AtomicFile.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

Q_LOGGING_CATEGORY(historyLog, "vantrelisk.sensors.history")

struct LineView
{
    // This view may point into the parser's own string buffer, which the next parse overwrites, so
    // it has to be copied before another line is decoded.
    std::string_view r;
    SysHistorySample::Kind k;
    double t;
    double v;
};

// Tries the fixed-form decoder first and falls back to the JSON parser, which takes the keys in
// any order and ignores extra ones. `padded` promises SIMDJSON_PADDING readable bytes after the
// line; without it the parser copies the line into a padded buffer of its own.
std::optional<LineView> decodeLine(simdjson::dom::parser &parser, const char *data, std::size_t size, bool padded)
{
    if (size > SensorHistoryLine::maxLineBytes) {
        return std::nullopt;
    }
    if (const auto fields = SensorHistoryLine::decodeStandard(std::string_view(data, size))) {
        return LineView { .r = fields->r, .k = fields->k, .t = fields->t, .v = fields->v };
    }
    simdjson::dom::element element;
    if (parser.parse(data, size, !padded).get(element) != simdjson::SUCCESS) {
        return std::nullopt;
    }
    simdjson::dom::object object;
    std::string_view k;
    LineView line {};
    if (element.get(object) != simdjson::SUCCESS || object["k"].get(k) != simdjson::SUCCESS
        || object["r"].get(line.r) != simdjson::SUCCESS || object["t"].get(line.t) != simdjson::SUCCESS
        || object["v"].get(line.v) != simdjson::SUCCESS) {
        return std::nullopt;
    }
    // A kind this build does not know makes the whole line undecodable, even though it is valid
    // JSON.
    const auto kind = SysHistorySample::kindFromStored(k);
    if (!kind) {
        return std::nullopt;
    }
    line.k = *kind;
    return line;
}

// A single write() may take only part of the data, so the loop moves on by what was taken until
// nothing is left. On failure some bytes may already be in the file.
bool writeAll(int fd, const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // Zero counts as a failure too, since retrying it could loop forever.
        if (written <= 0) {
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

}

QString sensorHistoryFileName(const std::string &bridgeID)
{
    static const QRegularExpression hex16(u"^[0-9A-Fa-f]{16}$"_s);
    const QString id = QString::fromStdString(bridgeID);
    // Upper-casing gives ids that differ only in letter case the same file.
    if (hex16.match(id).hasMatch()) {
        return id.toUpper() + u".jsonl"_s;
    }
    // The first 32 hex digits stand for 16 bytes of the digest. At twice the length of a plain id,
    // such a name cannot match one from the branch above.
    const QByteArray digest = QCryptographicHash::hash(QByteArray::fromStdString(bridgeID), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toHex().left(32)).toUpper() + u".jsonl"_s;
}

// The thread starts inside the initializer list and may enter run() at once. That works because
// m_thread is declared last, after the queue, the locks and the flag that run() uses; keep it
// last.
SysHistoryFile::SysHistoryFile(QString path)
    : m_path(std::move(path))
    , m_thread([this] { run(); })
{
}

// Blocks until the queue is empty, so it can take as long as a pending rewrite. It must not run on
// the file's own thread, which cannot join itself.
SysHistoryFile::~SysHistoryFile()
{
    {
        // Set under the lock, or the thread could test the flag, miss the notify and then sleep
        // for good.
        std::lock_guard guard(m_queueLock);
        m_ending = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void SysHistoryFile::post(std::function<void()> work)
{
    {
        std::lock_guard guard(m_queueLock);
        m_queue.push_back(std::move(work));
    }
    m_wake.notify_one();
}

void SysHistoryFile::run()
{
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock guard(m_queueLock);
            m_wake.wait(guard, [this] { return m_ending || !m_queue.empty(); });
            // The queue decides, not m_ending: work still waiting when the end is asked for runs
            // first.
            if (m_queue.empty()) {
                return; // ending, and everything handed over has run
            }
            // Moved out so that the lock is free while the work runs; other threads, and the work
            // itself, can post meanwhile.
            work = std::move(m_queue.front());
            m_queue.pop_front();
        }
        work();
    }
}

// A file that is missing or cannot be opened gives an empty result, with no error to tell the two
// apart.
SysHistoryFile::Loaded SysHistoryFile::load(double since) const
{
    Loaded loaded;
    const QFileInfo info(m_path);
    if (!info.exists()) {
        return loaded;
    }
    if (info.size() > maxFileBytes) {
        // Moved, not copied: the next append then starts a new file at the old path.
        if (keepAside(true)) {
            qCWarning(historyLog) << "history file" << m_path << "is" << info.size() << "bytes; kept aside unread";
        } else {
            qCWarning(historyLog) << "history file" << m_path << "is" << info.size()
                                  << "bytes and could not be kept aside; left unread";
        }
        return loaded;
    }
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        return loaded;
    }
    // Mapped rather than read: copying 50 MB into fresh memory costs more than parsing it. Rewrites replace the
    // file by renaming, so the mapped one stays whole while it is read.
    const qint64 size = file.size();
    simdjson::padded_string buffer;
    std::string_view bytes;
    // Stays 0 for a mapped file, as nothing past its end is promised: a file that exactly fills
    // its last page has no readable byte after it.
    std::size_t padding = 0;
    if (uchar *mapped = size > 0 ? file.map(0, size) : nullptr) {
        bytes = std::string_view(reinterpret_cast<const char *>(mapped), static_cast<std::size_t>(size));
    } else if (size > 0) {
        buffer = simdjson::padded_string(static_cast<std::size_t>(size));
        const qint64 read = file.read(buffer.data(), size);
        if (read < 0) {
            return loaded;
        }
        bytes = std::string_view(buffer.data(), static_cast<std::size_t>(read));
        // With a 1000-byte buffer of which 900 were read, 100 plus SIMDJSON_PADDING bytes may be
        // read past the data.
        padding = buffer.size() - bytes.size() + simdjson::SIMDJSON_PADDING;
    }
    Parsed parsed = parse(bytes, padding, since);
    file.close(); // unmaps
    loaded.series = std::move(parsed.series);
    loaded.samples = parsed.kept;
    loaded.lines = parsed.lines;
    loaded.undecodable = parsed.undecodable;
    // Has to be set before compact() below, which reads it to decide whether a copy is needed.
    m_undecodable = parsed.undecodable;
    // Compacts only when it pays: with 10000 kept, 2001 dropped lines are enough and 2000 are not;
    // with 1000 kept, the floor of 500 decides. No batch is pending, since the series came from
    // the file itself.
    if (parsed.dropped > 500 && parsed.dropped > parsed.kept / 5 && compact(loaded.series, {})) {
        loaded.lines = parsed.kept;
        loaded.undecodable = 0;
    }
    return loaded;
}

// Walks the bytes line by line without copying them; the result owns its strings, so the bytes may
// go afterwards. Empty lines are not counted, and a last line without a line feed is read like the
// others.
SysHistoryFile::Parsed SysHistoryFile::parse(std::string_view bytes, std::size_t padding, double since)
{
    Parsed loaded;
    simdjson::dom::parser parser;
    std::string key;
    SensorSeries *last = nullptr;
    std::string_view lastResource;
    auto lastKind = SysHistorySample::Kind::temperature;
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t end = bytes.find('\n', at);
        if (end == std::string_view::npos) {
            end = bytes.size();
        }
        const std::size_t size = end - at;
        if (size > 0) {
            ++loaded.lines;
            const auto line = decodeLine(parser, bytes.data() + at, size, padding >= simdjson::SIMDJSON_PADDING);
            // A NaN time would pass the `since` test and break the order the sort depends on.
            // Undecodable lines count as dropped as well.
            if (!line || !std::isfinite(line->t) || !std::isfinite(line->v)) {
                ++loaded.dropped;
                ++loaded.undecodable;
            } else if (line->t < since) {
                ++loaded.dropped;
            } else {
                // Lines of one sensor tend to follow each other: the last series is tried before the map.
                if (!last || line->k != lastKind || line->r != lastResource) {
                    key.assign(line->r).push_back('|');
                    key.append(SysHistorySample::storedString(line->k));
                    auto found = loaded.series.find(std::string_view(key));
                    if (found == loaded.series.end()) {
                        found = loaded.series
                                    .emplace(key, SensorSeries { .resource = std::string(line->r), .kind = line->k, .points = {} })
                                    .first;
                    }
                    // Elements of an unordered_map stay where they are when it grows, so this
                    // pointer outlives later inserts. The view below is taken from the series, not
                    // from the line, whose text may be gone after the next parse.
                    last = &found->second;
                    lastResource = last->resource;
                    lastKind = line->k;
                }
                last->points.push_back(SysHistoryPoint { .t = line->t, .v = line->v });
                ++loaded.kept;
            }
        }
        at = end + 1;
    }
    for (auto &[name, series] : loaded.series) {
        const auto earlier = [](const SysHistoryPoint &a, const SysHistoryPoint &b) { return a.t < b.t; };
        // The check is one cheap pass and spares the sort when the lines are already in order.
        if (!std::is_sorted(series.points.begin(), series.points.end(), earlier)) {
            std::stable_sort(series.points.begin(), series.points.end(), earlier);
        }
        series.points.shrink_to_fit(); // 30 days of a large home held for the whole run: no slack
    }
    return loaded;
}

// False means only that the file was not rewritten; whether `pending` was saved is not reported.
// After a success it must not be appended, or its samples would be in the file twice.
bool SysHistoryFile::compact(const SensorSeriesMap &series, const std::vector<SysHistorySample> &pending) const
{
    // Lines this build cannot read may be a newer build's: they are dropped only with a copy of them kept.
    if (const std::size_t undecodable = m_undecodable; undecodable > 0) {
        if (!keepAside(false)) {
            qCWarning(historyLog) << "history file" << m_path << "has" << undecodable
                                  << "lines that do not read and could not be kept aside; not compacted";
            append(pending);
            return false;
        }
        qCWarning(historyLog) << "history file" << m_path << "has" << undecodable
                              << "lines that do not read; kept aside before compacting";
    }
    if (!rewrite(series)) {
        append(pending); // the file stays as it was: the batch the rewrite held goes on its end
        return false;
    }
    return true;
}

bool SysHistoryFile::keepAside(bool move) const
{
    const QString aside = asidePath();
    const QByteArray target = QFile::encodeName(aside);
    if (move) {
        // A rename replaces an older copy in one step, or leaves both as they were.
        return ::rename(QFile::encodeName(m_path).constData(), target.constData()) == 0;
    }
    // The copy is made beside the older one and takes its place only once it is whole.
    const QString fresh = aside + QStringLiteral(".new");
    // QFile::copy refuses to overwrite, so a leftover from an interrupted run would block every
    // later copy.
    QFile::remove(fresh);
    const bool copied = QFile::copy(m_path, fresh) && QFileInfo(fresh).size() == QFileInfo(m_path).size();
    if (!copied || ::rename(QFile::encodeName(fresh).constData(), target.constData()) != 0) {
        QFile::remove(fresh);
        return false;
    }
    return true;
}

bool SysHistoryFile::append(const std::vector<SysHistorySample> &samples) const
{
    std::lock_guard guard(m_lock);
    return appendLocked(samples);
}

bool SysHistoryFile::appendWaiting(std::vector<SysHistorySample> samples, std::chrono::milliseconds bound)
{
    // Shared because std::function needs a copyable callable, and because the queued work may
    // outlive this call when the wait times out.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    const std::size_t count = samples.size();
    post([this, samples = std::move(samples), done] {
        append(samples);
        done->set_value();
    });
    if (finished.wait_for(bound) == std::future_status::ready) {
        // True says that the append ran, not that its write succeeded.
        return true;
    }
    qCWarning(historyLog) << "history file" << m_path << "still busy at quit;" << count
                          << "samples are written when its work ends";
    return false;
}

// The caller holds m_lock.
bool SysHistoryFile::appendLocked(const std::vector<SysHistorySample> &samples) const
{
    std::string block;
    for (const SysHistorySample &sample : samples) {
        SensorHistoryLine::append(block, sample);
    }
    if (block.empty()) {
        return false;
    }
    const QByteArray path = QFile::encodeName(m_path);
    // Opened for reading too, since pread() below looks at the last byte.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    struct stat status {};
    const off_t size = ::fstat(fd, &status) == 0 ? status.st_size : 0;
    if (size > 0) {
        char lastByte = '\n';
        if (::pread(fd, &lastByte, 1, size - 1) == 1 && lastByte != '\n') {
            block.insert(block.begin(), '\n'); // a torn line before keeps its own line
        }
    }
    const bool written = writeAll(fd, block.data(), block.size());
    if (!written) {
        if (::ftruncate(fd, size) != 0) {
            qCWarning(historyLog) << "history file" << m_path << "could not be cut back after a failed write";
        }
    }
    ::close(fd);
    return written;
}

bool SysHistoryFile::rewrite(const SensorSeriesMap &series) const
{
    if (!writeWhole(linesByTime(series))) {
        return false;
    }
    // Only after a success: a failed rewrite leaves the unreadable lines in place, and the next
    // compaction must still copy them aside.
    m_undecodable = 0; // the file now holds only the lines of `series`
    return true;
}

bool SysHistoryFile::writeWhole(const std::string &bytes) const
{
    // Without the lock, an append could open the old file just before the rename and its lines
    // would be lost with it.
    std::lock_guard guard(m_lock);
    const auto failure
        = pellanor::writeFileAtomically(m_path, QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())),
            pellanor::FileAccess::ownerOnly);
    if (failure) {
        qCWarning(historyLog) << "history file" << m_path << "not rewritten:" << *failure;
    }
    return !failure;
}

void SysHistoryFile::clear() const
{
    std::lock_guard guard(m_lock);
    QFile::remove(m_path);
    QFile::remove(asidePath());
    // A count left over would make the next compaction try to copy a file that is gone, and so
    // refuse to rewrite.
    m_undecodable = 0;
}

std::string SysHistoryFile::linesByTime(const SensorSeriesMap &series)
{
    struct Entry
    {
        double t;
        double v;
        const SensorSeries *series;
    };
    std::vector<Entry> entries;
    std::size_t count = 0;
    for (const auto &[key, one] : series) {
        count += one.points.size();
    }
    entries.reserve(count);
    for (const auto &[key, one] : series) {
        for (const SysHistoryPoint &point : one.points) {
            entries.push_back(Entry { .t = point.t, .v = point.v, .series = &one });
        }
    }
    // Equal times keep their order within a series; between series they follow the map's order,
    // which is arbitrary.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.t < b.t; });
    std::string out;
    // Only a size estimate; longer lines just make the string grow.
    out.reserve(count * 72);
    SysHistorySample sample;
    for (const Entry &entry : entries) {
        // Spares a string copy when neighbouring entries share a resource.
        if (sample.r != entry.series->resource) {
            sample.r = entry.series->resource;
        }
        sample.k = entry.series->kind;
        sample.t = entry.t;
        sample.v = entry.v;
        SensorHistoryLine::append(out, sample);
    }
    return out;
}

}
