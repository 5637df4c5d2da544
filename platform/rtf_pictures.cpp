// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rtf_builder.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPaintDevice>
#include <QTextDocument>
#include <QTextObjectInterface>
#include <QUrl>

#include <algorithm>

namespace rtf {

namespace {

// A picture that cannot be shown here: its place, and nothing in it.
class BlankHandler : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    using QObject::QObject;
    QSizeF intrinsicSize(QTextDocument* document, int, const QTextFormat& format) override {
        QSizeF size(format.doubleProperty(QTextFormat::ImageWidth),
                    format.doubleProperty(QTextFormat::ImageHeight));
        // As for images: lengths are screen units, scaled to a printer's resolution.
        if (const QPaintDevice* device = document->documentLayout()->paintDevice())
            size *= device->logicalDpiY() / (UnitsPerTwip() * 1440);
        return size;
    }
    void drawObject(QPainter*, const QRectF&, QTextDocument*, int, const QTextFormat&) override {}
};

} // namespace

void DocumentBuilder::PictureDigit(unsigned char b) {
    const int value = HexValue(static_cast<char>(b));
    if (value < 0)
        return;
    if (picture.highNibble < 0) {
        picture.highNibble = value;
    } else {
        picture.data.append(static_cast<char>(picture.highNibble * 16 + value));
        picture.highNibble = -1;
    }
}

// A picture takes the size the file gives it: its goal size, or its shape's, or its own at
// the screen's resolution; then the scaling. One that cannot be shown keeps its place blank.
void DocumentBuilder::InsertPicture() {
    if (picture.format == NoPicture || CurrentDestination() == Destination::Skip)
        return;
    QImage image;
    if (picture.format == Png || picture.format == Jpeg) {
        // Its size is read before its pixels, so a small file that unpacks to a vast picture
        // costs nothing.
        QBuffer buffer(&picture.data);
        QImageReader reader(&buffer, picture.format == Png ? "PNG" : "JPEG");
        const QSize size = reader.size();
        const qint64 pixels = qint64(std::max(size.width(), 0)) * std::max(size.height(), 0);
        if (pixels > MaxPicturePixels || picturePixels + pixels > MaxAllPicturePixels) {
            ++page.picturesTooLarge;
        } else {
            picturePixels += pixels;
            image = reader.read();
        }
    }
    const auto& l = picture.lengths;
    const int shapeWidth = shapeBounds[ShapeRight] - shapeBounds[ShapeLeft];
    const int shapeHeight = shapeBounds[ShapeBottom] - shapeBounds[ShapeTop];
    double width = l[GoalWidth];
    double height = l[GoalHeight];
    if (width <= 0 || height <= 0) {
        if (shapeWidth > 0 && shapeHeight > 0) {
            width = shapeWidth;
            height = shapeHeight;
        } else if (!image.isNull()) {
            width = image.width() / UnitsPerTwip();
            height = image.height() / UnitsPerTwip();
        }
    }
    const auto scale = [](int percent) {
        return percent > 0 ? std::min(percent, MaxPercent) / 100.0 : 1.0;
    };
    width = std::min(width * scale(l[ScaleX]), double(MaxPictureTwips));
    height = std::min(height * scale(l[ScaleY]), double(MaxPictureTwips));
    if (width <= 0 || height <= 0)
        return;
    QTextCursor& cursor = WritingCursor();
    QTextImageFormat format;
    format.merge(CharFormat());
    format.setWidth(width * UnitsPerTwip());
    format.setHeight(height * UnitsPerTwip());
    if (image.isNull()) {
        format.setObjectType(BlankObject);
    } else {
        const QString name = QStringLiteral("rtf-picture:%1").arg(++pictures);
        CurrentTarget().document->addResource(QTextDocument::ImageResource, QUrl(name), image);
        format.setName(name);
    }
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), format);
    ++page.pictures;
    shapeBounds = {};
}

} // namespace rtf

using namespace rtf;

void RegisterRtfObjects(QTextDocument& document) {
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    if (!layout->handlerForObject(BlankObject))
        layout->registerHandler(BlankObject, new BlankHandler(layout));
    RegisterFieldObjects(*layout);
}

#include "rtf_pictures.moc"
