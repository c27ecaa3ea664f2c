#pragma once
// The scroll bar of the grids: what a plain scroll bar shows, painted so that the raster engine
// keeps the work on the painting thread. The style fills the groove and the handle of an upright
// bar with gradients; a gradient over about a hundred pixel rows goes to the engine's thread pool,
// a wake-up of several threads for every such bar painted. Painted in strips of fewer rows, it
// stays on the painting thread, pixel for pixel the same.

#include <QScrollBar>

class TVoskScrollBar final : public QScrollBar {
    Q_OBJECT
public:
    explicit TVoskScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

    // Rows (an upright bar) or columns painted at a time: the engine keeps a fill of fewer than
    // 96 rows on the painting thread.
    static constexpr int kStrip = 64;

protected:
    void paintEvent(QPaintEvent* event) override;
};
