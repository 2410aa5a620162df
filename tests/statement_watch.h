#pragma once
// The SQL statements a connection runs while a watch lives, for tests that
// check what a screen reads.

#include "core/db.h"

#include <QString>
#include <QStringList>

#include <sqlite3.h>

namespace testing_support {

class StatementWatch {
public:
    explicit StatementWatch(db::Connection& conn) : conn_(conn) {
        sqlite3_trace_v2(conn_.getHandle(), SQLITE_TRACE_STMT, &StatementWatch::on_statement, this);
    }
    ~StatementWatch() { sqlite3_trace_v2(conn_.getHandle(), 0, nullptr, nullptr); }
    StatementWatch(const StatementWatch&) = delete;
    StatementWatch& operator=(const StatementWatch&) = delete;

    QStringList statements;

private:
    static int on_statement(unsigned, void* self, void* stmt, void*) {
        static_cast<StatementWatch*>(self)->statements
            << QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(stmt)));
        return 0;
    }
    db::Connection& conn_;
};

}  // namespace testing_support
