#pragma once
#include <QPixmap>
#include <QString>
#include <optional>

// The logo as a size x size image with alpha, or nothing when the file is missing or unreadable.
std::optional<QPixmap> make_logo(int size, const QString& png_path);
std::optional<QPixmap> make_logo(int size);

class QLabel;
class QWidget;
// The logo, or the "Z" badge in its place.
QWidget* logo_or_badge(QWidget* parent, int logo_size, int badge_size, int badge_radius, double letter_points,
                       const QString& png_path = QString());
