#pragma once
// Shared test fixtures: a fresh data folder and database per test.

#include "app_clock.h"
#include "db.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace testing_support {

// A temporary data folder (APPDATA points at it) with a database created by
// init_db and one open connection.
class TempDb {
public:
    TempDb() {
        qputenv("APPDATA", dir.path().toLocal8Bit());
        db::set_db_path(dir.filePath(QStringLiteral("ketoan.db")));
        db::init_db();
        conn = db::get_connection();
    }
    ~TempDb() { app_clock::reset(); }
    QString path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    std::unique_ptr<db::Connection> conn;
};

class DbTest : public ::testing::Test {
protected:
    TempDb tmp;
    db::Connection& conn = *tmp.conn;
};

}  // namespace testing_support
