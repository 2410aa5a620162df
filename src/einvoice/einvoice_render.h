#pragma once
// A readable copy of an electronic invoice: one self-contained HTML document
// (inline style, no image, script or link, utf-8) rebuilt from the parsed
// record, for viewing, printing and filing. Its totals are worked out from
// the lines; its footer says the XML file is the record of legal value.
// No state, no database; any thread.

#include "einvoice/einvoice_import.h"

#include <QString>

#include <optional>

namespace einvoice_render {

// The document of `parsed`. Raises nothing.
QString render_invoice_html(const einvoice_import::ParsedInvoice& parsed);
// The document of the invoice file (XML, ZIP or provider PDF); the reader's
// errors pass on unchanged.
QString render_invoice_html_from_file(const QString& xml_path);

// Vietnamese figures: "." between thousands, "," before decimals.
// Money: whole, ties to even ("1.234.568"; 0 gives "0").
QString _money(std::optional<double> v);
// Quantities: up to three decimals, trailing zeros dropped ("1.234,5"; 0
// gives the empty text).
QString _qty(std::optional<double> v);
// An invoice date as dd/MM/yyyy when it normalises to yyyy-MM-dd, else as
// written.
QString _vn_date(const std::optional<QString>& raw);

}  // namespace einvoice_render
