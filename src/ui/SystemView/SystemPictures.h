#pragma once

#include <QHash>
#include <QPixmap>
#include <QSize>
#include <QString>

// The System view's pictures (SVG resources drawn for this project), rendered once per name and
// size and kept, so the frequent drive-lamp repaints only draw cached pixmaps.
class SystemPictures {
  public:
    static bool hasPicture(const QString& name);
    // The picture's own size (its aspect ratio); empty when there is no such picture.
    static QSizeF naturalSize(const QString& name);

    // The picture fitted inside size (aspect kept) at the device pixel ratio; null when missing.
    QPixmap pixmap(const QString& name, QSize size, qreal devicePixelRatio);
    int renderCount() const { return renders_; }
    void clear() { cache_.clear(); }

  private:
    QHash<QString, QPixmap> cache_;
    int renders_ = 0;
};
