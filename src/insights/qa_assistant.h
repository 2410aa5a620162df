#pragma once
// Quick answers: a short Vietnamese question typed on the dashboard, answered
// from the books on this machine by keywords. The question is compared in
// its normalised form (lower case, no accents, "đ" as "d", single spaces), so
// it is understood with or without its accents. Nothing here writes.

#include "core/db.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>
#include <vector>

#include "insights/smart_assistant.h"

namespace qa_assistant {

// The example questions the help text lists, in order.
extern const QStringList EXAMPLES;

// "Mình hiểu các câu hỏi như: " and the examples joined by "; ", then ".".
QString help_text();

// The answer (its lines joined by "\n"), or no value for a blank question or
// one that matches no topic. `today` defaults to the current date.
std::optional<QString> quick_answer(db::Connection& conn, const QString& text,
                                    std::optional<QDate> today = std::nullopt);

// ---------------------------------------------------------------- the pieces

// Lower case, "đ" as "d", the marks of a canonical decomposition dropped,
// white space runs as one blank, trimmed.
QString _norm(const QString& text);

// Whether one of the words occurs in the normalised text, as plain text.
bool _has(const QString& text, std::initializer_list<const char*> words);

// The days a question speaks of, both included, and how answers name them.
struct QuestionPeriod {
    QDate d1;
    QDate d2;
    QString label;
};
// Today, yesterday, this week (from Monday), last month, this quarter, this
// year, by keyword in that order; this month when none is named.
QuestionPeriod period_from_text(const QString& text, std::optional<QDate> today = std::nullopt);

// Profit before tax of the days: net revenue, less 632, 641 and 642, plus
// 515 and 711, less 635 and 811; the closing vouchers left out.
double profit_between(db::Connection& conn, const QDate& d1, const QDate& d2);

struct PartnerMatch {
    qint64 id = 0;
    QString name;
};
struct ItemMatch {
    qint64 id = 0;
    QString code;
    QString name;
    QString unit;
};

// The partner the question names: the longest partner name found as whole
// words in the normalised question (the first read among equals), else the
// only partner whose name holds the question's last four, three, two or one
// words. `text` is the question as typed.
std::optional<PartnerMatch> _find_partner(db::Connection& conn, const QString& text, const QString& norm_text);
// The same over the active items; in the second pass an item's code equal to
// the last word(s) is a hit too.
std::optional<ItemMatch> _find_item(db::Connection& conn, const QString& norm_text);

// The cash and bank answer.
QString _answer_cash(db::Connection& conn);
// The five items most sold on sales invoices from today - 29 on.
QString _answer_top_items(db::Connection& conn, const QDate& today);
// The largest open debts of one side, largest first (stable), at most `limit`.
std::vector<smart_assistant::OpenDebtRow> _top_partners(db::Connection& conn, bool receivable, int limit = 5);

}  // namespace qa_assistant
