// Builds a table read from RTF: the grid from every row's cell boundaries, merged cells as spans,
// and the cells' content copied block by block from the document the reader gathered it in.

#include "RtfTable.h"

#include <QHash>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>

#include <algorithm>

namespace Rtf {

namespace {

// A cell of the built table: its place and span, and the content that lands in it.
struct Region {
    int row = 0, col = 0, rows = 1, cols = 1;
    const TableCellDef* def = nullptr;
    std::vector<std::pair<int, int>> content;
};

// The blocks from first to last (a cell's positions) at c; the first goes into c's own block.
void CopyBlocks(const QTextDocument& src, std::pair<int, int> range, QTextCursor& c, bool newBlock,
                QHash<QTextList*, QTextList*>& lists) {
    for (QTextBlock b = src.findBlock(range.first); b.isValid() && b.position() <= range.second;
         b = b.next()) {
        QTextBlockFormat bf = b.blockFormat();
        bf.clearProperty(QTextFormat::ObjectIndex); // the list of the other document
        // The first block's character format in a cell is the cell's format: it stays.
        if (newBlock)
            c.insertBlock(bf, b.charFormat());
        else
            c.setBlockFormat(bf);
        newBlock = true;
        if (QTextList* l = b.textList()) {
            const auto it = lists.constFind(l);
            if (it == lists.constEnd())
                lists.insert(l, c.createList(l->format()));
            else
                (*it)->add(c.block());
        }
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.isValid())
                c.insertText(f.text(), f.charFormat());
        }
    }
}

bool HasContent(const QTextDocument& src, std::pair<int, int> range) {
    return range.second > range.first || src.findBlock(range.first).length() > 1;
}

QTextTableCellFormat CellFormat(const TableCellDef& def, const std::vector<QColor>& colors) {
    auto color = [&colors](int i) {
        return i > 0 && i < int(colors.size()) ? colors[size_t(i)] : QColor();
    };
    QTextTableCellFormat f;
    for (int side = 0; side < 4; ++side) {
        const TableBorder& b = def.border[size_t(side)];
        if (b.style == QTextFrameFormat::BorderStyle_None)
            continue;
        f.setProperty(QTextFormat::TableCellTopBorder + side, Px(b.width > 0 ? b.width : 15));
        f.setProperty(QTextFormat::TableCellTopBorderStyle + side, int(b.style));
        const QColor c = color(b.color);
        f.setProperty(QTextFormat::TableCellTopBorderBrush + side,
                      QBrush(c.isValid() ? c : QColor(Qt::black)));
    }
    if (const QColor c = color(def.shading); c.isValid())
        f.setBackground(c);
    if (def.valign != QTextCharFormat::AlignNormal)
        f.setVerticalAlignment(def.valign);
    return f;
}

// A row's right edges as its definitions give them; edges never run backwards.
std::vector<int> DefinedRights(const TableRowDef& def, int left) {
    std::vector<int> out;
    int edge = left;
    for (const TableCellDef& d : def.cells) {
        edge = std::max(d.right, edge + 1);
        out.push_back(edge);
    }
    return out;
}

// Rows with more \cell marks than definitions: some writers end a vertically merged cell with
// one \cell for every column of the grid it covers. Those empty marks belong to it; other empty
// cells past the definitions are no cells either. A row without definitions keeps its cells, and
// a cell with text is never dropped.
void DropSurplusCells(std::vector<TableRow>& rows, const QTextDocument& cells, int left) {
    std::vector<int> grid; // the columns the definitions make
    bool surplus = false;
    for (const TableRow& r : rows) {
        const std::vector<int> rights = DefinedRights(r.def, left);
        grid.insert(grid.end(), rights.begin(), rights.end());
        surplus = surplus || (!r.def.cells.empty() && r.cells.size() > r.def.cells.size());
    }
    if (!surplus)
        return;
    std::sort(grid.begin(), grid.end());
    grid.erase(std::unique(grid.begin(), grid.end()), grid.end());
    for (TableRow& r : rows) {
        const size_t defined = r.def.cells.size();
        if (defined == 0 || r.cells.size() <= defined)
            continue;
        size_t extra = r.cells.size() - defined;
        const std::vector<int> rights = DefinedRights(r.def, left);
        std::vector<std::pair<int, int>> kept;
        size_t k = 0;
        for (size_t d = 0; d < defined && k < r.cells.size(); ++d) {
            kept.push_back(r.cells[k++]);
            if (!r.def.cells[d].vCont)
                continue;
            const auto from = std::upper_bound(grid.begin(), grid.end(), d ? rights[d - 1] : left);
            const auto to = std::upper_bound(grid.begin(), grid.end(), rights[d]);
            for (auto covered = to - from - 1; covered > 0 && extra > 0; --covered, --extra) {
                if (k == r.cells.size() || HasContent(cells, r.cells[k]))
                    break;
                ++k;
            }
        }
        for (; k < r.cells.size(); ++k)
            if (HasContent(cells, r.cells[k]))
                kept.push_back(r.cells[k]);
        r.cells = std::move(kept);
    }
}

} // namespace

void BuildTable(QTextCursor& at, const QTextDocument& cells, std::vector<TableRow> rows,
                const std::vector<QColor>& colors, QStringList& problems) {
    if (rows.empty())
        return;
    // The grid: every right edge of every row, from the leftmost row start.
    int left = rows.front().def.left;
    for (const TableRow& r : rows)
        left = std::min(left, r.def.left);
    DropSurplusCells(rows, cells, left);
    std::vector<std::vector<int>> rights(rows.size());
    std::vector<int> grid;
    for (size_t i = 0; i < rows.size(); ++i) {
        const TableRow& r = rows[i];
        int edge = left;
        const size_t n = std::max(r.cells.size(), r.def.cells.size());
        for (size_t k = 0; k < n; ++k) {
            // A cell without a definition is an inch wide; edges never run backwards.
            const int want = k < r.def.cells.size() ? r.def.cells[k].right : edge + 1440;
            edge = std::max(want, edge + 1);
            rights[i].push_back(edge);
            grid.push_back(edge);
        }
    }
    std::sort(grid.begin(), grid.end());
    grid.erase(std::unique(grid.begin(), grid.end()), grid.end());
    if (grid.empty())
        grid.push_back(left + 1440);
    if (grid.size() > size_t(MaxTableColumns)) {
        problems << QStringLiteral("Tabelle mit mehr als %1 Spalten: Zellen zusammengelegt")
                        .arg(MaxTableColumns);
        grid.resize(MaxTableColumns);
    }
    const int cols = int(grid.size());
    size_t shownRows = std::min(rows.size(), size_t(MaxTableCells / cols));
    if (shownRows < rows.size())
        problems << QStringLiteral("Tabelle zu groß: %1 Zeilen als Text angehängt")
                        .arg(rows.size() - shownRows);

    // Cells to regions of the grid; merged cells become one region with the text of all.
    std::vector<Region> regions;
    std::vector<std::vector<int>> owner(shownRows, std::vector<int>(size_t(cols), -1));
    for (size_t i = 0; i < shownRows; ++i) {
        const TableRow& r = rows[i];
        int next = 0;  // the first grid column not yet taken in this row
        int last = -1; // this row's last region
        for (size_t k = 0; k < r.cells.size(); ++k) {
            const auto end = std::lower_bound(grid.begin(), grid.end(), rights[i][k]);
            const int c1 = std::min(int(end - grid.begin()), cols - 1);
            const TableCellDef* def = k < r.def.cells.size() ? &r.def.cells[k] : nullptr;
            if (next > c1 || next >= cols) {
                // Squeezed out of the grid: its text goes to the cell before it.
                if (last >= 0)
                    regions[size_t(last)].content.push_back(r.cells[k]);
                continue;
            }
            const int c0 = next;
            next = c1 + 1;
            if (def && def->vCont && i > 0) {
                const int above = owner[i - 1][size_t(c0)];
                Region& a = regions[size_t(std::max(above, 0))];
                if (above >= 0 && a.col == c0 && a.col + a.cols - 1 == c1 &&
                    a.row + a.rows == int(i)) {
                    ++a.rows;
                    a.content.push_back(r.cells[k]);
                    for (int c = c0; c <= c1; ++c)
                        owner[i][size_t(c)] = above;
                    last = above;
                    continue;
                }
            }
            if (def && def->hCont && last >= 0 && regions[size_t(last)].row == int(i) &&
                regions[size_t(last)].rows == 1) {
                Region& p = regions[size_t(last)];
                p.cols = c1 - p.col + 1;
                p.content.push_back(r.cells[k]);
                for (int c = c0; c <= c1; ++c)
                    owner[i][size_t(c)] = last;
                continue;
            }
            Region g;
            g.row = int(i);
            g.col = c0;
            g.cols = c1 - c0 + 1;
            g.def = def;
            g.content.push_back(r.cells[k]);
            last = int(regions.size());
            for (int c = c0; c <= c1; ++c)
                owner[i][size_t(c)] = last;
            regions.push_back(std::move(g));
        }
    }

    // Placed where the paragraph before it ended, not behind an empty one.
    if (at.block().length() <= 1 && at.block().previous().isValid()) {
        QTextCursor prev(at.block().previous());
        if (prev.currentFrame() == at.currentFrame())
            at.deletePreviousChar();
    }
    const TableRowDef& first = rows.front().def;
    QTextTableFormat tf;
    tf.setBorder(0);
    tf.setBorderCollapse(true);
    tf.setCellSpacing(0);
    tf.setCellPadding(Px(first.gap));
    if (first.left + first.gap > 0)
        tf.setLeftMargin(Px(first.left + first.gap));
    tf.setAlignment(first.align);
    int header = 0;
    while (header < int(shownRows) && rows[size_t(header)].def.header)
        ++header;
    tf.setHeaderRowCount(header);
    QList<QTextLength> widths;
    for (int c = 0; c < cols; ++c)
        widths << QTextLength(QTextLength::FixedLength,
                              Px(grid[size_t(c)] - (c ? grid[size_t(c - 1)] : left)));
    tf.setColumnWidthConstraints(widths);
    QTextTable* table = at.insertTable(int(std::max<size_t>(shownRows, 1)), cols, tf);

    for (const Region& g : regions)
        if (g.rows > 1 || g.cols > 1)
            table->mergeCells(g.row, g.col, g.rows, g.cols);
    QHash<QTextList*, QTextList*> lists;
    for (const Region& g : regions) {
        QTextTableCell cell = table->cellAt(g.row, g.col);
        if (g.def) {
            QTextCharFormat f = cell.format(); // its spans
            f.merge(CellFormat(*g.def, colors));
            cell.setFormat(f);
        }
        QTextCursor c = cell.firstCursorPosition();
        bool newBlock = false;
        for (const auto& range : g.content) {
            // The empty cells of a merge add no empty paragraphs.
            if (newBlock && !HasContent(cells, range))
                continue;
            CopyBlocks(cells, range, c, newBlock, lists);
            newBlock = true;
        }
    }

    at = table->lastCursorPosition();
    at.movePosition(QTextCursor::NextBlock);
    // Rows beyond the size the table may have follow it, a paragraph a cell.
    bool newBlock = false;
    for (size_t i = shownRows; i < rows.size(); ++i)
        for (const auto& range : rows[i].cells) {
            CopyBlocks(cells, range, at, newBlock, lists);
            newBlock = true;
        }
    if (shownRows < rows.size())
        at.insertBlock();
}

} // namespace Rtf
