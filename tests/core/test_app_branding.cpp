// Where the program finds its pictures: beside the program file, or where an
// installation puts them.
#include "core/app_branding.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QTemporaryDir>

TEST(AppBranding, AssetsBesideTheProgramElseInTheInstalledShareFolder) {
    QTemporaryDir root;
    const QDir top(root.path());
    ASSERT_TRUE(top.mkpath("usr/bin") && top.mkpath("usr/share/palvero/assets") && top.mkpath("build/assets"));

    // Installed: bin/ beside share/palvero/assets.
    EXPECT_EQ(app_branding::assets_dir_for(top.filePath("usr/bin")), top.filePath("usr/share/palvero/assets"));
    // Built: "assets" beside the program file comes first.
    EXPECT_EQ(app_branding::assets_dir_for(top.filePath("build")), top.filePath("build/assets"));
    // Neither: the folder beside the program, where a logo is looked for and
    // not found.
    EXPECT_EQ(app_branding::assets_dir_for(top.filePath("usr")), top.filePath("usr/assets"));
}
