#pragma once
// Reading what comes from outside under a cap, whatever size the source
// claims: a pipe or a device claims none, and a file may grow while it is
// read. Nothing beyond the cap is kept, so memory follows the cap and never
// the claim.

#include <QByteArray>

#include <optional>

class QIODevice;

namespace bounded_read {

// What is left to read in `device`, read in chunks; no value as soon as it
// holds more than `limit` bytes (nothing more is read then). A read error
// ends the reading: the caller asks the device about it.
std::optional<QByteArray> read_at_most(QIODevice& device, qint64 limit);

}  // namespace bounded_read
