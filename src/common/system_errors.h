#pragma once
#include <QString>

// Failures of files that a person can mend: the system's text (as QFile or another platform call
// reports it) is put after a Russian sentence saying what happened and what to do.
namespace system_errors {

// The sentence for a system text, starting in lower case so that it reads after "…: "; empty when
// the text is none of the failures it knows (a full disk, a name or path too long).
QString advice(const QString& system_text);

// The sentence, a line break and the system's text; the system's text alone when no sentence applies.
QString explained(const QString& system_text);

}  // namespace system_errors
