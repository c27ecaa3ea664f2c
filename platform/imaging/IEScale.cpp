#include "IEScale.h"

#include <algorithm>
#include <cstring>

namespace Imaging {

namespace {

// The set bits of a row in [start, start + len), a byte (or part of one) at a time.
inline int countBits(const uchar* line, int start, int len) {
    int n = 0;
    while (len > 0) {
        const int off = start & 7;
        const int take = std::min(8 - off, len);
        n += __builtin_popcount((unsigned(line[start >> 3]) >> (8 - off - take)) & ((1u << take) - 1));
        start += take;
        len -= take;
    }
    return n;
}

bool isMono(QImage::Format format) {
    return format == QImage::Format_Mono || format == QImage::Format_MonoLSB;
}

QSize targetSize(QSize page, QSize box) {
    if (page.isEmpty() || box.isEmpty())
        return {};
    return page.scaled(box, Qt::KeepAspectRatio).boundedTo(page);
}

int blockStep(QSize page, QSize target) {
    return std::max(1, std::min(page.width() / target.width(), page.height() / target.height()));
}

// Rows [first, first + count) of image in place, without a copy.
QImage rowsOf(const QImage& image, int first, int count) {
    QImage rows(image.constScanLine(first), image.width(), count, image.bytesPerLine(),
                image.format());
    if (!image.colorTable().isEmpty())
        rows.setColorTable(image.colorTable());
    return rows;
}

void copyRow(const QImage& from, int fromLine, QImage& to, int toLine) {
    const qsizetype bytes = (qsizetype(from.width()) * from.depth() + 7) / 8;
    std::memcpy(to.scanLine(toLine), from.constScanLine(fromLine), size_t(bytes));
}

// The small page as ScaledDown smooths it when no block is two pixels high or wide.
QImage smoothWhole(const QImage& page, QSize target) {
    QImage source = page;
    if (isMono(page.format())) {
        if (page.format() == QImage::Format_MonoLSB)
            source = page.convertToFormat(QImage::Format_Mono);
        source = source.convertToFormat(QImage::Format_Grayscale8);
    }
    if (source.size() == target)
        return source;
    return source.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

TBandScaler::TBandScaler(QSize page, QSize box, bool smooth)
    : m_page(page), m_target(targetSize(page, box)), m_smooth(smooth) {
    if (m_target.isEmpty())
        return;
    if (smooth) {
        m_step = blockStep(page, m_target);
        return;
    }
    // Without smoothing the rows are picked as a nearest-neighbour scaling picks them: the
    // row under each target row's middle.
    m_picked.reserve(size_t(m_target.height()));
    for (qint64 i = 0; i < m_target.height(); ++i)
        m_picked.push_back(int((2 * i + 1) * page.height() / (2 * qint64(m_target.height()))));
}

void TBandScaler::keepRow(const QImage& rows, int line, int at) {
    copyRow(rows, line, m_kept, at);
}

void TBandScaler::averageGroup(const QImage& rows, int group) {
    const int step = m_step;
    const int w = m_averaged.width();
    const int area = step * step;
    uchar* out = m_averaged.scanLine(group);
    if (isMono(rows.format())) {
        // Black and white: the bits counted, into 8-bit grey.
        const QImage bits =
            rows.format() == QImage::Format_Mono ? rows : rows.convertToFormat(QImage::Format_Mono);
        const QList<QRgb> table = bits.colorTable();
        const bool oneIsBlack = table.size() >= 2 && qGray(table[1]) < qGray(table[0]);
        std::fill(m_sums.begin(), m_sums.end(), 0);
        for (int r = 0; r < step; ++r) {
            const uchar* line = bits.constScanLine(r);
            for (int x = 0; x < w; ++x)
                m_sums[size_t(x)] += quint32(countBits(line, x * step, step));
        }
        for (int x = 0; x < w; ++x) {
            const int ones = int(m_sums[size_t(x)]);
            const int black = oneIsBlack ? ones : area - ones;
            out[x] = uchar(255 - black * 255 / area);
        }
        return;
    }
    // Any other: the block's rows converted on their own into 32-bit colour.
    const QImage colour = rows.convertToFormat(m_averaged.format());
    std::fill(m_sums.begin(), m_sums.end(), 0);
    for (int r = 0; r < step; ++r) {
        const uchar* line = colour.constScanLine(r);
        for (int x = 0; x < w; ++x) {
            const uchar* p = line + qsizetype(x) * step * 4;
            quint32* s = m_sums.data() + qsizetype(x) * 4;
            for (int i = 0; i < step; ++i, p += 4) {
                s[0] += p[0];
                s[1] += p[1];
                s[2] += p[2];
                s[3] += p[3];
            }
        }
    }
    for (int x = 0; x < w * 4; ++x)
        out[x] = uchar((m_sums[size_t(x)] + quint32(area) / 2) / quint32(area));
}

void TBandScaler::AddRows(const QImage& rows, int top) {
    if (m_target.isEmpty() || rows.isNull() || rows.width() != m_page.width())
        return;
    const bool averaging = m_smooth && m_step > 1;
    if (!m_started) {
        m_started = true;
        if (averaging) {
            const int w = std::max(1, m_page.width() / m_step),
                      h = std::max(1, m_page.height() / m_step);
            const bool mono = isMono(rows.format());
            const QImage::Format format = mono ? QImage::Format_Grayscale8
                                          : rows.hasAlphaChannel()
                                              ? QImage::Format_ARGB32_Premultiplied
                                              : QImage::Format_RGB32;
            m_averaged = QImage(w, h, format);
            m_sums.assign(size_t(w) * (mono ? 1 : 4), 0);
            m_group = QImage(m_page.width(), m_step, rows.format());
            if (!rows.colorTable().isEmpty())
                m_group.setColorTable(rows.colorTable());
        } else {
            m_kept = QImage(m_page.width(), m_smooth ? m_page.height() : m_target.height(),
                            rows.format());
            if (!rows.colorTable().isEmpty())
                m_kept.setColorTable(rows.colorTable());
        }
        if ((averaging ? m_averaged : m_kept).isNull()) {
            m_target = {};
            return;
        }
    }
    const int end = std::min(top + rows.height(), m_page.height());
    if (!averaging) {
        if (m_smooth) {
            for (int y = std::max(top, 0); y < end; ++y)
                keepRow(rows, y - top, y);
            return;
        }
        const auto first = std::lower_bound(m_picked.begin(), m_picked.end(), top);
        for (auto it = first; it != m_picked.end() && *it < end; ++it)
            keepRow(rows, *it - top, int(it - m_picked.begin()));
        return;
    }
    // Blocks of step rows; rows below the last whole block are not part of the picture.
    const int groups = m_averaged.height();
    for (int y = std::max(top, 0); y < end;) {
        const int group = y / m_step;
        if (group >= groups)
            break;
        const int groupStart = group * m_step;
        if (m_groupRows == 0 && y == groupStart && groupStart + m_step <= end) {
            averageGroup(rowsOf(rows, y - top, m_step), group);
            y += m_step;
            continue;
        }
        copyRow(rows, y - top, m_group, y - groupStart);
        ++y;
        if (++m_groupRows == m_step) {
            averageGroup(m_group, group);
            m_groupRows = 0;
        }
    }
}

QImage TBandScaler::Result() const {
    if (m_target.isEmpty() || !m_started)
        return {};
    if (!m_smooth)
        return m_kept.scaled(m_target, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (m_step == 1)
        return smoothWhole(m_kept, m_target);
    if (m_averaged.size() == m_target)
        return m_averaged;
    // target has the page's proportions; the averaged blocks may have lost a little of them.
    return m_averaged.scaled(m_target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage ScaledDown(const QImage& page, QSize box, bool smooth) {
    if (page.isNull())
        return {};
    const QSize target = targetSize(page.size(), box);
    if (target.isEmpty())
        return {};
    // A small page is scaled as it is, without a copy of its rows.
    if (smooth && blockStep(page.size(), target) == 1)
        return smoothWhole(page, target);
    TBandScaler scaler(page.size(), box, smooth);
    scaler.AddRows(page, 0);
    return scaler.Result();
}

} // namespace Imaging
