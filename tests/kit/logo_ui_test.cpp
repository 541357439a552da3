/*
 * Checks that the logo is loaded from a file at the size asked for, and that a file which is
 * absent or no picture yields an empty result instead of a blank image. logo_or_badge builds on
 * that: it shows the picture if there is one and otherwise a lettered badge.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>

#include "kit/logo.h"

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
    QFile f(dir.filePath("broken.png"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a png");
    f.close();
    EXPECT_FALSE(make_logo(64, dir.filePath("broken.png")));
}

TEST(Logo, BadgeStandsInForAMissingLogo) {
    QWidget parent;
    QTemporaryDir dir;
    // The two sizes belong to different outcomes: 64 and 58 give a 58-pixel badge here, while 46
    // and 44 below give a 46-pixel picture.
    auto* badge = qobject_cast<QLabel*>(logo_or_badge(&parent, 64, 58, 19, 24, dir.filePath("logo.png")));
    ASSERT_TRUE(badge);
    EXPECT_EQ(badge->objectName(), "logoBadge");
    EXPECT_EQ(badge->text(), "Z");
    EXPECT_EQ(badge->size(), QSize(58, 58));
    EXPECT_TRUE(badge->font().bold());
    auto* logo = qobject_cast<QLabel*>(
        logo_or_badge(&parent, 46, 44, 14, 19, QStringLiteral(ZENTARO_SOURCE_DIR "/assets/logo.png")));
    EXPECT_EQ(logo->objectName(), "logo");
    EXPECT_EQ(logo->pixmap().size(), QSize(46, 46));
}
