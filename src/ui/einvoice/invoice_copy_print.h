#pragma once
// The e-invoice copy printed to PDF by the table printer, A4 upright: the
// title with the invoice's serial, number and date, the seller and the
// buyer, the goods table (its figures as wide as the widest of each column,
// never broken; the other columns share the rest, the goods names the
// widest; the header on every page, no line split across pages), then the
// totals, the amount in words, the warning where the lines do not add up
// and the note, kept together on one page after the last line.

#include "einvoice/einvoice_import.h"

#include <QString>

namespace ui {

// The shares of the line of the goods table's columns (COPY_HEADERS): the
// text columns share by them what the figure columns leave.
inline constexpr double INVOICE_COPY_SHARES[] = {0.06, 0.38, 0.08, 0.10, 0.13, 0.09, 0.16};

// Writes the copy of `parsed` to `path` (replaced only once complete). Any
// thread. Throws export_files::ExportWriteError naming the path.
void print_invoice_copy(const einvoice_import::ParsedInvoice& parsed, const QString& path);

}  // namespace ui
