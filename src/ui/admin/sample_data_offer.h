#pragma once
// The one-time offer of sample data after the login.

#include "core/db.h"

class QWidget;

namespace ui {

// Made once per database: while the offer was never made, an empty database
// gets the question and a yes loads the sample week; a database that already
// holds data only records that no offer is needed. A refused or failed load
// is shown in a warning and start-up goes on.
void offer_sample_data(db::Connection& conn, QWidget* parent = nullptr);

}  // namespace ui
