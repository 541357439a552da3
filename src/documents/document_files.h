#pragma once
#include <QString>

// Where the order documents are written, with file names made safely from the ticket.
namespace document_files {

// The folder `documents` inside the data folder.
QString documents_dir(const QString& data_dir);

// The ticket as a file name part: leading dots dropped, every character other than letters,
// digits, "-" and "_" made "_", a device name of Windows (CON, NUL, COM1...) or an empty text
// given a "_" in front, at most 80 characters. ZT-0001 stays ZT-0001.
QString safe_ticket(const QString& ticket);

// "{ticket}_receipt.pdf" for the receipt, "{ticket}_label.pdf" for the device label,
// "{ticket}_act.pdf" for every other kind.
QString file_name(const QString& ticket, const QString& kind);

// The document's full path; throws std::runtime_error when it would not lie directly inside
// the documents folder.
QString document_path(const QString& data_dir, const QString& ticket, const QString& kind);

}  // namespace document_files
