#include "core/preview/previewsizing.h"

#include <cmath>

namespace preview {

namespace {

// Whole twips, an exact half going to the even neighbour.
qint64 wholeTwips(float value)
{
    return static_cast<qint64>(std::nearbyint(value));
}

} // namespace

QRectF placement(float naturalWidth, float naturalHeight)
{
    // Ratios are kept in single precision, so that the results match to the twip.
    qint64 workingHeight = wholeTwips(naturalHeight);
    float workingWidth = naturalWidth;
    if (naturalWidth > BoxWidth) {
        const float widthRatio = naturalWidth / float(BoxWidth);
        workingWidth = BoxWidth;
        workingHeight = wholeTwips(naturalHeight / widthRatio);
    }
    if (workingHeight > BoxHeight) {
        const float heightFactor = float(workingHeight) / float(BoxHeight);
        workingWidth = workingWidth / heightFactor;
        workingHeight = BoxHeight;
    }
    const double width = workingWidth;
    const double height = double(workingHeight);
    return QRectF(BoxLeft + (BoxWidth - width) / 2, BoxTop + (BoxHeight - height) / 2, width, height);
}

} // namespace preview
