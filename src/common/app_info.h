/*
 * Holds the application's name and version as constants shared by all includers.
 */
#pragma once
#include <QString>

inline const QString APP_NAME = QStringLiteral("Zentaro CRM");
inline const QString APP_VERSION = QStringLiteral("3.1.4");
