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

}  // namespace xlsx_files
