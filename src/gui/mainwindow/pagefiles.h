#pragma once

#include "core/html/html5page.h"
#include "core/html/pagecolours.h"

#include <optional>

class QWidget;
class Services;

// Reading colours from a page and exporting an HTML5 page: each asks for its file and reports
// its own failures.
class PageFiles
{
public:
    PageFiles(QWidget *owner, Services &services) : owner_(owner), services_(services) {}

    // The colours and picture of a page the user picks; none when cancelled or unreadable.
    std::optional<html::PageColours> readColours();
    // Writes the page under a name the user picks.
    void exportHtml5(const html::Html5Page &page);

private:
    QWidget *owner_;
    Services &services_;
};
