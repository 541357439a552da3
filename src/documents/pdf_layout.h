#pragma once
// A small flow layout for PDF pages: paragraphs in a simple inline markup ("<b>", "</b>",
// "<br/>" and the entities &amp; &lt; &gt;), gaps, dashed rules and tables with column widths,
// padding, backgrounds, grid lines, spans, QR codes, rows that break across pages and heading
// rows repeated on every page. All lengths are in points.
//
// Hand-made because the rich-text engine cannot draw 0.35 pt rules or pad cells to the point.
#include <QColor>
#include <QFont>
#include <QPointF>
#include <QString>
#include <QVector>
#include <memory>

class QPainter;
class QPagedPaintDevice;
class QTextLayout;

struct PdfFonts {
    QFont regular;
    QFont bold;
    QString regular_name;  // "ZTRegular", or "Helvetica" when no font file could be used
    QString bold_name;     // "ZTBold", or "Helvetica-Bold"
};

struct TextStyle {
    double size = 10;
    double leading = 14;
    Qt::Alignment align = Qt::AlignLeft;
};

struct PdfCell {
    QString markup;  // paragraph markup; for a QR cell the encoded text
    TextStyle style;
    bool plain = false;  // one line of plain text, not wrapped (numbers in tables)
    bool qr = false;
    double qr_size = 0;
    QColor background;  // none when invalid
    double pad_left = 6, pad_right = 6, pad_top = 3, pad_bottom = 3;
    int span = 1;  // columns this cell covers; the covered cells are left out of the row

    static PdfCell text(const QString& markup, const TextStyle& style) {
        PdfCell c;
        c.markup = markup;
        c.style = style;
        return c;
    }
};

struct PdfGrid {
    int row_from = 0, row_to = 0;  // inclusive
    double width = 0.35;
    QColor color;
};

struct PdfTable {
    QVector<double> widths;
    QVector<QVector<PdfCell>> rows;
    QVector<PdfGrid> grids;
    int repeat_rows = 0;  // heading rows drawn again at the top of every further page

    double width() const;
    // Sets the padding of every cell.
    void pad_all(double left, double right, double top, double bottom);
};

// Paints the flow onto a paged device from the top of the first page, continuing on new pages.
class PdfFlow {
public:
    struct Margins {
        double left = 36, right = 36, top = 30, bottom = 30;
    };

    PdfFlow(QPagedPaintDevice& device, QPainter& painter, const PdfFonts& fonts, Margins margins);
    ~PdfFlow();

    double text_width() const { return page_width_ - margins_.left - margins_.right; }

    void gap(double points);
    // One paragraph across the text width.
    void paragraph(const QString& markup, const TextStyle& style, double space_after = 0);
    // Tables narrower than the text width are centred.
    void table(const PdfTable& table);
    void dashed_rule(double thickness, const QColor& color, double dash, double before, double after);
    // Draws the pending grid lines of the last page.
    void finish();

private:
    struct LaidCell;
    struct LaidRow;

    LaidRow lay_row(const PdfTable& t, int r) const;
    void draw_row_part(const PdfTable& t, const LaidRow& row, double x0, double offset, double height);
    void draw_lines(const LaidCell& c, double from, double to, QPointF origin);
    double split_height(const LaidRow& row, double offset, double avail) const;
    void new_page();
    void flush_grid();
    double k(double points) const { return points * scale_; }

    QPagedPaintDevice& device_;
    QPainter& painter_;
    PdfFonts fonts_;
    Margins margins_;
    double scale_ = 1;
    double page_width_ = 0, page_height_ = 0;
    double y_ = 0;
    bool content_on_page_ = false;

    struct GridRect {
        double x, y, w, h, width;
        QColor color;
    };
    QVector<GridRect> pending_grid_;
};

// Draws the QR code of `text` (libqrencode, error correction M, a quiet zone of four modules)
// so that it fills the square; dark modules as merged runs, without antialiasing.
// Throws std::runtime_error when the text does not fit into a QR code.
void draw_qr(QPainter& painter, double x, double y, double size, const QString& text);
