#pragma once
// What one large page costs in memory, each in a fresh process: a 24 KB ZSTD page of 16000 x 16000
// pixels (768 MB decoded), which the viewer refuses before decoding it, and a real 10000 x 14000
// colour scan (JPEG, 420 MB decoded), as the viewer shows it against libtiff decoding it into one
// buffer. Both pages are written by libtiff here, stored as documents and opened by children.
// Also what a large page costs when it is turned, saved, printed and exported.

#include <QByteArray>
#include <QString>
#include <QStringList>

// A stored document of the benchmark's type holding bytes; its id.
int StoreBenchFile(const QByteArray& bytes, const QString& caption);

// The child: opens document pdId in a viewer (or, floor, reads and decodes it with libpq and
// libtiff alone) and prints "shown width height bytes rss_before_kb peak_kb checksum".
int PagePeakChild(int pdId, bool floor);

// Stores both pages, runs the children, cross-checks them and prints the lines and the figures
// bomb_peak_mb and large_page_peak_ratio; false when a check fails.
bool MeasurePagePeaks();

// A document of ten 14500 x 14500 colour pages (ZSTD): opened in edit mode, the longest the
// event loop stood still while the thumbnail strip filled, scrolled down as a user does; prints
// the figure thumb_strip_stall_ms. false when a thumbnail did not come or does not match its page.
bool MeasureThumbStrip();

// The child: opens document pdId in an edit-mode viewer, turns its page 1 and saves the revision;
// prints "decoded_bytes rss_before_kb turn_peak_kb save_peak_kb width height": the peaks since
// before the open and, for the save, since after the turn.
int TurnSavePeakChild(int pdId);

// A 14500 x 14500 and a 10250 x 14500 RGB page in ZSTD strips and a 12000 x 12000 RGBA page in
// ZSTD tiles, each turned and saved in a fresh process; prints the figures turn_peak_ratio and
// save_peak_ratio (peak growth over one decoded copy, the largest of the three pages). false when
// a check fails.
bool MeasureTurnSavePeaks();

// The child: opens document pdId in a view-mode viewer, puts a highlight on page 1 and prints it
// (kind "print": through the print preview, shown, onto a PDF printer writing file) or exports it
// (kind one of ExportKinds(): the export's file type and options, written to file); prints
// "decoded_bytes rss_before_kb peak_kb width height": the peak since after the open.
int PrintExportPeakChild(int pdId, const QString& kind, const QString& file);

// "print" and the export kinds measured.
QStringList PrintExportKinds();

// The 14500 x 14500 RGB and the 12000 x 12000 RGBA page printed and exported in every way the
// viewer offers for one page, each in a fresh process; each file written is checked by another
// reader. Prints print_peak_ratio and export_peak_ratio (the largest of the kinds and pages) and
// one figure a kind; only: these kinds alone. false when a check fails.
bool MeasurePrintExportPeaks(const QStringList& only = {});
