#pragma once
#include <QString>

enum class OsKind { Windows, MacOS, Other };

OsKind current_os();

// The data folder by the rules of each system; `local_app_data` is LOCALAPPDATA (may be empty).
QString data_dir_for(OsKind os, const QString& local_app_data, const QString& home);
// The data folder of this system and user, prepared as below.
QString app_data_dir();
// Creates `dir` with its parents when missing and closes it and everything in it to other
// users (folders 0700, files 0600 on POSIX systems). Returns `dir`; throws std::runtime_error
// with the reason when the folder cannot be created or closed.
QString prepare_data_dir(const QString& dir);
// DATA_DIR joined with the database file name.
QString db_path_in(const QString& data_dir);
// A program resource, relative to the folder the program's files are loaded from.
QString resource_path(const QString& relative);
// The same for a program in APP_DIR: beside the program (a build folder), else in the
// installed layout's share folder (APP_DIR/../share/zentaro-crm/); beside it when neither exists.
QString resource_path_in(const QString& app_dir, const QString& relative);
