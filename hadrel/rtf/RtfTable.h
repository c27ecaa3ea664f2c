#pragma once
// Tables of the RTF reader. The reader gathers a table's cells, one after the other, in a document
// of their own together with the row definitions; when the table ends its grid is known (rows
// whose cells have other widths split the columns of the others) and the table is built at once.

#include <QColor>
#include <QStringList>
#include <QTextFormat>

#include <array>
#include <vector>

class QTextCursor;
class QTextDocument;
class QTextTable;

namespace Rtf {

struct TableBorder {
    QTextFrameFormat::BorderStyle style = QTextFrameFormat::BorderStyle_None;
    int width = 0; // twips; 0 for the reader's default
    int color = 0; // colour table index, 0 for automatic
};

// A cell of a row definition: \cellx and what came before it.
struct TableCellDef {
    int right = 0; // twips from the left margin
    bool vFirst = false, vCont = false, hFirst = false, hCont = false;
    std::array<TableBorder, 4> border; // top, bottom, left, right as Qt orders them
    int shading = 0;
    QTextCharFormat::VerticalAlignment valign = QTextCharFormat::AlignNormal;
};

struct TableRowDef {
    int left = 0; // \trleft
    int gap = 0;  // \trgaph: half the space between cells, the cell's padding
    Qt::Alignment align = Qt::AlignLeft;
    bool header = false;
    std::vector<TableCellDef> cells;
};

// A row read: its definition, and each cell's first and last position in the cell document.
struct TableRow {
    TableRowDef def;
    std::vector<std::pair<int, int>> cells;
};

inline constexpr int MaxTableColumns = 64;
inline constexpr int MaxTableCells = 20'000;

// Builds the table at the cursor from cells and rows; the cursor ends in the paragraph after it.
// What the table cannot hold is appended as problems.
void BuildTable(QTextCursor& at, const QTextDocument& cells, std::vector<TableRow> rows,
                const std::vector<QColor>& colors, QStringList& problems);

// Twips to the document's pixels (96 per inch).
inline qreal Px(int twips) {
    return twips / 15.0;
}

} // namespace Rtf
