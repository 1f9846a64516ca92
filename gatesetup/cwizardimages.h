#ifndef CWIZARDIMAGES_H
#define CWIZARDIMAGES_H

#include <QPixmap>

// The wizard's two images, ":/images/logo.png" and ":/images/watermark.png". Reading them is
// the slowest single step of the start: Qt's image reader first loads every image plugin of the
// system to ask whether it reads PNG. So main() has them decoded on a thread of their own while
// it builds the rest, and the pages take them from here.
class CWizardImages
{
public:
    enum Image { Logo, Watermark };

    // Starts decoding both images on a thread of their own. Call once, after the application
    // object is built and right before the wizard, which takes both: a decoding still under way
    // when the program ends would outlive the application object.
    static void preload();

    // The image, decoded by preload() if it ran, here otherwise. GUI thread only.
    static QPixmap pixmap(Image image);
};

#endif // CWIZARDIMAGES_H
