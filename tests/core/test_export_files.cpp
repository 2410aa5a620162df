/*
 * Checks the path helpers that settle an export's file name and the byte writer that then puts the
 * file on disk, using temporary folders for the cases that depend on what exists.
 */
#include "core/export_files.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

TEST(ExportFiles, ExtensionIsAppendedUnlessPresentInAnyCase) {
    EXPECT_EQ(export_files::with_extension("/a/bao_cao", ".pdf"), "/a/bao_cao.pdf");
    EXPECT_EQ(export_files::with_extension("/a/BAO_CAO.PDF", ".pdf"), "/a/BAO_CAO.PDF");
    // Only the wanted extension counts, so another one stays as part of the name.
    EXPECT_EQ(export_files::with_extension("/a/bao_cao.pdf", ".xlsx"), "/a/bao_cao.pdf.xlsx");
    EXPECT_EQ(export_files::with_extension("/a/x.Xlsx", ".xlsx"), "/a/x.Xlsx");
}

TEST(ExportFiles, ProposedNamesLoseRefusedCharacters) {
    EXPECT_EQ(export_files::safe_file_name("PC2403/001.pdf"), "PC2403_001.pdf");
    // Each refused character gives its own underscore, runs included: ?"< becomes three.
    EXPECT_EQ(export_files::safe_file_name("HD:1*2?\"<3>|\\4.pdf"), "HD_1_2___3___4.pdf");
    EXPECT_EQ(export_files::safe_file_name(QString("a\tb\nc.pdf")), "a_b_c.pdf");
    EXPECT_EQ(export_files::safe_file_name("so_cai_2024.pdf"), "so_cai_2024.pdf");
    // A trailing dot and space are dropped, not replaced; Windows does not keep them at the end of
    // a name.
    EXPECT_EQ(export_files::safe_file_name("Phiếu thu PT001. "), "Phiếu thu PT001");

    QTemporaryDir dir;
    // The folder "PT 24" is never created, so this slash cannot count as a separator.
    const QString in_folder = dir.filePath("PT 24/03.pdf");
    EXPECT_EQ(export_files::safe_file_name(dir.filePath("PT:001.pdf")), dir.filePath("PT_001.pdf"));
    // an absolute path whose folder part does not exist is flattened whole
    EXPECT_FALSE(export_files::safe_file_name(in_folder).contains('/'));
}

TEST(ExportFiles, SaveReplacesWholeOrReportsThePath) {
    QTemporaryDir dir;
    const QString path = dir.filePath("a.pdf");
    export_files::save_bytes(path, "first");
    export_files::save_bytes(path, "second");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "second");

    // The saves above left a.pdf a regular file, so it cannot serve as a folder and the write
    // fails whatever the user's permissions.
    const QString bad = dir.filePath("a.pdf/b.pdf");
    try {
        export_files::save_bytes(bad, "x");
        FAIL() << "no error";
    } catch (const export_files::ExportWriteError& e) {
        EXPECT_TRUE(e.message().startsWith("Không ghi được file:\n" + QDir::toNativeSeparators(bad)));
    }
}

}  // namespace
