#pragma once
// Reading the members of a ZIP archive: the portal's invoice archives and the
// XLSX workbooks (a ZIP of XML parts) both come through here.
//
// A member is read under a cap on its unpacked size, whatever the archive's
// directory claims, so that a small hostile file cannot fill the memory.
// libzip stays inside this unit: no header of the program shows its types.

#include "core/errors.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace zip_archive {

// The archive cannot be opened, or a member cannot be read; the message is a
// short Vietnamese description of the failure ("mục lục của file .zip bị
// hỏng"), to follow the caller's own words.
PALVERO_ERROR_KIND(ZipError);
// A member unpacks to more than the cap given to read().
PALVERO_ERROR_KIND(MemberTooLarge);

class Reader {
public:
    // Opens the archive for reading; ZipError when it is no readable ZIP, or
    // when two members have one name (letter case aside).
    explicit Reader(const QString& path);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // The names of the members in the order of the central directory
    // (folders included, ending in "/"); a name that cannot be read is empty.
    const QStringList& names() const { return names_; }
    // The index of the member named exactly `name`, or, with
    // Qt::CaseInsensitive, the first whose name differs only in letter case.
    std::optional<int> index_of(const QString& name, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;
    // The unpacked bytes of member `index`; MemberTooLarge above `limit`
    // bytes, ZipError when it cannot be read (damaged, encrypted).
    QByteArray read(int index, qint64 limit) const;
    // The same bytes handed to `sink` as they are unpacked, in pieces of at
    // most 64 KB, never kept whole here; the same failures, the cap counted
    // on the bytes unpacked. A read the user stops ends at the next piece
    // (read_stop::Stopped).
    void read_pieces(int index, qint64 limit, const std::function<void(const char*, qsizetype)>& sink) const;

private:
    struct Archive;
    std::unique_ptr<Archive> archive_;
    QStringList names_;
};

}  // namespace zip_archive
