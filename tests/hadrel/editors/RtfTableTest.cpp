// Tables in RTF: as other programs write them they are read as tables, edited around and saved
// they read back with the same rows and cells, in our reader and in LibreOffice's; what a table
// holds that the reader cannot show is said.

#include "RtfCodec.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <ostream>

// Failures show the texts, not their bytes.
void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

QByteArray Sample(const QString& name) {
    QFile f(QStringLiteral(KORVEX_RTF_TABLES "/") + name);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    return f.readAll();
}

std::vector<QTextTable*> Tables(const QTextDocument& doc) {
    std::vector<QTextTable*> out;
    for (QTextFrame* f : doc.rootFrame()->childFrames())
        if (auto* t = qobject_cast<QTextTable*>(f))
            out.push_back(t);
    return out;
}

QString CellText(const QTextTableCell& cell) {
    QTextCursor c = cell.firstCursorPosition();
    c.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    return c.selectedText().replace(QChar::ParagraphSeparator, u'/').trimmed();
}

// Row by row the cells that start in it: their text, and their span when they have one.
QStringList Layout(const QTextTable* t) {
    QStringList rows;
    for (int r = 0; r < t->rows(); ++r) {
        QStringList cells;
        for (int c = 0; c < t->columns(); ++c) {
            const QTextTableCell cell = t->cellAt(r, c);
            if (cell.row() != r || cell.column() != c)
                continue;
            QString s = CellText(cell);
            if (cell.rowSpan() > 1 || cell.columnSpan() > 1)
                s += QStringLiteral("{%1x%2}").arg(cell.rowSpan()).arg(cell.columnSpan());
            cells << s;
        }
        rows << cells.join(u'|');
    }
    return rows;
}

const QStringList Prices = {QStringLiteral("Artikel|Menge|Preis"),
                            QStringLiteral("Gehäuse|2|12,50"), QStringLiteral("Öl|10|3,20")};
const QStringList Merged = {QStringLiteral("Kopf über zwei{1x2}|C1"),
                            QStringLiteral("Links über zwei{2x1}|B2|C2"), QStringLiteral("B3|C3")};

// A cell over three rows, one over two columns and one over both, as AbiWord ends the rows
// below a cell merged down: one \cell for every column it covers.
const QStringList Spans = {QStringLiteral("Kopf über drei{1x3}"),
                           QStringLiteral("A2|B über drei{3x1}|C2"),
                           QStringLiteral("A3|C3"),
                           QStringLiteral("A4|C4"),
                           QStringLiteral("A5 über zwei{1x2}|C5"),
                           QStringLiteral("A6|B6 über vier{2x2}"),
                           QStringLiteral("A7")};

struct Case {
    const char* file;
    QStringList layout;
};
const Case Cases[] = {
    {"pandoc-table.rtf", Prices},   {"libreoffice-table.rtf", Prices},
    {"abiword-table.rtf", Prices},  {"libreoffice-merged.rtf", Merged},
    {"abiword-merged.rtf", Merged}, {"abiword-spans.rtf", Spans},
};

// The files as LibreOffice reads them: converted by it to HTML, which Qt reads.
std::vector<QTextDocument*> ThroughLibreOffice(const QStringList& files, QObject* owner) {
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    EXPECT_FALSE(soffice.isEmpty()) << "LibreOffice (scripts/install-deps) is needed";
    QTemporaryDir dir;
    QProcess p;
    p.start(soffice, QStringList{QStringLiteral("-env:UserInstallation=file://") + dir.path() +
                                     QStringLiteral("/profile"),
                                 QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                                 QStringLiteral("html"), QStringLiteral("--outdir"),
                                 dir.path() + QStringLiteral("/out")} +
                         files);
    EXPECT_TRUE(p.waitForFinished(120'000));
    std::vector<QTextDocument*> out;
    for (const QString& f : files) {
        QFile html(dir.path() + QStringLiteral("/out/") + QFileInfo(f).completeBaseName() +
                   QStringLiteral(".html"));
        EXPECT_TRUE(html.open(QIODevice::ReadOnly)) << f.toStdString();
        auto* doc = new QTextDocument(owner);
        doc->setHtml(QString::fromUtf8(html.readAll()));
        out.push_back(doc);
    }
    return out;
}

} // namespace

TEST(RtfTables, OtherProgramsTablesAreReadAsTablesWithTheirGrid) {
    for (const Case& c : Cases) {
        QTextDocument doc;
        const Rtf::ReadResult r = Rtf::Read(Sample(QString::fromLatin1(c.file)), &doc);
        EXPECT_TRUE(r.problems.isEmpty())
            << c.file << ": " << r.problems.join(QStringLiteral("; ")).toStdString();
        const auto tables = Tables(doc);
        ASSERT_EQ(tables.size(), 1u) << c.file;
        EXPECT_EQ(Layout(tables[0]), c.layout) << c.file;
        EXPECT_TRUE(doc.begin().text() == QStringLiteral("Vor der Tabelle.")) << c.file;
        EXPECT_TRUE(doc.toPlainText().contains(QStringLiteral("Nach der Tabelle."))) << c.file;
    }

    // Widths from \cellx, borders from \clbrdr, the paragraphs of a cell as they were.
    QTextDocument pandoc;
    Rtf::Read(Sample(QStringLiteral("pandoc-table.rtf")), &pandoc);
    const QTextTable* t = Tables(pandoc)[0];
    const auto widths = t->format().columnWidthConstraints();
    ASSERT_EQ(widths.size(), 3);
    for (const QTextLength& w : widths)
        EXPECT_EQ(w, QTextLength(QTextLength::FixedLength, 2880 / 15.0));
    EXPECT_EQ(t->cellAt(0, 0).format().toTableCellFormat().bottomBorderStyle(),
              QTextFrameFormat::BorderStyle_Solid);
    EXPECT_EQ(t->cellAt(1, 0).format().toTableCellFormat().bottomBorderStyle(),
              QTextFrameFormat::BorderStyle_None);
    EXPECT_EQ(t->cellAt(0, 1).firstCursorPosition().blockFormat().alignment() &
                  Qt::AlignHorizontal_Mask,
              Qt::AlignRight);
    EXPECT_EQ(t->cellAt(0, 1).firstCursorPosition().block(),
              t->cellAt(0, 1).lastCursorPosition().block())
        << "the \\par before \\cell adds no empty paragraph";

    QTextDocument lo;
    Rtf::Read(Sample(QStringLiteral("libreoffice-merged.rtf")), &lo);
    const auto loWidths = Tables(lo)[0]->format().columnWidthConstraints();
    ASSERT_EQ(loWidths.size(), 3);
    EXPECT_EQ(loWidths[0].rawValue(), 815 / 15.0);
    EXPECT_EQ(loWidths[1].rawValue(), (1286 - 815) / 15.0);
    const QTextTableCellFormat hair = Tables(lo)[0]->cellAt(1, 1).format().toTableCellFormat();
    EXPECT_EQ(hair.leftBorderStyle(), QTextFrameFormat::BorderStyle_Solid);
    EXPECT_EQ(hair.rightBorder(), 1.0);
    EXPECT_EQ(hair.rightBorderBrush().color(), QColor(128, 128, 128));
}

TEST(RtfTables, EditedAroundAndSavedTheyReadBackWithTheSameRowsAndCells) {
    QTemporaryDir dir;
    QStringList saved;
    for (const Case& c : Cases) {
        QTextDocument doc;
        Rtf::Read(Sample(QString::fromLatin1(c.file)), &doc);
        QTextCursor end(&doc);
        end.movePosition(QTextCursor::End);
        end.insertText(QStringLiteral(" Nachtrag"));
        QTextCursor start(&doc);
        start.insertText(QStringLiteral("Anfang: "));
        const QByteArray rtf = Rtf::Write(&doc);

        QTextDocument back;
        const Rtf::ReadResult r = Rtf::Read(rtf, &back);
        EXPECT_TRUE(r.problems.isEmpty()) << c.file;
        ASSERT_EQ(Tables(back).size(), 1u) << c.file;
        EXPECT_EQ(Layout(Tables(back)[0]), c.layout) << c.file;
        EXPECT_EQ(Tables(back)[0]->format().columnWidthConstraints(),
                  Tables(doc)[0]->format().columnWidthConstraints())
            << c.file;
        EXPECT_EQ(back.toPlainText(), doc.toPlainText()) << c.file;
        EXPECT_EQ(Rtf::Write(&back), rtf) << c.file << ": a second save changes nothing";

        QFile f(dir.filePath(QString::fromLatin1(c.file)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(rtf);
        saved << f.fileName();
    }
    QObject owner;
    const auto viaLibreOffice = ThroughLibreOffice(saved, &owner);
    ASSERT_EQ(viaLibreOffice.size(), std::size(Cases));
    for (size_t i = 0; i < viaLibreOffice.size(); ++i) {
        const auto tables = Tables(*viaLibreOffice[i]);
        ASSERT_EQ(tables.size(), 1u) << Cases[i].file;
        EXPECT_EQ(Layout(tables[0]), Cases[i].layout) << Cases[i].file;
        EXPECT_TRUE(viaLibreOffice[i]->toPlainText().contains(QStringLiteral("Nachtrag")));
    }
}

TEST(RtfTables, RowsInGroupsOfTheirOwnAreOneTable) {
    // Between the row groups blanks, a line break, or nothing; text after them ends the table
    // and keeps its blanks.
    const QByteArray row1 = "{\\trowd\\cellx1000\\cellx2000\\pard\\intbl a\\cell b\\cell\\row}";
    const QByteArray row2 = "{\\trowd\\cellx1000\\cellx2000\\pard\\intbl c\\cell d\\cell\\row}";
    for (const QByteArray& between : {QByteArray(" "), QByteArray("  \r\n "), QByteArray()}) {
        QTextDocument doc;
        const Rtf::ReadResult r =
            Rtf::Read("{\\rtf1 Vor\\par" + row1 + between + row2 + "  Nach\\par}", &doc);
        EXPECT_TRUE(r.problems.isEmpty()) << r.problems.join(u';').toStdString();
        const auto tables = Tables(doc);
        ASSERT_EQ(tables.size(), 1u) << between.toStdString();
        EXPECT_EQ(Layout(tables[0]), (QStringList{QStringLiteral("a|b"), QStringLiteral("c|d")}));
        EXPECT_EQ(doc.lastBlock().text(), QStringLiteral("  Nach"));
    }
    QTextDocument two;
    Rtf::Read("{\\rtf1 " + row1 + " zwischen " + row2 + "}", &two);
    EXPECT_EQ(Tables(two).size(), 2u);
    EXPECT_TRUE(two.toPlainText().contains(QStringLiteral(" zwischen ")));
}

TEST(RtfTables, APastedTableIsSavedAsATable) {
    // As a paste of HTML puts it into the editor.
    QTextDocument doc;
    doc.setHtml(QStringLiteral(
        "<p>Liste:</p><table border=\"1\" cellpadding=\"4\"><tr><th>Nr</th><th>Teil</th></tr>"
        "<tr><td rowspan=\"2\">1</td><td>Welle<p>gehärtet</p></td></tr>"
        "<tr><td>Lager</td></tr><tr><td colspan=\"2\">Summe</td></tr></table><p>Ende</p>"));
    ASSERT_EQ(Tables(doc).size(), 1u);
    const QByteArray rtf = Rtf::Write(&doc);
    EXPECT_TRUE(rtf.contains("\\trowd")) << rtf.toStdString();

    QTextDocument back;
    Rtf::Read(rtf, &back);
    ASSERT_EQ(Tables(back).size(), 1u) << back.toPlainText().toStdString();
    const QStringList layout = {QStringLiteral("Nr|Teil"), QStringLiteral("1{2x1}|Welle/gehärtet"),
                                QStringLiteral("Lager"), QStringLiteral("Summe{1x2}")};
    EXPECT_EQ(Layout(Tables(back)[0]), layout);
    EXPECT_EQ(Layout(Tables(doc)[0]), layout);
    const QTextTableCellFormat border = Tables(back)[0]->cellAt(0, 0).format().toTableCellFormat();
    EXPECT_GT(border.topBorder(), 0) << "the table's border is every cell's";
    EXPECT_EQ(back.begin().text(), QStringLiteral("Liste:"));
    EXPECT_EQ(back.lastBlock().text(), QStringLiteral("Ende"));

    // A list in a cell stays a list; a table in a cell keeps its text.
    QTextDocument inner;
    inner.setHtml(QStringLiteral(
        "<table><tr><td><ul><li>eins</li><li>zwei</li></ul></td><td><table><tr><td>a</td>"
        "<td>b</td></tr></table></td></tr></table>"));
    QTextDocument innerBack;
    Rtf::Read(Rtf::Write(&inner), &innerBack);
    ASSERT_EQ(Tables(innerBack).size(), 1u);
    EXPECT_EQ(Layout(Tables(innerBack)[0]), QStringList{QStringLiteral("eins/zwei|a/b")});
    const QTextBlock item = Tables(innerBack)[0]->cellAt(0, 0).firstCursorPosition().block();
    ASSERT_TRUE(item.textList());
    EXPECT_EQ(item.next().textList(), item.textList());

    // A table that opens the text, and one that ends it, stay where they are.
    QTextDocument edges;
    QTextCursor c(&edges);
    c.insertTable(1, 2)->cellAt(0, 1).firstCursorPosition().insertText(QStringLiteral("x"));
    const QByteArray edgeRtf = Rtf::Write(&edges);
    QTextDocument edgesBack;
    Rtf::Read(edgeRtf, &edgesBack);
    EXPECT_EQ(edgesBack.blockCount(), edges.blockCount());
    EXPECT_EQ(Rtf::Write(&edgesBack), edgeRtf);
}

TEST(RtfTables, WhatATableHoldsBeyondTheEditorIsSaidAndItsTextKept) {
    QTextDocument nested;
    const Rtf::ReadResult r = Rtf::Read(Sample(QStringLiteral("libreoffice-nested.rtf")), &nested);
    EXPECT_TRUE(r.Skipped());
    EXPECT_TRUE(r.problems.contains(QStringLiteral("verschachtelte Tabelle als Text gelesen")))
        << r.problems.join(QStringLiteral("; ")).toStdString();
    ASSERT_EQ(Tables(nested).size(), 1u);
    const QString text = nested.toPlainText();
    for (const char* s : {"A1", "innen 1\tinnen 2", "A2", "B2", "Nach der Tabelle."})
        EXPECT_TRUE(text.contains(QString::fromLatin1(s))) << s << " in " << text.toStdString();

    QTextDocument heights;
    const Rtf::ReadResult h = Rtf::Read(
        "{\\rtf1\\trowd\\trrh600\\cellx1000\\pard\\intbl a\\cell\\row\\pard b\\par}", &heights);
    EXPECT_TRUE(h.Skipped());

    // Merged the old way: the text of every merged cell is in the one cell shown.
    QTextDocument old;
    const Rtf::ReadResult o =
        Rtf::Read("{\\rtf1\\trowd\\clmgf\\cellx1000\\clmrg\\cellx2000\\cellx3000"
                  "\\pard\\intbl eins\\cell zwei\\cell drei\\cell\\row\\pard danach\\par}",
                  &old);
    EXPECT_TRUE(o.problems.isEmpty());
    ASSERT_EQ(Tables(old).size(), 1u);
    EXPECT_EQ(Layout(Tables(old)[0]), QStringList{QStringLiteral("eins/zwei{1x2}|drei")});

    // Marks past a row's definitions: an empty one adds no column, text keeps a cell.
    QTextDocument surplus;
    Rtf::Read("{\\rtf1\\trowd\\cellx1000\\cellx2000\\pard\\intbl a\\cell b\\cell\\cell\\row}",
              &surplus);
    ASSERT_EQ(Tables(surplus).size(), 1u);
    EXPECT_EQ(Tables(surplus)[0]->columns(), 2);
    EXPECT_EQ(Layout(Tables(surplus)[0]), QStringList{QStringLiteral("a|b")});
    QTextDocument surplusText;
    Rtf::Read("{\\rtf1\\trowd\\cellx1000\\pard\\intbl c\\cell d\\cell\\row}", &surplusText);
    ASSERT_EQ(Tables(surplusText).size(), 1u);
    EXPECT_EQ(Layout(Tables(surplusText)[0]), QStringList{QStringLiteral("c|d")});

    // A row its writer never ended ends where the text leaves the table.
    QTextDocument open;
    Rtf::Read("{\\rtf1\\pard\\intbl a\\par\\pard b\\par}", &open);
    ASSERT_EQ(Tables(open).size(), 1u);
    EXPECT_EQ(Layout(Tables(open)[0]), QStringList{QStringLiteral("a")});
    EXPECT_EQ(open.lastBlock().text(), QStringLiteral("b"));
}

TEST(RtfTables, HostileTablesStayBoundedAndKeepTheirText) {
    QElapsedTimer t;
    t.start();
    QByteArray wide = "{\\rtf1\\trowd";
    for (int i = 1; i <= 300; ++i)
        wide += "\\cellx" + QByteArray::number(i * 10);
    wide += "\\pard\\intbl";
    for (int i = 1; i <= 300; ++i)
        wide += " z" + QByteArray::number(i) + "\\cell";
    wide += "\\row}";
    QByteArray longTable = "{\\rtf1\\trowd";
    for (int i = 1; i <= 64; ++i)
        longTable += "\\cellx" + QByteArray::number(i * 100);
    longTable += "\\pard\\intbl x\\cell\\row\\trowd\\cellx100\\pard\\intbl";
    for (int i = 0; i < 30000; ++i)
        longTable += " r\\cell\\row";
    longTable += "}";
    const struct {
        const char* what;
        QByteArray data;
    } cases[] = {
        {"300 columns", wide},
        {"30000 rows over 64 columns", longTable},
        {"cells without a row", "{\\rtf1 a\\cell b\\cell\\nestcell\\nestrow c}"},
        {"rows without cells", "{\\rtf1\\trowd\\cellx100\\row\\row\\intbl\\row x}"},
        {"merges that do not fit", "{\\rtf1\\trowd\\cellx100\\cellx200\\pard\\intbl a\\cell b\\cell"
                                   "\\row\\trowd\\clvmrg\\cellx200\\pard\\intbl c\\cell\\row"
                                   "\\trowd\\clmrg\\cellx50\\clvmrg\\cellx40\\clmgf\\pard\\intbl d"
                                   "\\cell e\\cell f\\cell\\row}"},
        {"cut off in a cell", "{\\rtf1\\trowd\\cellx100\\pard\\intbl a\\cell b"},
    };
    for (const auto& c : cases) {
        QTextDocument doc;
        Rtf::Read(c.data, &doc);
        QTextDocument again;
        EXPECT_TRUE(Rtf::Read(Rtf::Write(&doc), &again).complete) << c.what;
        EXPECT_EQ(again.toPlainText().count(u'z') + again.toPlainText().count(u'r'),
                  doc.toPlainText().count(u'z') + doc.toPlainText().count(u'r'))
            << c.what;
    }
    QTextDocument doc;
    Rtf::Read(wide, &doc);
    for (int i = 1; i <= 300; ++i)
        ASSERT_TRUE(doc.toPlainText().contains(QStringLiteral("z%1").arg(i))) << i;
    EXPECT_LE(Tables(doc)[0]->columns(), 64);
    EXPECT_LT(t.elapsed(), 10'000) << "hostile tables must not hang the reader";
}
