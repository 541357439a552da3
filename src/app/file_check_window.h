#pragma once
// The outcome of the whole-file check (FileCheck) told over the main window: damage is said to
// whoever is signed in, with the way back through a copy for an administrator and whom to call
// for everyone else.
#include <QString>

class CRM;
class FileCheck;

// The warning for a fault the check found (`problem`: SQLite's words), for an administrator or not.
QString damage_warning_text(const QString& db_path, const QString& problem, bool admin);

// Once the check is over (at once when it already is), warns over `window` of a fault it found;
// an administrator is offered the settings page with its restore. Nothing is said for a sound
// file, or when the window has closed or signed out meanwhile.
void warn_of_damage_over(FileCheck& check, CRM& window);
