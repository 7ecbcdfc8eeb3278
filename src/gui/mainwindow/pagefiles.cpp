#include "gui/mainwindow/pagefiles.h"
#include "gui/platform/services.h"

namespace {

const QString Html5Filter = QStringLiteral("HTML Document (*.html;*.htm)|*.html;*.htm");
const QString ReadFilter = Html5Filter + QStringLiteral("|Text File (*.txt)|*.txt|All Files (*.*)|*.*");

} // namespace

std::optional<html::PageColours> PageFiles::readColours()
{
    const QString path = services_.openFileName(owner_, QStringLiteral("Read Colours From"), ReadFilter);
    if (path.isEmpty())
        return std::nullopt;
    QString error;
    html::ReadFailure failure = html::ReadFailure::None;
    std::optional<html::PageColours> page = html::readPageColours(path, &error, &failure);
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
