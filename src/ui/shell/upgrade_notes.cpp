#include "ui/shell/upgrade_notes.h"

#include "ui/widgets/prompts.h"

namespace ui {

bool show_upgrade_notes(db::Connection& conn, const db::Row& user, QWidget* parent) {
    if (user.text(QStringLiteral("role")) != QLatin1String("admin")) return false;
    const QString key = QString::fromLatin1(db::UPGRADE_NOTES_KEY);
    const std::optional<QString> notes = db::get_setting(conn, key);
    if (!notes || notes->isEmpty()) return false;
    // A list of periods may be long: a window that fits the screen.
    prompts().long_information(parent, UPGRADE_NOTES_TITLE, *notes);
    db::in_transaction(conn, [&] { db::exec(conn, QStringLiteral("DELETE FROM settings WHERE key = ?"), {key}); });
    return true;
}

}  // namespace ui
