#pragma once
// The feedback form: a user writes an error report or a suggestion and
// sends it to the maker's feedback service; a chosen screenshot goes by
// e-mail to the maker's feedback address, since the service takes no files.

#include "core/db.h"

#include <QDialog>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace ui {

inline const QStringList FEEDBACK_TYPES{QStringLiteral("Báo lỗi"), QStringLiteral("Góp ý tính năng mới"),
                                        QStringLiteral("Khác")};
// The service's code of each type.
inline const QMap<QString, QString> LOAI_MAP{{QStringLiteral("Báo lỗi"), QStringLiteral("bao_loi")},
                                             {QStringLiteral("Góp ý tính năng mới"), QStringLiteral("gop_y")},
                                             {QStringLiteral("Khác"), QStringLiteral("khac")}};

class FeedbackDialog : public QDialog {
public:
    // `user`: the login row; its "username" and "company_name" are read.
    FeedbackDialog(db::Connection& conn, const db::Row& user, QWidget* parent = nullptr);

    // Lets the user pick the screenshot; a cancel keeps an earlier choice.
    void choose_attachment();
    // Checks, posts, mails the screenshot and reports; closes accepted only
    // after a post the service took. Nothing escapes.
    void send();

    db::Connection& conn;
    db::Row user;
    std::optional<QString> attachment_path;
    QComboBox* type_combo;
    QPlainTextEdit* content_input;
    QLineEdit* contact_input;
    QLabel* attach_label;
    QCheckBox* consent_check;

private:
    std::optional<QString> user_field(const QString& name) const;
};

}  // namespace ui
