#include "gui/mainwindow/pagefiles.h"
#include "gui/platform/services.h"
#include "core/platform/fsname.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString Html5Filter = QStringLiteral("HTML Document (*.html;*.htm)|*.html;*.htm");
const QString ReadFilter = Html5Filter + QStringLiteral("|Text File (*.txt)|*.txt|All Files (*.*)|*.*");

// A name that is not UTF-8 cannot go through QFile: the page is opened by its bytes.
std::optional<html::PageColours> readRawNamed(const QString &path, QString *error, html::ReadFailure *failure)
{
    const int fd = ::open(fsname::encode(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int why = fd < 0 ? errno : 0;
        if (fd >= 0)
            ::close(fd);
        *error = why ? QStringLiteral("%1: %2").arg(fsname::display(path), QString::fromLocal8Bit(std::strerror(why)))
                     : QStringLiteral("%1 is not a regular file").arg(fsname::display(path));
        *failure = html::ReadFailure::Unreadable;
        return std::nullopt;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *error = file.errorString();
        *failure = html::ReadFailure::Unreadable;
        return std::nullopt;
    }
    return html::readPageColours(file, error, failure);
}

} // namespace

std::optional<html::PageColours> PageFiles::readColours(QString *chosen)
{
    const QString path = services_.openFileName(owner_, QStringLiteral("Read Colours From"), ReadFilter);
    if (chosen)
        *chosen = path;
    if (path.isEmpty())
        return std::nullopt;
    return readColours(path);
}

std::optional<html::PageColours> PageFiles::readColours(const QString &path)
{
    QString error;
    html::ReadFailure failure = html::ReadFailure::None;
    std::optional<html::PageColours> page = fsname::hasRawBytes(path) ? readRawNamed(path, &error, &failure)
                                                                      : html::readPageColours(path, &error, &failure);
    if (!page) {
        if (failure == html::ReadFailure::NotFound)
            services_.messageBox(owner_, error, QStringLiteral("Error Reading File"), Services::Icon::Exclamation);
        else
            services_.messageBox(owner_, error, QStringLiteral("Cannot Open File"), Services::Icon::Critical);
    }
    return page;
}

void PageFiles::exportHtml5(const html::Html5Page &page)
{
    const QString name = services_.saveFileName(owner_, QStringLiteral("Export HTML5 Page"), Html5Filter);
    if (name.isEmpty())
        return;
    const QString error = html::writeHtml5Page(name, page);
    if (!error.isEmpty())
        services_.messageBox(owner_, error, QStringLiteral("Cannot Save File"), Services::Icon::Critical);
}
