/*
 * Builds the path of an order's PDF from its ticket. document_path() joins the documents folder
 * with file_name(), which cleans the ticket through safe_ticket() and adds the kind.
 * needs_order_id() compares tickets through the same safe_ticket(), so its answer holds for the
 * names really written; a change to the cleaning changes both.
 */
#include "documents/document_files.h"

#include <QDir>
#include <QFileInfo>
#include <stdexcept>

namespace document_files {

QString documents_dir(const QString& data_dir) { return QDir(data_dir).filePath(QStringLiteral("documents")); }

QString safe_ticket(const QString& ticket) {
    constexpr qsizetype MAX_LENGTH = 80;
    QString s = ticket;
    qsizetype dots = 0;
    while (dots < s.size() && s.at(dots) == QLatin1Char('.')) ++dots;
    s.remove(0, dots);
    QString out;
    out.reserve(s.size());
    // Whole code points, so that a letter outside the basic plane stays one letter.
    for (const char32_t c : s.toUcs4()) {
        const bool keep = QChar::isLetter(c) || QChar::isDigit(c);
        if (keep || c == U'-' || c == U'_')
            out += QString::fromUcs4(&c, 1);
        else
            out += QLatin1Char('_');
    }
    static const QStringList reserved{QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                      QStringLiteral("NUL")};
    const QString upper = out.toUpper();
    bool device = reserved.contains(upper);
    if (upper.size() == 4 && (upper.startsWith(QLatin1String("COM")) || upper.startsWith(QLatin1String("LPT"))) &&
        upper.at(3) >= QLatin1Char('0') && upper.at(3) <= QLatin1Char('9'))
        device = true;
    if (out.isEmpty() || device) out.prepend(QLatin1Char('_'));
    if (out.size() > MAX_LENGTH) {
        qsizetype cut = MAX_LENGTH;
        // The limit counts UTF-16 units, so a cut at 80 could split a surrogate pair. Stepping
        // back one drops the whole character.
        if (out.at(cut - 1).isHighSurrogate()) --cut;
        out.truncate(cut);
    }
    return out;
}

QString file_name(const QString& ticket, const QString& kind, qint64 order_id) {
    // The kind is used only if it is in this list, so no other caller text gets into the name.
    QString suffix = QStringLiteral("act");
    for (const char* own : {"receipt", "warranty", "handover", "label"})
        if (kind == QLatin1String(own)) suffix = kind;
    QString name = safe_ticket(ticket) + QLatin1Char('_');
    if (order_id > 0) name += QString::number(order_id) + QLatin1Char('_');
    return name + suffix + QStringLiteral(".pdf");
}

bool needs_order_id(qint64 order_id, const QString& ticket,
                    const std::vector<std::pair<qint64, QString>>& other_orders) {
    const QString own = safe_ticket(ticket).toCaseFolded();
    for (const auto& [id, other_ticket] : other_orders) {
        if (id == order_id) continue;
        const QString other = safe_ticket(other_ticket).toCaseFolded();
        // Of orders 3 and 7 with the same safe ticket, 7 carries its id and 3 keeps the short
        // names.
        if (other == own && id < order_id) return true;
        // Order 5 with ticket A may write A_5_act.pdf, which is also the short name for ticket
        // A_5, so that ticket's order must carry its id. The size test avoids building the text
        // when it cannot match.
        if (own.size() > other.size() + 1 && own.startsWith(other) &&
            own == other + QLatin1Char('_') + QString::number(id))
            return true;
    }
    return false;
}

QString document_path(const QString& data_dir, const QString& ticket, const QString& kind, qint64 order_id) {
    const QString dir = QDir::cleanPath(QFileInfo(documents_dir(data_dir)).absoluteFilePath());
    // Both paths are absolute and cleaned, since the check below compares them as plain text and a
    // leftover ".." would make equal folders differ.
    const QString path = QDir::cleanPath(dir + QLatin1Char('/') + file_name(ticket, kind, order_id));
    if (QFileInfo(path).absolutePath() != dir) throw std::runtime_error("document path outside the documents folder");
    return path;
}

}  // namespace document_files
