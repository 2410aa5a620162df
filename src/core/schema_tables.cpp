#include "core/schema_tables.h"

#include <algorithm>
#include <vector>

namespace schema_tables {
namespace {

// ---------------------------------------------------------------- the statement's tokens

// One token of a statement as the engine's tokenizer reads it.
struct Token {
    // word and name are kept apart because only an unquoted word can be a keyword: a column called
    // "check" in quotes must not start a CHECK clause.
    enum Kind { word, name, literal, punct } kind;
    // A word in upper case; a quoted name in lower case, without its marks;
    // a literal (string, blob, number) and a mark as written.
    QString text;
};

bool is_digit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
// Every character from 0x80 up counts as a letter, so a name with accents stays one token.
bool word_start(QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           c == QLatin1Char('_') || c.unicode() >= 0x80;
}
bool word_char(QChar c) { return word_start(c) || is_digit(c) || c == QLatin1Char('$'); }

// Cuts the text into tokens and drops blanks and comments. The order of the branches matters:
// comments are tried before the operators, and x'..' before plain words. Each pass moves i
// forward, and text left open at the end is taken up to the end rather than rejected.
std::vector<Token> tokens_of(const QString& sql) {
    std::vector<Token> out;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    // From the opening mark at i to the closing one (a doubled mark stands
    // for itself but in brackets); i ends after it.
    auto enclosed = [&](QChar close) {
        // The loop starts one past the opening mark. With "a""b" the doubled mark adds one mark
        // and skips two characters, giving a"b; a single closing mark ends the loop with i just
        // behind it.
        QString text;
        for (++i; i < n; ++i) {
            if (sql[i] != close) {
                text += sql[i];
                continue;
            }
            if (close != QLatin1Char(']') && i + 1 < n && sql[i + 1] == close) {
                text += close;
                ++i;
                continue;
            }
            ++i;
            break;
        }
        return text;
    };
    // The first match wins, so "->>" has to stand before "->"; otherwise it would be cut into "->"
    // and ">".
    static const QStringList OPERATORS = {
        QStringLiteral("->>"), QStringLiteral("||"), QStringLiteral("<="), QStringLiteral(">="), QStringLiteral("=="),
        QStringLiteral("!="),  QStringLiteral("<>"), QStringLiteral("<<"), QStringLiteral(">>"), QStringLiteral("->")};
    while (i < n) {
        const QChar c = sql[i];
        // A null character at the end of the text matches none of the two-character openings, so
        // no branch needs its own bounds check.
        const QChar next = i + 1 < n ? sql[i + 1] : QChar();
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            while (i < n && sql[i] != QLatin1Char('\n')) ++i;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == QLatin1Char('\'') ||
                   ((c == QLatin1Char('x') || c == QLatin1Char('X')) && next == QLatin1Char('\''))) {
            // enclosed is called here only to move i past the closing mark. The literal is copied
            // from the source with its marks and its case, since both are part of its value.
            const qsizetype from = i;
            if (c != QLatin1Char('\'')) ++i;
            enclosed(QLatin1Char('\''));
            out.push_back({Token::literal, sql.mid(from, i - from)});
        } else if (c == QLatin1Char('"') || c == QLatin1Char('`')) {
            out.push_back({Token::name, enclosed(c).toLower()});
        } else if (c == QLatin1Char('[')) {
            out.push_back({Token::name, enclosed(QLatin1Char(']')).toLower()});
        } else if (is_digit(c) || (c == QLatin1Char('.') && is_digit(next))) {
            const qsizetype from = i;
            for (++i; i < n; ++i) {
                const QChar d = sql[i];
                // A sign belongs to the number only straight after an E: 1e-5 is one token, while
                // 1-5 becomes 1, - and 5.
                const bool sign = (d == QLatin1Char('+') || d == QLatin1Char('-')) &&
                                  (sql[i - 1] == QLatin1Char('e') || sql[i - 1] == QLatin1Char('E'));
                if (!word_char(d) && d != QLatin1Char('.') && !sign) break;
            }
            out.push_back({Token::literal, sql.mid(from, i - from).toUpper()});
        } else if (word_start(c)) {
            const qsizetype from = i;
            while (i < n && word_char(sql[i])) ++i;
            out.push_back({Token::word, sql.mid(from, i - from).toUpper()});
        } else {
            // A character that starts no listed operator becomes a mark of its own, so i always
            // advances by at least one.
            QString mark(c);
            for (const QString& op : OPERATORS)
                if (QStringView(sql).mid(i, op.size()) == op) {
                    mark = op;
                    break;
                }
            out.push_back({Token::punct, mark});
            i += mark.size();
        }
    }
    return out;
}

// An index past the end is simply no match. The callers rely on this when they look one or two
// tokens ahead.
bool is_mark(const std::vector<Token>& t, size_t i, const char* mark) {
    return i < t.size() && t[i].kind == Token::punct && t[i].text == QLatin1String(mark);
}
bool is_word(const std::vector<Token>& t, size_t i, const char* word) {
    return i < t.size() && t[i].kind == Token::word && t[i].text == QLatin1String(word);
}

// The index of the ")" that closes the "(" at `open` (the last token when
// none does).
size_t closing(const std::vector<Token>& t, size_t open) {
    // `open` must be the index of a "(", which takes depth to 1; nested pairs raise and lower it
    // until it is back at 0. With the last token as the fallback, a caller that goes on at the
    // result plus one lands at the end and its loop stops.
    int depth = 0;
    for (size_t i = open; i < t.size(); ++i) {
        if (is_mark(t, i, "(")) ++depth;
        if (is_mark(t, i, ")") && --depth == 0) return i;
    }
    return t.empty() ? 0 : t.size() - 1;
}

// The marks are put back in one style, so [a], `a` and "a" all read "a" and stay distinct from the
// keyword or bare word A.
QString shown(const Token& token) {
    return token.kind == Token::name ? QLatin1Char('"') + token.text + QLatin1Char('"') : token.text;
}

// The tokens [from, to) in their normal form: one blank between two, none
// inside brackets or before a comma.
QString shown(const std::vector<Token>& t, size_t from, size_t to) {
    QString out;
    for (size_t i = from; i < to && i < t.size(); ++i) {
        // i == from is tested first, so the look back at i - 1 is not reached for the first token.
        // A "(" still gets a blank before it: varchar( 10,2 ) becomes VARCHAR (10, 2).
        const bool tight = i == from || is_mark(t, i, ",") || is_mark(t, i, ")") || is_mark(t, i - 1, "(");
        if (!tight) out += QLatin1Char(' ');
        out += shown(t[i]);
    }
    return out;
}

// A column's name as the engine takes it: a word, a quoted name or a string.
QString column_name(const Token& token) {
    // Strips the outer marks and undoes doubled ones, so 'It''s' gives it's. Lower case matches
    // the keys that read uses for its columns.
    if (token.kind == Token::literal && token.text.startsWith(QLatin1Char('\'')))
        return token.text.mid(1, token.text.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'")).toLower();
    return token.text.toLower();
}

// The clauses the pragmas do not show among the tokens [from, to) of one
// column definition or table constraint. A column's conflict clause is told
// with the constraint it follows; a table constraint's with `owner`, the
// constraint's head ("UNIQUE ( a , b )").
void scan(const std::vector<Token>& t, size_t from, size_t to, const QString& owner, QStringList& out) {
    QString last;  // the column constraint a conflict clause belongs to
    // Puts the owner in front of a table constraint's clause. Without it, the conflict clauses of
    // two UNIQUE constraints could not be told apart.
    auto told = [&](const QString& clause) { out << (owner.isEmpty() ? clause : owner + QLatin1Char(' ') + clause); };
    for (size_t i = from; i < to;) {
        // Jumping over a whole group keeps words inside it from being taken for clauses of this
        // item. CHECK and AS read their own groups below and never get here with them.
        if (is_mark(t, i, "(")) {
            i = closing(t, i) + 1;  // a type's size, a list of columns
            continue;
        }
        if (t[i].kind != Token::word) {
            ++i;
            continue;
        }
        const QString& w = t[i].text;
        if (w == QLatin1String("CONSTRAINT") || w == QLatin1String("REFERENCES")) {
            // Steps over the name as well, so it is not looked at as a possible clause. A parent's
            // column list after it is skipped as a group.
            i += 2;  // a name
        } else if (w == QLatin1String("PRIMARY")) {
            last = QStringLiteral("PRIMARY KEY");
            ++i;
        } else if (w == QLatin1String("UNIQUE")) {
            last = QStringLiteral("UNIQUE");
            ++i;
        } else if (w == QLatin1String("NOT") && is_word(t, i + 1, "NULL")) {
            last = QStringLiteral("NOT NULL");
            i += 2;
        } else if (w == QLatin1String("ON") && is_word(t, i + 1, "CONFLICT") && i + 2 < to) {
            // For a column the result is, for example, "NOT NULL ON CONFLICT IGNORE", from `last`.
            // For a table constraint `last` is left out because told supplies the head, as in
            // "UNIQUE (A, B) ON CONFLICT REPLACE".
            told((owner.isEmpty() ? last + QLatin1Char(' ') : QString()) + QStringLiteral("ON CONFLICT ") +
                 shown(t[i + 2]));
            i += 3;
        } else if (w == QLatin1String("CHECK") && is_mark(t, i + 1, "(")) {
            const size_t end = closing(t, i + 1);
            // Written straight to `out`, as the expression alone identifies the check: check(a>0)
            // becomes "CHECK (A > 0)".
            out << QStringLiteral("CHECK ") + shown(t, i + 1, end + 1);
            i = end + 1;
        } else if (w == QLatin1String("COLLATE") && i + 1 < to) {
            // Takes the bare text in upper case, so NOCASE and "nocase" give the same clause.
            told(QStringLiteral("COLLATE ") + t[i + 1].text.toUpper());
            i += 2;
        } else if (w == QLatin1String("DEFAULT")) {
            // The pragmas show the default.
            ++i;
            if (is_mark(t, i, "(")) {
                i = closing(t, i) + 1;
            } else {
                // A signed default is two tokens, such as - and 1, and both are passed over.
                if (is_mark(t, i, "+") || is_mark(t, i, "-")) ++i;
                ++i;
            }
        } else if (w == QLatin1String("AS") && is_mark(t, i + 1, "(")) {
            const size_t end = closing(t, i + 1);
            // GENERATED ALWAYS is passed over word by word, so the long and the short spelling
            // both give, for example, "AS (A + B) STORED".
            QString generated = QStringLiteral("AS ") + shown(t, i + 1, end + 1);
            i = end + 1;
            if (is_word(t, i, "STORED") || is_word(t, i, "VIRTUAL")) generated += QLatin1Char(' ') + t[i++].text;
            out << generated;
        } else if (w == QLatin1String("DEFERRABLE")) {
            // A NOT that is not followed by NULL was stepped over on its own, so it is looked up
            // again here, one token back. `w` refers to the token itself and stays valid while i
            // moves.
            QString deferrable = is_word(t, i - 1, "NOT") ? QStringLiteral("NOT DEFERRABLE") : w;
            ++i;
            if (is_word(t, i, "INITIALLY") && i + 1 < to) {
                deferrable += QStringLiteral(" INITIALLY ") + t[i + 1].text;
                i += 2;
            }
            told(deferrable);
        } else if (w == QLatin1String("AUTOINCREMENT")) {
            out << w;
            ++i;
        } else {
            ++i;
        }
    }
}

bool is_table_constraint(const std::vector<Token>& t, size_t i) {
    // Matches unquoted words only, so a column whose quoted name is "unique" is still read as a
    // column.
    return is_word(t, i, "PRIMARY") || is_word(t, i, "UNIQUE") || is_word(t, i, "CHECK") || is_word(t, i, "FOREIGN");
}

// One column definition or table constraint, the tokens [from, to).
void item(const std::vector<Token>& t, size_t from, size_t to, QMap<QString, QStringList>& out) {
    if (from >= to) return;
    size_t i = from;
    // The name given to a constraint is dropped, so two constraints that differ only in their
    // names compare equal.
    if (is_word(t, i, "CONSTRAINT")) i += 2;
    if (!is_table_constraint(t, i)) {
        // The lookup creates an entry even for a column without clauses; read skips such empty
        // lists.
        scan(t, from + 1, to, QString(), out[column_name(t[from])]);
        return;
    }
    size_t head_end = i;
    while (head_end < to && !is_mark(t, head_end, "(")) ++head_end;
    if (head_end < to) head_end = closing(t, head_end) + 1;
    QStringList& table = out[QString()];
    if (is_word(t, i, "CHECK")) {
        // Scanned from the keyword and without an owner, because here the clause is the constraint
        // itself.
        scan(t, i, to, QString(), table);
        return;
    }
    scan(t, head_end, to, shown(t, i, head_end), table);
}

// A default, a type or a parent's name in its normal form.
QString normal(const QString& text) {
    const std::vector<Token> t = tokens_of(text);
    return shown(t, 0, t.size());
}

}  // namespace

QMap<QString, QStringList> clauses_of(const QString& create_table) {
    QMap<QString, QStringList> out;
    const std::vector<Token> t = tokens_of(create_table);
    // The first "(" opens the column list: a bracket inside a quoted table name or a comment is no
    // token of its own. A statement without one gives an empty map.
    size_t open = 0;
    while (open < t.size() && !is_mark(t, open, "(")) ++open;
    if (open >= t.size()) return out;
    const size_t close = closing(t, open);
    size_t from = open + 1;
    int depth = 0;
    for (size_t i = open + 1; i <= close && i < t.size(); ++i) {
        if (is_mark(t, i, "(")) ++depth;
        // depth counts only the groups inside the list, so a ")" met at 0 closes the list and ends
        // the last item. In a DECIMAL(10,2), b TEXT the first comma is at depth 1 and does not
        // split.
        if (is_mark(t, i, ")") && depth-- == 0) {
            item(t, from, i, out);
            break;
        }
        if (is_mark(t, i, ",") && depth == 0) {
            item(t, from, i, out);
            from = i + 1;
        }
    }
    // The table's options: WITHOUT ROWID, STRICT.
    for (size_t i = close + 1; i < t.size();) {
        size_t end = i;
        while (end < t.size() && !is_mark(t, end, ",") && !is_mark(t, end, ";")) ++end;
        // Each option is its own entry, so the order of WITHOUT ROWID and STRICT does not matter.
        // The length test leaves out the empty stretch that a ";" can produce.
        if (end > i) out[QString()] << shown(t, i, end);
        i = end + 1;
    }
    // Sorting makes the order in which a column's clauses were written irrelevant once read joins
    // them.
    for (QStringList& clauses : out) clauses.sort();
    return out;
}

std::optional<Shape> read(db::Connection& conn, const QString& table) {
    const std::optional<db::Row> found =
        db::query_one(conn,
                      QStringLiteral("SELECT type, name, sql FROM sqlite_master WHERE type IN ('table', 'view') "
                                     "AND lower(name) = lower(?) ORDER BY type = 'table' DESC LIMIT 1"),
                      {table});
    if (!found) return std::nullopt;
    Shape shape;
    shape.kind = found->text(QStringLiteral("type"));
    const QString sql = found->text(QStringLiteral("sql"));
    // Only the second word is needed, to recognise CREATE VIRTUAL TABLE, so the start of the
    // statement is enough. Views and virtual tables return with their kind alone.
    const std::vector<Token> head = tokens_of(sql.left(200));
    if (shape.kind != QLatin1String("table")) return shape;
    if (is_word(head, 1, "VIRTUAL")) {
        shape.kind = QStringLiteral("virtual table");
        return shape;
    }
    const QString name = found->text(QStringLiteral("name"));
    const QMap<QString, QStringList> clauses = clauses_of(sql);

    for (const db::Row& c : db::query(conn,
                                      QStringLiteral("SELECT name, type, \"notnull\" AS not_null, dflt_value, pk, "
                                                     "hidden FROM pragma_table_xinfo(?, 'main') ORDER BY cid"),
                                      {name})) {
        QString text = normal(c.text(QStringLiteral("type")));
        if (c.integer(QStringLiteral("not_null")) != 0) text += QStringLiteral(" NOT NULL");
        // The value is null only when the column has no default; DEFAULT NULL arrives as the text
        // NULL and is kept.
        if (!c.is_null(QStringLiteral("dflt_value")))
            text += QStringLiteral(" DEFAULT ") + normal(c.text(QStringLiteral("dflt_value")));
        // Only membership in the key is noted here. The order of a key of several columns shows in
        // its automatic index below.
        if (c.integer(QStringLiteral("pk")) != 0) text += QStringLiteral(" PRIMARY KEY");
        const qint64 hidden = c.integer(QStringLiteral("hidden"));
        if (hidden != 0) text += QStringLiteral(" HIDDEN %1").arg(hidden);
        shape.columns.insert(c.text(QStringLiteral("name")).toLower(), text);
    }

    // The foreign keys, each of one or more rows.
    struct Key {
        QString parent, on_update, on_delete, match;
        QStringList from, to;
    };
    QMap<qint64, Key> keys;
    for (const db::Row& k : db::query(conn,
                                      QStringLiteral("SELECT id, \"table\" AS parent, \"from\" AS child, \"to\" AS "
                                                     "target, on_update, on_delete, \"match\" AS how FROM "
                                                     "pragma_foreign_key_list(?, 'main') ORDER BY id, seq"),
                                      {name})) {
        // The rows of one key share its id: the first creates the entry, and each further row adds
        // its pair of columns in seq order.
        Key& key = keys[k.integer(QStringLiteral("id"))];
        key.parent = k.text(QStringLiteral("parent")).toLower();
        key.on_update = k.text(QStringLiteral("on_update")).toUpper();
        key.on_delete = k.text(QStringLiteral("on_delete")).toUpper();
        key.match = k.text(QStringLiteral("how")).toUpper();
        key.from << k.text(QStringLiteral("child")).toLower();
        // The target is null when the statement names only the parent, and the text then has no
        // column list.
        if (!k.is_null(QStringLiteral("target"))) key.to << k.text(QStringLiteral("target")).toLower();
    }
    for (const Key& key : keys) {
        QString text = QStringLiteral("REFERENCES ") + key.parent;
        if (!key.to.isEmpty()) text += QStringLiteral(" (") + key.to.join(QStringLiteral(", ")) + QLatin1Char(')');
        // The defaults NO ACTION and NONE are left out, so writing them in the statement makes no
        // difference.
        if (key.on_update != QLatin1String("NO ACTION")) text += QStringLiteral(" ON UPDATE ") + key.on_update;
        if (key.on_delete != QLatin1String("NO ACTION")) text += QStringLiteral(" ON DELETE ") + key.on_delete;
        if (key.match != QLatin1String("NONE")) text += QStringLiteral(" MATCH ") + key.match;
        // A key of one column goes to that column, whether it was declared there or as a table
        // constraint, so its REFERENCES text is the same both ways. A key of several columns reads
        // like "FOREIGN KEY (a, b) REFERENCES p (x, y) ON DELETE CASCADE".
        if (key.from.size() == 1 && shape.columns.contains(key.from.first()))
            shape.columns[key.from.first()] += QLatin1Char(' ') + text;
        else
            shape.constraints << QStringLiteral("FOREIGN KEY (") + key.from.join(QStringLiteral(", ")) +
                                     QStringLiteral(") ") + text;
    }

    // The automatic indexes of its UNIQUE and PRIMARY KEY constraints.
    for (const db::Row& index : db::query(conn,
                                          QStringLiteral("SELECT name, origin, partial FROM "
                                                         "pragma_index_list(?, 'main') WHERE origin <> 'c'"),
                                          {name})) {
        QStringList columns;
        // key = 1 leaves out the extra columns the engine stores at the end of an index to find
        // the row.
        for (const db::Row& c : db::query(conn,
                                          QStringLiteral("SELECT name, \"desc\" AS descending, coll FROM "
                                                         "pragma_index_xinfo(?, 'main') WHERE key = 1 ORDER BY seqno"),
                                          {index.text(QStringLiteral("name"))})) {
            QString column = c.text(QStringLiteral("name")).toLower();
            const QString collation = c.text(QStringLiteral("coll")).toUpper();
            // BINARY is the default collation, so it is not written out.
            if (!collation.isEmpty() && collation != QLatin1String("BINARY"))
                column += QStringLiteral(" COLLATE ") + collation;
            if (c.integer(QStringLiteral("descending")) != 0) column += QStringLiteral(" DESC");
            columns << column;
        }
        const bool primary = index.text(QStringLiteral("origin")) == QLatin1String("pk");
        QString text = (primary ? QStringLiteral("PRIMARY KEY (") : QStringLiteral("UNIQUE (")) +
                       columns.join(QStringLiteral(", ")) + QLatin1Char(')');
        if (index.integer(QStringLiteral("partial")) != 0) text += QStringLiteral(" WHERE …");
        shape.constraints << text;
    }

    for (auto it = clauses.cbegin(); it != clauses.cend(); ++it) {
        if (it.key().isEmpty()) {
            shape.constraints << it.value();
        } else if (it.value().isEmpty()) {
            continue;
        } else if (shape.columns.contains(it.key())) {
            shape.columns[it.key()] += QLatin1Char(' ') + it.value().join(QLatin1Char(' '));
        } else {
            // A clause the pragmas place on no column: told as the table's.
            for (const QString& clause : it.value()) shape.constraints << it.key() + QLatin1Char(' ') + clause;
        }
    }
    // Must come after the last addition, since differences needs both lists sorted.
    shape.constraints.sort();
    return shape;
}

QStringList table_names(db::Connection& conn) {
    QStringList names;
    // "_" matches any character in LIKE, so it is escaped; otherwise a table named sqlitex would
    // be left out too.
    for (const db::Row& r : db::query(conn, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND "
                                                           "name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name")))
        names << r.text(QStringLiteral("name"));
    return names;
}

QStringList differences(const Shape& own, const QMap<QString, QString>& added, const Shape& file) {
    QStringList out;
    // A view or virtual table has no columns in its shape, so going on would report each column as
    // missing.
    if (file.kind != own.kind) {
        out << QStringLiteral("là %1, không phải bảng").arg(file.kind);
        return out;
    }
    for (auto it = own.columns.cbegin(); it != own.columns.cend(); ++it) {
        const auto theirs = file.columns.constFind(it.key());
        const auto as_added = added.constFind(it.key());
        if (theirs == file.columns.cend()) {
            // A missing column is accepted if `added` has it, because the migration will still add
            // it.
            if (as_added == added.cend()) out << QStringLiteral("thiếu cột %1").arg(it.key());
            continue;
        }
        // Texts are compared whole, so the definitions in `added` must be in the form that read
        // produces and keyed by lower-case name.
        if (*theirs == *it || (as_added != added.cend() && *theirs == *as_added)) continue;
        out << QStringLiteral("cột %1 là \"%2\" (thiết kế: \"%3\")").arg(it.key(), *theirs, *it);
    }
    for (auto it = file.columns.cbegin(); it != file.columns.cend(); ++it)
        if (!own.columns.contains(it.key())) out << QStringLiteral("thêm cột %1 \"%2\"").arg(it.key(), *it);
    // The constraints, as two sorted lists.
    QStringList extra, lacking;
    // set_difference needs sorted input and counts repeats: two equal UNIQUE entries in the file
    // against one in `own` leave one extra.
    std::set_difference(file.constraints.cbegin(), file.constraints.cend(), own.constraints.cbegin(),
                        own.constraints.cend(), std::back_inserter(extra));
    std::set_difference(own.constraints.cbegin(), own.constraints.cend(), file.constraints.cbegin(),
                        file.constraints.cend(), std::back_inserter(lacking));
    for (const QString& c : extra) out << QStringLiteral("thêm %1").arg(c);
    for (const QString& c : lacking) out << QStringLiteral("thiếu %1").arg(c);
    return out;
}

}  // namespace schema_tables
