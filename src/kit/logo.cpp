/*
 * Turns a PNG on disk into a square pixmap and puts it on a label, with a coloured letter badge
 * when no pixmap can be made. Each loading step that fails ends in an empty optional, so the label
 * code needs a single test to choose between the two.
 */
#include "kit/logo.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLabel>

#include "common/paths.h"
#include "kit/style.h"

std::optional<QPixmap> make_logo(int size, const QString& png_path) {
    if (!QFileInfo::exists(png_path)) return std::nullopt;
    QImageReader reader(png_path);
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    // Files come in many pixel layouts; with four channels the smooth scaling below can blend
    // alpha as well.
    image = image.convertToFormat(QImage::Format_RGBA8888);
    if (image.isNull()) return std::nullopt;
    // The aspect ratio is dropped so the result is exactly size x size: a 200 x 100 image asked
    // for at 50 becomes 50 x 50, squeezed sideways.
    image = image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPixmap pm = QPixmap::fromImage(image);
    if (pm.isNull()) return std::nullopt;
    return pm;
}

std::optional<QPixmap> make_logo(int size) { return make_logo(size, resource_path(QStringLiteral("assets/logo.png"))); }

QWidget* logo_or_badge(QWidget* parent, int logo_size, int badge_size, int badge_radius, double letter_points,
                       const QString& png_path) {
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    if (auto pm = png_path.isEmpty() ? make_logo(logo_size) : make_logo(logo_size, png_path)) {
        label->setObjectName(QStringLiteral("logo"));
        label->setPixmap(*pm);
        label->setFixedSize(logo_size, logo_size);
        label->setStyleSheet(QStringLiteral("background: transparent;"));
    } else {
        label->setObjectName(QStringLiteral("logoBadge"));
        label->setText(QStringLiteral("Z"));
        label->setFont(style::font(letter_points, true));
        label->setFixedSize(badge_size, badge_size);
        label->setStyleSheet(
            QStringLiteral("background: #087FC4; color: white; border-radius: %1px;").arg(badge_radius));
    }
    return label;
}
