#include "core/bounded_read.h"

#include <QIODevice>

#include <algorithm>

namespace bounded_read {

std::optional<QByteArray> read_at_most(QIODevice& device, qint64 limit) {
    constexpr qint64 CHUNK_BYTES = 1 << 16;
    QByteArray data;
    while (true) {
        // One byte past the cap tells a source that holds more.
        const qint64 wanted = std::min<qint64>(CHUNK_BYTES, limit + 1 - data.size());
        const QByteArray chunk = device.read(wanted);
        if (chunk.isEmpty()) return data;
        data += chunk;
        if (data.size() > limit) return std::nullopt;
    }
}

}  // namespace bounded_read
