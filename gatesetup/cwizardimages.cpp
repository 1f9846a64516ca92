#include "cwizardimages.h"

#include <QImage>
#include <QPixmapCache>
#include <QString>

#include <future>

namespace
{

QString pathOf(CWizardImages::Image image)
{
    return image == CWizardImages::Logo ? QStringLiteral(":/images/logo.png")
                                        : QStringLiteral(":/images/watermark.png");
}

// Both images, once preload() ran; taken once each.
std::future<QImage> &decoding(CWizardImages::Image image)
{
    static std::future<QImage> futures[2];
    return futures[image];
}

} // namespace

void CWizardImages::preload()
{
    for (const Image image : {Logo, Watermark}) {
        decoding(image) = std::async(std::launch::async, [image] {
            // Already in the form a pixmap keeps on a raster screen, so that the GUI thread
            // only takes it over.
            const QImage read(pathOf(image));
            return read.convertToFormat(read.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                               : QImage::Format_RGB32);
        });
    }
}

QPixmap CWizardImages::pixmap(Image image)
{
    // The cache goes with the application object, as every pixmap must.
    const QString key = QStringLiteral("gatesetup:") + pathOf(image);
    QPixmap found;
    if (QPixmapCache::find(key, &found)) return found;
    std::future<QImage> &decoded = decoding(image);
    found = decoded.valid() ? QPixmap::fromImage(decoded.get(), Qt::NoFormatConversion)
                            : QPixmap(pathOf(image));
    QPixmapCache::insert(key, found);
    return found;
}
