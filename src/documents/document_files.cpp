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
        if (out.at(cut - 1).isHighSurrogate()) --cut;
        out.truncate(cut);
    }
    return out;
}

QString file_name(const QString& ticket, const QString& kind) {
    if (kind == QLatin1String("receipt")) return safe_ticket(ticket) + QStringLiteral("_receipt.pdf");
    if (kind == QLatin1String("label")) return safe_ticket(ticket) + QStringLiteral("_label.pdf");
    return safe_ticket(ticket) + QStringLiteral("_act.pdf");
}

QString document_path(const QString& data_dir, const QString& ticket, const QString& kind) {
    const QString dir = QDir::cleanPath(QFileInfo(documents_dir(data_dir)).absoluteFilePath());
    const QString path = QDir::cleanPath(dir + QLatin1Char('/') + file_name(ticket, kind));
    if (QFileInfo(path).absolutePath() != dir) throw std::runtime_error("document path outside the documents folder");
    return path;
}

}  // namespace document_files
