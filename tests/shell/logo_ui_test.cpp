/*
 * Checks that make_logo scales the project artwork to the requested square with transparency kept,
 * and returns nothing for an unusable file.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>

#include "shell/logo.h"

TEST(Logo, ProjectArtworkLoadsAsSquareWithAlpha) {
    const auto pm = make_logo(46, QStringLiteral(ZENTARO_SOURCE_DIR "/assets/logo.png"));
    ASSERT_TRUE(pm);
    EXPECT_EQ(pm->size(), QSize(46, 46));
    EXPECT_TRUE(pm->toImage().hasAlphaChannel());
    const QImage icon(QStringLiteral(ZENTARO_SOURCE_DIR "/assets/logo.ico"));
    EXPECT_FALSE(icon.isNull());
}

TEST(Logo, MissingOrBrokenFileGivesNothing) {
    QTemporaryDir dir;
    EXPECT_FALSE(make_logo(64, dir.filePath("logo.png")));
    // This file exists but holds plain text, so decoding has to fail, not the path lookup.
    QFile f(dir.filePath("broken.png"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a png");
    f.close();
    EXPECT_FALSE(make_logo(64, dir.filePath("broken.png")));
}
