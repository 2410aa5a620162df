/*
 * Shows recorded entries in a read-only table and reads them again on demand. The constructor
 * wires a button, a compact model and a loader together; reload() hands the configured reader to
 * the loader, which fills the model off the GUI thread and reports the outcome back. The
 * connection is held by reference, so it must outlive the list.
 */
#include "ui/stock/entry_list.h"

#include "ui/reports/report_loader.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/load_when_shown.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <utility>

namespace ui {

// The parameter is moved from here, so the body has to read this->config; the plain name would
// mean the emptied parameter.
EntryList::EntryList(db::Connection& conn, EntryListConfig config) : conn(conn), config(std::move(config)) {
    auto* layout = new QVBoxLayout(this);
    auto* buttons = new QHBoxLayout;
    reload_button = new QPushButton(QStringLiteral("Tải lại"));
    connect(reload_button, &QPushButton::clicked, this,
            [this] { guard(this, QStringLiteral("Lỗi"), [this] { reload(); }); });
    buttons->addWidget(reload_button);
    buttons->addStretch();
    layout->addLayout(buttons);
    model = new ReportModel(this);
    model->set_columns(this->config.columns);
    table = new QTableView;
    table->setModel(model);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->horizontalHeader()->setSectionResizeMode(this->config.interactive_column, QHeaderView::Interactive);
    table->horizontalHeader()->setStretchLastSection(false);
    table->verticalHeader()->setDefaultSectionSize(28);
    layout->addWidget(table);
    loader = new ReportLoader(conn, model, this);
    load_when_shown({this}, QStringLiteral("Lỗi"), [this] { reload(); });
}

void EntryList::reload() {
    // The reader pointer is copied into the lambda and its conn parameter hides the member, so the
    // work touches neither the widget nor the GUI's connection.
    loader->start(
        [read = config.read](db::Connection& conn, ReportRows& rows) {
            rows.append(read(conn));
            return QString();
        },
        [this](const ReportLoader::Outcome& outcome) {
            // The error is carried over as an exception pointer and thrown again inside guard,
            // which turns it into a message.
            if (outcome.kind == ReportLoader::Outcome::Kind::failed)
                guard(this, QStringLiteral("Lỗi"), [&] { std::rethrow_exception(outcome.error); });
        });
}

void EntryList::finish_load() { loader->wait(); }

}  // namespace ui
