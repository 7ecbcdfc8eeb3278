#include "gui/readability/picturesource.h"

namespace readability {

colour::Pixels readPicture(const QString &path, QString *error)
{
    return picture::readBackground(path, error);
}

} // namespace readability
