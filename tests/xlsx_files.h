#pragma once
// Workbooks for the tests of the XLSX reader and its users, written with
// libxlsxwriter: sheets of numbers, texts and dates (a date format), empty
// cells left out; or a sheet's XML as given, for what no program writes. Header-only so that the logic tests and the
// screen tests both use it.

#include "einvoice_files.h"

#include <QDate>
#include <QFile>
#include <QString>

#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>
#include <variant>
#include <vector>

namespace xlsx_files {

using Value = std::variant<std::monostate, double, QString, QDate>;
using Row = std::vector<Value>;

struct Sheet {
    QString name = QStringLiteral("Sheet1");
    std::vector<Row> rows;
};

inline void write_cell(lxw_worksheet* ws, lxw_format* date_format, int r, int c, const Value& v) {
    if (const double* n = std::get_if<double>(&v)) worksheet_write_number(ws, r, c, *n, nullptr);
    if (const QString* t = std::get_if<QString>(&v)) worksheet_write_string(ws, r, c, t->toUtf8().constData(), nullptr);
    if (const QDate* d = std::get_if<QDate>(&v)) {
        lxw_datetime when{d->year(), d->month(), d->day(), 0, 0, 0};
        worksheet_write_datetime(ws, r, c, &when, date_format);
    }
}

// Writes the sheets in order, `active` being the one selected on opening.
inline void write(const QString& path, const std::vector<Sheet>& sheets, int active = 0) {
    lxw_workbook* wb = workbook_new(QFile::encodeName(path).constData());
    if (!wb) throw std::runtime_error("cannot create test workbook");
    lxw_format* date_format = workbook_add_format(wb);
    format_set_num_format(date_format, "dd/mm/yyyy");
    for (size_t s = 0; s < sheets.size(); ++s) {
        lxw_worksheet* ws = workbook_add_worksheet(wb, sheets[s].name.toUtf8().constData());
        for (size_t r = 0; r < sheets[s].rows.size(); ++r)
            for (size_t c = 0; c < sheets[s].rows[r].size(); ++c)
                write_cell(ws, date_format, static_cast<int>(r), static_cast<int>(c), sheets[s].rows[r][c]);
        if (static_cast<int>(s) == active) worksheet_activate(ws);
    }
    if (workbook_close(wb) != LXW_NO_ERROR) throw std::runtime_error("cannot write test workbook");
}

inline void write(const QString& path, const std::vector<Row>& rows) {
    write(path, std::vector<Sheet>{{QStringLiteral("Sheet1"), rows}});
}

// A workbook of one sheet "Sheet1" whose parts hold what is given, as
// written: the sheet's XML and, when given, the shared strings'.
inline void write_parts(const QString& path, const QByteArray& sheet, const QByteArray& strings = {}) {
    std::vector<std::pair<QString, QByteArray>> parts = {
        {QStringLiteral("xl/workbook.xml"),
         R"(<workbook xmlns:r="r"><sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
        {QStringLiteral("xl/_rels/workbook.xml.rels"),
         R"(<Relationships><Relationship Id="rId1" Type="x/worksheet" Target="worksheets/sheet1.xml"/>)"
         R"(<Relationship Id="rId2" Type="x/sharedStrings" Target="sharedStrings.xml"/></Relationships>)"},
        {QStringLiteral("xl/worksheets/sheet1.xml"), sheet},
    };
    if (!strings.isEmpty()) parts.push_back({QStringLiteral("xl/sharedStrings.xml"), strings});
    einvoice_files::write_zip(path, parts);
}

// A part of `head`, `count` times `unit`, then `tail`: hundreds of MB once
// unpacked, made as the archive takes its bytes and never held whole.
struct Filled {
    QByteArray head;
    QByteArray unit = {};
    qint64 count = 0;
    QByteArray tail = {};

    qint64 size() const { return head.size() + unit.size() * count + tail.size(); }
};

namespace detail {

struct FilledSource {
    explicit FilledSource(const Filled& filled) : part(filled) {
        // Whole units, 64 KB or more, copied at once.
        if (!part.unit.isEmpty()) block = part.unit.repeated(static_cast<qsizetype>(65536 / part.unit.size() + 1));
    }
    // The bytes from `at` on, at most `length` of them, into `out`.
    qint64 copy(char* out, qint64 length) {
        const qint64 units_end = part.head.size() + part.unit.size() * part.count;
        qint64 done = 0;
        while (done < length && at < part.size()) {
            const QByteArray* piece = &part.tail;
            qint64 start = at - units_end, end = part.tail.size();
            if (at < part.head.size()) {
                piece = &part.head, start = at, end = part.head.size();
            } else if (at < units_end) {
                piece = &block, start = (at - part.head.size()) % block.size();
                end = std::min<qint64>(block.size(), start + units_end - at);
            }
            const qint64 n = std::min(length - done, end - start);
            std::memcpy(out + done, piece->constData() + start, static_cast<size_t>(n));
            done += n;
            at += n;
        }
        return done;
    }
    Filled part;
    QByteArray block;
    qint64 at = 0;
};

inline zip_int64_t filled_source(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* source = static_cast<FilledSource*>(state);
    switch (command) {
        case ZIP_SOURCE_OPEN:
            source->at = 0;
            return 0;
        case ZIP_SOURCE_READ: {
            return source->copy(static_cast<char*>(data), static_cast<qint64>(length));
        }
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_STAT: {
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            st->size = static_cast<zip_uint64_t>(source->part.size());
            st->valid |= ZIP_STAT_SIZE;
            return sizeof(*st);
        }
        case ZIP_SOURCE_ERROR:
            return 0;
        case ZIP_SOURCE_FREE:
            delete source;
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            return -1;
    }
}

}  // namespace detail

// A workbook of one sheet "Sheet1" with its shared strings and styles, each
// part as given in `parts` by its name ("xl/worksheets/sheet1.xml",
// "xl/sharedStrings.xml", "xl/styles.xml", "xl/workbook.xml",
// "xl/_rels/workbook.xml.rels"), a small sound one where none is given;
// packed quickly rather than tightly.
inline void write_filled(const QString& path, std::map<QString, Filled> parts) {
    const std::pair<const char*, const char*> defaults[] = {
        {"xl/workbook.xml",
         R"(<workbook xmlns:r="r"><sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
        {"xl/_rels/workbook.xml.rels",
         R"(<Relationships><Relationship Id="rId1" Type="x/worksheet" Target="worksheets/sheet1.xml"/>)"
         R"(<Relationship Id="rId2" Type="x/sharedStrings" Target="sharedStrings.xml"/>)"
         R"(<Relationship Id="rId3" Type="x/styles" Target="styles.xml"/></Relationships>)"},
        {"xl/worksheets/sheet1.xml", "<worksheet><sheetData/></worksheet>"},
        {"xl/sharedStrings.xml", "<sst/>"},
        {"xl/styles.xml", "<styleSheet/>"},
    };
    for (const auto& [name, bytes] : defaults) parts.try_emplace(QString::fromLatin1(name), Filled{bytes});
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) throw std::runtime_error("cannot create test workbook");
    for (const auto& [name, part] : parts) {
        zip_source_t* source = zip_source_function(archive, &detail::filled_source, new detail::FilledSource(part));
        const zip_int64_t index = zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            zip_discard(archive);
            throw std::runtime_error("cannot add test workbook part");
        }
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1);
    }
    if (zip_close(archive) != 0) throw std::runtime_error("cannot write test workbook");
}

}  // namespace xlsx_files
