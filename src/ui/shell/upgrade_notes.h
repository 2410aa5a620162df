#pragma once
// What the steps of the migration tell the administrator once
// (db::add_upgrade_note): shown after an administrator's login, then cleared.

#include "core/db.h"

#include <QString>

class QWidget;

namespace ui {

inline const QString UPGRADE_NOTES_TITLE = QStringLiteral("Nâng cấp dữ liệu");

// Shows the notes the data file keeps to `user` when an administrator, in
// one window that fits the screen, the notes scrolling inside it
// (Prompts::long_information), and clears them; true when shown. Another role, or a
// file without notes, shows and changes nothing: the notes wait for an
// administrator.
bool show_upgrade_notes(db::Connection& conn, const db::Row& user, QWidget* parent = nullptr);

}  // namespace ui
