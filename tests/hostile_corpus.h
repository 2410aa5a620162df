#pragma once
// The corpus of hostile files under tests/corpus/, one folder per reader.
// Its files are small; what is large once unpacked is made by the test that
// needs it. A replay test (tests/<area>/test_<reader>_corpus.cpp, built with
// PALVERO_CORPUS_DIR) holds what each file of its folder must give and reads
// the files in place.

#include <gtest/gtest.h>

#include <QDir>
#include <QString>
#include <QStringList>

#include <algorithm>

namespace hostile_corpus {

inline QString folder(const char* name) { return QDir(QStringLiteral(PALVERO_CORPUS_DIR)).filePath(name); }

// The path of every file of the folder, by name; fails the test unless the
// names are exactly `expected` (a file without an expectation, or an
// expectation without its file, is a corpus out of step with its test).
inline QStringList files(const char* name, QStringList expected) {
    const QDir dir(folder(name));
    QStringList found = dir.entryList(QDir::Files);
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected) << "tests/corpus/" << name;
    QStringList paths;
    for (const QString& file : found) paths << dir.filePath(file);
    return paths;
}

}  // namespace hostile_corpus
