#pragma once
#include <QString>
#include <utility>
#include <vector>

// Where the order documents are written, with file names made safely from the ticket.
namespace document_files {

// The folder `documents` inside the data folder.
QString documents_dir(const QString& data_dir);

// The ticket as a file name part: leading dots dropped, every character other than letters,
// digits, "-" and "_" made "_", a device name of Windows (CON, NUL, COM1...) or an empty text
// given a "_" in front, at most 80 characters. ZT-0001 stays ZT-0001.
QString safe_ticket(const QString& ticket);

// "{ticket}_receipt.pdf", "{ticket}_warranty.pdf", "{ticket}_handover.pdf" and
// "{ticket}_label.pdf"; "{ticket}_act.pdf" for every other kind. With an order id above 0 the id
// stands between them: "{ticket}_{id}_{kind}.pdf".
QString file_name(const QString& ticket, const QString& kind, qint64 order_id = 0);

// Whether the order's documents carry its id, so that no two orders ever share a file. The
// names are compared with letter case folded, as the Windows and macOS file systems do. The
// safe ticket is taken when an order of a lower id has the same one (the first order keeps the
// short names), or when another order's id form "{safe ticket}_{id}" reads exactly like it.
// Two id forms never coincide: the id after the last "_" tells them apart.
bool needs_order_id(qint64 order_id, const QString& ticket,
                    const std::vector<std::pair<qint64, QString>>& other_orders);

// The document's full path; throws std::runtime_error when it would not lie directly inside
// the documents folder.
QString document_path(const QString& data_dir, const QString& ticket, const QString& kind, qint64 order_id = 0);

}  // namespace document_files
