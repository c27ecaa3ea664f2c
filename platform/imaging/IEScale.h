#pragma once
// Scaling a page down for display: thumbnails, the navigator and the page view below 100 %. A
// page is averaged in whole blocks of pixels first: black and white by counting its bits, which
// is several times faster than converting a 1-bit A4 page to 32-bit colour and keeps thin strokes
// readable as grey; any other a band of rows at a time, so that a large page is never copied
// whole (Qt's smooth scaling would convert all of it to 32 bits first). Qt's smooth scaling does
// the rest. The rows may also come in bands as a decoder delivers them (TBandScaler), so that
// the whole page is never held at all; the result is the same.

#include <QImage>
#include <QSize>

#include <vector>

namespace Imaging {

// The page scaled to fit box, keeping its proportions (never enlarged). Without smoothing every
// pixel is one of the page's own (nearest neighbour), as sharp and as broken as that is.
QImage ScaledDown(const QImage& page, QSize box, bool smooth = true);

// ScaledDown of a page whose rows come in bands, top to bottom; only the rows the result needs
// are kept, a block's height of them at a time.
class TBandScaler final {
public:
    TBandScaler(QSize page, QSize box, bool smooth);
    // Rows [top, top + rows.height()) of the page, all of its width and of one format.
    void AddRows(const QImage& rows, int top);
    // What ScaledDown gives for the page; null when no row came or the box is empty.
    QImage Result() const;

private:
    void averageGroup(const QImage& rows, int group);
    void keepRow(const QImage& rows, int line, int at);

    QSize m_page;
    QSize m_target;
    bool m_smooth;
    int m_step = 1;
    // Smooth with blocks of step rows: the averaged page and the block being collected.
    QImage m_averaged;
    QImage m_group;
    int m_groupRows = 0;
    std::vector<quint32> m_sums;
    // Otherwise the rows the result is made of: every row for a small page, the picked rows for
    // one without smoothing.
    QImage m_kept;
    std::vector<int> m_picked;
    bool m_started = false;
};

} // namespace Imaging
