#pragma once
// The hostile files kept under tests/corpus/, one directory per reader (see
// tests/corpus/README.md).

#include <QDir>
#include <QString>
#include <QStringList>

namespace corpus {

// The folder of the corpus in the source tree.
inline QString root() { return QStringLiteral(PALVERO_CORPUS_DIR); }

// The files of one reader's directory, by name, as paths relative to the
// corpus root ("einvoice_xml/amount_infinite.xml").
inline QStringList files(const QString& reader) {
    QStringList found;
    for (const QString& name : QDir(root() + QLatin1Char('/') + reader).entryList(QDir::Files, QDir::Name))
        found << reader + QLatin1Char('/') + name;
    return found;
}

inline QString path(const QString& relative) { return root() + QLatin1Char('/') + relative; }

}  // namespace corpus
