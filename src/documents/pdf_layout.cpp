/*
 * Places tables and paragraphs on the pages of a paged device, from top to bottom, and draws QR
 * codes. A paragraph is a table of one cell, so all text takes one path: lay_row() parses the
 * markup and measures a row, table() decides on page breaks, split_height() finds where to cut a
 * row too tall for the page, and draw_row_part() paints the piece. The current height `y_` and the
 * flag `content_on_page_` are shared by these steps. Borders are collected while rows are drawn
 * and painted when the page ends, so finish() must be called after the last content.
 */
#include "documents/pdf_layout.h"

#include <qrencode.h>

#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace {

// One line of a paragraph (the text between line breaks) with its bold characters.
struct Segment {
    QString text;
    // One flag per UTF-16 unit of `text`; the two must stay equal in length.
    QVector<bool> bold;
};

bool starts(const QString& s, qsizetype i, QLatin1String what) { return QStringView(s).mid(i).startsWith(what); }

// Reads the paragraph markup; anything that is not one of its tags or entities is text.
QVector<Segment> parse_markup(const QString& m) {
    // Starts with one segment, so empty markup still gives one empty line.
    QVector<Segment> out(1);
    // Carries on across line breaks and does not nest: the first closing tag ends the bold,
    // however many were opened.
    bool bold = false;
    const auto add = [&](QChar c) {
        out.back().text += c;
        out.back().bold.append(bold);
    };
    qsizetype i = 0;
    while (i < m.size()) {
        const QChar c = m.at(i);
        if (c == QLatin1Char('<')) {
            if (starts(m, i, QLatin1String("<b>"))) {
                bold = true;
                i += 3;
                continue;
            }
            if (starts(m, i, QLatin1String("</b>"))) {
                bold = false;
                i += 4;
                continue;
            }
            for (const QLatin1String br : {QLatin1String("<br/>"), QLatin1String("<br />"), QLatin1String("<br>")}) {
                if (starts(m, i, br)) {
                    out.append(Segment());
                    i += br.size();
                    // A `continue` here would only go on with the inner loop, so the jump leaves
                    // it and skips the code that adds the character as text.
                    goto next;
                }
            }
        } else if (c == QLatin1Char('&')) {
            const std::pair<QLatin1String, QChar> entities[] = {{QLatin1String("&amp;"), QLatin1Char('&')},
                                                                {QLatin1String("&lt;"), QLatin1Char('<')},
                                                                {QLatin1String("&gt;"), QLatin1Char('>')},
                                                                {QLatin1String("&quot;"), QLatin1Char('"')}};
            // Each entity is decoded once and its result is not read again, so "&amp;lt;" comes
            // out as the text "&lt;" and not as "<".
            for (const auto& [name, ch] : entities) {
                if (starts(m, i, name)) {
                    add(ch);
                    i += name.size();
                    goto next;
                }
            }
        }
        // Also reached by a "<" or "&" that begins nothing known, which is then kept as an
        // ordinary character.
        add(c);
        ++i;
    next:;
    }
    return out;
}

QFont sized(QFont f, double size) {
    f.setPointSizeF(size);
    return f;
}

}  // namespace

double PdfTable::width() const {
    double w = 0;
    for (double c : widths) w += c;
    return w;
}

void PdfTable::pad_all(double left, double right, double top, double bottom) {
    // Overwrites whatever the present cells had; rows added later and single cells changed
    // afterwards are not affected.
    for (auto& row : rows)
        for (PdfCell& c : row) {
            c.pad_left = left;
            c.pad_right = right;
            c.pad_top = top;
            c.pad_bottom = bottom;
        }
}

// A measured cell, in points from the left edge of its table. It points into the PdfTable, which
// must stay alive and unchanged while the row is in use.
struct PdfFlow::LaidCell {
    const PdfCell* cell = nullptr;
    double x = 0, w = 0;
    std::vector<std::unique_ptr<QTextLayout>> layouts;  // one per line of the markup, in order down the cell
    std::vector<double> tops;                           // where each layout's first line begins
    int lines = 0;
    double leading = 0;
    double content = 0;  // height of the content, without padding
};

struct PdfFlow::LaidRow {
    // Row number in the table, by which the grids that cover it are found.
    int index = 0;
    std::vector<LaidCell> cells;
    double height = 0;
};

PdfFlow::PdfFlow(QPagedPaintDevice& device, QPainter& painter, const PdfFonts& fonts, Margins margins)
    : device_(device), painter_(painter), fonts_(fonts), margins_(margins) {
    // Device units per point: 10 at a resolution of 720 dots per inch. Positions are kept in
    // points and converted only when handed to Qt.
    scale_ = device.logicalDpiX() / 72.0;
    // The full page without the device's own margins, since the flow applies its own.
    const QRectF page = device.pageLayout().fullRectPoints();
    page_width_ = page.width();
    page_height_ = page.height();
    y_ = margins_.top;
}

PdfFlow::~PdfFlow() = default;

PdfFlow::LaidRow PdfFlow::lay_row(const PdfTable& t, int r) const {
    LaidRow row;
    row.index = r;
    double x = 0;
    int col = 0;
    for (const PdfCell& c : t.rows[r]) {
        LaidCell lc;
        lc.cell = &c;
        lc.x = x;
        // A cell takes as many columns as it spans, but none past the last one; a cell left
        // without columns gets zero width.
        for (int s = 0; s < c.span && col < t.widths.size(); ++s) lc.w += t.widths[col++];
        x += lc.w;
        const double inner = std::max(0.0, lc.w - c.pad_left - c.pad_right);
        if (c.qr) {
            lc.content = c.qr_size;
        } else {
            const QFont regular = sized(fonts_.regular, c.style.size);
            const QFont bold = sized(fonts_.bold, c.style.size);
            const QVector<Segment> segments =
                c.plain ? QVector<Segment>{Segment{c.markup, QVector<bool>(c.markup.size(), false)}}
                        : parse_markup(c.markup);
            // All lines of a cell have this same height whatever the font reports, which lets
            // split_height() find line boundaries by arithmetic.
            lc.leading = c.plain ? c.style.size * 1.2 : c.style.leading;
            for (const Segment& seg : segments) {
                auto layout = std::make_unique<QTextLayout>(seg.text, regular, &device_);
                QTextOption option;
                option.setWrapMode(c.plain ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
                layout->setTextOption(option);
                QList<QTextLayout::FormatRange> formats;
                // Joins neighbouring bold characters into one range: the flags 0, 1, 1, 0 give a
                // start of 1 and a length of 2.
                for (qsizetype i = 0; i < seg.bold.size();) {
                    if (!seg.bold[i]) {
                        ++i;
                        continue;
                    }
                    qsizetype j = i;
                    while (j < seg.bold.size() && seg.bold[j]) ++j;
                    QTextLayout::FormatRange fr;
                    fr.start = int(i);
                    fr.length = int(j - i);
                    fr.format.setFont(bold);
                    formats.append(fr);
                    i = j;
                }
                layout->setFormats(formats);
                layout->beginLayout();
                int in_segment = 0;
                for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
                    // A plain cell gets a practically endless line, so nothing limits it to the
                    // column.
                    line.setLineWidth(c.plain ? 1e9 : k(inner));
                    // Known only after the line width is set. It is negative for a plain text
                    // wider than the cell, which moves a right-aligned one out to the left.
                    const double free = k(inner) - line.naturalTextWidth();
                    double dx = 0;
                    if (c.style.align & Qt::AlignHCenter)
                        dx = free / 2;
                    else if (c.style.align & Qt::AlignRight)
                        dx = free;
                    // Counted from the top of the cell's text and not of this segment, so all
                    // layouts of a cell can be drawn from one origin.
                    line.setPosition(QPointF(dx, k(lc.lines * lc.leading)));
                    ++lc.lines;
                    ++in_segment;
                }
                layout->endLayout();
                if (in_segment == 0) ++lc.lines;  // an empty line still takes its place
                // With a leading of 12, a first segment of two lines and a second of one give tops
                // of 0 and 24.
                lc.tops.push_back((lc.lines - std::max(in_segment, 1)) * lc.leading);
                lc.layouts.push_back(std::move(layout));
            }
            lc.content = lc.lines * lc.leading;
        }
        // The tallest cell sets the height of the row; the others keep their content at the top.
        row.height = std::max(row.height, lc.content + c.pad_top + c.pad_bottom);
        row.cells.push_back(std::move(lc));
    }
    return row;
}

// Answers how much of the row, counted from `offset`, goes on this page. With a top padding of 6,
// a leading of 12 and 50 points available, the fourth line lies from 42 to 54, so the answer is
// 42.
double PdfFlow::split_height(const LaidRow& row, double offset, double avail) const {
    // The deepest cut within reach that runs through no line of text and no QR code. The cuts
    // worth trying are the limit and the lines' boundaries below it, deepest first; each is
    // checked against one line per cell, so a row of any length costs a page's worth of tries.
    constexpr double EPS = 1e-6;
    const double limit = offset + avail;
    const auto clean = [&](double cut) {
        for (const LaidCell& c : row.cells) {
            const double top = c.cell->pad_top;
            if (c.cell->qr) {
                // The edges of the code are allowed as cuts, only its inside is not.
                if (cut > top + EPS && cut < top + c.content - EPS) return false;
                continue;
            }
            if (c.leading <= 0) continue;
            // Only the line the cut falls in, or one of its neighbours after rounding, can hold it.
            const double at = std::floor((cut - top) / c.leading);
            for (double i = at - 1; i <= at + 1; ++i) {
                if (i < 0 || i >= c.lines) continue;
                const double a = top + i * c.leading;
                if (cut > a + EPS && cut < a + c.leading - EPS) return false;
            }
        }
        return true;
    };
    // Per text cell, the index of its next boundary to try (boundary k lies at top + k * leading).
    std::vector<int> next(row.cells.size(), -1);
    for (size_t n = 0; n < row.cells.size(); ++n) {
        const LaidCell& c = row.cells[n];
        if (c.cell->qr || c.leading <= 0) continue;
        const double k = std::floor((limit + EPS - c.cell->pad_top) / c.leading);
        // -1 means that the cell has no boundary left to try; the upper bound is the bottom of its
        // last line.
        next[n] = int(std::clamp(k, -1.0, double(c.lines)));
    }
    const auto boundary = [&](size_t n) { return row.cells[n].cell->pad_top + next[n] * row.cells[n].leading; };
    // The limit itself may fall into padding or below the text, and then the whole space can be
    // used.
    if (limit > offset + EPS && clean(limit)) return avail;
    for (;;) {
        // Picks the deepest remaining boundary among all cells, so the first clean one found is
        // also the best one.
        size_t best = row.cells.size();
        for (size_t n = 0; n < row.cells.size(); ++n)
            if (next[n] >= 0 && (best == row.cells.size() || boundary(n) > boundary(best))) best = n;
        if (best == row.cells.size()) break;
        const double cut = boundary(best);
        // A cut at or above the start would put nothing on the page, and the boundaries still left
        // are no deeper.
        if (cut <= offset + EPS) break;
        --next[best];
        if (cut <= limit + EPS && clean(cut)) return cut - offset;
    }
    // No clean cut exists, for example when a QR code is taller than the space. The full height is
    // used so that the caller still moves forward.
    return avail;
}

void PdfFlow::draw_row_part(const PdfTable& t, const LaidRow& row, double x0, double offset, double height) {
    // A row drawn in one piece is not clipped, so text that runs out of its cell stays visible.
    const bool whole = offset <= 0 && height >= row.height - 1e-6;
    bool gridded = false;
    PdfGrid grid;
    // When several grids cover the row, the last one in the list wins.
    for (const PdfGrid& g : t.grids)
        if (row.index >= g.row_from && row.index <= g.row_to) {
            gridded = true;
            grid = g;
        }
    for (const LaidCell& c : row.cells) {
        const QRectF part(k(x0 + c.x), k(y_), k(c.w), k(height));
        if (c.cell->background.isValid()) painter_.fillRect(part, c.cell->background);
        painter_.save();
        if (!whole) painter_.setClipRect(part);
        const double cx = x0 + c.x + c.cell->pad_left;
        // For a continued row the origin lies above the visible part by what earlier pages have
        // shown; the clip hides the rest.
        const double cy = y_ - offset + c.cell->pad_top;
        if (c.cell->qr) {
            const double inner = c.w - c.cell->pad_left - c.cell->pad_right;
            const double qx = (c.cell->style.align & Qt::AlignRight) ? cx + inner - c.cell->qr_size : cx;
            draw_qr(painter_, k(qx), k(cy), k(c.cell->qr_size), c.cell->markup);
        } else {
            painter_.setPen(Qt::black);
            draw_lines(c, offset - c.cell->pad_top, offset + height - c.cell->pad_top, QPointF(k(cx), k(cy)));
        }
        painter_.restore();
        // Kept for flush_grid(): a border painted now could be half covered by the background of
        // the next cell or row.
        if (gridded) pending_grid_.append({x0 + c.x, y_, c.w, height, grid.width, grid.color});
    }
}

void PdfFlow::draw_lines(const LaidCell& c, double from, double to, QPointF origin) {
    // Only the lines between `from` and `to` (points from the top of the cell's text): a row over
    // many pages would otherwise put all of its text, clipped away, on every page. Both searches
    // go by halves, so a page costs its own lines whatever the length of the text.
    from += 1e-6;
    to -= 1e-6;
    const auto top_of = [this](const QTextLine& line) { return line.position().y() / scale_; };
    // Finds the first layout that begins below `from`; the one before it may still reach into the
    // part. With tops of 0, 24 and 60 and a `from` of 30, drawing starts at the second layout.
    const auto after = std::upper_bound(c.tops.begin(), c.tops.end(), from);
    for (size_t n = after == c.tops.begin() ? 0 : size_t(after - c.tops.begin() - 1);
         n < c.layouts.size() && c.tops[n] < to; ++n) {
        const QTextLayout& layout = *c.layouts[n];
        int i = 0;
        // Searches for the first line whose bottom lies below `from`.
        for (int hi = layout.lineCount(); i < hi;) {
            const int mid = (i + hi) / 2;
            if (top_of(layout.lineAt(mid)) + c.leading > from)
                hi = mid;
            else
                i = mid + 1;
        }
        for (; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            if (top_of(line) >= to) break;
            line.draw(&painter_, origin);
        }
    }
}

void PdfFlow::table(const PdfTable& t) {
    // Centred in the text area; a table wider than that starts at the left margin.
    const double x0 = margins_.left + std::max(0.0, (text_width() - t.width()) / 2);
    const double bottom = page_height_ - margins_.bottom;
    std::vector<LaidRow> heading;
    // Measured once and reused on each page.
    for (int r = 0; r < std::min<int>(t.repeat_rows, int(t.rows.size())); ++r) heading.push_back(lay_row(t, r));
    // Leaves `content_on_page_` as it is, so a page with only the repeated heading still counts as
    // empty and a tall row is split there instead of being sent on to yet another page.
    const auto repeat_heading = [&] {
        for (const LaidRow& h : heading) {
            draw_row_part(t, h, x0, 0, h.height);
            y_ += h.height;
        }
    };
    for (int r = 0; r < t.rows.size(); ++r) {
        const LaidRow laid = r < int(heading.size()) ? LaidRow() : lay_row(t, r);
        const LaidRow& row = r < int(heading.size()) ? heading[size_t(r)] : laid;
        // Heading rows go to the next page with the first row below them.
        double needed = row.height;
        // Adds the remaining heading rows and the first row under them, so that a heading is not
        // left alone at the foot of a page.
        if (r < int(heading.size()))
            for (int n = r + 1; n < t.rows.size() && n <= int(heading.size()); ++n)
                needed += n < int(heading.size()) ? heading[size_t(n)].height : lay_row(t, n).height;
        // On an empty page a break would gain nothing, so a row that is too tall is split by the
        // loop below.
        if (y_ + needed > bottom + 1e-6 && content_on_page_) {
            new_page();
            // A heading row needs no repeat, as it is about to be drawn itself.
            if (r >= int(heading.size())) repeat_heading();
        }
        double offset = 0;
        // Each turn fills the rest of the page and opens the next; what finally fits is drawn
        // after the loop.
        while (row.height - offset > bottom - y_ + 1e-6) {
            const double h = split_height(row, offset, bottom - y_);
            draw_row_part(t, row, x0, offset, h);
            offset += h;
            new_page();
            if (r >= int(heading.size())) repeat_heading();
        }
        draw_row_part(t, row, x0, offset, row.height - offset);
        y_ += row.height - offset;
        content_on_page_ = true;
    }
}

// Being a table, a long paragraph also goes on over page breaks, between its lines.
void PdfFlow::paragraph(const QString& markup, const TextStyle& style, double space_after) {
    PdfTable t;
    t.widths = {text_width()};
    PdfCell c = PdfCell::text(markup, style);
    c.pad_left = c.pad_right = c.pad_top = c.pad_bottom = 0;
    t.rows = {{c}};
    table(t);
    gap(space_after);
}

void PdfFlow::gap(double points) {
    if (!content_on_page_) return;  // a gap at the top of a page would only push the page down
    y_ += points;
    // What is left of the gap is dropped, so the next page starts at its top margin.
    if (y_ > page_height_ - margins_.bottom) new_page();
}

void PdfFlow::dashed_rule(double thickness, const QColor& color, double dash, double before, double after) {
    gap(before);
    // The gap may end close to the bottom, with no room left for the rule itself.
    if (y_ + thickness > page_height_ - margins_.bottom) new_page();
    QPen pen(color, k(thickness));
    // Other cap styles would lengthen each dash and eat into the spaces between them.
    pen.setCapStyle(Qt::FlatCap);
    // Qt counts dash lengths in pen widths, hence the division; `thickness` must not be zero.
    pen.setDashPattern({dash / thickness, dash / thickness});
    painter_.save();
    painter_.setPen(pen);
    // A pen is centred on its path, so half the thickness is added to keep the rule inside its own
    // band.
    const double y = k(y_ + thickness / 2);
    painter_.drawLine(QPointF(k(margins_.left), y), QPointF(k(margins_.left + text_width()), y));
    painter_.restore();
    y_ += thickness;
    content_on_page_ = true;
    gap(after);
}

void PdfFlow::flush_grid() {
    painter_.save();
    painter_.setBrush(Qt::NoBrush);
    for (const GridRect& g : pending_grid_) {
        QPen pen(g.color, k(g.width));
        pen.setJoinStyle(Qt::MiterJoin);
        painter_.setPen(pen);
        painter_.drawRect(QRectF(k(g.x), k(g.y), k(g.w), k(g.h)));
    }
    painter_.restore();
    // Without this the borders of one page would be drawn again on the next.
    pending_grid_.clear();
}

void PdfFlow::new_page() {
    // Must come before newPage(), since the collected borders belong to the page being closed.
    flush_grid();
    device_.newPage();
    y_ = margins_.top;
    content_on_page_ = false;
}

// The last page is not followed by new_page(), so its borders are painted here, while the painter
// is still active.
void PdfFlow::finish() { flush_grid(); }

void draw_qr(QPainter& painter, double x, double y, double size, const QString& text) {
    const QByteArray data = text.toUtf8();
    // Version 0 lets the library choose the smallest symbol that holds the text; level M is its
    // second lowest error correction level.
    QRcode* code = QRcode_encodeString8bit(data.constData(), 0, QR_ECLEVEL_M);
    if (!code) throw std::runtime_error("QR code: the text is too long");
    const int n = code->width;
    constexpr int QUIET = 4;
    // The four blank modules on each side are part of `size`: a symbol of 29 modules is divided by
    // 37.
    const double module = size / (n + 2 * QUIET);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (int row = 0; row < n; ++row) {
        int col = 0;
        while (col < n) {
            // The lowest bit of each byte tells a dark module from a light one; the other bits are
            // of no use here.
            if (!(code->data[row * n + col] & 1)) {
                ++col;
                continue;
            }
            // Dark neighbours in a row are drawn as one rectangle, which means fewer shapes and no
            // hairlines between them.
            const int start = col;
            while (col < n && (code->data[row * n + col] & 1)) ++col;
            painter.drawRect(
                QRectF(x + (QUIET + start) * module, y + (QUIET + row) * module, (col - start) * module, module));
        }
    }
    painter.restore();
    // The symbol belongs to the caller and has to be released with the library's own function.
    QRcode_free(code);
}
