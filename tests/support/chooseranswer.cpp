#include "chooseranswer.h"
#include "gui/dialogs/frmbrowse.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

bool pickFirstPicture(const std::function<void()> &open)
{
    bool seen = false;
    QTimer::singleShot(0, qApp, [&seen] {
        auto *chooser = qobject_cast<frmBrowse *>(QApplication::activeModalWidget());
        if (!chooser)
            return;
        seen = true;
        chooser->File1->setCurrentRow(0);
        QTest::mouseClick(chooser->Command1, Qt::LeftButton);
    });
    open();
    return seen;
}
