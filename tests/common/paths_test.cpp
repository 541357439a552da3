/*
 * Pins where the program keeps its data and where it finds its assets. data_dir_for and
 * resource_path_in take their base folders as arguments, so every layout can be checked on one
 * machine. app_data_dir takes none, and its folder must exist on disk once it returns.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "common/paths.h"

TEST(Paths, DataFolderPerSystem) {
    EXPECT_EQ(data_dir_for(OsKind::Windows, "C:/Users/anna/AppData/Local", "C:/Users/anna"),
              "C:/Users/anna/AppData/Local/ZentaroCRM");
    // An empty second argument falls back to the home folder itself. The MacOS and Other results
    // below come from the home folder alone, whatever the second argument holds.
    EXPECT_EQ(data_dir_for(OsKind::Windows, "", "C:/Users/anna"), "C:/Users/anna/ZentaroCRM");
    EXPECT_EQ(data_dir_for(OsKind::MacOS, "ignored", "/Users/anna"),
              "/Users/anna/Library/Application Support/ZentaroCRM");
    EXPECT_EQ(data_dir_for(OsKind::Other, "ignored", "/home/anna"), "/home/anna/.local/share/zentarocrm");
}

TEST(Paths, XdgDataHomeDoesNotMoveTheFolder) {
    qputenv("XDG_DATA_HOME", "/tmp/elsewhere");
    const QString dir = app_data_dir();
    // Removed before the checks, so a failing check cannot leave the variable set for later tests
    // in this process.
    qunsetenv("XDG_DATA_HOME");
    EXPECT_TRUE(dir.endsWith("/.local/share/zentarocrm")) << dir.toStdString();
    EXPECT_TRUE(QDir(dir).exists());
    EXPECT_EQ(db_path_in(dir), dir + "/zentaro_crm.db");
}

TEST(Paths, AssetsBesideTheProgramOrInTheInstalledShareFolder) {
    QTemporaryDir root;
    const QString build = root.filePath("build"), bin = root.filePath("usr/bin");
    QDir().mkpath(build + "/assets");
    QDir().mkpath(bin);
    QDir().mkpath(root.filePath("usr/share/zentaro-crm/assets"));
    for (const QString& f : {build + "/assets/logo.png", root.filePath("usr/share/zentaro-crm/assets/logo.png")}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(resource_path_in(build, "assets/logo.png"), build + "/assets/logo.png");
    // The bin folder has no assets of its own, so the lookup goes from usr/bin to
    // usr/share/zentaro-crm.
    EXPECT_EQ(resource_path_in(bin, "assets/logo.png"), root.filePath("usr/share/zentaro-crm/assets/logo.png"));
    // Found nowhere: the place beside the program, as before.
    EXPECT_EQ(resource_path_in(bin, "assets/none.png"), bin + "/assets/none.png");
}
